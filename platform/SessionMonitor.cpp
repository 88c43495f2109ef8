/*
 * Turns state reports into signals on change: each setter ignores a value it already holds,
 * otherwise stores it and emits the matching signal.
 */
#include "platform/SessionMonitor.h"

void SessionMonitor::setSystemAwake(bool awake)
{
    if (m_systemAwake == awake)
        return;
    // Stored before the signal, so that a directly connected slot reads the new state.
    m_systemAwake = awake;
    if (awake)
        emit systemDidWake();
    else
        emit systemWillSleep();
}

void SessionMonitor::setScreenLocked(bool locked)
{
    if (m_screenLocked == locked)
        return;
    m_screenLocked = locked;
    if (locked)
        emit screenLocked();
    else
        emit screenUnlocked();
}

void SessionMonitor::setSessionActive(bool active)
{
    if (m_sessionActive == active)
        return;
    // Starts as true, so a first report of true emits nothing.
    m_sessionActive = active;
    if (active)
        emit sessionBecameActive();
    else
        emit sessionResignedActive();
}

void SessionMonitor::setDisplaysAwake(bool awake)
{
    if (m_displaysAwake == awake)
        return;
    m_displaysAwake = awake;
    if (awake)
        emit displaysDidWake();
    else
        emit displaysDidSleep();
}

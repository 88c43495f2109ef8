#include "platform/TerminationInhibitor.h"

#include <QTimer>

void TerminationInhibitor::deferRelease()
{
    if (m_pending)
        m_deferred = true;
}

void TerminationInhibitor::release()
{
    m_pending = false;
    m_deferred = false;
    releaseHold();
}

void TerminationInhibitor::announce(Pending what)
{
    if (m_pending)
        return;
    m_pending = true;
    m_deferred = false;
    if (what == Pending::Sleep)
        emit sleepPending();
    else
        emit shutdownPending();
    // Queued, so that the other handlers of the same announcement (the
    // session monitor's systemWillSleep) run before the system goes on.
    QTimer::singleShot(0, this, &TerminationInhibitor::releaseUnlessDeferred);
}

void TerminationInhibitor::releaseUnlessDeferred()
{
    if (m_pending && !m_deferred)
        release();
}

void TerminationInhibitor::resume()
{
    m_pending = false;
    m_deferred = false;
    acquireHold();
}

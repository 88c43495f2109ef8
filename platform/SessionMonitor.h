#pragma once

#include <QObject>

// What the desktop session is doing: system sleep and wake, screen lock,
// whether this login session is the active one, display power, wall-clock
// jumps and time-zone changes. Each signal fires on a change only.
class SessionMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isScreenLocked() const { return m_screenLocked; }
    bool isSessionActive() const { return m_sessionActive; }
    bool isSystemAwake() const { return m_systemAwake; }
    bool areDisplaysAwake() const { return m_displaysAwake; }

signals:
    void systemWillSleep();
    void systemDidWake();
    void screenLocked();
    void screenUnlocked();
    void sessionBecameActive();
    void sessionResignedActive();
    void displaysDidSleep();
    void displaysDidWake();
    // The wall clock was set (not its normal ticking).
    void clockChanged();
    // QTimeZone::systemTimeZoneId() now names another zone.
    void timeZoneChanged();

protected:
    void setSystemAwake(bool awake);
    void setScreenLocked(bool locked);
    void setSessionActive(bool active);
    void setDisplaysAwake(bool awake);

private:
    bool m_screenLocked = false;
    bool m_sessionActive = true;
    bool m_systemAwake = true;
    bool m_displaysAwake = true;
};

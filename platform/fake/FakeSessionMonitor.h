#pragma once

#include "platform/SessionMonitor.h"

// A session that tests drive by hand. Setting an unchanged state emits nothing,
// as with the real monitor.
class FakeSessionMonitor : public SessionMonitor
{
    Q_OBJECT
public:
    using SessionMonitor::SessionMonitor;

    void sleepSystem() { setSystemAwake(false); }
    void wakeSystem() { setSystemAwake(true); }
    void lockScreen() { setScreenLocked(true); }
    void unlockScreen() { setScreenLocked(false); }
    void activateSession() { setSessionActive(true); }
    void resignSession() { setSessionActive(false); }
    void sleepDisplays() { setDisplaysAwake(false); }
    void wakeDisplays() { setDisplaysAwake(true); }
    void changeClock() { emit clockChanged(); }
    void changeTimeZone() { emit timeZoneChanged(); }
};

#pragma once

#include "platform/PowerAssertions.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <map>
#include <memory>

class Clock;
class ClockTimer;

// Keeps the computer from sleeping while idle, never from a sleep the user
// asks for: logind's "idle" inhibitor plus the desktop power manager's own
// inhibit (GNOME's session manager, else org.freedesktop.PowerManagement).
// Keeping the displays on adds the screen saver's inhibit and, on X11, suspends
// the X server's own screen saver and DPMS timers (bare window managers run no
// screen saver service). Whatever the session offers is taken; the hold stands
// while any part of it does.
class LogindPowerAssertions : public QObject, public PowerAssertions
{
    Q_OBJECT
public:
    // `systemBus` carries logind, `sessionBus` the desktop's services (tests hand in private buses).
    LogindPowerAssertions(const QDBusConnection &systemBus, const QDBusConnection &sessionBus, Clock &clock,
                          QObject *parent = nullptr);
    ~LogindPowerAssertions() override;

    std::optional<quint32> create(Kind kind, const QString &name, double timeoutSeconds) override;
    void release(quint32 id) override;

private:
    // A cookie handed out by a session service, returned to it on release.
    struct SessionInhibit {
        int service = -1;
        quint32 cookie = 0;
    };
    struct Held {
        QDBusUnixFileDescriptor inhibitor;
        QList<SessionInhibit> sessionInhibits;
        bool suspendsXScreenSaver = false;
        std::unique_ptr<ClockTimer> timeout;
    };

    QDBusUnixFileDescriptor inhibitIdle(const QString &name, Kind kind);
    std::optional<SessionInhibit> inhibitSession(int service, const QString &name, Kind kind);
    void uninhibitSession(const SessionInhibit &inhibit);
    static bool suspendXScreenSaver(bool suspend);
    bool offered(int service) const;

    QDBusConnection m_system;
    QDBusConnection m_session;
    Clock &m_clock;
    quint32 m_nextId = 1;
    std::map<quint32, Held> m_held;
};

#pragma once

#include "platform/PowerAssertions.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <map>
#include <memory>

class Clock;
class ClockTimer;

// Keeps the computer awake through logind: an "idle:sleep" block inhibitor,
// held as long as its file descriptor stays open. Keeping the displays on
// also asks the desktop's screen saver (org.freedesktop.ScreenSaver) to stay
// away; a desktop without one relies on the logind inhibitor alone.
class LogindPowerAssertions : public QObject, public PowerAssertions
{
    Q_OBJECT
public:
    // `systemBus` carries logind, `sessionBus` the screen saver (tests hand in private buses).
    LogindPowerAssertions(const QDBusConnection &systemBus, const QDBusConnection &sessionBus, Clock &clock,
                          QObject *parent = nullptr);
    ~LogindPowerAssertions() override;

    std::optional<quint32> create(Kind kind, const QString &name, double timeoutSeconds) override;
    void release(quint32 id) override;

private:
    struct Held {
        QDBusUnixFileDescriptor inhibitor;
        std::optional<quint32> screenSaverCookie;
        std::unique_ptr<ClockTimer> timeout;
    };

    QDBusUnixFileDescriptor inhibit(const QString &name, Kind kind);
    std::optional<quint32> inhibitScreenSaver(const QString &name);
    void uninhibitScreenSaver(quint32 cookie);

    QDBusConnection m_system;
    QDBusConnection m_session;
    Clock &m_clock;
    quint32 m_nextId = 1;
    std::map<quint32, Held> m_held;
};

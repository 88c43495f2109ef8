#pragma once

#include "platform/SessionMonitor.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class BusNameOwner;
class QDBusMessage;
class QFileSystemWatcher;
class QSocketNotifier;

// The session as logind reports it (sleep, lock, active session) on the
// system bus, wall-clock jumps from a cancel-on-set timerfd and time-zone
// changes from /etc/localtime and timedated. Lock and sleep are taken only
// from the current owner of org.freedesktop.login1, never from other clients.
// Display power has no event source here: displaysDidSleep/displaysDidWake
// are never emitted and the displays count as awake.
class LogindSessionMonitor : public SessionMonitor
{
    Q_OBJECT
public:
    struct Options
    {
        // The logind session to follow. Empty: $XDG_SESSION_ID, else the
        // session of this process, else the user's display session.
        QString sessionId;
        // The zone file whose replacement means a time-zone change.
        QString localtimePath;
        // Names the current zone; QTimeZone::systemTimeZoneId() when unset.
        std::function<QByteArray()> timeZoneId;
        bool watchClock = true;
    };

    // `bus` is the system bus in the program; tests hand in a private bus
    // that carries a mocked logind.
    explicit LogindSessionMonitor(const QDBusConnection &bus, QObject *parent = nullptr);
    LogindSessionMonitor(const QDBusConnection &bus, const Options &options, QObject *parent = nullptr);
    ~LogindSessionMonitor() override;

    // The followed session's object path; empty when none was found.
    QString sessionPath() const { return m_sessionPath; }
    // The desktop's own locker locked the screen, or the screen shows again,
    // and logind may not have been told (an X screen saver daemon unlocks
    // without a word to it after logind's Lock): the last word counts.
    void followScreenLocker(bool locked) { setScreenLocked(locked); }

private slots:
    void onPrepareForSleep(bool start, const QDBusMessage &message);
    void onSessionLock(const QDBusMessage &message);
    void onSessionUnlock(const QDBusMessage &message);
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                    const QStringList &invalidated, const QDBusMessage &message);
    void onTimedatePropertiesChanged();

private:
    void attachSession();
    void detachSession();
    QString findSessionPath() const;
    void readSessionProperties();
    void applySessionProperties(const QVariantMap &properties);

    void startClockWatch();
    bool armClockTimer();
    void onClockTimer();

    void startTimeZoneWatch();
    void checkTimeZone();

    QDBusConnection m_bus;
    Options m_options;
    BusNameOwner *m_logind = nullptr;
    QString m_sessionPath;

    int m_clockFd = -1;
    QSocketNotifier *m_clockNotifier = nullptr;

    QFileSystemWatcher *m_zoneWatcher = nullptr;
    QByteArray m_zoneId;
};

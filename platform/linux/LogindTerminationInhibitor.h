#pragma once

#include "platform/TerminationInhibitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

class BusNameOwner;
class QDBusMessage;
class QDBusPendingCallWatcher;

// A logind delay inhibitor for "sleep:shutdown": logind waits until the
// descriptor it hands out is closed. Announcements are taken only from the
// owner of org.freedesktop.login1.
class LogindTerminationInhibitor : public TerminationInhibitor
{
    Q_OBJECT
public:
    // `bus` is the system bus in the program; tests hand in a private bus.
    explicit LogindTerminationInhibitor(const QDBusConnection &bus, QObject *parent = nullptr);
    ~LogindTerminationInhibitor() override;

    bool isHeld() const override { return m_hold.isValid(); }
    QString errorString() const override { return m_error; }

protected:
    void acquireHold() override;
    void releaseHold() override;

private slots:
    void onPrepareForSleep(bool start, const QDBusMessage &message);
    void onPrepareForShutdown(bool start, const QDBusMessage &message);

private:
    void onInhibitReply(QDBusPendingCallWatcher *call);

    QDBusConnection m_bus;
    BusNameOwner *m_logind = nullptr;
    QDBusUnixFileDescriptor m_hold;
    QDBusPendingCallWatcher *m_request = nullptr;
    bool m_wanted = false;
    QString m_error;
};

/*
 * Learns of the user's idle time from signals of GNOME's Mutter instead of polling.
 * registerWatches asks for a watch on the idle threshold, at construction and whenever the service
 * appears, and setAvailable follows once the replies are in. From then on watchFired alternates
 * between two watches: the idle one reports idleness and sets up a one-time active watch, whose
 * firing reports the user's return.
 */
#include "platform/linux/MutterIdleMonitor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {

constexpr char kIdleMonitorInterface[] = "org.gnome.Mutter.IdleMonitor";

QDBusMessage idleMonitorCall(const char *method)
{
    return QDBusMessage::createMethodCall(QLatin1String(MutterIdleMonitor::kService), QLatin1String(MutterIdleMonitor::kPath),
                                          QLatin1String(kIdleMonitorInterface), QLatin1String(method));
}

} // namespace

bool MutterIdleMonitor::isOffered(const QDBusConnection &bus)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(QLatin1String(kService)).value();
}

MutterIdleMonitor::MutterIdleMonitor(const Clock &clock, const QDBusConnection &bus, QObject *parent)
    : EventIdleMonitor(clock, parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kIdleMonitorInterface), QStringLiteral("WatchFired"), this,
                  SLOT(watchFired(uint)));
    auto *watcher = new QDBusServiceWatcher(QLatin1String(kService), m_bus,
                                            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &MutterIdleMonitor::registerWatches);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        m_idleWatch = m_activeWatch = 0;
        setAvailable(false);
    });
    registerWatches();
}

void MutterIdleMonitor::registerWatches()
{
    // Ids given by an earlier instance of the service mean nothing to a new one. At 0 they match
    // no signal, as watchFired ignores an id of 0.
    m_idleWatch = m_activeWatch = 0;
    QDBusMessage add = idleMonitorCall("AddIdleWatch");
    add << quint64(kThresholdSeconds * 1000);
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(add), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        // On an error the monitor stays unavailable until the service registers anew.
        if (reply.isError())
            return;
        m_idleWatch = reply.value();
        // Where the user is away already, the idle watch fires only after
        // the next input and pause: start from the current reading.
        auto *now = new QDBusPendingCallWatcher(m_bus.asyncCall(idleMonitorCall("GetIdletime")), this);
        connect(now, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<quint64> idle = *w;
            setAvailable(true);
            // The reading is in milliseconds and idleFor takes seconds, so 900000 is passed on as
            // 900.0. After a failed reading the monitor is still available and waits for the idle
            // watch.
            if (!idle.isError() && double(idle.value()) >= kThresholdSeconds * 1000) {
                idleFor(double(idle.value()) / 1000.0);
                addActiveWatch();
            }
        });
    });
}

// Has to be called anew for each idle spell, as firing uses the watch up. The id is known only
// when the reply arrives.
void MutterIdleMonitor::addActiveWatch()
{
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(idleMonitorCall("AddUserActiveWatch")), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError())
            m_activeWatch = reply.value();
    });
}

void MutterIdleMonitor::watchFired(uint id)
{
    if (id == 0)
        return;
    if (id == m_idleWatch) {
        idleFor(kThresholdSeconds);
        addActiveWatch();
    } else if (id == m_activeWatch) {
        // A user-active watch fires once and is gone.
        m_activeWatch = 0;
        resumed();
    }
}

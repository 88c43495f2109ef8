/*
 * Reports idle time by asking the compositor for an event once its seat has gone unused for a
 * fixed threshold and another when input returns. The constructor binds one of two protocols and
 * the listeners pass both events to idleFor and resumed of the base class. Which protocol was
 * bound is kept in m_protocol, and availability follows from it.
 */
#include "platform/linux/wayland/WaylandIdleMonitor.h"

#include "platform/linux/wayland/WaylandClient.h"

#include "ext-idle-notify-v1-client.h"
#include "idle-client.h"

namespace {

// Both protocols take their timeout in milliseconds, while the base class counts in seconds.
constexpr uint32_t kThresholdMs = uint32_t(EventIdleMonitor::kThresholdSeconds * 1000);

} // namespace

// A seat is required as well, since either protocol watches the input of one seat.
bool WaylandIdleMonitor::isOffered()
{
    WaylandClient *client = WaylandClient::instance();
    return client && client->offers("wl_seat")
           && (client->offers(ext_idle_notifier_v1_interface.name) || client->offers(org_kde_kwin_idle_interface.name));
}

WaylandIdleMonitor::WaylandIdleMonitor(const Clock &clock, QObject *parent) : EventIdleMonitor(clock, parent)
{
    if (!isOffered())
        return;
    WaylandClient *client = WaylandClient::instance();
    wl_seat *seat = client->seat();
    if (auto *notifier = static_cast<ext_idle_notifier_v1 *>(client->bind(&ext_idle_notifier_v1_interface, 1))) {
        m_notification = ext_idle_notifier_v1_get_idle_notification(notifier, kThresholdMs, seat);
        // The notification outlives the notifier it was made from, so only the notification is
        // kept.
        ext_idle_notifier_v1_destroy(notifier);
        // Static because libwayland keeps the pointer to the table and does not copy it.
        static const ext_idle_notification_v1_listener listener = {
            [](void *data, ext_idle_notification_v1 *) { static_cast<WaylandIdleMonitor *>(data)->idleFor(kThresholdSeconds); },
            [](void *data, ext_idle_notification_v1 *) { static_cast<WaylandIdleMonitor *>(data)->resumed(); },
        };
        ext_idle_notification_v1_add_listener(m_notification, &listener, this);
        m_protocol = QString::fromLatin1(ext_idle_notifier_v1_interface.name);
    } else if (auto *idle = static_cast<org_kde_kwin_idle *>(client->bind(&org_kde_kwin_idle_interface, 1))) {
        m_timeout = org_kde_kwin_idle_get_idle_timeout(idle, seat, kThresholdMs);
        org_kde_kwin_idle_destroy(idle);
        static const org_kde_kwin_idle_timeout_listener listener = {
            [](void *data, org_kde_kwin_idle_timeout *) { static_cast<WaylandIdleMonitor *>(data)->idleFor(kThresholdSeconds); },
            [](void *data, org_kde_kwin_idle_timeout *) { static_cast<WaylandIdleMonitor *>(data)->resumed(); },
        };
        org_kde_kwin_idle_timeout_add_listener(m_timeout, &listener, this);
        m_protocol = QString::fromLatin1(org_kde_kwin_idle_interface.name);
    }
    client->flush();
    // Still empty where the bind gave null, so an offer alone does not count as available.
    setAvailable(!m_protocol.isEmpty());
}

WaylandIdleMonitor::~WaylandIdleMonitor()
{
    if (m_notification)
        ext_idle_notification_v1_destroy(m_notification);
    if (m_timeout)
        org_kde_kwin_idle_timeout_release(m_timeout);
    // The requests above only sit in the client's buffer until a flush sends them.
    if (WaylandClient *client = WaylandClient::instance())
        client->flush();
}

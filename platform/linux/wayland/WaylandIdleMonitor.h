#pragma once

#include "platform/linux/EventIdleMonitor.h"

struct ext_idle_notification_v1;
struct org_kde_kwin_idle_timeout;

// Idle time on a Wayland compositor: ext_idle_notifier_v1 where offered
// (KWin, newer wlroots), else org_kde_kwin_idle (sway 1.7, KWin).
// Unavailable where neither is offered (GNOME, weston).
class WaylandIdleMonitor final : public EventIdleMonitor
{
    Q_OBJECT
public:
    explicit WaylandIdleMonitor(const Clock &clock, QObject *parent = nullptr);
    ~WaylandIdleMonitor() override;

    // Whether the running compositor offers one of the protocols.
    static bool isOffered();
    // Which protocol is in use, empty when none.
    QString protocol() const { return m_protocol; }

private:
    ext_idle_notification_v1 *m_notification = nullptr;
    org_kde_kwin_idle_timeout *m_timeout = nullptr;
    QString m_protocol;
};

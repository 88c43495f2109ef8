#pragma once

#include "platform/linux/EventIdleMonitor.h"

#include <QDBusConnection>

// Idle time on GNOME: org.gnome.Mutter.IdleMonitor on the session bus, with
// an idle watch and a one-shot user-active watch after each idle event.
// Registers again when the service restarts.
class MutterIdleMonitor final : public EventIdleMonitor
{
    Q_OBJECT
public:
    static constexpr char kService[] = "org.gnome.Mutter.IdleMonitor";
    static constexpr char kPath[] = "/org/gnome/Mutter/IdleMonitor/Core";

    MutterIdleMonitor(const Clock &clock, const QDBusConnection &bus, QObject *parent = nullptr);

    // Whether the service runs on `bus` now.
    static bool isOffered(const QDBusConnection &bus);

private slots:
    void watchFired(uint id);

private:
    void registerWatches();
    void addActiveWatch();

    QDBusConnection m_bus;
    uint m_idleWatch = 0;
    uint m_activeWatch = 0;
};

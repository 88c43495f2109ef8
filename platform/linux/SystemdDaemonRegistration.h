#pragma once

#include "platform/DaemonRegistration.h"

#include <QDBusConnection>

// The wake daemon's socket unit in the system manager: enabled by the
// package, or on the user's request through the manager's D-Bus API (the
// system asks for an administrator's approval).
class SystemdDaemonRegistration final : public DaemonRegistration
{
public:
    explicit SystemdDaemonRegistration(QDBusConnection bus);

    bool isInstalled() const override;
    Status status() override;
    void registerService(std::function<void(std::optional<QString>)> done) override;
    // No desktop has a page for system services: nothing opens.
    void openApprovalSettings() override {}

private:
    QDBusConnection m_bus;
};

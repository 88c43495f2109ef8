#pragma once

#include "platform/SystemActions.h"

#include <QDBusConnection>
#include <QString>

#include <functional>

// The system actions of a Linux desktop: suspend, power off and the session
// lock through logind, Wi-Fi through NetworkManager's WirelessEnabled, and
// display sleep through DPMS on X11 or the compositor's output power control
// on Wayland (where the compositor offers one).
class LinuxSystemActions final : public SystemActions
{
public:
    // How displays are put to sleep in this session; tests give their own.
    struct DisplayPower
    {
        std::function<bool()> offered;
        std::function<bool()> sleep;
    };
    static DisplayPower sessionDisplayPower();

    // logind and NetworkManager are reached on `bus` (the system bus; a private one in tests).
    explicit LinuxSystemActions(DisplayPower displayPower = sessionDisplayPower(),
                                QDBusConnection bus = QDBusConnection::systemBus());

    Result perform(Action action) override;
    Access powerOffAccess() override;
    Missing missing(Action action) override;

    // How long a lock may take to show in logind's LockedHint.
    static constexpr int kLockConfirmationMs = 3000;

private:
    Result setWireless(bool enabled);
    Result lockScreen();
    Result callManager(const QString &method);
    bool onBus(const QString &service) const;
    QDBusMessage call(const QDBusMessage &message) const;
    QVariant property(const QString &service, const QString &path, const QString &interface, const QString &name) const;

    DisplayPower m_displayPower;
    QDBusConnection m_bus;
};

#pragma once

#include "platform/DesktopAccessibility.h"

#include <QDBusConnection>

class QDBusVariant;

// The desktop's contrast preference from the settings portal
// (org.freedesktop.appearance "contrast"). Higher contrast also reduces
// transparency, as it does on desktops that offer both. Asked
// asynchronously: start-up never waits on the portal, and without one
// both settings stay off.
class PortalDesktopAccessibility final : public DesktopAccessibility
{
    Q_OBJECT
public:
    explicit PortalDesktopAccessibility(const QDBusConnection &bus, QObject *parent = nullptr);

    bool reducesTransparency() const override { return m_highContrast; }
    bool increasesContrast() const override { return m_highContrast; }

private slots:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void apply(const QVariant &value);

    QDBusConnection m_bus;
    bool m_highContrast = false;
};

#pragma once

#include "platform/DesktopAccessibility.h"

#include <QDBusConnection>
#include <QVariant>

class QDBusVariant;

// The desktop's accessibility preferences from the settings portal.
// Contrast comes from org.freedesktop.appearance "contrast"; higher contrast
// also reduces transparency, as it does on desktops that offer both. Reduced
// motion comes from org.freedesktop.appearance "reduced-motion" where the
// portal is new enough, and otherwise from the desktop's own key that the
// portal lends: GNOME's "enable-animations" and KDE's
// "AnimationDurationFactor". Asked asynchronously: start-up never waits on
// the portal, and without one every setting stays off.
class PortalDesktopAccessibility final : public DesktopAccessibility
{
    Q_OBJECT
public:
    explicit PortalDesktopAccessibility(const QDBusConnection &bus, QObject *parent = nullptr);

    bool reducesTransparency() const override { return m_highContrast; }
    bool increasesContrast() const override { return m_highContrast; }
    bool reducesMotion() const override;

private slots:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    enum class Setting { contrast, reducedMotion, animationsEnabled, animationDurationFactor };
    void read(Setting setting);
    void apply(Setting setting, const QVariant &value);

    QDBusConnection m_bus;
    bool m_highContrast = false;
    // What each desktop said; none where it said nothing.
    QVariant m_reducedMotion;
    QVariant m_animationsEnabled;
    QVariant m_animationDurationFactor;
};

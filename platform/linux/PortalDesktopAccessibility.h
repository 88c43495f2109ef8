#pragma once

#include "platform/DesktopAccessibility.h"

#include <QDBusConnection>
#include <QVariant>

class QDBusMessage;
class QDBusVariant;

// The desktop's accessibility preferences from the settings portal.
// Contrast comes from org.freedesktop.appearance "contrast", or from GNOME's
// own "high-contrast" key where the portal predates it; higher contrast
// also reduces transparency, as it does on desktops that offer both. Reduced
// motion comes from org.freedesktop.appearance "reduced-motion" where the
// portal is new enough, and otherwise from the desktop's own key that the
// portal lends: GNOME's "enable-animations" and KDE's
// "AnimationDurationFactor", read again from kdeglobals whenever KDE's
// settings announce a change of it (the portal does not). Asked asynchronously: start-up never waits on
// the portal, and without one every setting stays off.
class PortalDesktopAccessibility final : public DesktopAccessibility
{
    Q_OBJECT
public:
    explicit PortalDesktopAccessibility(const QDBusConnection &bus, QObject *parent = nullptr);

    bool reducesTransparency() const override { return highContrast(); }
    bool increasesContrast() const override { return highContrast(); }
    bool reducesMotion() const override;

private slots:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
    void kdeSettingsChanged(const QDBusMessage &message);

private:
    enum class Setting { contrast, gnomeHighContrast, reducedMotion, animationsEnabled, animationDurationFactor };
    void read(Setting setting);
    void apply(Setting setting, const QVariant &value);
    bool highContrast() const;

    QDBusConnection m_bus;
    bool m_contrast = false;
    bool m_gnomeHighContrast = false;
    // What each desktop said; none where it said nothing.
    QVariant m_reducedMotion;
    QVariant m_animationsEnabled;
    QVariant m_animationDurationFactor;
};

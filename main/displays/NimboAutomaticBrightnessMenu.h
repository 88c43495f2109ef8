#pragma once

#include "main/displays/NimboAutomaticBrightness.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class UserDefaults;

// The user's side of automatic brightness: the switch and one profile per
// external display in the settings store, and the "自动亮度" submenu with
// its profile editor. Never touches hardware; every stored change calls
// `onChange`. Main thread.
class NimboAutomaticBrightnessMenu : public QObject
{
    Q_OBJECT
public:
    using Profile = NimboAutomaticBrightness::Profile;
    struct DisplaySettings
    {
        bool enabled = false;
        Profile profile;
        bool operator==(const DisplaySettings &) const = default;
    };
    struct ExternalTarget
    {
        QString id;
        QString name;
    };

    static inline const QString kEnabledKey = QStringLiteral("nimboAutomaticBrightnessEnabled");
    static inline const QString kDisplaysKey = QStringLiteral("nimboAutomaticBrightnessDisplays");

    NimboAutomaticBrightnessMenu(UserDefaults &defaults, std::function<void()> onChange, QObject *parent = nullptr);

    bool isEnabled() const;
    void setEnabled(bool enabled);
    // The profile of a display that follows, when valid.
    std::optional<Profile> profile(const QString &identifier) const;
    // Those of `targets` that follow, with their profiles, in the order given.
    QList<NimboAutomaticBrightnessDriver::Follower> followers(const QList<NimboDisplayBrightness::Target> &targets) const;
    // The remembered numbers (valid, following or not), else 10, 70, 0.
    Profile storedProfile(const QString &identifier) const;
    bool setProfile(const std::optional<Profile> &profile, const QString &identifier);
    bool save(const DisplaySettings &settings, const QString &identifier);
    QHash<QString, DisplaySettings> displaySettings() const;

    void append(QMenu *menu, const QList<ExternalTarget> &externalTargets, bool sourceAvailable);
    // Editor input: NFKC, U+2212 as "-", an optional sign and digits only.
    static std::optional<int> parseNumber(const QString &text);
    // The editor for one display; shown modeless, stores on save.
    void editProfile(const QString &identifier, const QString &name);
    // Opens the desktop's display settings (night light lives there).
    std::function<void()> openDisplaySettings;

private:
    UserDefaults &m_defaults;
    std::function<void()> m_onChange;
    // The display list kept aside once, before the first overwrite.
    mutable bool m_unreadableKept = false;
};

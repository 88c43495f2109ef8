#pragma once

#include "main/displays/NimboBrightnessScenes.h"
#include "main/displays/NimboDisplayBrightness.h"

#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class NimboBrightnessPopup;
class NimboBrightnessSceneMenu;
class UserDefaults;

// The status menu's display adjustment submenu: an entry that opens the
// brightness and contrast rows (a window of our own, since a tray menu
// cannot hold sliders), the scene submenu, automatic brightness, the
// software-only switch and the display settings. Keeps a cache of the last
// reading of every display and feature, refreshed in the background, and
// runs scene actions against the hardware. Main thread.
class NimboDisplayBrightnessMenu : public QObject
{
    Q_OBJECT
public:
    using Target = NimboDisplayBrightness::Target;
    using Level = NimboDisplayBrightness::Level;
    using Feature = NimboDisplayBrightness::Feature;

    struct Control
    {
        QString identifier;
        quint32 id = 0;
        Feature feature = Feature::brightness;
        bool operator==(const Control &) const = default;
    };

    struct Callbacks
    {
        std::function<QList<Target>()> targets;
        std::function<bool()> canAdjust;
        std::function<bool(const Target &)> canAdjustTarget;
        std::function<void(const Target &)> onManualChange;
        // Appends the automatic-brightness items for the displays that may follow.
        std::function<void(QMenu *, const QList<Target> &)> appendSettings;
        std::function<void()> openSettings;
    };

    NimboDisplayBrightnessMenu(NimboDisplayBrightness &brightness, UserDefaults &defaults, Callbacks callbacks,
                               QObject *parent = nullptr);
    ~NimboDisplayBrightnessMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    NimboBrightnessScenes &scenes() { return m_scenes; }
    NimboDisplayBrightness &brightness() const { return m_brightness; }

    void prepareControls(bool topologyChanged);
    void rebuild();
    bool canFollowBrightness(const Target &target) const;
    void toggleSoftwareOnly(const QString &identifier, bool on);
    // The rows window, opened beside the pointer.
    void showRows();
    NimboBrightnessPopup *popup() const;

    // ---- Scene runs ----
    bool runScene(const NimboBrightnessScenes::Action &action,
                  std::function<void(const QHash<QString, NimboBrightnessScenes::Outcome> &)> completion);
    void observeSceneBrightness(std::function<void(const NimboBrightnessScenes::Observation &)> completion);
    // Half a raw step of the monitor, in percent, at least 1.
    static int sceneTolerance(const Level &level);

    // The cache: a control with an entry was read; no level means unreadable.
    std::optional<std::optional<Level>> reading(const Control &control) const;
    void saveReading(const Control &control, const std::optional<Level> &level);
    QList<Target> adjustableTargets() const;
    bool canAdjustTarget(const Target &target) const;
    bool canAdjust() const { return m_callbacks.canAdjust && m_callbacks.canAdjust(); }
    void reportManualChange(const Target &target)
    {
        if (m_callbacks.onManualChange)
            m_callbacks.onManualChange(target);
    }

private:
    NimboDisplayBrightness &m_brightness;
    NimboBrightnessScenes m_scenes;
    Callbacks m_callbacks;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<NimboBrightnessSceneMenu> m_sceneMenu;
    QPointer<NimboBrightnessPopup> m_popup;
    QHash<QString, std::optional<Level>> m_readings;
    QHash<QString, QUuid> m_probes;
};

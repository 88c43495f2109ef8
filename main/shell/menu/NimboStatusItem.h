#pragma once

#include "main/shell/menu/NimboStatusMenuState.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class ExportedStatusMenu;
class QDBusServiceWatcher;
class QMenu;
class UserDefaults;

// The one status item in the tray: its icon, tooltip, visibility and clicks.
// A left click opens the status menu; a right click may toggle the covers.
// The menu is never the tray icon's permanent context menu, so the tray host
// reports right clicks to us where it lets applications see them. A tray
// host over D-Bus is also given a copy of the menu to draw itself (some hosts
// open only such a menu on a click), unless right clicks are to toggle the
// covers: a host with a menu shows it on a right click and reports none.
class NimboStatusItem : public QObject
{
    Q_OBJECT
public:
    using OperationMode = NimboStatusMenuState::OperationMode;

    // What a right click needs to know at the moment of the click.
    struct ClickState
    {
        OperationMode operationMode = OperationMode::daily;
        bool restoreAuthenticationPending = false;
        bool restoreTransitionInProgress = false;
        bool previewShows = false;
    };

    // Bound by the controller (holding itself weakly).
    struct Commands
    {
        std::function<ClickState()> clickState;
        std::function<void()> restoreFromPanel;
        std::function<void()> toggleCover;
        std::function<void()> toggleAllDisplays;
        std::function<void(const QStringList &displayIdentifiers)> toggleNimbos;
        // The test override list when set, else the connected displays.
        std::function<QStringList()> displayIdentifiers;
        // Opens the menu where the tray host shows none and tells no place
        // for it: at the pointer where that can be told, else at the point
        // given. Unset, the desktop places a window of the menu's own size there.
        std::function<void(QMenu *menu, QPoint fallback)> popUpMenu;
    };

    // What the icon and tooltip show.
    struct Appearance
    {
        bool keepingAwake = false;
        // The active custom mode: its name and its icon for the keep-awake state.
        std::optional<QString> customModeName;
        QIcon customModeIcon;
        OperationMode operationMode = OperationMode::daily;
        QString statusMenuActivity;
    };

    NimboStatusItem(UserDefaults &defaults, Clock &clock, Commands commands, QObject *parent = nullptr);
    ~NimboStatusItem() override;

    // "showMenuBarIcon" when stored as a Boolean, else true.
    static bool showsMenuBarIcon(const UserDefaults &defaults);
    // The icon of an operation mode other than daily, in its keep-awake variant when asked.
    static QIcon operationModeImage(OperationMode mode, bool keepingAwake);
    // Opens a menu where the tray host tells no place for it (a Wayland
    // host that shows no menu itself) through `popUp`, falling back to the
    // top right of the primary screen; without `popUp`, a window of the
    // menu's own size there, which the compositor may place.
    static void popUpUnanchored(QMenu *menu, const std::function<void(QMenu *, QPoint)> &popUp = {});

    // First step of installing the status menu: creates the tray icon once,
    // later calls reuse it; applies the visibility setting.
    void obtain();
    // Last step: the menu the left click opens.
    void wire(QMenu *menu);
    // The copy of the menu the tray host is given, if any.
    const ExportedStatusMenu *exportedMenu() const { return m_exported.get(); }
    // "--diagnose-menu-bar": one line about the item 0.8 s later.
    void scheduleDiagnosticLine();

    void handleStatusClick(QSystemTrayIcon::ActivationReason reason);
    // Opens the status menu as a key asks for it (a shortcut, the tray
    // host's keyboard activation): on its first item, so the arrows and a
    // screen reader start there.
    void openMenuFromKeyboard();
    void handleStatusRightClick();
    void refreshStatusItemAppearance(const Appearance &appearance);

    QSystemTrayIcon *statusItem() const { return m_tray.get(); }
    // Whether the item is meant to show ("showMenuBarIcon"), tray host or not.
    bool isVisible() const { return m_visible; }
    QIcon icon() const { return m_icon; }
    bool hasImage() const { return m_hasImage; }
    // "◐" when there is no image (drawn as the icon: tray icons have no title).
    QString title() const { return m_title; }
    QString toolTip() const { return m_toolTip; }
    QString accessibilityLabel() const { return m_accessibilityLabel; }

    // Where the panel's colour is read: by default the screen beneath the
    // tray icon, when the tray host tells where that is; none leaves it to
    // the application palette.
    void setPanelColorProbe(std::function<std::optional<QColor>()> probe) { m_panelColorProbe = std::move(probe); }
    // Whether the icon is drawn light, for a dark panel.
    bool drawsForDarkPanel() const { return m_forDarkPanel; }

    // Whether a tray host shows the item now; where none does, the icon
    // cannot be the way back to the settings.
    bool hasTrayHost() const { return m_trayHostProbe ? m_trayHostProbe() : trayHostRuns(); }
    // Replaces the look-up of the tray host (tests).
    void setTrayHostProbe(std::function<bool()> probe) { m_trayHostProbe = std::move(probe); }

    QString diagnosticLine() const;
    // Where the diagnostic line goes; by default standard error and the system log.
    void setDiagnosticSink(std::function<void(const QString &)> sink) { m_diagnosticSink = std::move(sink); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool trayHostRuns();
    void createTray();
    // A new tray icon where one was shown, with what the old one showed.
    void remakeTray();
    // Gives the tray host the menu's copy, or takes it back, as the platform
    // and the right-click setting ask.
    void exportMenu();
    void popUpMenu(bool fromKeyboard);
    // The panel's colour under the icon: the last look while nothing moved.
    std::optional<QColor> panelColor();
    static std::optional<QColor> sampledPanelColor(const QRect &frame);
    void schedulePanelCheck();

    UserDefaults &m_defaults;
    Clock &m_clock;
    Commands m_commands;
    // Before the tray icon, which refers to it until it is gone.
    std::unique_ptr<ExportedStatusMenu> m_exported;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QDBusServiceWatcher *m_trayHostWatcher = nullptr;
    QPointer<QMenu> m_menu;
    std::unique_ptr<ClockTimer> m_diagnosticTimer;
    std::unique_ptr<ClockTimer> m_panelTimer;
    int m_panelChecks = 0;
    std::function<std::optional<QColor>()> m_panelColorProbe;
    struct PanelSample
    {
        QRect frame;
        QList<QRect> screens;
        QColor color;
    };
    std::optional<PanelSample> m_panelSample;
    Appearance m_appearance;
    bool m_forDarkPanel = false;
    std::function<void(const QString &)> m_diagnosticSink;
    std::function<bool()> m_trayHostProbe;
    bool m_visible = false;
    QIcon m_icon;
    bool m_hasImage = false;
    QString m_title;
    QString m_toolTip;
    QString m_accessibilityLabel;
};

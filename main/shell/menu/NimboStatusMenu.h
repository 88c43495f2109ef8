#pragma once

#include "main/shell/menu/NimboStatusMenuCommands.h"
#include "main/shell/menu/NimboStatusMenuState.h"
#include "main/styles/NimboStyle.h"
#include "main/updates/NimboUpdateChannel.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

// How the status menu is built besides its commands.
struct NimboStatusMenuOptions
{
    using UpdateChannel = NimboUpdateChannel;
    UpdateChannel updateChannel = UpdateChannel::direct;
    // The display brightness menu; a disabled placeholder stands in when
    // absent. Not owned: detached from an earlier status menu's entry.
    QMenu *brightnessMenu = nullptr;
    // Its title; L("显示器调节") when empty.
    QString brightnessTitle;
    // The view of the keep-awake entry; a plain item when absent.
    std::function<QWidget *()> keepAwakeRow;
};

// The status menu: built once with every item in its place, then brought in
// line with the controller's state by refresh(). Qt has no automatic item
// enabling, so every enabled flag, title and visibility is set explicitly.
class NimboStatusMenu : public QObject
{
    Q_OBJECT
public:
    using Options = NimboStatusMenuOptions;
    using UpdateChannel = NimboStatusMenuOptions::UpdateChannel;

    // What the first item does when chosen.
    enum class ToggleAction { none, toggleCover, exitCustomMode, exitMeetingMode, restore };

    // References the refreshers change later; all owned by the menu.
    struct Items
    {
        QPointer<QAction> toggleItem, meetingStatusItem, restAvailabilityItem, restoreAllItem;
        QPointer<QAction> shortRestItem, displayMenuItem, restSettingsItem, appearanceItem, restOutcomeItem, restHistoryItem;
        QPointer<QMenu> appearanceStyleMenu;
        QMap<NimboStyle, QPointer<QAction>> styleMenuItems;
        QPointer<QAction> textVisibilityMenuItem, clockVisibilityMenuItem;
        QMap<QString, QPointer<QAction>> cardVisibilityMenuItems;
        QList<QPointer<QAction>> legacyStyleMenuItems;
        QPointer<QAction> displayStyleAssignmentsItem, displayStyleLibraryItem;

        QPointer<QAction> restScenesItem, operationModeItem; // the same item
        QMap<NimboStatusMenuState::OperationMode, QPointer<QAction>> modeMenuItems;
        int builtInModeMenuCount = 0;
        QPointer<QAction> displayBrightnessItem;
        QPointer<QAction> keepAwakeMenuItem, keepAwakeSummary, restPowerSummary;
        QList<QPointer<QAction>> keepAwakeMenuModes, restPowerMenuModes;
        QPointer<QAction> powerMenuRestriction, restPowerSettingsItem;

        QPointer<QAction> healthReminderMenuItem;
        QPointer<QAction> healthReminderSummary, healthReminderNotificationNotice, deferredReminderMenuItem;
        QPointer<QAction> healthReminderPause, healthReminderPauseNotice, healthReminderMaster;
        QPointer<QAction> healthReminderAdd, healthReminderListItem, healthReminderSettings;
        QPointer<QAction> healthReminderFromSelection;

        QPointer<QAction> restScheduleMenuItem;
        QPointer<QAction> restScheduleSummary, skipNextRestScheduleItem, restScheduleSkipItem, restScheduleToggle;
        QPointer<QAction> restScheduleAddItem, restScheduleSettingsItem, restScheduleHistoryItem;

        QPointer<QAction> systemScheduleMenuItem;
        QPointer<QAction> systemScheduleSummary, systemScheduleResumePreview, systemScheduleToggle;
        QPointer<QAction> systemScheduleCreateItem, systemScheduleSettingsItem, systemScheduleHistoryItem;
        QPointer<QAction> systemScheduleStartEmptyItem;

        QPointer<QAction> updateMenuItem, settingsItem, statusQuitItem;
    };

    // An item left disabled because the component behind its command is not
    // bound; `path` is its titles from the top, joined by " > ".
    struct UnboundItem
    {
        QString path;
        QString owner;
    };

    NimboStatusMenu(NimboStatusMenuCommands commands, NimboStatusMenuRefreshHooks hooks,
                    const Options &options = Options(), QObject *parent = nullptr);
    ~NimboStatusMenu() override;

    QMenu *menu() const;
    const Items &items() const { return m_items; }
    QMenu *modeMenu() const;

    // Brings titles, actions, visibility and enabled flags in line with the
    // state, runs the hooks in their place, and returns the status line.
    QString refresh(const NimboStatusMenuState &state);
    // The status line of the last refresh (empty before the first).
    QString statusMenuActivity() const { return m_statusMenuActivity; }
    ToggleAction toggleAction() const { return m_toggleAction; }

    // Keyboard protection takes Ctrl+Q away while covers show.
    void setQuitKeyEquivalentEnabled(bool enabled);

    QList<UnboundItem> unboundItems() const;
    // Whether the item's command is bound (items without one count as bound).
    bool isBound(const QAction *action) const;
    // Enables an item only while its command is bound.
    void setEnabled(QAction *action, bool enabled);

    // The symbol name an item's icon was drawn from, as a dynamic property.
    static const char *const kSymbolProperty;

    // The status line: first matching rule wins.
    static QString statusText(const NimboStatusMenuState &state);

private:
    struct Tracked
    {
        QPointer<QAction> action;
        QString owner;
        bool bound;
    };

    void build(const Options &options);
    void buildRestSettings(QMenu *parent);
    void buildAppearanceMenu();
    void buildModeMenu(QMenu *parent);
    void buildBrightnessEntry(QMenu *parent, const Options &options);
    void buildPowerMenu(QMenu *parent, const Options &options);
    void buildReminderMenu(QMenu *parent);
    void buildRestScheduleMenu(QMenu *parent);
    void buildSystemScheduleMenu(QMenu *parent);

    QMenu *newMenu(const QString &title, QWidget *parent = nullptr);
    QAction *addItem(QMenu *menu, const QString &title, const QString &symbol = QString());
    QAction *addCommand(QMenu *menu, const QString &title, const QString &symbol, const std::function<void()> &command, const QString &owner);
    QAction *addValueCommand(QMenu *menu, const QString &title, const QString &symbol, const QVariant &value,
                             const std::function<void(const QVariant &)> &command, const QString &owner);
    QAction *addDisabled(QMenu *menu, const QString &title = QString(), bool hidden = false);

    void refreshToggle(const NimboStatusMenuState &state, bool choosingWorkDisplay, bool leaving, bool restoreAvailable);
    void runToggle();

    NimboStatusMenuCommands m_commands;
    NimboStatusMenuRefreshHooks m_hooks;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QMenu> m_modeMenu;
    QPointer<QMenu> m_workDisplayMenu;
    Items m_items;
    QList<Tracked> m_tracked;
    ToggleAction m_toggleAction = ToggleAction::none;
    QString m_statusMenuActivity;
};

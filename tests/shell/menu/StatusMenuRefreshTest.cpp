/*
 * Feeds NimboStatusMenu::refresh() with prepared states and checks what the menu turns into: the
 * toggle's title, symbol and command, the status line, the submenu of work displays, the enabled
 * entries and the order of the refresh hooks. stateOver() makes a daily starting state from the
 * fake displays, resting() turns it into a rest, and the tests change single fields from there.
 * The displays must therefore be added before the state is made. What a click does follows the
 * last state passed to refresh(), so tests refresh first and trigger afterwards.
 */
#include "MenuTestSupport.h"

#include "platform/fake/FakeDisplaySystem.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <functional>

using MenuTestSupport::outline;
using MenuTestSupport::recordingCommands;
using Mode = NimboStatusMenuState::OperationMode;
using ToggleAction = NimboStatusMenu::ToggleAction;

namespace {

// A daily state over the fake displays: `inScope` of them in the cover scope,
// covers allowed to start, settings available.
NimboStatusMenuState stateOver(const FakeDisplaySystem &displays, int inScope)
{
    NimboStatusMenuState s;
    s.connectedCount = int(displays.displays().size());
    // Independent of the connected count, so a state may have displays connected but none in
    // scope.
    s.targetCount = inScope;
    s.canStartCoveringDisplays = true;
    s.canOpenSettings = true;
    s.canEditSystemSchedules = true;
    for (const DisplayInfo &d : displays.displays())
        s.orderedDisplays.append({d.identifier, d.name});
    return s;
}

// A rest over `targets` displays of which `online` are connected, its covers on
// the online ones.
void resting(NimboStatusMenuState &s, int targets, int online)
{
    // The scope in `targetCount` stays as it was, so a rest can cover more or other displays than
    // the current scope. Targets that are not online wait for reconnection: 2 targets with 1
    // online leave 2 - 1 = 1, with 0 online they leave 2.
    s.restSession = true;
    s.sessionTargetCount = targets;
    s.onlineCount = online;
    s.coveredCount = online;
    // A rest locks the schedules; canOpenSettings is left alone.
    s.canEditSystemSchedules = false;
}

// One row of the table: the displays and the change to the starting state first, then everything
// the refreshed menu has to show.
struct Case
{
    const char *name;
    int connected;
    int inScope;
    // May be empty, which leaves the state from stateOver() as it is.
    std::function<void(NimboStatusMenuState &)> adjust;
    QString title;
    // `none` marks the rows where the toggle offers a submenu of displays and has no command of
    // its own.
    ToggleAction action;
    QString symbol;
    bool enabled;
    QString statusLine; // empty: hidden
    // What refresh() returns. It can differ from the status line: with the screen locked the line
    // names the lock, while this text still counts the uncovered displays.
    QString statusText;
    // Whether the separate entry for restoring everything is visible. It is for rests that reach
    // beyond the scope or have a target offline; with all targets offline it is hidden, because
    // the toggle itself then restores everything.
    bool restoreAllShown;
};

// Several rows combine two conditions to fix which one wins. A preview beats a custom mode in both
// title and command. A meeting with a custom mode keeps the meeting title but sends
// exitCustomMode. Restore authentication disables the toggle without changing its title.
const QList<Case> &cases()
{
    // The row with more covers than the scope, traced: 3 displays connected, 1 in scope, a rest
    // over 2 that are both online. The text counts covers against connected displays, "2 / 3"; the
    // toggle restores the scope, and since a cover remains outside it, the entry for restoring
    // everything appears too. In the last row "&" is expected doubled, because Qt reads a single
    // one in an action's text as the mark of a shortcut letter.
    static const QList<Case> table{
        {"start with two displays in scope", 2, 2, {}, "开始休息 · 2 台显示器", ToggleAction::toggleCover, "moon", true, "",
         "未遮罩 · 2 块屏幕", false},
        {"one display uses the singular title", 2, 1, {}, "开始休息 · 1 台显示器", ToggleAction::toggleCover, "moon", true, "",
         "未遮罩 · 1 块屏幕", false},
        {"registered scope shortcut is named", 1, 1, [](auto &s) { s.scopeShortcut = QStringLiteral("Ctrl+Alt+1"); },
         "开始休息 · 1 台显示器", ToggleAction::toggleCover, "moon", true, "", "未遮罩 · 1 块屏幕 · Ctrl+Alt+1", false},
        {"no display in scope", 2, 0, {}, "开始休息", ToggleAction::toggleCover, "moon", false, "没有选中的在线显示器",
         "没有选中的在线显示器", false},
        {"screen locked", 2, 2, [](auto &s) { s.screenIsLocked = true; s.canStartCoveringDisplays = false; },
         "开始休息 · 2 台显示器", ToggleAction::toggleCover, "moon", false, "Mac 已锁定", "未遮罩 · 2 块屏幕", false},
        {"displays asleep", 2, 2, [](auto &s) { s.canStartCoveringDisplays = false; }, "开始休息 · 2 台显示器",
         ToggleAction::toggleCover, "moon", false, "显示器未唤醒", "未遮罩 · 2 块屏幕", false},
        {"choose the work display", 2, 0,
         [](auto &s) { s.keepWorkDisplay = true; s.canChooseWorkDisplayToRest = true; }, "选择工作屏后休息…",
         ToggleAction::none, "moon", true, "", "选择工作显示器", false},
        {"choose the work display again", 2, 0,
         [](auto &s) { s.keepWorkDisplay = true; s.workDisplayStored = true; s.canChooseWorkDisplayToRest = true; },
         "选择工作屏后休息…", ToggleAction::none, "moon", true, "", "请重新选择工作显示器", false},
        {"custom mode never offers the work display", 2, 0,
         [](auto &s) { s.customModeName = QStringLiteral("专注"); s.canChooseWorkDisplayToRest = true; }, "退出「专注」",
         ToggleAction::exitCustomMode, "arrow.uturn.backward", true, "", "没有选中的在线显示器", false},
        {"scope covered", 3, 2, [](auto &s) { resting(s, 2, 2); s.scopeIsCovered = true; }, "恢复当前范围",
         ToggleAction::toggleCover, "arrow.uturn.backward", true, "", "已遮住 2 / 3 块屏幕", false},
        {"scope covered, more covers than the scope", 3, 1, [](auto &s) { resting(s, 2, 2); s.scopeIsCovered = true; },
         "恢复当前范围", ToggleAction::toggleCover, "arrow.uturn.backward", true, "", "已遮住 2 / 3 块屏幕", true},
        {"rest outside the scope", 3, 1, [](auto &s) { resting(s, 2, 2); }, "开始休息 · 1 台显示器", ToggleAction::toggleCover,
         "moon", true, "", "已遮住 2 / 3 块屏幕", true},
        {"one of two targets disconnected", 1, 1, [](auto &s) { resting(s, 2, 1); s.scopeIsCovered = true; }, "恢复当前范围",
         ToggleAction::toggleCover, "arrow.uturn.backward", true, "待重连 · 1 台", "待重连 · 1 台", true},
        {"all targets disconnected", 1, 1, [](auto &s) { resting(s, 2, 0); }, "恢复全部显示", ToggleAction::restore,
         "arrow.uturn.backward", true, "待重连 · 2 台", "待重连 · 2 台", false},
        {"restore authentication pending", 2, 2,
         [](auto &s) { resting(s, 2, 2); s.scopeIsCovered = true; s.restoreAuthenticationPending = true; }, "恢复当前范围",
         ToggleAction::toggleCover, "arrow.uturn.backward", false, "正在恢复显示", "已遮住 2 / 2 块屏幕", false},
        {"a setting's authentication with nothing covered", 2, 2,
         [](auto &s) { s.restoreAuthenticationPending = true; s.canStartCoveringDisplays = false; s.canOpenSettings = false; },
         "开始休息 · 2 台显示器", ToggleAction::toggleCover, "moon", false, "正在验证身份", "未遮罩 · 2 块屏幕", false},
        {"restore transition running", 2, 2, [](auto &s) { s.previewShows = true; s.restoreTransitionInProgress = true; },
         "关闭预览", ToggleAction::toggleCover, "arrow.uturn.backward", false, "正在恢复显示", "预览中", false},
        {"black screen", 2, 2,
         [](auto &s) { resting(s, 2, 2); s.operationMode = Mode::blackScreen; s.canStartCoveringDisplays = false; },
         "退出黑屏模式", ToggleAction::toggleCover, "arrow.uturn.backward", true, "", "黑屏模式已开启", false},
        {"meeting", 2, 2, [](auto &s) { s.operationMode = Mode::meeting; s.canStartCoveringDisplays = false; }, "退出会议模式",
         ToggleAction::exitMeetingMode, "arrow.uturn.backward", true, "", "会议模式已开启", false},
        {"meeting with a custom mode leaves the custom mode", 2, 2,
         [](auto &s) { s.operationMode = Mode::meeting; s.customModeName = QStringLiteral("阅读"); }, "退出会议模式",
         ToggleAction::exitCustomMode, "arrow.uturn.backward", true, "", "会议模式已开启", false},
        {"preview wins over a custom mode", 2, 2,
         [](auto &s) { s.previewShows = true; s.customModeName = QStringLiteral("阅读"); }, "关闭预览",
         ToggleAction::toggleCover, "arrow.uturn.backward", true, "", "预览中", false},
        {"custom mode name keeps its ampersand", 2, 2, [](auto &s) { s.customModeName = QStringLiteral("读 & 写"); },
         "退出「读 && 写」", ToggleAction::exitCustomMode, "arrow.uturn.backward", true, "", "未遮罩 · 2 块屏幕", false},
    };
    return table;
}

class StatusMenuRefresh : public MenuTest
{
protected:
    QStringList calls;
    FakeDisplaySystem displays;

    void addDisplays(int count)
    {
        // Starts from nothing, as the table test calls this once per row on the same object. Names
        // count from 1, so index 0 is "Display 1".
        displays.clear();
        for (int i = 0; i < count; ++i)
            displays.addDisplay(QStringLiteral("Display %1").arg(i + 1), QSize(1920, 1080), i == 0);
    }
};

} // namespace

TEST_F(StatusMenuRefresh, CoverToggleAndStatusLineFollowTheState)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        addDisplays(c.connected);
        NimboStatusMenuState state = stateOver(displays, c.inScope);
        if (c.adjust)
            c.adjust(state);
        // A new menu for each row, so nothing shown for the row before can make this one pass.
        NimboStatusMenu menu(recordingCommands(calls), {});
        const auto &items = menu.items();

        EXPECT_EQ(menu.refresh(state), c.statusText);
        EXPECT_EQ(menu.statusMenuActivity(), c.statusText);
        EXPECT_EQ(items.toggleItem->text(), c.title);
        EXPECT_EQ(menu.toggleAction(), c.action);
        // The symbol's name is kept as a property on the action, which allows comparing names in
        // place of drawn icons.
        EXPECT_EQ(items.toggleItem->property(NimboStatusMenu::kSymbolProperty).toString(), c.symbol);
        EXPECT_EQ(items.toggleItem->isEnabled(), c.enabled);
        EXPECT_EQ(items.restAvailabilityItem->isVisible(), !c.statusLine.isEmpty());
        // The text matters only while the line is visible; a hidden one may hold anything.
        if (!c.statusLine.isEmpty()) {
            EXPECT_EQ(items.restAvailabilityItem->text(), c.statusLine);
        }
        // Has to be checked before the entry is forced visible below.
        EXPECT_EQ(items.restoreAllItem->isVisible(), c.restoreAllShown);
        // A hidden action reports itself disabled; its own flag shows once visible.
        items.restoreAllItem->setVisible(true);
        EXPECT_EQ(items.restoreAllItem->isEnabled(),
                  !state.restoreAuthenticationPending && !state.restoreTransitionInProgress);
        // A submenu must be there exactly when the toggle has no command, and must be missing
        // otherwise.
        EXPECT_EQ(items.toggleItem->menu() != nullptr, c.action == ToggleAction::none);
    }
}

// One menu goes through four states, so the command has to change with each refresh and cannot be
// fixed when the menu is built.
TEST_F(StatusMenuRefresh, ChosenToggleSendsTheCommandOfTheState)
{
    addDisplays(2);
    NimboStatusMenu menu(recordingCommands(calls), {});
    NimboStatusMenuState state = stateOver(displays, 2);
    menu.refresh(state);
    menu.items().toggleItem->trigger();

    state.operationMode = Mode::meeting;
    menu.refresh(state);
    menu.items().toggleItem->trigger();

    state.operationMode = Mode::daily;
    state.customModeName = QStringLiteral("阅读");
    menu.refresh(state);
    menu.items().toggleItem->trigger();

    // The mode is daily again and the custom mode is gone, so the rest decides alone. Its 2
    // targets are both offline, which turns the toggle into restoring everything.
    state.customModeName.reset();
    resting(state, 2, 0);
    menu.refresh(state);
    menu.items().toggleItem->trigger();
    EXPECT_EQ(calls, QStringList({"toggleCover", "exitMeetingMode", "exitCustomMode", "restore"}));
}

// Choosing a work display starts a rest, which refreshes the menu and so
// rebuilds the very submenu whose item is being clicked.
TEST_F(StatusMenuRefresh, WorkDisplayItemMayRefreshTheMenuFromItsOwnClick)
{
    addDisplays(2);
    NimboStatusMenuState state = stateOver(displays, 0);
    state.keepWorkDisplay = true;
    state.canChooseWorkDisplayToRest = true;
    NimboStatusMenuCommands commands = recordingCommands(calls);
    // The command needs the menu and the menu needs its commands first, so the pointer is filled
    // in once the menu exists and before any click.
    NimboStatusMenu *refreshed = nullptr;
    commands.chooseWorkDisplayAndRest = [&](const QString &identifier) {
        calls << identifier;
        // Runs while Qt is still handling the click inside the old submenu. Deleting that submenu
        // here at once would pull it away from under its own event handler, so its removal has to
        // be deferred.
        refreshed->refresh(state);
    };
    NimboStatusMenu menu(commands, {});
    refreshed = &menu;
    menu.refresh(state);

    QPointer<QMenu> chooser = menu.items().toggleItem->menu();
    ASSERT_TRUE(chooser);
    // A real popup and a mouse click are used, since trigger() would skip the submenu's own mouse
    // handling, which is what must survive the rebuild.
    chooser->popup(QPoint(0, 0));
    // The entries follow the order of the displays, so index 1 belongs to the second one.
    QPointer<QAction> item = chooser->actions().at(1);
    QTest::mouseClick(chooser, Qt::LeftButton, {}, chooser->actionGeometry(item).center());
    EXPECT_EQ(calls, QStringList({displays.displays().at(1).identifier}));
    // The clicked submenu outlives its click, then goes with its items.
    EXPECT_FALSE(chooser.isNull());
    EXPECT_NE(menu.items().toggleItem->menu(), chooser.data());
    // Deferred deletions are normally carried out by the event loop. The test does not return to
    // one, so it delivers them by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chooser.isNull());
    EXPECT_TRUE(item.isNull());
    ASSERT_NE(menu.items().toggleItem->menu(), nullptr);
    EXPECT_EQ(menu.items().toggleItem->menu()->actions().size(), 2);
    // Rebuilding must not leave entries of discarded submenus in this list.
    EXPECT_EQ(menu.unboundItems().size(), 1); // the brightness stand-in only
}

TEST_F(StatusMenuRefresh, WorkDisplaySubmenuOffersTheDisplaysAndIsRebuiltEachTime)
{
    addDisplays(2);
    // A name with an ampersand, which has to appear doubled in the title while the identifier
    // stays as it is.
    displays.addDisplay(QStringLiteral("A & B"), QSize(1280, 1024));
    NimboStatusMenu menu(recordingCommands(calls), {});
    NimboStatusMenuState state = stateOver(displays, 0);
    state.keepWorkDisplay = true;
    state.canChooseWorkDisplayToRest = true;

    menu.refresh(state);
    QPointer<QMenu> first = menu.items().toggleItem->menu();
    ASSERT_TRUE(first);
    EXPECT_EQ(outline(first), QStringLiteral("\"Display 1\" [%1]\n\"Display 2\" [%2]\n\"A && B\" [%3]\n")
                                  .arg(displays.displays().at(0).identifier, displays.displays().at(1).identifier,
                                       displays.displays().at(2).identifier));
    menu.refresh(state);
    // The first submenu is still alive at this point, its deletion being only posted, so the new
    // one cannot happen to have the same address.
    EXPECT_NE(menu.items().toggleItem->menu(), first.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    QMenu *second = menu.items().toggleItem->menu();
    ASSERT_NE(second, nullptr);
    second->actions().at(1)->trigger();
    EXPECT_EQ(calls, QStringList({"chooseWorkDisplayAndRest:" + displays.displays().at(1).identifier}));
    // The toggle itself does nothing while it offers the displays.
    menu.items().toggleItem->trigger();
    // Still the single call from the submenu entry.
    EXPECT_EQ(calls.size(), 1);

    // Takes the offer back and puts one display in scope; the toggle must lose its submenu and
    // become a plain entry again.
    state.canChooseWorkDisplayToRest = false;
    state.targetCount = 1;
    menu.refresh(state);
    EXPECT_EQ(menu.items().toggleItem->menu(), nullptr);
    EXPECT_EQ(menu.unboundItems().size(), 1); // the brightness stand-in only
}

// One menu is refreshed with four sets of conditions in turn, so entries must be able to go off
// and come on again. The second set separates the schedule entries from the settings entries, the
// third separates the rest history from both.
TEST_F(StatusMenuRefresh, EntriesOpeningSettingsFollowTheirConditions)
{
    addDisplays(1);
    QMenu brightness;
    NimboStatusMenuOptions options;
    options.brightnessMenu = &brightness;
    NimboStatusMenu menu(recordingCommands(calls), {}, options);
    const auto &items = menu.items();
    struct Availability
    {
        bool canOpenSettings, canEditSystemSchedules, hasProtectedRest, brightness;
    };
    for (const Availability a : {Availability{true, true, false, true}, Availability{true, false, false, false},
                                 Availability{true, false, true, true}, Availability{false, false, false, false}}) {
        NimboStatusMenuState state = stateOver(displays, 1);
        state.canOpenSettings = a.canOpenSettings;
        state.canEditSystemSchedules = a.canEditSystemSchedules;
        state.hasProtectedRest = a.hasProtectedRest;
        state.canAccessDisplayBrightness = a.brightness;
        menu.refresh(state);
        EXPECT_EQ(items.settingsItem->isEnabled(), a.canOpenSettings);
        // Without a tool tip of its own an action reports its title.
        EXPECT_EQ(items.settingsItem->toolTip() == QStringLiteral("请先结束休息或预览"), !a.canOpenSettings);
        EXPECT_EQ(items.restScheduleSettingsItem->isEnabled(), a.canEditSystemSchedules);
        EXPECT_EQ(items.restScheduleHistoryItem->isEnabled(), a.canEditSystemSchedules);
        EXPECT_EQ(items.restScheduleAddItem->isEnabled(), a.canEditSystemSchedules);
        EXPECT_EQ(items.restPowerSettingsItem->isEnabled(), a.canOpenSettings);
        EXPECT_EQ(items.healthReminderSettings->isEnabled(), a.canOpenSettings);
        // The history needs two conditions. In the third set settings can be opened, yet a
        // protected rest keeps this entry disabled.
        EXPECT_EQ(items.restHistoryItem->isEnabled(), a.canOpenSettings && !a.hasProtectedRest);
        EXPECT_EQ(items.displayBrightnessItem->isEnabled(), a.brightness);
    }
}

// Each hook writes its name down, so the list shows which ones ran and in what order.
TEST_F(StatusMenuRefresh, OtherRefreshersRunInTheirPlace)
{
    QStringList order;
    NimboStatusMenuRefreshHooks hooks;
    // `order` is captured by reference and the name as a pointer, which stays valid because only
    // string literals are passed.
    auto note = [&order](const char *name) { return [&order, name] { order.append(QString::fromLatin1(name)); }; };
    hooks.refreshMeetingStatusMenu = note("meeting");
    hooks.refreshDisplayMenu = note("display");
    hooks.refreshHealthReminderMenu = note("reminders");
    hooks.refreshRestScheduleMenu = note("restSchedules");
    hooks.refreshSystemScheduleMenu = note("systemSchedules");
    hooks.hideSystemNotices = note("hideSystemNotices");
    hooks.syncSetupGuideAvailability = [&order](bool available) {
        order.append(available ? QStringLiteral("setupGuide:on") : QStringLiteral("setupGuide:off"));
    };
    hooks.refreshKeepAwakeMenu = note("keepAwake");
    addDisplays(1);
    NimboStatusMenu menu(recordingCommands(calls), hooks);

    NimboStatusMenuState state = stateOver(displays, 1);
    menu.refresh(state);
    // The hooks for notices and the setup guide must not run here: in this state notices may be
    // shown and the settings have not been opened.
    EXPECT_EQ(order, QStringList({"meeting", "display", "reminders", "restSchedules", "systemSchedules", "keepAwake"}));

    order.clear();
    // Brings in the two conditional hooks. Their place is after the schedules and before the
    // keep-awake part, and the guide is told "off" while schedules cannot be edited.
    state.canShowSystemActionNotices = false;
    state.settingsOpened = true;
    state.canEditSystemSchedules = false;
    menu.refresh(state);
    EXPECT_EQ(order, QStringList({"meeting", "display", "reminders", "restSchedules", "systemSchedules",
                                  "hideSystemNotices", "setupGuide:off", "keepAwake"}));
}

// A second refresh with the same state must change nothing: added rows, or flags that flip each
// time, would show in the outline.
TEST_F(StatusMenuRefresh, RefreshingTwiceLeavesTheSameMenu)
{
    addDisplays(2);
    NimboStatusMenu menu(recordingCommands(calls), {});
    NimboStatusMenuState state = stateOver(displays, 1);
    // A rest with one of its two targets offline also brings up the status line and the restore
    // entry, so the comparison covers entries that are hidden in a plain daily state.
    resting(state, 2, 1);
    menu.refresh(state);
    const QString once = outline(menu.menu());
    menu.refresh(state);
    EXPECT_EQ(outline(menu.menu()), once);
}

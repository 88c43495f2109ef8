/*
 * Builds NimboStatusMenu and checks its structure: the full outline, the references kept for later
 * changes, the variants per update channel, the commands its entries send and the hand-over of the
 * brightness menu. Commands are recorded as text in `calls`, so what an entry sends can be
 * compared with plain strings. Nearly everything is checked on the menu as built; only the test
 * with missing commands calls refresh(), to see that it does not enable what has no command.
 */
#include "MenuTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

using MenuTestSupport::outline;
using MenuTestSupport::recordingCommands;

namespace {

// The whole menu as built, before the first refresh, with every command bound.
const char *const kBuiltMenu = R"(" disabled
"会议模式 · 计划与提醒已暂停" disabled hidden
"" disabled hidden
"恢复全部显示" <arrow.uturn.backward>
"小憩" <cup.and.saucer>
"单屏休息" <display>
"休息设置" <slider.horizontal.3>
  "岚帷样式" <paintbrush>
    "潮汐柔光" [tidalGlow] checkable
    "透明磨砂" [frosted] checkable
    "竖纹玻璃" [ribbed] checkable
    "纯色遮罩" [solid] checkable
    "自选媒体" [media] checkable
    ---
    "显示自定义文字" checkable
    "显示时钟" checkable
    "显示日程" [calendar_events] checkable
    "显示提醒事项" [reminder_items] checkable
    "显示播放器" [player] checkable
    "显示电池状态" [battery] checkable
    "显示岚帷提醒" [app_reminders] checkable
    ---
    "显示器设置…"
    "打开样式库…"
  "休息范围" <scope>
  ---
  "休息与唤醒记录" <clock.arrow.circlepath>
---
"切换模式" <square.stack>
  "日常模式" [daily] <sun.max> checkable
  (row: 日常模式 · 遵循提醒设置、定时休息、模式切换规则) disabled
  "会议模式" [meeting] <rectangle.on.rectangle> checkable
  (row: 会议模式 · 暂停所有提醒、定时休息、模式切换规则) disabled
  "黑屏模式" [black_screen] <rectangle.fill> checkable
  (row: 全屏纯黑 · 暂停所有提醒、定时休息、模式切换规则) disabled
---
"显示器调节" <sun.max> disabled
---
"保持唤醒" <bolt>
  "持续保持唤醒" disabled
  "" disabled
  "跟随系统" [system] checkable
  "仅保持 Mac 唤醒" [keepMacAwake] checkable
  "保持 Mac 和显示器唤醒" [keepDisplayAwake] checkable
  ---
  "仅休息期间" disabled
  "" disabled
  "跟随系统" [system] checkable
  "仅保持 Mac 唤醒" [keepMacAwake] checkable
  "保持 Mac 和显示器唤醒" [keepDisplayAwake] checkable
  ---
  "" disabled
  "电源设置…"
---
"定时提醒" <bell>
  "" disabled
  "" disabled hidden
  "" disabled hidden
  ""
  "暂停时也会清除已排队的提醒" disabled hidden
  ---
  ""
  ---
  "用选中的文字创建提醒"
  "创建提醒…"
  "查看提醒…"
  "提醒设置…"
"定时休息" <timer>
  "" disabled
  "跳过这次休息"
  "" disabled
  "启用定时休息"
  ---
  "创建定时休息…"
  "定时休息设置…"
  "执行记录"
"系统计划" <list.bullet.rectangle>
  "" disabled
  "" disabled hidden
  ""
  "清空并重新开始（已暂停）" disabled hidden
  ---
  "创建系统计划…"
  "系统计划设置…"
  "执行记录"
---
"检查更新…" <arrow.down.circle>
"设置…" {Ctrl+,} <gearshape>
"退出 Nimbrella" {Ctrl+Q} <power>
)";

} // namespace

// Adds nothing to MenuTest but a suite name; the inherited SetUp() and TearDown() are what make
// titles come out as their keys.
class StatusMenuLayout : public MenuTest
{
};

TEST_F(StatusMenuLayout, BuildsEveryEntryInOrderWithTitlesObjectsAndKeyEquivalents)
{
    QStringList calls;
    NimboStatusMenu menu(recordingCommands(calls), {});
    // The raw text begins with the closing quote of the first title, so the opening one is added
    // here: a quote plus `" disabled` gives `"" disabled`, the toggle entry, which has no title
    // before the first refresh.
    EXPECT_EQ(outline(menu.menu()).toStdString(), std::string("\"") + kBuiltMenu);
    // Only the stand-in for the brightness menu, which was not handed in.
    ASSERT_EQ(menu.unboundItems().size(), 1);
    EXPECT_EQ(menu.unboundItems().first().path, QStringLiteral("显示器调节"));
    // Building the menu must not send a command by itself, for instance while check marks are set
    // up.
    EXPECT_TRUE(calls.isEmpty());
}

// Refreshes change entries through the pointers in items() and not by searching the menu, so each
// pointer has to lead to the entry that is really shown.
TEST_F(StatusMenuLayout, KeepsTheReferencesLaterRefreshesChange)
{
    QStringList calls;
    NimboStatusMenu menu(recordingCommands(calls), {});
    const auto &items = menu.items();
    EXPECT_EQ(menu.menu()->actions().first(), items.toggleItem.data());
    EXPECT_EQ(items.restScenesItem, items.operationModeItem);
    // Three modes, each followed by its description row: 3 * 2 = 6.
    EXPECT_EQ(items.builtInModeMenuCount, 6);
    EXPECT_EQ(menu.modeMenu()->actions().size(), 6);
    EXPECT_EQ(items.styleMenuItems.size(), 5);
    EXPECT_EQ(items.styleMenuItems.value(NimboStyle::ribbed)->data().toString(), QStringLiteral("ribbed"));
    EXPECT_EQ(items.modeMenuItems.value(NimboStatusMenuState::OperationMode::blackScreen)->data().toString(),
              QStringLiteral("black_screen"));
    EXPECT_EQ(items.cardVisibilityMenuItems.value(QStringLiteral("battery"))->text(), QStringLiteral("显示电池状态"));
    ASSERT_EQ(items.keepAwakeMenuModes.size(), 3);
    ASSERT_EQ(items.restPowerMenuModes.size(), 3);
    // The list follows the order in the menu: system, keepMacAwake, keepDisplayAwake, so index 2
    // is the last one.
    EXPECT_EQ(items.restPowerMenuModes.at(2)->data().toString(), QStringLiteral("keepDisplayAwake"));
    EXPECT_EQ(items.keepAwakeSummary->text(), QString());

    // The legacy part of the appearance menu: 5 backgrounds, a separator, 2 switches, 5 cards;
    // the separator after it sits directly above "显示器设置…".
    ASSERT_EQ(items.legacyStyleMenuItems.size(), 13);
    // The kept list must hold the very same actions in menu order: indexes 0 to 12 are the legacy
    // part, 13 is the separator and 14 the display settings entry.
    const QList<QAction *> appearance = items.appearanceStyleMenu->actions();
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(appearance.at(i), items.legacyStyleMenuItems.at(i).data());
    EXPECT_TRUE(appearance.at(13)->isSeparator());
    EXPECT_EQ(appearance.at(14), items.displayStyleAssignmentsItem.data());
    EXPECT_EQ(items.appearanceItem->menu(), items.appearanceStyleMenu.data());

    EXPECT_EQ(items.settingsItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(items.statusQuitItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// On the preview channel the update entry is not created at all, as opposed to being hidden; on
// the store channel it exists with another title.
TEST_F(StatusMenuLayout, UpdateEntryFollowsTheChannel)
{
    QStringList calls;
    NimboStatusMenuOptions preview;
    preview.updateChannel = NimboStatusMenuOptions::UpdateChannel::preview;
    NimboStatusMenu withoutUpdates(recordingCommands(calls), {}, preview);
    const QList<QAction *> top = withoutUpdates.menu()->actions();
    EXPECT_EQ(withoutUpdates.items().updateMenuItem, nullptr);
    // The separator after the system schedules is followed directly by "设置…".
    const qsizetype settings = top.indexOf(withoutUpdates.items().settingsItem.data());
    // With the entry gone only one separator may remain: one step before the settings entry there
    // is a separator, two steps before it the system schedules.
    EXPECT_TRUE(top.at(settings - 1)->isSeparator());
    EXPECT_EQ(top.at(settings - 2), withoutUpdates.items().systemScheduleMenuItem.data());

    NimboStatusMenuOptions store;
    store.updateChannel = NimboStatusMenuOptions::UpdateChannel::appStore;
    NimboStatusMenu withStore(recordingCommands(calls), {}, store);
    EXPECT_EQ(withStore.items().updateMenuItem->text(), QStringLiteral("打开 App Store"));
}

// A triggered entry passes its data() to its command, which is recorded as "name:value". Entries
// without data are recorded by name alone.
TEST_F(StatusMenuLayout, ItemsSendTheirCommandWithTheirRepresentedObject)
{
    QStringList calls;
    NimboStatusMenu menu(recordingCommands(calls), {});
    const auto &items = menu.items();
    items.styleMenuItems.value(NimboStyle::media)->trigger();
    items.cardVisibilityMenuItems.value(QStringLiteral("player"))->trigger();
    items.modeMenuItems.value(NimboStatusMenuState::OperationMode::meeting)->trigger();
    items.keepAwakeMenuModes.at(1)->trigger();
    items.restPowerMenuModes.at(0)->trigger();
    // The data is set after the menu was built, so the command has to read it at the moment of the
    // click and not when the entry was bound.
    items.skipNextRestScheduleItem->setData(QStringLiteral("token-1"));
    items.skipNextRestScheduleItem->trigger();
    items.systemScheduleToggle->setData(true);
    items.systemScheduleToggle->trigger();
    items.restoreAllItem->trigger();
    items.statusQuitItem->trigger();
    EXPECT_EQ(calls, QStringList({"selectStyle:media", "toggleCardVisibility:player", "selectOperationMode:meeting",
                                  "selectKeepAwakeMode:keepMacAwake", "selectRestPowerMode:system",
                                  "skipNextRestScheduleFromMenu:token-1", "toggleSystemSchedules:true", "restore",
                                  "quitNimbrella"}));
}

// The signal is emitted by hand, which tests the connection without opening a popup.
TEST_F(StatusMenuLayout, OpeningTheMenuAsksForARefresh)
{
    QStringList calls;
    NimboStatusMenu menu(recordingCommands(calls), {});
    emit menu.menu()->aboutToShow();
    EXPECT_EQ(calls, QStringList({"menuWillOpen"}));
}

// Only two commands are bound here; the others are empty functions. Such entries are disabled and
// listed in unboundItems() with their path and owner, so that a missing connection shows up
// instead of giving an entry that does nothing.
TEST_F(StatusMenuLayout, ItemsWithoutTheirComponentAreDisabledAndListed)
{
    QStringList calls;
    NimboStatusMenuCommands commands;
    commands.showSettings = [&calls] { calls.append(QStringLiteral("showSettings")); };
    commands.quitNimbrella = [&calls] { calls.append(QStringLiteral("quitNimbrella")); };
    NimboStatusMenu menu(commands, {});
    const auto &items = menu.items();
    EXPECT_FALSE(items.restoreAllItem->isEnabled());
    EXPECT_FALSE(items.styleMenuItems.value(NimboStyle::frosted)->isEnabled());
    EXPECT_FALSE(items.healthReminderAdd->isEnabled());
    EXPECT_TRUE(items.settingsItem->isEnabled());
    EXPECT_TRUE(items.statusQuitItem->isEnabled());

    // A refresh that would enable them keeps them disabled.
    NimboStatusMenuState state;
    // Every condition is set in the enabling direction, so an entry that stays disabled after the
    // refresh does so because its command, or for brightness its menu, is absent.
    state.canOpenSettings = true;
    state.canEditSystemSchedules = true;
    state.targetCount = 1;
    state.connectedCount = 1;
    state.canStartCoveringDisplays = true;
    state.canAccessDisplayBrightness = true;
    menu.refresh(state);
    EXPECT_FALSE(items.toggleItem->isEnabled());
    EXPECT_FALSE(items.restScheduleSettingsItem->isEnabled());
    EXPECT_FALSE(items.displayBrightnessItem->isEnabled());
    // The bound entry must still follow the state; a refresh that disabled everything would fail
    // here.
    EXPECT_TRUE(items.settingsItem->isEnabled());

    QStringList paths;
    for (const auto &unbound : menu.unboundItems())
        paths.append(unbound.path + QStringLiteral(" / ") + unbound.owner);
    // The toggle has no title when it is built, so it is listed under a description in brackets;
    // the other paths are titles joined with " > ".
    EXPECT_TRUE(paths.contains(QStringLiteral("(cover toggle) / cover windows and overlays")));
    EXPECT_TRUE(paths.contains(QStringLiteral("休息设置 > 岚帷样式 > 透明磨砂 / cover controls and restore protection")));
    EXPECT_TRUE(paths.contains(QStringLiteral("显示器调节 / display brightness")));
    EXPECT_TRUE(paths.contains(QStringLiteral("定时休息 > 执行记录 / application shell")));
    // The two bound entries must not be listed.
    for (const QString &path : paths)
        EXPECT_FALSE(path.startsWith(QStringLiteral("设置…")) || path.startsWith(QStringLiteral("退出 Nimbrella"))) << path.toStdString();
}

// The brightness menu belongs to the test and is only lent to the menus through the options. It
// sits on the stack, so a NimboStatusMenu that deleted it would break the test, and it is declared
// before them so that it outlives both.
TEST_F(StatusMenuLayout, ReinstallMovesTheBrightnessMenuToTheNewEntry)
{
    QStringList calls;
    QMenu brightness;
    NimboStatusMenuOptions options;
    options.brightnessMenu = &brightness;
    options.brightnessTitle = QStringLiteral("亮度");
    auto first = std::make_unique<NimboStatusMenu>(recordingCommands(calls), NimboStatusMenuRefreshHooks{}, options);
    // A QPointer becomes null when its action is deleted, which lets the test look at the old
    // entry before and after its menu is gone.
    QPointer<QAction> firstEntry = first->items().displayBrightnessItem.data();
    EXPECT_EQ(firstEntry->menu(), &brightness);
    EXPECT_EQ(firstEntry->text(), QStringLiteral("亮度"));

    NimboStatusMenu second(recordingCommands(calls), {}, options);
    // QAction does not give up its menu when another action takes the same one, so building the
    // second menu has to clear the first entry itself.
    EXPECT_EQ(firstEntry->menu(), nullptr);
    EXPECT_EQ(second.items().displayBrightnessItem->menu(), &brightness);
    // Dropping the old menu neither deletes the brightness menu nor detaches it from the new entry.
    first.reset();
    EXPECT_TRUE(firstEntry.isNull());
    EXPECT_EQ(second.items().displayBrightnessItem->menu(), &brightness);
    EXPECT_EQ(brightness.title(), QStringLiteral("亮度"));
}

// Switching the key off leaves an empty shortcut; switching it on again must bring back the same
// Ctrl+Q as in a newly built menu.
TEST_F(StatusMenuLayout, KeyboardProtectionTakesTheQuitKeyAway)
{
    QStringList calls;
    NimboStatusMenu menu(recordingCommands(calls), {});
    menu.setQuitKeyEquivalentEnabled(false);
    EXPECT_TRUE(menu.items().statusQuitItem->shortcut().isEmpty());
    menu.setQuitKeyEquivalentEnabled(true);
    EXPECT_EQ(menu.items().statusQuitItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// Keep-awake and rest power as the application controller runs them: the
// launch choice, refusals while a rest is protected, the wake warning on the
// covers, the status menu and the automation tools.
#include "RestTestSupport.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "main/rest/NimboKeepAwakeMenuRow.h"
#include "main/rest/NimboRestPower.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/rest/NimboRestPowerPane.h"
#include "main/rest/NimboRestWakeWarning.h"
#include "main/settings/DisplaySettingsArtwork.h"
#include "main/settings/NimboClockOptions.h"
#include "main/settings/NimboTextOptions.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboEnum.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/fake/FakePowerAssertions.h"
#include "platform/fake/FakePowerSource.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QLabel>
#include <QMainWindow>
#include <QRadioButton>

#include "main/settings/NimboSlider.h"
#include "main/settings/NimboSwitch.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "main/style-editor/NimboDisplayStyleSettings.h"
#include <QJsonDocument>
#include <QCursor>
#include <QMenu>
#include <QTest>

namespace {

using Mode = NimboRestPowerMode;

// The tests change the fake power source, session and clock, then look at what the controller made
// of it: the assertions held, the covers, the status menu and the stored preferences. A change on
// a fake reaches the controller within the call, so most checks follow at once without waiting.
// Two separate settings meet here: keep-awake, which runs at any time, and rest power, which acts
// only during a rest; both take their holds from the same assertions object.
class RestPowerControlTest : public RestControllerTest
{
protected:
    // The cast isn't checked at run time, so it is right only while the fixture's platform is
    // built with the fakes.
    FakePowerSource &power() { return static_cast<FakePowerSource &>(platform.powerSource()); }
    FakePowerAssertions &assertions() { return static_cast<FakePowerAssertions &>(platform.powerAssertions()); }
    // Read from the defaults on each call, so it shows what was really stored. Empty means there
    // is no launch choice, which is different from a stored choice of system.
    std::optional<NimboKeepAwakeStartup> startup() { return NimboKeepAwakeStartup::load(defaults()); }
    // Arguments that aren't a JSON object parse to an empty one, so a slip in a test's text
    // reaches the tool as a call without arguments and doesn't fail here.
    NimboAutomationResult call(const char *tool, const char *arguments = "{}")
    {
        const QJsonObject object = QJsonDocument::fromJson(arguments).object();
        controller->automationRunning = true;
        return controller->automationFrontEnd().performAutomation(QString::fromLatin1(tool), object);
    }
    // One title for each cover that carries a card, so the size also tells how many covers warn.
    // The reason is read without a check: a card on a cover must have one.
    QStringList warnings()
    {
        QStringList shown;
        for (CoverWindow *cover : std::as_const(controller->covers))
            if (cover->wakeWarning)
                shown << NimboRestWakeWarning::title(*cover->wakeWarning->reason());
        return shown;
    }
};

TEST_F(RestPowerControlTest, theLaunchChoiceFollowsModeTimingAndMenu)
{
    // First use of the launch timing: AC only, and on battery it waits.
    power().setBattery(80);
    ASSERT_TRUE(controller->setKeepAwakeMode(Mode::keepMacAwake, true));
    EXPECT_EQ(startup(), (NimboKeepAwakeStartup{Mode::keepMacAwake, true}));
    // The AC flag wasn't passed, yet it is stored as true, and at 80 % on battery the mode
    // therefore waits. The level doesn't matter here, only the source.
    EXPECT_EQ(controller->keepAwake().status().kind, NimboRestPowerStatus::waitingForAC);

    // Without a launch choice the mode runs on any power and stores nothing.
    NimboKeepAwakeStartup::save(std::nullopt, defaults());
    ASSERT_TRUE(controller->setKeepAwakeMode(Mode::keepDisplayAwake));
    EXPECT_FALSE(startup());
    EXPECT_EQ(controller->keepAwake().status(), NimboRestPowerStatus::holdingMode(Mode::keepDisplayAwake));
    // Keep-awake and rest power hold under different names, which is how the tests tell whose hold
    // is in place.
    EXPECT_EQ(assertions().held().constFirst().name, QStringLiteral("Nimbrella — Keep Awake"));

    // A stored choice is rewritten by the menu, AC flag kept; system starts nothing next time.
    NimboKeepAwakeStartup::save(NimboKeepAwakeStartup{Mode::keepMacAwake, false}, defaults());
    controller->selectKeepAwakeMode(QStringLiteral("keepDisplayAwake"));
    EXPECT_EQ(startup(), (NimboKeepAwakeStartup{Mode::keepDisplayAwake, false}));
    // Not the raw value of any mode, so neither the mode nor the stored choice changes.
    controller->selectKeepAwakeMode(QStringLiteral("sometimes"));
    EXPECT_EQ(startup(), (NimboKeepAwakeStartup{Mode::keepDisplayAwake, false}));
    controller->selectKeepAwakeMode(QStringLiteral("system"));
    // System is kept as a stored choice and doesn't remove it, so the choice survives with its AC
    // flag. Only manual timing, or saving nothing, takes it away.
    EXPECT_EQ(startup(), (NimboKeepAwakeStartup{Mode::system, false}));
    EXPECT_TRUE(assertions().held().isEmpty());
    // Applies the stored choice, here the mode system, so nothing is held afterwards.
    controller->restoreSavedKeepAwake();
    EXPECT_EQ(controller->keepAwake().preferences().mode, Mode::system);

    // Manual timing removes the choice and keeps the mode without AC only.
    NimboKeepAwakeStartup::save(NimboKeepAwakeStartup{Mode::keepMacAwake, true}, defaults());
    controller->restoreSavedKeepAwake();
    EXPECT_EQ(controller->keepAwake().preferences().mode, Mode::keepMacAwake);
    // The machine is still on battery from the start of the test; mode and flag are restored even
    // though nothing can be held yet.
    EXPECT_TRUE(controller->keepAwake().preferences().onlyOnAC);
    ASSERT_TRUE(controller->setKeepAwakeTiming(NimboKeepAwakeTiming::manual));
    EXPECT_FALSE(startup());
    // The AC condition belongs to the launch choice, so it goes with it, while the mode that was
    // running stays.
    EXPECT_FALSE(controller->keepAwake().preferences().onlyOnAC);
    EXPECT_EQ(controller->keepAwake().preferences().mode, Mode::keepMacAwake);

    // Keep-awake on: the global badge, both scopes counted.
    EXPECT_EQ(controller->keepAwakeMenuScope(), Nimbrella::KeepAwakeMenuScope::global);
    // Keep-awake was set above and rest power has its default, keepDisplayAwake, so both count.
    // With both on, the menu's badge names the global one.
    EXPECT_EQ(controller->configuredKeepAwakeScopes(), 2);
}

TEST_F(RestPowerControlTest, theMenuShowsBothScopesAndLocksWhileARestIsProtected)
{
    controller->installStatusMenu();
    const NimboStatusMenu::Items &items = controller->statusMenu()->items();
    EXPECT_EQ(items.keepAwakeMenuItem->text(), L("%@ · %@", L("保持唤醒"), L("休息时")));
    EXPECT_EQ(items.keepAwakeSummary->text(), L("当前状态 · %@", L("保持唤醒已关闭")));
    EXPECT_EQ(items.restPowerSummary->text(), L("当前状态 · %@", L("休息开始后生效")));
    // In both menus the index follows the same order: 0 is system, 1 keepMacAwake, 2
    // keepDisplayAwake. At first, keep-awake is off and rest power keeps the display awake.
    EXPECT_TRUE(items.keepAwakeMenuModes[0]->isChecked());
    EXPECT_TRUE(items.restPowerMenuModes[2]->isChecked());

    items.keepAwakeMenuModes[1]->trigger();
    EXPECT_EQ(controller->keepAwake().preferences().mode, Mode::keepMacAwake);
    EXPECT_TRUE(items.keepAwakeMenuModes[1]->isChecked());
    // Keep-awake takes over the entry's scope although rest power is still on.
    EXPECT_EQ(items.keepAwakeMenuItem->text(), L("%@ · %@", L("保持唤醒"), L("持续")));
    items.restPowerMenuModes[0]->trigger();
    EXPECT_EQ(NimboRestPowerPreferences::fromDefaults(defaults()).mode, Mode::system);
    // True for an item left without an action whose path names the system mode; the check below
    // wants none of these.
    const auto isBound = [](const NimboStatusMenu::UnboundItem &item) { return item.path.contains(L("跟随系统")); };
    const QList<NimboStatusMenu::UnboundItem> unbound = controller->statusMenu()->unboundItems();
    EXPECT_TRUE(std::none_of(unbound.cbegin(), unbound.cend(), isBound));

    // A locked screen refuses changes from automation.
    controller->screenIsLocked = true;
    // The arguments are valid, so the refusal comes from the locked screen alone. The call after
    // it shows that even switching keep-awake off is refused.
    const NimboAutomationResult refused = call("set_rest_power_mode", R"({"mode":"keepMacAwake"})");
    EXPECT_EQ(refused.code(), QStringLiteral("power_settings_unavailable"));
    EXPECT_EQ(call("set_keep_awake_mode", R"({"mode":"system"})").code(), QStringLiteral("power_settings_unavailable"));
    controller->screenIsLocked = false;

    // A protected rest refuses every change from the menu.
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    controller->refreshMenu();
    EXPECT_TRUE(controller->powerChangesBlocked());
    EXPECT_FALSE(items.keepAwakeMenuModes[0]->isEnabled());
    EXPECT_TRUE(items.powerMenuRestriction->isVisible());
    EXPECT_FALSE(controller->setKeepAwakeMode(Mode::system));
    EXPECT_FALSE(controller->applyRestPower(NimboRestPowerPreferences()));
    // Both settings still have the values chosen from the menu earlier, so the refused calls left
    // no partial change behind.
    EXPECT_EQ(NimboRestPowerPreferences::fromDefaults(defaults()).mode, Mode::system);
    EXPECT_EQ(controller->keepAwake().preferences().mode, Mode::keepMacAwake);
}

// The keep-awake entry is one row: bolt, title, the scope as a badge and the
// chevron; the pointer and the keys reach the item under it, which opens the
// submenu, and the row is highlighted with it.
TEST_F(RestPowerControlTest, theKeepAwakeEntryIsARowWithItsScopeBadge)
{
    controller->installStatusMenu();
    const NimboStatusMenu::Items &items = controller->statusMenu()->items();
    NimboKeepAwakeMenuRow *row = controller->keepAwakeMenuRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title(), L("保持唤醒"));
    EXPECT_EQ(row->scope(), L("休息时"));
    // Measured with the shorter rest badge, as the base for the width comparison below.
    const QSize restWide = row->sizeHint();
    EXPECT_EQ(restWide.height(), 24);

    // The scope follows the modes; the row widens with a longer badge, and
    // without a scope there is no badge.
    items.keepAwakeMenuModes[1]->trigger();
    EXPECT_EQ(row->scope(), L("持续"));
    // Only the badge may change the row's width. The row itself already has the new badge, so a
    // throwaway row with the old scope supplies the old badge's width to subtract.
    EXPECT_EQ(row->sizeHint().width() - restWide.width(), row->badgeWidth() - [&] {
        NimboKeepAwakeMenuRow other(L("保持唤醒"), L("休息时"));
        return other.badgeWidth();
    }());
    items.keepAwakeMenuModes[0]->trigger();
    // With both settings on system there is no scope left, so the entry falls back to its bare
    // title.
    items.restPowerMenuModes[0]->trigger();
    EXPECT_TRUE(row->scope().isEmpty());
    EXPECT_EQ(items.keepAwakeMenuItem->text(), L("保持唤醒"));
    EXPECT_EQ(row->badgeWidth(), 0);
    // Brings the badge back, because the drawing checks below need one to look at.
    items.restPowerMenuModes[2]->trigger();
    ASSERT_EQ(row->scope(), L("休息时"));

    // In the open menu: the pointer over the row highlights it and opens the submenu.
    QMenu *menu = controller->statusMenu()->menu();
    QMenu *submenu = items.keepAwakeMenuItem->menu();
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_TRUE(row->isVisible());
    EXPECT_EQ(row->width(), menu->actionGeometry(items.keepAwakeMenuItem).width());
    // Taken before the pointer moves, as the unlit picture the highlighted one is compared with.
    const QImage plain = row->grab().toImage();
    // From another item onto the row, wherever the pointer was left.
    QTest::mouseMove(menu, menu->actionGeometry(menu->actions().first()).center());
    QTest::mouseMove(menu, row->geometry().center());
    // Highlight and submenu arrive through the event loop, the submenu possibly after a delay, so
    // both are waited for instead of checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isHighlighted(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return submenu->isVisible(); }, 3000));
    const QImage lit = row->grab().toImage();
    // Four pixels left of the badge at half height, where there is only the row's background. Its
    // colour must change with the highlight, and it must differ from a point three pixels inside
    // the badge.
    const QPoint edge(row->badgeRect().left() - 4, row->height() / 2);
    EXPECT_NE(plain.pixelColor(edge), lit.pixelColor(edge)) << "drawn highlighted";
    // The badge is drawn where it is laid out, in the scope's fill.
    EXPECT_NE(plain.pixelColor(row->badgeRect().left() + 3, row->height() / 2), plain.pixelColor(edge));
    menu->close();
    EXPECT_FALSE(row->isHighlighted());

    // And with the keys: down to the row, right into its submenu.
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Bounded by the number of actions, so a row that the keys can't reach fails the check below
    // instead of looping forever.
    for (int step = 0; step < menu->actions().size() && menu->activeAction() != items.keepAwakeMenuItem; ++step)
        QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), items.keepAwakeMenuItem.data());
    EXPECT_TRUE(row->isHighlighted());
    QTest::keyClick(menu, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return submenu->isVisible(); }, 3000));
    // Left closes the submenu and gives the keys back to the menu, so that Down then moves off the
    // row and its highlight goes.
    QTest::keyClick(submenu, Qt::Key_Left);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_FALSE(row->isHighlighted());
    menu->close();
    // Takes the pointer away from where the menu pops up, so it doesn't start out over a menu
    // opened later.
    QCursor::setPos(0, 0);
}

TEST_F(RestPowerControlTest, theStatusItemSaysAwakeExactlyWhileKeepAwakeHolds)
{
    controller->installStatusMenu();
    ASSERT_NE(controller->statusItem(), nullptr);
    // Reads the tooltip anew at each call, so it can be asked after every change of power or mode.
    auto saysAwake = [this] { return controller->statusItem()->toolTip().contains(L("正在保持 Mac 唤醒")); };
    // On battery an AC-only keep-awake waits: nothing holds the computer awake.
    power().setBattery(80);
    // The last argument asks for AC only. The setting is stored and active, but waiting isn't
    // holding, and the status item must tell the two apart.
    ASSERT_TRUE(controller->setKeepAwakeMode(Mode::keepMacAwake, true, true));
    ASSERT_EQ(controller->keepAwake().status().kind, NimboRestPowerStatus::waitingForAC);
    EXPECT_FALSE(saysAwake());
    // Plugged in, it holds, and the status item follows without a menu refresh.
    power().setPlugged(80);
    // No refreshMenu() comes between the plug and the check: the power change alone has to bring
    // the status item up to date.
    ASSERT_TRUE(controller->keepAwake().assertedMode());
    EXPECT_TRUE(saysAwake());
    ASSERT_TRUE(controller->setKeepAwakeMode(Mode::system));
    EXPECT_FALSE(saysAwake());
}

// The status item's tooltip and name say the activity the menu shows now, as
// a rest starts and as it ends, not the one before it.
TEST_F(RestPowerControlTest, theStatusItemSaysTheActivityTheMenuShowsNow)
{
    controller->installStatusMenu();
    ASSERT_NE(controller->statusItem(), nullptr);
    const auto saysNow = [this] {
        // The check for an empty activity is needed because any tooltip contains the empty string,
        // and the comparison would then prove nothing.
        return !controller->statusMenuActivity.isEmpty() && controller->statusItem()->toolTip().contains(controller->statusMenuActivity);
    };
    const QString idle = controller->statusMenuActivity;
    EXPECT_TRUE(saysNow());
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    // The activity must really have changed with the rest; otherwise a tooltip left from before
    // would pass the next check too.
    ASSERT_NE(controller->statusMenuActivity, idle);
    EXPECT_TRUE(saysNow()) << controller->statusItem()->toolTip().toStdString();
    controller->restore();
    QTest::qWaitFor([&] { return controller->statusMenuActivity == idle; }, 5000);
    EXPECT_TRUE(saysNow()) << controller->statusItem()->toolTip().toStdString();
}

// A rest's own hold shows on the status item like keep-awake's; black screen
// holds the displays itself, so rest power stays out of it.
TEST_F(RestPowerControlTest, restPowerServesDailyRestsAndTheStatusItemShowsItsHold)
{
    controller->installStatusMenu();
    ASSERT_NE(controller->statusItem(), nullptr);
    auto saysAwake = [this] { return controller->statusItem()->toolTip().contains(L("正在保持 Mac 唤醒")); };
    // Looks for the rest's hold by its name, since other holds, such as keep-awake's, sit in the
    // same list.
    auto restHolds = [this] {
        for (const FakePowerAssertions::Held &held : assertions().held())
            if (held.name == QStringLiteral("Nimbrella — Rest Mode"))
                return true;
        return false;
    };
    power().setPlugged(80);
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    ASSERT_TRUE(restHolds());
    EXPECT_TRUE(saysAwake());
    // Down to 15 % on battery the hold goes, and the status item follows.
    power().setBattery(15);
    ASSERT_FALSE(restHolds());
    EXPECT_FALSE(saysAwake());
    power().setPlugged(80);
    EXPECT_TRUE(saysAwake());
    controller->clearNimbos();
    EXPECT_FALSE(controller->restPower().isActive());
    EXPECT_FALSE(saysAwake());

    controller->setOperationMode(Nimbrella::OperationMode::blackScreen, true, false);
    // The black screen is up, so the checks below show rest power staying inactive during a
    // session and not merely with nothing running.
    ASSERT_TRUE(controller->restDisplaySession);
    controller->refreshMenu();
    EXPECT_FALSE(controller->restPower().isActive());
    EXPECT_FALSE(restHolds());
    controller->setOperationMode(Nimbrella::OperationMode::daily, true, false);
}

// The maximum length of a rest's hold counts the time slept: after a sleep
// the hold ends when the maximum is reached, not that much later.
TEST_F(RestPowerControlTest, theMaximumEndsTheHoldOnTimeAfterASleep)
{
    power().setPlugged(80);
    // Keep the Mac awake on any power, pause below 20 % and hold for at most 60 minutes, which is
    // 3600 seconds.
    controller->restPower().apply({NimboRestPowerMode::keepMacAwake, false, 20, 60, {}});
    // A plain cover, because a five-minute rest would end long before the 3600 seconds are up.
    controller->toggleCover();
    ASSERT_TRUE(controller->restPower().status().isHolding());
    clock().advance(600);
    session().sleepSystem();
    // The fake clock passes half an hour as sleep, during which nothing of the app runs, so the
    // maximum can't be left to a timer that counts waking time only.
    clock().sleep(1800);
    session().wakeSystem();
    ASSERT_FALSE(controller->covers.isEmpty());
    EXPECT_TRUE(controller->restPower().status().isHolding());
    // 600 seconds awake, 1800 asleep and 1199 more make 3599, one short of the maximum. Two more
    // make 3601, and the hold ends. Counting waking time only, it would still have 1799 seconds to
    // run.
    clock().advance(1199);
    EXPECT_TRUE(controller->restPower().status().isHolding());
    clock().advance(2);
    EXPECT_EQ(controller->restPower().status().kind, NimboRestPowerStatus::limitReached);
}

TEST_F(RestPowerControlTest, aRestHoldsItsPowerAndWarnsWhenItCannot)
{
    power().setBattery(80);
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    controller->refreshKeepAwakeMenu();
    ASSERT_EQ(assertions().held().size(), 1);
    EXPECT_EQ(assertions().held().constFirst().name, QStringLiteral("Nimbrella — Rest Mode"));
    // The default mode keeps the display awake, hence this kind of assertion.
    EXPECT_EQ(assertions().held().constFirst().kind, PowerAssertions::Kind::preventIdleDisplaySleep);
    EXPECT_TRUE(warnings().isEmpty());

    // At 15 % on battery the hold is released and one cover says why.
    power().setBattery(15);
    EXPECT_TRUE(assertions().held().isEmpty());
    // Two covers are up, but the list has exactly one title: the warning isn't repeated on each
    // display.
    EXPECT_EQ(warnings(), QStringList{L("低电量，已暂停保持唤醒")});
    // The main display's cover carries it, clear of the countdown.
    CoverWindow *main = cover(first);
    ASSERT_TRUE(main->wakeWarning);
    // Checked only if the cover shows a countdown. The card's corner is mapped to global
    // coordinates first, because the countdown's frame is compared in those.
    if (const auto countdown = main->restCountdownFrame()) {
        const QRect warning(main->wakeWarning->mapToGlobal(QPoint(0, 0)), main->wakeWarning->size());
        EXPECT_FALSE(QRectF(warning).intersects(*countdown));
    }

    // Keep-awake holding the displays (above its own 20 %) makes the warning moot.
    NimboRestPowerPreferences higher = controller->restPower().preferences();
    // Sets the two limits apart: at 25 % rest power, with its limit of 30, stays paused, while
    // keep-awake, with 20, can hold.
    higher.lowBatteryPercent = 30;
    ASSERT_TRUE(controller->applyRestPower(higher));
    power().setBattery(25);
    ASSERT_TRUE(controller->setKeepAwakeMode(Mode::keepDisplayAwake));
    EXPECT_TRUE(warnings().isEmpty());
    // With keep-awake off again nothing holds the displays, and since the battery is still under
    // rest power's limit the warning comes back.
    ASSERT_TRUE(controller->setKeepAwakeMode(Mode::system));
    EXPECT_EQ(warnings().size(), 1);

    // Switched off by the preference; gone with AC power.
    NimboRestPowerPreferences quiet = controller->restPower().preferences();
    quiet.wakeInterruptions = false;
    ASSERT_TRUE(controller->applyRestPower(quiet));
    EXPECT_TRUE(warnings().isEmpty());
    // Unset means shown, the same as true; only an explicit false hides the warning.
    quiet.wakeInterruptions.reset();
    ASSERT_TRUE(controller->applyRestPower(quiet));
    EXPECT_EQ(warnings().size(), 1);
    // 16 % is still far below the limit of 30, but the limit counts only on battery, so charging
    // brings the hold back at once.
    power().setCharging(16);
    EXPECT_TRUE(warnings().isEmpty());
    EXPECT_EQ(assertions().held().size(), 1);

    // The rest history recorded each interruption with its reason and each return: low battery,
    // held while keep-awake kept the displays on, low battery again, charging.
    QList<NimboRestHistory::Kind> kinds;
    QStringList details;
    // Hiding and showing the warning through the preference left no trace here: the power itself
    // didn't change, so the list has two interruptions and two returns, not more.
    for (const NimboRestHistory::Entry &entry : controller->restHistory().records()) {
        kinds << entry.kind;
        details << entry.detail.value_or(QString());
    }
    using Kind = NimboRestHistory::Kind;
    EXPECT_EQ(kinds, (QList<Kind>{Kind::started, Kind::powerInterrupted, Kind::powerRestored, Kind::powerInterrupted,
                                  Kind::powerRestored}));
    EXPECT_EQ(details.value(1), QStringLiteral("lowBattery"));
    EXPECT_EQ(details.value(3), QStringLiteral("lowBattery"));

    // More than the rest's 300 seconds, so it ends by itself and takes its hold along; the status
    // then points to the next rest.
    clock().advance(400);
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_TRUE(assertions().held().isEmpty());
    EXPECT_EQ(controller->restPower().status().kind, NimboRestPowerStatus::nextRest);
}

TEST_F(RestPowerControlTest, batteryReadingsFollowThePreferencesAndWatchOnlyWhileWanted)
{
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    power().setBattery(60);
    controller->refreshBatteryIndicators();
    // A battery can be read and a rest is running, but the indicator is off by default, so there
    // is neither a reading nor a watch.
    EXPECT_FALSE(controller->presentedBattery());
    EXPECT_FALSE(controller->receivesBatteryNotifications());

    NimboRestBatteryPreferences preferences;
    preferences.enabled = true;
    preferences.visibility = NimboRestBatteryPreferences::onBattery;
    controller->setBatteryDisplay(preferences);
    EXPECT_EQ(controller->presentedBattery(), (NimboBatterySnapshot{60, NimboBatterySnapshot::battery}));
    EXPECT_TRUE(controller->receivesBatteryNotifications());
    // Plugged in, the card goes but the watch stays, to show it again when unplugged.
    power().setCharging(61);
    EXPECT_FALSE(controller->presentedBattery());
    // The watch has to outlast the card: without it, nothing would tell the controller that the
    // machine was unplugged again.
    EXPECT_TRUE(controller->receivesBatteryNotifications());
    power().setBattery(61);
    EXPECT_EQ(controller->presentedBattery(), (NimboBatterySnapshot{61, NimboBatterySnapshot::battery}));

    session().lockScreen();
    controller->screenIsLocked = true;
    controller->refreshBatteryIndicators();
    EXPECT_FALSE(controller->presentedBattery());
    // On a locked screen the reading isn't presented, so the watch is dropped with it, although
    // the preference still asks for the indicator.
    EXPECT_FALSE(controller->receivesBatteryNotifications());
}

// Only a style preview that shows content samples shows the sample reading in
// place of the battery's own; other previews show the real one and watch it.
TEST_F(RestPowerControlTest, onlyAStyleShowingSamplesShowsTheSampleBattery)
{
    // Differs from the sample's 68 %, so the number presented tells which of the two was used.
    power().setBattery(60);
    NimboRestBatteryPreferences preferences;
    preferences.enabled = true;
    preferences.visibility = NimboRestBatteryPreferences::always;
    controller->setBatteryDisplay(preferences);
    NimboDisplayStyle style(QStringLiteral("S"));
    style.showsBattery = true;
    struct Case
    {
        const char *name;
        std::function<void()> preview;
        NimboBatterySnapshot shown;
        // False for the sample, because a fixed reading has no changes to follow.
        bool watches;
    };
    const QList<Case> cases{
        {"style preview with samples",
         [&] { controller->previewDisplayStyle(style, std::nullopt, true, std::nullopt, {}); },
         {68, NimboBatterySnapshot::battery}, false},
        {"style preview without samples",
         [&] { controller->previewDisplayStyle(style, std::nullopt, false, std::nullopt, {}); },
         {60, NimboBatterySnapshot::battery}, true},
        {"scheduled-rest preview",
         [&] {
             NimboRestScheduleTarget target = NimboRestScheduleTarget::all();
             NimboRestScheduleOverlays overlays;
             overlays.battery = true;
             target.overlayOverrides = overlays;
             // A failed ASSERT only leaves this lambda, not the test; the check of the mode right
             // after the preview is what stops the loop then.
             ASSERT_FALSE(controller->previewScheduledRest(target, std::nullopt, true));
         },
         {60, NimboBatterySnapshot::battery}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.preview();
        ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
        controller->refreshBatteryIndicators();
        EXPECT_EQ(controller->presentedBattery(), c.shown);
        EXPECT_EQ(controller->receivesBatteryNotifications(), c.watches);
        // Each case must start without covers, so the preview is closed and its absence confirmed
        // before the next one.
        controller->closePreviewFromPanel(false);
        ASSERT_TRUE(controller->covers.isEmpty());
    }
}

// The wake warning goes to the main display, else to the next display by
// number (not by the order the displays were connected in).
TEST_F(RestPowerControlTest, theWakeWarningTriesTheDisplaysByNumber)
{
    const quint32 third = displays().addDisplay(QStringLiteral("Side"), QSize(1280, 1024));
    // The display connected last gets number 2 and so comes before the second one, which was
    // connected earlier. Order of connection and order of number now disagree, and only the number
    // may count.
    ASSERT_TRUE(controller->setDisplayNumber(2, identifier(third)).isSuccess());
    // Pure black on the main display: no warning there.
    NimboDisplayStyle black(QStringLiteral("Black"));
    black.background = NimboStyle::solid;
    black.appearance.color = {0, 0, 0};
    controller->displayStyles().save(black);
    controller->displayStyles().assign(black.id, identifier(first));
    // Below the default limit of 20 % before the rest starts, so it can't hold from its first
    // moment and the warning is due at once.
    power().setBattery(15);
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    ASSERT_EQ(controller->covers.size(), 3);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_FALSE(cover(first)->wakeWarning);
    EXPECT_FALSE(cover(second)->wakeWarning);
    EXPECT_TRUE(controller->covers.value(third)->wakeWarning);
}

TEST_F(RestPowerControlTest, automationToolsReadTheirArgumentsStrictly)
{
    struct Case { const char *tool; const char *arguments; const char *expected; };
    // A missing, unknown or wrongly typed value is refused and not replaced by a default. An AC
    // condition is refused as well while there is no launch choice for it to belong to, or when
    // the same call takes that choice away.
    const std::vector<Case> refusals{
        {"set_rest_power_mode", "{}", "invalid_arguments"},
        {"set_rest_power_mode", R"({"mode":"awake"})", "invalid_arguments"},
        {"set_rest_power_mode", R"({"shows_wake_interruptions":"no"})", "invalid_arguments"},
        {"set_keep_awake_mode", R"({"mode":7})", "invalid_arguments"},
        {"set_keep_awake_mode", R"({"mode":"keepMacAwake","only_on_ac":true})", "invalid_arguments"},
        {"set_keep_awake_mode", R"({"mode":"keepMacAwake","at_launch":false,"only_on_ac":true})", "invalid_arguments"},
        {"set_battery_indicator", "{}", "invalid_arguments"},
        {"set_battery_indicator", R"({"visibility":"never"})", "invalid_arguments"},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
        EXPECT_EQ(call(c.tool, c.arguments).code(), QLatin1String(c.expected));
    }

    NimboAutomationResult r = call("set_rest_power_mode", R"({"shows_wake_interruptions":false})");
    ASSERT_TRUE(r.isSuccess());
    // The mode wasn't passed, so it keeps its default. An argument left out means unchanged.
    EXPECT_EQ(r.result().value("mode"), QStringLiteral("keepDisplayAwake"));
    EXPECT_EQ(r.result().value("shows_wake_interruptions"), false);
    r = call("set_rest_power_mode", R"({"mode":"keepMacAwake","shows_wake_interruptions":true})");
    // The mode is chosen but no rest is running, so nothing is in effect yet.
    EXPECT_EQ(r.result().value("effective_mode"), QStringLiteral("system"));
    EXPECT_EQ(r.result().value("shows_wake_interruptions"), true);
    // Showing the warnings is stored as unset and not as true, the same form as before anyone
    // chose.
    EXPECT_FALSE(controller->restPower().preferences().wakeInterruptions.has_value());
    EXPECT_EQ(r.result().value("low_battery_percent"), 20);
    EXPECT_EQ(r.result().value("maximum_minutes"), 0);

    r = call("set_keep_awake_mode", R"({"mode":"keepMacAwake","at_launch":true})");
    EXPECT_EQ(r.result().value("at_launch"), true);
    EXPECT_EQ(r.result().value("only_on_ac"), true);
    // Only on AC, yet in effect, since this test never puts the machine on battery.
    EXPECT_EQ(r.result().value("effective_mode"), QStringLiteral("keepMacAwake"));
    // Accepted without at_launch because the call before stored a launch choice. The same argument
    // was refused in the list above, where there was none, so the order of these calls matters.
    r = call("set_keep_awake_mode", R"({"mode":"keepDisplayAwake","only_on_ac":false})");
    EXPECT_EQ(r.result().value("only_on_ac"), false);
    r = call("set_keep_awake_mode", R"({"mode":"system","at_launch":false})");
    EXPECT_EQ(r.result().value("at_launch"), false);
    // Removing the launch choice takes the AC condition away with it.
    EXPECT_EQ(r.result().value("only_on_ac"), false);
    EXPECT_EQ(r.result().value("effective_mode"), QStringLiteral("system"));

    r = call("set_battery_indicator", R"({"visibility":"onBattery"})");
    ASSERT_TRUE(r.isSuccess());
    // Choosing when the indicator shows doesn't switch it on; the other values keep their
    // defaults.
    EXPECT_EQ(r.result().value("enabled"), false);
    EXPECT_EQ(r.result().value("shows_percentage"), true);
    EXPECT_EQ(r.result().value("visibility"), QStringLiteral("onBattery"));
    EXPECT_EQ(r.result().value("shows_power_status"), true);
}

TEST_F(RestPowerControlTest, textAndClockToolsChangeTheDefaultStyleOrTheGlobalCover)
{
    // A font for the flip clock, an unknown style, a weight in the wrong case, and a number in
    // place of true. Names are matched exactly and 1 doesn't pass as a boolean.
    for (const char *arguments : {R"({"style":"flip","clock_font":"serif"})", R"({"style":"analog"})",
                                  R"({"style":"digital","clock_weight":"Bold"})", R"({"style":"digital","shows_date":1})"})
        EXPECT_EQ(call("set_clock_style", arguments).code(), QStringLiteral("invalid_arguments")) << arguments;
    EXPECT_EQ(call("set_text", R"({"text":5})").code(), QStringLiteral("invalid_arguments"));

    const QString longText(600, QLatin1Char('x'));
    // The temporary document bytes live until the end of this statement, so the pointer stays
    // valid for the whole call.
    NimboAutomationResult r = call("set_text", QJsonDocument(QJsonObject{{"text", longText}, {"enabled", true}}).toJson().constData());
    ASSERT_TRUE(r.isSuccess());
    // A longer text is cut and not refused: of 600 characters, 512 are kept, and the tool reports
    // the number stored, not the number sent.
    EXPECT_EQ(r.result().value("characters"), 512);
    EXPECT_EQ(r.result().value("enabled"), true);
    // Where there is a default style the tools write into it, otherwise into the controller's own
    // configuration, so the test reads whichever of the two applies.
    const NimboTextConfiguration text =
        controller->defaultDisplayStyle() ? controller->defaultDisplayStyle()->text : controller->nimboText;
    EXPECT_EQ(text.customText->size(), 512);
    EXPECT_EQ(call("set_text", R"({"text":""})").result().value("characters"), 0);
    // Characters as a person counts them: never cut inside one.
    const auto repeated = [](const QString &unit, int times) {
        QString text;
        for (int i = 0; i < times; ++i)
            text += unit;
        return text;
    };
    const struct
    {
        QString given;
        int characters;
        QString stored;
    } cases[] = {
        {repeated(QStringLiteral("\U0001F600"), 301), 301, repeated(QStringLiteral("\U0001F600"), 301)},
        {repeated(QStringLiteral("\U0001F600"), 600), 512, repeated(QStringLiteral("\U0001F600"), 512)},
        {repeated(QStringLiteral("e\u0301"), 513), 512, repeated(QStringLiteral("e\u0301"), 512)},
    };
    for (const auto &c : cases) {
        r = call("set_text", QJsonDocument(QJsonObject{{"text", c.given}}).toJson().constData());
        EXPECT_EQ(r.result().value("characters"), c.characters);
        const NimboTextConfiguration now =
            controller->defaultDisplayStyle() ? controller->defaultDisplayStyle()->text : controller->nimboText;
        EXPECT_EQ(now.customText, c.stored);
    }

    r = call("set_clock_style", R"({"style":"flip"})");
    ASSERT_TRUE(r.isSuccess());
    // The flip clock takes no font, so the field is reported as null.
    EXPECT_TRUE(r.result().value("clock_font").isNull());
    r = call("set_clock_style", R"({"style":"digital","clock_font":"serif","clock_weight":"bold","date_weight":"automatic","shows_date":true})");
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.result().value("clock_font"), QStringLiteral("serif"));
    EXPECT_EQ(r.result().value("clock_weight"), QStringLiteral("bold"));
    EXPECT_EQ(r.result().value("date_weight"), QStringLiteral("automatic"));
    EXPECT_EQ(r.result().value("shows_date"), true);
    const NimboClockConfiguration clock =
        controller->defaultDisplayStyle() ? controller->defaultDisplayStyle()->clock : controller->nimboClock;
    EXPECT_EQ(clock.style, NimboClockStyle::digital);
    EXPECT_EQ(clock.optionsFor(NimboClockStyle::digital).typeface, NimboClockTypeface::serif);
}

TEST_F(RestPowerControlTest, textAndClockToolsBringAnOpenSettingsPageUpToDate)
{
    // As after start-up: the tools write into the library's default style.
    controller->displayStyles().ensureDefaultStyle(false);
    ASSERT_TRUE(controller->defaultDisplayStyle());
    // Opened before the tools run: the page already shows the old values, and each call has to
    // update it.
    controller->openSettings(Nimbrella::SettingsPage::text, false);
    NimbrellaSettings &settings = controller->settings();

    ASSERT_TRUE(call("set_text", R"({"text":"Time to rest","enabled":true})").isSuccess());
    EXPECT_EQ(settings.textOptions->textConfiguration, controller->defaultDisplayStyle()->text);
    EXPECT_EQ(settings.textOptions->textEditor->toPlainText(), QStringLiteral("Time to rest"));
    EXPECT_TRUE(settings.textOptions->textEnabled->isChecked());

    // Two styles in turn, so at least one of the calls is a real change whatever the page showed
    // first.
    for (const NimboClockStyle style : {NimboClockStyle::flip, NimboClockStyle::digital}) {
        const QString arguments = QStringLiteral(R"({"style":"%1"})").arg(NimboEnum::rawValue(style));
        ASSERT_TRUE(call("set_clock_style", arguments.toUtf8().constData()).isSuccess());
        EXPECT_EQ(settings.clockOptions->clockConfiguration, controller->defaultDisplayStyle()->clock);
        // Compares the segment's index with the enum's value, so the control's segments must stay
        // in the order of the enum.
        EXPECT_EQ(settings.clockOptions->clockStyle->selectedSegment(), int(style));
    }
}

// A style editor open on the default style while automation changes its text
// and clock: Save stores what the person changed in the editor and keeps
// what automation changed meanwhile.
TEST_F(RestPowerControlTest, anOpenStyleEditorKeepsTextAndClockChangedByAutomation)
{
    controller->displayStyles().ensureDefaultStyle(false);
    ASSERT_TRUE(controller->defaultDisplayStyle());
    // A copy of the style as it was before the editor and the tools touched it.
    const NimboDisplayStyle opened = *controller->defaultDisplayStyle();
    // Makes sure that the later call for flip is a real change.
    ASSERT_EQ(opened.clock.style, NimboClockStyle::digital);
    controller->showDisplayStyleAssignments();
    ASSERT_TRUE(controller->displayStyleSettingsPane);
    controller->settings().window()->show();
    controller->displayStyleSettingsPane->editStyle(opened.id.toString(QUuid::WithoutBraces).toUpper());
    NimboDisplayStyleEditor *editor = controller->displayStyleSettingsPane->editor();
    ASSERT_TRUE(editor);

    ASSERT_TRUE(call("set_text", R"({"text":"Look away","enabled":true})").isSuccess());
    ASSERT_TRUE(call("set_clock_style", R"({"style":"flip","shows_date":false})").isSuccess());
    NimboSlider *dimming = editor->slider(QStringLiteral("压暗程度"));
    ASSERT_TRUE(dimming);
    // Kept here: the editor and its slider go once saved.
    const int chosen = dimming->value() == 40 ? 41 : 40;
    dimming->setValue(chosen);
    editor->save();
    QCoreApplication::processEvents();
    // Deferred deletions aren't delivered by the processEvents() above when no event loop is
    // running, so they are sent explicitly and the saved editor is really gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const NimboDisplayStyle saved = *controller->defaultDisplayStyle();
    EXPECT_EQ(saved.text.customText, QStringLiteral("Look away"));
    EXPECT_TRUE(saved.text.enabled);
    EXPECT_EQ(saved.clock.style, NimboClockStyle::flip);
    EXPECT_FALSE(saved.clock.optionsFor(NimboClockStyle::flip).showsDate);
    // The slider is in percent and the style stores a fraction, so 40 is kept as 0.4. This is the
    // editor's own change, next to the text and clock that came from the tools.
    EXPECT_DOUBLE_EQ(saved.appearance.opacity, chosen / 100.0);
    EXPECT_EQ(saved.name, opened.name);
    const QJsonObject status = call("get_status").result();
    EXPECT_EQ(status.value("clock_style").toString(), QStringLiteral("flip"));
    EXPECT_EQ(status.value("text").toBool(), true);
}

TEST_F(RestPowerControlTest, theSettingsDrawTheBuiltInDisplayAfterThePowerSources)
{
    power().setBattery(80);
    controller->openSettings(Nimbrella::SettingsPage::current, false);
    // The answer has three states: yes, no and not known. Comparing with an optional holding true
    // rules out the last one as well.
    EXPECT_EQ(DisplaySettingsArtwork::hasInternalBattery(), std::optional<bool>(true));
    EXPECT_EQ(DisplaySettingsArtwork::symbolName(true, DisplaySettingsArtwork::hasInternalBattery()),
              QStringLiteral("laptopcomputer"));
}

TEST_F(RestPowerControlTest, theSettingsPaneReportsEditsAndShowsTheState)
{
    controller->openSettings(Nimbrella::SettingsPage::restPower, false);
    auto *pane = qobject_cast<NimboRestPowerPane *>(controller->settings().restPowerPage());
    ASSERT_TRUE(pane);
    EXPECT_EQ(controller->settings().visiblePage(), pane);

    // Mode system hides the rows that only matter while holding.
    pane->modePicker->setCurrentIndex(0);
    // QComboBox emits activated only for a choice by the user and not for setCurrentIndex(), so
    // each choice on a picker in this test is followed by the signal by hand.
    emit pane->modePicker->activated(0);
    EXPECT_EQ(controller->restPower().preferences().mode, Mode::system);
    EXPECT_TRUE(pane->acRow->isHidden());
    EXPECT_TRUE(pane->durationRow->isHidden());

    // A stored threshold of 15 is offered until another is chosen.
    NimboRestPowerPreferences fifteen;
    fifteen.lowBatteryPercent = 15;
    ASSERT_TRUE(controller->applyRestPower(fifteen));
    QStringList thresholds;
    for (int i = 0; i < pane->batteryPicker->count(); ++i)
        thresholds << pane->batteryPicker->itemData(i).toString();
    // 15 isn't one of the usual steps, but is added in its place by size, so the picker can show
    // the stored value without changing it.
    EXPECT_EQ(thresholds, (QStringList{"10", "15", "20", "30", "40", "50"}));
    EXPECT_EQ(pane->batteryPicker->currentData().toInt(), 15);
    pane->batteryPicker->setCurrentIndex(2);
    emit pane->batteryPicker->activated(2);
    EXPECT_EQ(controller->restPower().preferences().lowBatteryPercent, 20);
    // Once 20 is chosen, nothing stores 15 any more and its line goes, leaving the five usual
    // steps.
    EXPECT_EQ(pane->batteryPicker->count(), 5);

    // "Until the rest ends" rewrites the hint.
    pane->durationPicker->setCurrentIndex(5);
    emit pane->durationPicker->activated(5);
    // Zero stands for no maximum, not for a hold of no length.
    EXPECT_EQ(controller->restPower().preferences().maximumMinutes, 0);
    EXPECT_EQ(pane->durationHint->text(), L("结束休息时，自动停止本次保持唤醒。"));

    // Keep-awake from the pane, and its launch timing.
    pane->keepAwakePicker->setCurrentIndex(1);
    emit pane->keepAwakePicker->activated(1);
    EXPECT_EQ(controller->keepAwake().preferences().mode, Mode::keepMacAwake);
    EXPECT_EQ(pane->keepAwakeStatus->text(), L("正在保持 Mac 唤醒"));
    pane->keepAwakeAutomatically->click();
    EXPECT_EQ(startup(), (NimboKeepAwakeStartup{Mode::keepMacAwake, true}));
    // Asks whether the choices would show if the pane did, so the result doesn't depend on the
    // pane being on screen.
    EXPECT_TRUE(pane->keepAwakePowerChoices->isVisibleTo(pane));
    pane->keepAwakeOnAnyPower->click();
    EXPECT_EQ(startup(), (NimboKeepAwakeStartup{Mode::keepMacAwake, false}));

    // The battery section shows only where a battery can be read.
    EXPECT_TRUE(pane->batteryIndicatorCard->isHidden());
    power().setBattery(50);
    // The pane is refreshed by this call after the battery appears; the card that was hidden
    // without one then shows.
    controller->refreshRestPowerPresentation();
    EXPECT_FALSE(pane->batteryIndicatorCard->isHidden());
    pane->batteryVisibilityPicker->setCurrentIndex(1);
    emit pane->batteryVisibilityPicker->activated(1);
    EXPECT_EQ(controller->batteryDisplayPreferences().visibility, NimboRestBatteryPreferences::onBattery);
    // With the indicator limited to battery power this switch has no use, so it is disabled, and
    // its tooltip must not be empty.
    EXPECT_FALSE(pane->batteryPowerStatusToggle->isEnabled());
    EXPECT_FALSE(pane->batteryPowerStatusToggle->toolTip().isEmpty());
}

} // namespace

TEST_F(RestPowerControlTest, theBatteryPositionButtonEditsOnOneCoverUntilFinished)
{
    controller->openSettings(Nimbrella::SettingsPage::restPower, false);
    auto *pane = qobject_cast<NimboRestPowerPane *>(controller->settings().restPowerPage());
    ASSERT_TRUE(pane);
    QPushButton *button = nullptr;
    for (QPushButton *candidate : pane->findChildren<QPushButton *>())
        if (candidate->text() == L("在预览中调整…"))
            button = candidate;
    ASSERT_TRUE(button);

    // Not while covers are up.
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    // A rest is on the covers, so the click must not turn them into a position preview.
    button->click();
    EXPECT_FALSE(controller->positionEditor);
    controller->restore();
    // Lets the covers go away first, as the button refuses while any are left.
    clock().advance(2);
    ASSERT_TRUE(controller->covers.isEmpty());

    NimboRestBatteryPreferences stored = NimboRestBatteryPreferences::fromDefaults(defaults());
    // Gives the reset something to remove; without a stored position the check after it would pass
    // even if the reset did nothing.
    stored.customPosition = QPointF(0.2, 0.3);
    stored.save(defaults());
    button->click();
    ASSERT_TRUE(controller->positionEditor);
    EXPECT_EQ(controller->positionEditor->target, NimboPositionTarget::battery);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    // The fixture has two displays, but the position is edited on one, and the editor must be tied
    // to the display of that cover.
    ASSERT_EQ(controller->covers.size(), 1);
    EXPECT_EQ(controller->positionEditor->display, controller->covers.cbegin().value()->displayIdentifier);

    // Reset sends the card back to its corner; finishing ends the preview.
    controller->resetEditedPosition();
    EXPECT_FALSE(NimboRestBatteryPreferences::fromDefaults(defaults()).customPosition);
    controller->finishPositionAdjustment();
    EXPECT_FALSE(controller->positionEditor);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
    EXPECT_TRUE(controller->covers.isEmpty());

    // Meeting mode refuses.
    controller->operationMode = Nimbrella::OperationMode::meeting;
    button->click();
    EXPECT_FALSE(controller->positionEditor);
}

// The card is drawn once and kept: what shows is what a fresh card draws,
// also after its reason changes at the same size.
TEST(RestWakeWarningCard, ShowsWhatAFreshCardDrawsAfterItsReasonChanges)
{
    using Reason = NimboRestWakeWarning::Reason;
    const QSize size(420, 64);
    const auto shown = [size](NimboRestWakeWarning &card) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, and the card may leave pixels untouched, so without
        // the fill two equal drawings could compare as different.
        image.fill(Qt::black);
        card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    NimboRestWakeWarning kept;
    kept.resize(size);
    kept.update(Reason::lowBattery, size.width());
    const QImage before = shown(kept);
    // The second drawing comes from the kept picture and must match the first exactly.
    EXPECT_EQ(shown(kept), before);
    // The size stays the same, so no resize can cause a redraw; the change of reason alone has to
    // discard the kept picture.
    kept.update(Reason::failed, size.width());
    NimboRestWakeWarning fresh;
    fresh.resize(size);
    fresh.update(Reason::failed, size.width());
    const QImage after = shown(fresh);
    // Proves that the two reasons look different; if they didn't, a card still showing the old
    // picture would pass the last check.
    EXPECT_NE(after, before);
    EXPECT_EQ(shown(kept), after);
}

// The screen-saver row carries a button to the desktop's settings; where the
// desktop has none to open, the row is not shown at all, nor the hint that
// speaks of its start time.
TEST_F(RestPowerControlTest, theScreenSaverRowShowsOnlyWithAPanelToOpen)
{
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // Set before the settings are opened, so the pane already meets this desktop when it decides
    // about the row.
    qputenv("XDG_CURRENT_DESKTOP", "LXQt"); // lists no lock-screen settings
    controller->openSettings(Nimbrella::SettingsPage::restPower, false);
    auto *pane = qobject_cast<NimboRestPowerPane *>(controller->settings().restPowerPage());
    ASSERT_TRUE(pane);
    QWidget *row = pane->findChild<QWidget *>(QStringLiteral("lockScreenSettingsRow"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isHidden());
    // Both the row's title and the hint are looked for by text among all labels. isVisibleTo()
    // also takes hidden parents into account, so a label inside the hidden row doesn't count as
    // shown.
    bool labelShown = false;
    for (QLabel *label : pane->findChildren<QLabel *>())
        labelShown = labelShown
                     || ((label->text() == L("屏保启动时间")
                          || label->text() == L("延后启动可让休息画面显示更久。请保留恢复时的密码验证。"))
                         && label->isVisibleTo(pane));
    EXPECT_FALSE(labelShown) << "neither the row nor the hint about its start time";
    qputenv("XDG_CURRENT_DESKTOP", desktop);
}

// The controller's side of scheduled rests: why a due rest does not start,
// what a started one covers and looks like, skip tokens and the submenu.
#include "rest/RestTestSupport.h"

#include "main/rest-schedules/NimboRestSchedulePane.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>

namespace {

using Reason = NimboRestScheduleSkipReason;

// Drives the controller directly, without the automation tools. The fixture starts with two
// displays, so a rest for all of them makes two covers.
class ScheduledRestTest : public RestControllerTest
{
protected:
    // Sets the identifiers and no scope, so the callers rely on a default target being limited to
    // the displays it lists.
    NimboRestScheduleTarget specific(QSet<QString> ids)
    {
        NimboRestScheduleTarget target;
        target.displayIdentifiers = ids;
        return target;
    }
    // A reference to the controller's own store: rules saved through it are the ones the
    // controller starts and the menu shows.
    NimboRestScheduleStore &store() { return controller->restSchedule(); }
};

// Some rows set two obstacles at once to fix which reason wins: locked comes before meeting, and
// presentation before black screen.
TEST_F(ScheduledRestTest, RefusalsComeInTheirOrderAndChangeNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(Nimbrella &)> set;
        NimboRestScheduleTarget target;
        Reason expected;
    };
    const NimboRestScheduleTarget all = NimboRestScheduleTarget::all();
    const QList<Case> cases = {
        {"locked in a meeting", [](Nimbrella &c) { c.screenIsLocked = true; c.operationMode = Nimbrella::OperationMode::meeting; }, all, Reason::locked},
        {"mirroring", [this](Nimbrella &c) { c.presentationProtection.update(true, true, now()); c.operationMode = Nimbrella::OperationMode::blackScreen; }, all, Reason::presentation},
        {"meeting", [](Nimbrella &c) { c.operationMode = Nimbrella::OperationMode::meeting; }, all, Reason::meeting},
        {"black screen", [](Nimbrella &c) { c.operationMode = Nimbrella::OperationMode::blackScreen; }, all, Reason::blackScreen},
        {"preview", [](Nimbrella &c) { c.mode = Nimbrella::NimboMode::preview; }, all, Reason::preview},
        {"covered", [](Nimbrella &c) { c.mode = Nimbrella::NimboMode::covered; }, all, Reason::alreadyResting},
        {"asleep", [](Nimbrella &c) { c.systemAwake = false; }, all, Reason::displaysInactive},
        {"unplugged display", [](Nimbrella &) {}, specific({QStringLiteral("gone")}), Reason::specifiedDisplaysDisconnected},
        {"work display alone", [this](Nimbrella &c) {
             // With the second display unplugged, the one left is the work display, so a rest on
             // the selected displays has nothing to cover.
             c.setWorkDisplayMode(true, identifier(first));
             displays().removeDisplay(second);
         }, NimboRestScheduleTarget::selected(), Reason::displaysUnavailable},
    };
    // The rows share one controller, so the state is put back after each. The reset does not undo
    // the last row's work display mode or its removed display, so that row has to stay at the end.
    for (const Case &c : cases) {
        c.set(*controller);
        // The result is an optional reason, empty when the rest started. An empty optional equals
        // no reason, so a rest that starts by mistake fails the row.
        EXPECT_EQ(controller->startScheduledRest(c.target), c.expected) << c.name;
        EXPECT_TRUE(controller->covers.isEmpty()) << c.name;
        EXPECT_FALSE(controller->coverLook.scheduledRestText) << c.name;
        controller->screenIsLocked = false;
        controller->operationMode = Nimbrella::OperationMode::daily;
        controller->presentationProtection.update(false, false, now());
        controller->mode = Nimbrella::NimboMode::clear;
        controller->systemAwake = true;
    }
}

TEST_F(ScheduledRestTest, StartsOnConnectedDisplaysAndWaitsForTheOthers)
{
    // One connected display and one that is unknown. The missing one does not stop the rest,
    // unlike a target whose displays are all missing, which is refused.
    NimboRestScheduleTarget target = specific({identifier(first), QStringLiteral("elsewhere")});
    target.appearance = NimboStyle::media;
    target.textOverride = NimboRestScheduleText{NimboRestScheduleText::Kind::custom, QStringLiteral("Rest")};
    target.overlayOverrides = NimboRestScheduleOverlays{false, {}, {}, {}, {}, {}};
    NimboDisplayStyle calm;
    calm.id = QUuid::createUuid();
    calm.name = QStringLiteral("Calm");
    controller->displayStyles().save(calm);
    // Plans are tried in order for each display. The first display is not in plan one and takes
    // calm from plan two. "elsewhere" is in plan one, but that plan's random id belongs to no
    // saved style, so it ends up with calm as well.
    target.stylePlans = {{NimboRestScheduleScope::specific, {QStringLiteral("elsewhere")}, QUuid::createUuid()},
                         {NimboRestScheduleScope::all, {}, calm.id}};

    EXPECT_EQ(controller->startScheduledRest(target), std::nullopt);
    // The second display is connected but not among the targets, so it stays uncovered.
    EXPECT_EQ(controller->covers.size(), 1);
    EXPECT_TRUE(cover(first));
    ASSERT_TRUE(controller->restDisplaySession);
    EXPECT_TRUE(controller->restDisplaySession->targets.contains(QStringLiteral("elsewhere")));
    // Without a media file the media background falls back to a plain one.
    EXPECT_EQ(controller->coverLook.scheduledRestAppearance, NimboStyle::solid);
    EXPECT_EQ(controller->coverLook.scheduledRestText, target.textOverride);
    EXPECT_EQ(controller->coverLook.scheduledRestOverlays, target.overlayOverrides);
    // A plan whose style is gone is passed over for the next one.
    EXPECT_EQ(controller->coverLook.scheduledStyleIDs.value(identifier(first)), calm.id);
    // The style is settled for the missing display too, at the start of the rest, although it has
    // no cover yet.
    EXPECT_EQ(controller->coverLook.scheduledStyleIDs.value(QStringLiteral("elsewhere")), calm.id);
    // Repeating the same target shows that a running rest is not replaced or restarted.
    EXPECT_EQ(controller->startScheduledRest(target), Reason::alreadyResting);
}

// Follows a one-off rule from the paused state through its start and checks the submenu after each
// change, without any call that refreshes the menu by hand.
TEST_F(ScheduledRestTest, DueRuleStartsTheRestAndTheMenuFollows)
{
    controller->installStatusMenu();
    const NimboStatusMenu::Items &items = controller->statusMenu()->items();
    // Schedules are switched off at first, so the toggle offers to resume, the summary says they
    // are paused, and neither skip item shows.
    controller->startRestSchedules();
    EXPECT_EQ(items.restScheduleToggle->text(), L("恢复定时休息"));
    EXPECT_EQ(items.restScheduleSummary->text(), L("定时休息已暂停"));
    EXPECT_FALSE(items.skipNextRestScheduleItem->isVisible());
    EXPECT_FALSE(items.restScheduleSkipItem->isVisible());

    NimboRestScheduleRule rule = NimboRestScheduleRule::make(Clock::referenceSeconds(now()));
    // Replaces the date that make() chose, so that the start is exactly 90 seconds ahead.
    rule.date = Clock::referenceSeconds(now()) + 90;
    rule.scope = NimboRestScheduleScope::all;
    store().saveRule(rule);
    // Switches the schedules on through the menu action, which tests the action's connection to
    // the store as well as the new texts.
    items.restScheduleToggle->trigger();
    EXPECT_TRUE(store().isEnabled());
    EXPECT_EQ(items.restScheduleToggle->text(), L("暂停定时休息"));
    // The expected text is built from the same date helper and the same now() as the menu's. The 2
    // is the number of displays, since the rule's scope is all.
    EXPECT_EQ(items.restScheduleSummary->text(),
              L("下次开始 · %@ · %@ 台显示器", Nimbrella::menuScheduleDate(now().addSecs(90), now()), QStringLiteral("2")));
    EXPECT_TRUE(items.skipNextRestScheduleItem->isVisible());
    // The item carries the token of the occurrence it shows, so a click is checked against that
    // occurrence and not against whichever is next by then.
    EXPECT_EQ(items.skipNextRestScheduleItem->data().toString(), *store().nextSkipToken(Clock::referenceSeconds(now())));

    // Meeting mode: the summary says so and no skip is offered.
    controller->operationMode = Nimbrella::OperationMode::meeting;
    controller->syncRestSchedulePauses();
    EXPECT_EQ(items.restScheduleSummary->text(), L("会议模式中，定时休息会跳过"));
    EXPECT_FALSE(items.skipNextRestScheduleItem->isVisible());
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->syncRestSchedulePauses();

    // Brings the clock exactly to the rule's date. The start has to happen within this call, since
    // no events are processed before the covers are counted.
    clock().advance(90);
    EXPECT_EQ(controller->covers.size(), 2);
    ASSERT_EQ(store().executionHistory().size(), 1);
    // An entry without a skip reason stands for a rest that started.
    EXPECT_FALSE(store().executionHistory()[0].skipReason);
    EXPECT_EQ(items.restScheduleSummary->text(), L("没有即将开始的定时"));
}

// A paused schedule still uses up its instant: no rest starts, but the skip is recorded with its
// reason.
TEST_F(ScheduledRestTest, MeetingRecordsTheInstantAsSkipped)
{
    controller->installStatusMenu();
    controller->startRestSchedules();
    const NimboStatusMenu::Items &items = controller->statusMenu()->items();
    NimboRestScheduleRule rule = NimboRestScheduleRule::make(Clock::referenceSeconds(now()));
    rule.date = Clock::referenceSeconds(now()) + 90;
    store().saveRule(rule);
    store().setEnabled(true);
    // Set after the rule was saved and switched on, so the meeting begins while a start is already
    // pending.
    controller->operationMode = Nimbrella::OperationMode::meeting;
    controller->syncRestSchedulePauses();
    clock().advance(90);
    EXPECT_TRUE(controller->covers.isEmpty());
    ASSERT_EQ(store().executionHistory().size(), 1);
    EXPECT_EQ(store().executionHistory()[0].skipReason, Reason::meeting);
    // The item for the last skip appears now and repeats the store's own summary, so the two
    // cannot differ in wording.
    EXPECT_TRUE(items.restScheduleSkipItem->isVisible());
    EXPECT_EQ(items.restScheduleSkipItem->text(), *store().lastSkipSummary());
    // The rest history has it too.
    ASSERT_EQ(controller->restHistory().records().size(), 1);
    EXPECT_EQ(controller->restHistory().records()[0].detail, QStringLiteral("meeting"));
    // Rules hold their date as seconds from the reference date, while the rest history holds a
    // date and time, so the value is converted before comparing.
    EXPECT_EQ(controller->restHistory().records()[0].occurrence, Clock::fromReferenceSeconds(rule.date));
}

// The controller adds its own conditions to the store's token: it can withhold a token, and refuse
// a valid one, while the store still has an occurrence ahead.
TEST_F(ScheduledRestTest, SkipTokensFollowTheControllersState)
{
    controller->startRestSchedules();
    // The date is left as make() chose it; the token asserted below shows that it lies ahead of
    // now().
    NimboRestScheduleRule rule = NimboRestScheduleRule::make(Clock::referenceSeconds(now()));
    store().saveRule(rule);
    store().setEnabled(true);
    const std::optional<QString> token = controller->nextRestScheduleSkipToken(now());
    ASSERT_TRUE(token);

    // No skipping the next rest from inside a rest under restore verification.
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    controller->toggleCover();
    ASSERT_TRUE(controller->hasRestSession());
    EXPECT_FALSE(controller->nextRestScheduleSkipToken(now()));
    // The token was valid a moment ago and the rule has not changed, so this refusal comes from
    // the rest in progress.
    EXPECT_FALSE(controller->skipNextRestSchedule(*token, now()));
    defaults().setValue(QStringLiteral("verifyRestore"), false);
    // Nothing has ended the rest in between. With the setting off again the same token is back, so
    // a rest alone does not block skipping, and the refused attempt used nothing up.
    EXPECT_EQ(controller->nextRestScheduleSkipToken(now()), token);

    // A token that does not match is ignored and leaves no record. The right one, sent next, gives
    // the single entry.
    controller->skipNextRestScheduleFromMenu(QStringLiteral("stale"));
    EXPECT_TRUE(store().executionHistory().isEmpty());
    controller->skipNextRestScheduleFromMenu(*token);
    ASSERT_EQ(store().executionHistory().size(), 1);
    EXPECT_EQ(store().executionHistory()[0].skipReason, Reason::manuallySkipped);
    // The rule had this one occurrence, so after the skip there is nothing left to offer a token
    // for.
    EXPECT_FALSE(controller->nextRestScheduleSkipToken(now()));
}

TEST_F(ScheduledRestTest, SettingsTabShowsThePaneAndTheMenuReachesIt)
{
    controller->installStatusMenu();
    // Unbound items are menu entries without a command behind them. None may have the schedule
    // submenu's title in its path.
    for (const auto &unbound : controller->statusMenu()->unboundItems())
        EXPECT_FALSE(unbound.path.contains(L("定时休息"))) << unbound.path.toStdString();
    // Nothing has opened the settings before this, so the command has to create the page, bring it
    // forward and open the editor on it.
    controller->addRestScheduleFromMenu();
    auto *pane = qobject_cast<NimboRestSchedulePane *>(store().settingsPane.data());
    ASSERT_TRUE(pane);
    EXPECT_EQ(controller->settings().restSchedulePage(), pane);
    // isVisibleTo() asks whether the pane would show once its window does. That checks that the
    // tab is selected without depending on the window being on screen.
    EXPECT_TRUE(pane->isVisibleTo(pane->window()));
    ASSERT_TRUE(pane->editor());
    EXPECT_EQ(pane->editor()->panel()->windowTitle(), L("创建定时休息"));
    pane->editor()->close();
}

// A style renamed or deleted in the library shows so in the schedule rows at
// once, as the schedule's own changes do.
TEST_F(ScheduledRestTest, RenamingOrDeletingAStyleReachesTheScheduleRows)
{
    controller->startRestSchedules();
    NimboDisplayStyle calm(QStringLiteral("Calm"));
    controller->displayStyles().save(calm);
    NimboRestScheduleRule rule = NimboRestScheduleRule::make(Clock::referenceSeconds(now()) + 3600);
    // The rule refers to the style by id, so its row has to look the name up in the library, and a
    // change there must reach the row.
    rule.styleID = calm.id;
    store().saveRule(rule);
    controller->showRestScheduleSettings();
    auto *pane = qobject_cast<NimboRestSchedulePane *>(store().settingsPane.data());
    ASSERT_TRUE(pane);
    auto shows = [pane](const QString &text) {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // processEvents() does not deliver deferred deletions, so they were sent by hand above.
        // Otherwise labels of replaced rows would still be children of the pane, and a search for
        // an old name could find them.
        for (const QLabel *label : pane->findChildren<QLabel *>())
            if (label->text().contains(text))
                return true;
        return false;
    };
    // The old name must be on display first, or its absence after the renaming would prove
    // nothing.
    ASSERT_TRUE(shows(QStringLiteral("Calm")));
    calm.name = QStringLiteral("Quiet");
    // The id is unchanged, so this save renames the existing style instead of adding another.
    controller->displayStyles().save(calm);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows(QStringLiteral("Quiet")));
    EXPECT_FALSE(shows(QStringLiteral("Calm")));
    controller->displayStyles().remove(calm.id);
    QCoreApplication::processEvents();
    // The rule outlives its style: the row stays and says that the style was deleted and the
    // display's own assignment applies.
    EXPECT_TRUE(shows(L("样式已删除 · 跟随显示器分配")));
    controller->settings().window()->close();
}

// The menu's create and history commands open nothing the schedule page's
// opener refused: not over the covers of a rest that has started.
TEST_F(ScheduledRestTest, CreateAndHistoryOpenNothingOnceARestCovers)
{
    // Opened and closed once before the rest, so that the pane exists. The checks at the end then
    // show that the commands opened nothing, not that there was no pane to look at.
    controller->showRestScheduleSettings();
    auto *pane = qobject_cast<NimboRestSchedulePane *>(store().settingsPane.data());
    ASSERT_TRUE(pane);
    controller->settings().window()->close();
    controller->toggleCover();
    ASSERT_FALSE(controller->covers.isEmpty());
    // Calls both menu commands through member pointers, one after the other, while the covers are
    // up.
    for (void (Nimbrella::*command)() : {&Nimbrella::addRestScheduleFromMenu, &Nimbrella::showRestScheduleHistory})
        (controller.get()->*command)();
    EXPECT_FALSE(pane->editor());
    // The history panel may not have been created at all, or may exist but be hidden; either is
    // accepted.
    EXPECT_FALSE(pane->historyPanel() && pane->historyPanel()->isVisible());
    // Ends the rest, so that no covers are left up when the fixture is taken down.
    controller->restore();
}


} // namespace

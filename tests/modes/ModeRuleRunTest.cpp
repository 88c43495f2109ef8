// Mode rules on the controller: arming the one timer, the due check with its
// once-per-day guard, the blockers in their order, prompts, automatic
// switches and the execution records they leave.
#include "rest/ModesTestSupport.h"

#include "main/modes/NimboWorkplaceStore.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "support/TestSupport.h"
#include "platform/CalendarMath.h"

#include <QCoreApplication>
#include <QDialog>

namespace {

using Outcome = NimboModeRuleExecution::Outcome;
using Reason = NimboModeRuleExecution::Reason;

// Runs mode rules through a real controller and its workplace store on a fake clock. Rules are
// saved in the store, scheduleModeRules() arms one timer for the earliest, and fire() moves the
// clock to that moment. The controller then finds a blocker, posts a prompt or switches the mode,
// and leaves an execution record. Records may arrive through the event loop, so records() lets it
// run before reading the history. Some tests skip the timer and call the handler or the blocker
// check directly, to choose the exact moment or condition.
class ModeRuleRunTest : public ModesControllerTest
{
protected:
    NimboWorkplaceStore &store() { return controller->workplaceStore(); }
    FakeInputMonitor &input() { return static_cast<FakeInputMonitor &>(platform.input()); }
    FakeNotificationCenter &notifications() { return static_cast<FakeNotificationCenter &>(platform.notifications()); }
    // Seconds on the same scale as the timer's fire date and a rule's next(), so they can be
    // subtracted and compared directly.
    double nowSeconds() { return Clock::referenceSeconds(now()); }

    // Due a minute from now on every day.
    NimboModeRule rule(const QString &target = QStringLiteral("daily"),
                       NimboModeRule::Behavior behavior = NimboModeRule::Behavior::prompt, int minuteOffset = 1)
    {
        // Rules know whole minutes, so the seconds are dropped: at 10:15:30 an offset of 1 gives
        // 10:16:30, stored as 616, and the rule is due at 10:16:00, half a minute away. Past
        // midnight the time wraps to the next day.
        const QTime t = now().time().addSecs(60 * minuteOffset);
        NimboModeRule r;
        r.id = QUuid::createUuid();
        r.target = target;
        // With all seven days set, the rule is due whatever day the clock shows, also after a wrap
        // past midnight.
        r.weekdays = {1, 2, 3, 4, 5, 6, 7};
        r.minute = t.hour() * 60 + t.minute();
        r.behavior = behavior;
        return r;
    }
    NimboModeRule saved(NimboModeRule r)
    {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(store().save(r));
        return r;
    }
    QList<NimboModeRuleExecution> records()
    {
        // One round may not be enough, since handling one event can queue the next.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return store().executionHistory();
    }
    // Fires the armed timer.
    void fire()
    {
        const auto at = controller->modeRuleTimerFireDate();
        ASSERT_TRUE(at);
        // Needs an armed timer. Handling the rule arms it again for a later time, so a test that
        // wants the occurrence has to read the fire date before calling this.
        clock().advance(*at - nowSeconds());
    }
};

TEST_F(ModeRuleRunTest, TheTimerIsArmedForTheEarliestRuleOnlyWhileAwake)
{
    controller->scheduleModeRules();
    // With no rules saved, nothing is armed.
    EXPECT_FALSE(controller->modeRuleTimerFireDate());

    // The later rule is saved first, so the order of saving cannot be what picks the right one.
    const NimboModeRule later = saved(rule(QStringLiteral("daily"), NimboModeRule::Behavior::prompt, 30));
    const NimboModeRule sooner = saved(rule(QStringLiteral("daily"), NimboModeRule::Behavior::prompt, 10));
    controller->scheduleModeRules();
    EXPECT_EQ(controller->modeRuleTimerFireDate(), sooner.next(nowSeconds(), CalendarMath()));
    Q_UNUSED(later);

    controller->systemAwake = false;
    // Setting the flag does not touch the timer here; scheduling again is what disarms it.
    controller->scheduleModeRules();
    EXPECT_FALSE(controller->modeRuleTimerFireDate());
}

TEST_F(ModeRuleRunTest, APromptPostsItsNotificationAndRecordsTheOccurrence)
{
    // A daily rule has something to do only while a custom mode runs; without one the blocker
    // would be differentMode and no prompt would be posted.
    controller->activeRestScene = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    const NimboModeRule r = saved(rule());
    controller->scheduleModeRules();
    // Read before firing, because by the end of the handling the timer shows the next day.
    const double occurrence = *controller->modeRuleTimerFireDate();
    fire();

    ASSERT_EQ(notifications().added.size(), 1);
    const NotificationRequest &request = notifications().added.first();
    // The identifier is built from the rule's own ID, so a rule's reminders carry the same one
    // each time.
    EXPECT_EQ(request.identifier, QStringLiteral("nimbrella.mode-rule.") + r.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(request.content.title, L("切换到「%@」？", L("日常模式")));
    EXPECT_FALSE(request.content.sound);
    const auto history = records();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().outcome, Outcome::reminderQueued);
    // The record bears the time the rule was due, not the time it was handled or answered.
    EXPECT_EQ(history.first().date, occurrence);
    EXPECT_EQ(history.first().ruleID, r.id);
    // The last run is kept apart from the history; the once-a-day guard relies on it.
    EXPECT_EQ(store().lastRun().value(r.id), occurrence);
    // Re-armed for the next day, and the custom mode still runs: a prompt switches nothing.
    EXPECT_GT(*controller->modeRuleTimerFireDate(), occurrence + 23 * 3600);
    // Still set, because a prompt merely asks.
    EXPECT_TRUE(controller->activeRestScene);
}

TEST_F(ModeRuleRunTest, ARefusedNotificationIsLoggedAndRecordedAsFailed)
{
    controller->activeRestScene = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    saved(rule());
    // The fake centre must be told to refuse before the timer fires.
    notifications().setAddFailure(QStringLiteral("no service"));
    controller->scheduleModeRules();
    // Set up ahead of fire() so that the warning is caught when it comes; the count at the end
    // shows it was logged once.
    TestSupport::ExpectWarning logged(QStringLiteral("Could not schedule a mode switch reminder: no service"));
    fire();
    const auto history = records();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().outcome, Outcome::failed);
    EXPECT_EQ(history.first().reason, Reason::notificationUnavailable);
    EXPECT_EQ(logged.matches(), 1);
}

TEST_F(ModeRuleRunTest, LateHandlingIsMissedAndTheDayIsSpentEitherWay)
{
    const CalendarMath calendar;
    const NimboModeRule late = saved(rule());
    const double occurrence = *late.next(nowSeconds(), calendar);
    // Six seconds late is just past the limit: the second half of this test shows that five still
    // runs.
    clock().setWallClock(Clock::fromReferenceSeconds(occurrence + 6));
    controller->activeRestScene = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    // The handler is called directly, since fire() would always arrive exactly on time.
    controller->modeRuleTimerFired({late}, occurrence, calendar);
    auto history = records();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().reason, Reason::missedTime);
    // A missed run also uses up the day, otherwise a rule handled late could come up again a
    // moment later.
    EXPECT_EQ(store().lastRun().value(late.id), occurrence);

    // Handled again the same day: nothing more.
    controller->modeRuleTimerFired({late}, occurrence, calendar);
    // The second call leaves no record at all, not even another missed one.
    EXPECT_EQ(records().size(), 1);

    // Five seconds late still runs.
    store().clearExecutionHistory();
    // A new rule is needed because the first has spent its day.
    const NimboModeRule onTime = saved(rule(QStringLiteral("daily"), NimboModeRule::Behavior::prompt, 5));
    const double next = *onTime.next(nowSeconds(), calendar);
    clock().setWallClock(Clock::fromReferenceSeconds(next + 5));
    controller->modeRuleTimerFired({onTime}, next, calendar);
    history = records();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().outcome, Outcome::reminderQueued);
}

TEST_F(ModeRuleRunTest, AnEarlierRunTheSameDayOrAnEditedRuleIsNotRun)
{
    const CalendarMath calendar;
    const NimboModeRule r = saved(rule());
    const double occurrence = *r.next(nowSeconds(), calendar);
    // After a clock change the day's run may lie before the occurrence.
    store().setLastRun(r.id, occurrence - 60);
    // The clock stands exactly at the occurrence, so lateness cannot be the cause. The stored run
    // lies a minute earlier, which shows that the guard goes by the day and not by an equal time.
    clock().setWallClock(Clock::fromReferenceSeconds(occurrence));
    controller->modeRuleTimerFired({r}, occurrence, calendar);
    EXPECT_TRUE(records().isEmpty());

    NimboModeRule edited = r;
    edited.behavior = NimboModeRule::Behavior::automatic;
    ASSERT_TRUE(store().save(edited));
    // The rule handed over is the copy from before the edit, and it no longer equals the stored
    // one. The occurrence is a day later, so the day already spent is not what stops it.
    controller->modeRuleTimerFired({r}, occurrence + 86400, calendar);
    EXPECT_TRUE(records().isEmpty());
    // Skipping an outdated copy must not spend the day for the edited rule.
    EXPECT_EQ(store().lastRun().value(r.id), occurrence - 60);
}

TEST_F(ModeRuleRunTest, BlockersComeInTheirOrder)
{
    // Never saved: the blocker check judges the rule it is given and does not look it up in the
    // store.
    const NimboModeRule daily = rule(QStringLiteral("daily"), NimboModeRule::Behavior::automatic);
    controller->activeRestScene = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    // A minute of quiet keeps activeUse out of the way while the other reasons are checked.
    input().setIdleSeconds(60);
    struct Step
    {
        const char *name;
        std::function<void(Nimbrella &)> set;
        std::optional<Reason> expected;
    };
    // Each step clears the condition before it, so the next reason shows.
    const QList<Step> steps = {
        {"everything", [](Nimbrella &c) {
             c.screenIsLocked = true;
             c.presentationProtection.update(true, true, QDateTime::currentDateTime());
             c.operationMode = Nimbrella::OperationMode::meeting;
             c.mode = Nimbrella::NimboMode::preview;
             c.systemAwake = false;
         }, Reason::locked},
        {"unlocked", [](Nimbrella &c) { c.screenIsLocked = false; }, Reason::mirroring},
        {"no mirroring", [](Nimbrella &c) { c.presentationProtection.update(false, false, QDateTime::currentDateTime()); }, Reason::differentMode},
        {"daily", [](Nimbrella &c) { c.operationMode = Nimbrella::OperationMode::daily; }, Reason::rest},
        {"clear", [](Nimbrella &c) { c.mode = Nimbrella::NimboMode::clear; }, Reason::displayUnavailable},
        {"awake", [](Nimbrella &c) { c.systemAwake = true; }, std::nullopt},
    };
    // The steps share one controller and build on each other, so their order matters. The first
    // sets all the conditions at once, and each later one removes the reason just reported:
    // locked, mirroring, differentMode, rest, displayUnavailable, then none.
    for (const Step &step : steps) {
        step.set(*controller);
        EXPECT_EQ(controller->modeRuleBlocker(daily, true, true), step.expected) << step.name;
    }
    // The second argument says whether the rule's target exists; false is enough to block even
    // when nothing else does.
    EXPECT_EQ(controller->modeRuleBlocker(daily, false, true), Reason::missingMode);
    // Quiet for ten seconds only: an automatic rule waits, a prompt does not.
    input().setIdleSeconds(10);
    EXPECT_EQ(controller->modeRuleBlocker(daily, true, true), Reason::activeUse);
    // The third argument turns the check for recent input on or off, so the same ten seconds no
    // longer block.
    EXPECT_EQ(controller->modeRuleBlocker(daily, true, false), std::nullopt);
    NimboModeRule prompt = daily;
    prompt.behavior = NimboModeRule::Behavior::prompt;
    EXPECT_EQ(controller->modeRuleBlocker(prompt, true, true), std::nullopt);
    // A daily rule only ends a custom mode; a custom-mode rule only starts from plain daily.
    const NimboModeRule custom = rule(NimboRestScene::uuidString(controller->activeRestScene->id), NimboModeRule::Behavior::prompt);
    // A custom mode is running, so a rule that starts one is held back, even though it names that
    // very mode.
    EXPECT_EQ(controller->modeRuleBlocker(custom, true, true), Reason::differentMode);
    controller->activeRestScene.reset();
    // With the custom mode gone the two swap places: the daily rule has nothing to end, and the
    // custom one is free to start.
    EXPECT_EQ(controller->modeRuleBlocker(prompt, true, true), Reason::differentMode);
    EXPECT_EQ(controller->modeRuleBlocker(custom, true, true), std::nullopt);
}

TEST_F(ModeRuleRunTest, AWorkplaceRuleNeedsTheRecognisedMatchingWorkplaceAndNoPendingRecall)
{
    // The workplace is saved from the displays now connected, so it matches until one of them
    // goes.
    const NimboWorkplace office = *controller->saveCurrentWorkplace(QStringLiteral("公司"));
    NimboModeRule bound = rule();
    bound.workplaceID = office.id;
    controller->activeRestScene = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    EXPECT_EQ(controller->modeRuleBlocker(bound, true, true), std::nullopt);

    controller->scheduleWorkplaceRecall(); // the displays already match
    // A pending recall blocks the rule even though the displays match, because the workplace is
    // not settled until the recall has run.
    EXPECT_EQ(controller->modeRuleBlocker(bound, true, true), Reason::differentWorkplace);
    // Long enough for the scheduled recall to run and clear itself, which frees the rule again.
    clock().advance(1.2);
    EXPECT_FALSE(controller->isWorkplaceRecallScheduled());
    EXPECT_EQ(controller->modeRuleBlocker(bound, true, true), std::nullopt);

    // An ID that belongs to no saved workplace is treated like a different one, not ignored.
    bound.workplaceID = QUuid::createUuid();
    EXPECT_EQ(controller->modeRuleBlocker(bound, true, true), Reason::differentWorkplace);
    bound.workplaceID = office.id;
    // The saved workplace had both displays, so losing one means the present set no longer
    // matches.
    displays().removeDisplay(second);
    EXPECT_EQ(controller->modeRuleBlocker(bound, true, true), Reason::differentWorkplace);
}

TEST_F(ModeRuleRunTest, AnAutomaticCustomModeRuleEntersTheModeWhenTheMacIsQuiet)
{
    const NimboRestScene focus = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    const NimboModeRule r = saved(rule(NimboRestScene::uuidString(focus.id), NimboModeRule::Behavior::automatic));
    // Ten seconds of quiet are too few for an automatic rule. The attempt is recorded as activeUse
    // and not retried that day.
    input().setIdleSeconds(10);
    controller->scheduleModeRules();
    fire();
    auto history = records();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().reason, Reason::activeUse);
    EXPECT_FALSE(controller->activeRestScene);

    // Twenty seconds are enough, so the limit lies above 10 and at most at 20.
    input().setIdleSeconds(20);
    const double occurrence = *controller->modeRuleTimerFireDate();
    // The timer was armed for the next day, so this moves the clock on by about 24 hours. The fake
    // idleness does not grow with the clock and stays at 20.
    fire();
    history = records();
    ASSERT_EQ(history.size(), 2);
    // The newest record comes first.
    EXPECT_EQ(history.first().date, occurrence);
    EXPECT_EQ(history.first().outcome, Outcome::switched);
    EXPECT_EQ(history.first().modeName, QStringLiteral("专注"));
    ASSERT_TRUE(controller->activeRestScene);
    EXPECT_EQ(controller->activeRestScene->id, focus.id);
    Q_UNUSED(r);
}

TEST_F(ModeRuleRunTest, AnAutomaticDailyRuleEndsABehaviourOnlyMode)
{
    NimboRestScene::Policy quiet;
    quiet.pausesReminders = true;
    // The scene has no displays, just a policy that pauses reminders. There are no covers to take
    // away, so ending it cannot depend on them.
    const NimboRestScene calm = saveScene(QStringLiteral("安静"), {}, quiet);
    // Started through the controller rather than by setting the field, so the rule ends a mode
    // that was really entered.
    ASSERT_TRUE(controller->startRestSceneIfAvailable(calm).isSuccess());
    ASSERT_TRUE(controller->activeRestScene);
    saved(rule(QStringLiteral("daily"), NimboModeRule::Behavior::automatic));
    input().setIdleSeconds(60);
    controller->scheduleModeRules();
    fire();
    const auto history = records();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().outcome, Outcome::switched);
    EXPECT_FALSE(controller->activeRestScene);
    EXPECT_EQ(controller->operationMode, Nimbrella::OperationMode::daily);
}

TEST_F(ModeRuleRunTest, ARuleWhoseModeWasDeletedIsSkippedAsMissing)
{
    // The target is a fresh ID that no saved scene has, as after a deletion.
    saved(rule(QUuid::createUuid().toString(QUuid::WithoutBraces), NimboModeRule::Behavior::automatic));
    input().setIdleSeconds(60);
    controller->scheduleModeRules();
    fire();
    const auto history = records();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().reason, Reason::missingMode);
    // There is no name left to look up, so the record carries the localized text for an
    // unavailable mode.
    EXPECT_EQ(history.first().modeName, L("模式不可用"));
}

TEST_F(ModeRuleRunTest, ARecordArrivingAfterTheHistoryWasClearedIsDropped)
{
    controller->activeRestScene = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    saved(rule());
    controller->scheduleModeRules();
    fire(); // the notification's answer comes from the event loop
    store().clearExecutionHistory();
    // records() runs the event loop after the clearing, so the late answer has had its chance to
    // arrive; an empty history means it was dropped and did not bring back what was cleared.
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(ModeRuleRunTest, AModalWindowMakesEveryRuleWaitAsEditing)
{
    controller->activeRestScene = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    QDialog modal;
    // The modality is set before show(), as Qt asks; changing it on a visible window has no effect
    // until it is hidden and shown again.
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    // The same rule passes once the dialog is hidden, so the open window is the sole reason here.
    EXPECT_EQ(controller->modeRuleBlocker(rule(), true, true), Reason::editing);
    modal.hide();
    EXPECT_EQ(controller->modeRuleBlocker(rule(), true, true), std::nullopt);
}

} // namespace

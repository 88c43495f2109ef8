// The controller's system-schedule loop on a fake clock and fake actions:
// due timers, decisions before a run, notices, pause, runs by hand and the
// reconciliation, the submenu and the automation tools.
#include "support/ControllerTest.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include "main/modes/NimboWorkplaceStore.h"
#include "main/notices/NimboReminderPresenter.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/system-schedules/NimboSystemScheduleLoop.h"
#include "main/system-schedules/NimboSystemScheduleRunner.h"
#include "main/system-schedules/NimboSystemSchedulePane.h"
#include "main/settings/NimbrellaSettings.h"
#include "platform/fake/FakeDaemonRegistration.h"
#include "platform/AppPaths.h"
#include "main/notices/NimboSystemAction.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeNotificationCenter.h"
#include "platform/fake/FakeSystemActions.h"
#include "shared/NimboWakeServiceProtocol.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QDir>
#include <QJsonArray>
#include <QTimeZone>

#include <ctime>

namespace {

using Outcome = NimboMorvitExecutionOutcome;
using Decision = NimboSystemScheduleRunner::ScheduledDecision;
using Action = SystemActions::Action;

// Fixture around the fake platform's controller. Tests move the fake clock or call the controller
// directly, then read results from the store, the fake actions and the loop's public state. Runs
// and reconciliations finish on their own queues, so a test has to wait for a record or for a
// cleared reconciliationID before it checks them.
class SystemScheduleLoopTest : public ControllerTest<CoversTestPlatform>
{
protected:
    void SetUp() override
    {
        // Emptied before the base set-up, so that nothing started there can read rules or history
        // left by an earlier run.
        QDir(NimboSystemScheduleStore::defaultDirectory()).removeRecursively();
        ControllerTest::SetUp();
    }
    void TearDown() override
    {
        // Both queues are run empty while the controller and the fakes still exist. The directory
        // goes last, once no queued write can create it again.
        NimboSystemScheduleRunner::queue().drain();
        NimboSystemScheduleRunner::reconciliationQueue().drain();
        ControllerTest::TearDown();
        QDir(NimboSystemScheduleStore::defaultDirectory()).removeRecursively();
    }

    FakeClock &clock() { return *platform.fakeClock; }
    // The cast holds because the fixture's platform is the fake one; with real system actions
    // behind it the reference would be invalid.
    FakeSystemActions &actions() { return static_cast<FakeSystemActions &>(platform.systemActions()); }
    NimboSystemScheduleStore &store() { return controller->systemSchedules(); }
    NimboSystemScheduleLoop &loop() { return controller->systemScheduleLoop(); }
    // The same scale as dueDate, scheduledAt and the times the store takes, so these can be
    // compared and added to directly in seconds.
    double now() { return Clock::referenceSeconds(clock().now()); }

    // A daily rule at the wall time `seconds` from now (whole minutes).
    NimboSystemRule ruleIn(double seconds, NimboSystemAction action = NimboSystemAction::displaySleep)
    {
        // A rule keeps only an hour and a minute, so seconds are dropped: from 21:58:00, 120 gives
        // 22:00, while from 21:58:30 it would also give 22:00, just 90 seconds away. Tests that
        // depend on the exact moment set the clock to a whole minute first.
        const QDateTime at = clock().now().addSecs(qint64(seconds));
        NimboSystemRule rule;
        rule.id = QUuid::createUuid();
        rule.action = action;
        rule.hour = at.time().hour();
        rule.minute = at.time().minute();
        // Every weekday is included, so the date a test picks has no influence on whether the rule
        // is due.
        rule.weekdays = {1, 2, 3, 4, 5, 6, 7};
        rule.enabled = true;
        return rule;
    }
    void save(const NimboSystemRule &rule)
    {
        // Saving through this helper also lifts the pause. A test that wants the schedules paused
        // has to set that after its last save.
        store().setPaused(false);
        store().save(rule, false);
    }
    // Runs the launch reconciliation to its end.
    void launch()
    {
        // As at the program's start: the reminder engine decides how each
        // notification shows.
        controller->healthReminders().start();
        // The reconciliation ends later, not within this call. reconciliationID is set while it is
        // pending, and the due timer is not armed until it has cleared, so the helper waits for
        // that.
        controller->reconcileSystemSchedules(true);
        ASSERT_TRUE(waitUntil([&] { return !loop().reconciliationID; }));
    }
    // Outcomes in the store's order, newest record first. Two rules that ran one after the other
    // therefore appear reversed.
    QList<Outcome> outcomes()
    {
        QList<Outcome> list;
        for (const NimboSystemHistory &h : store().snapshot().records)
            list.append(h.outcome);
        return list;
    }
    // Records are written after the runner has finished an action, so they are polled for. The
    // test passes on reaching the count and does not notice extra records; tests that care compare
    // the list or its size afterwards.
    bool waitForRecords(int count)
    {
        return waitUntil([&] { return store().snapshot().records.size() >= count; }, 10000);
    }
    // Goes straight to the controller's automation entry, with no arguments, so the result holds
    // either the tool's JSON or its error code.
    NimboAutomationResult call(const QString &tool) { return controller->performSystemScheduleAutomation(tool, nullptr); }
};

} // namespace

// The whole path of one occurrence: the launch arms the timer, the timer claims and runs the
// action, a record is written and the timer is armed for the next day.
TEST_F(SystemScheduleLoopTest, ARuleRunsOnceAtItsTime)
{
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(21, 58, 0)));
    const NimboSystemRule rule = ruleIn(120);
    save(rule);
    launch();
    ASSERT_TRUE(loop().dueTimer);
    // 119 seconds from 21:58:00 is 21:59:59, one second early, and nothing may run yet. The next
    // second reaches 22:00:00.
    clock().advance(119);
    EXPECT_TRUE(actions().performed().isEmpty());
    clock().advance(1);
    ASSERT_TRUE(waitForRecords(1));
    EXPECT_EQ(actions().performed(), QList<Action>{Action::displaySleep});
    const NimboSystemHistory record = store().snapshot().records.first();
    EXPECT_EQ(record.outcome, Outcome::success);
    // The record carries the time the occurrence was planned for, not the time the action ended.
    EXPECT_EQ(record.scheduledAt, Clock::referenceSeconds(QDateTime(QDate(2026, 6, 1), QTime(22, 0))));
    // The next due timer is tomorrow's; nothing runs twice.
    ASSERT_TRUE(loop().dueTimer);
    // One day is 86400 seconds, so the timer now stands at 22:00 on 2 June.
    EXPECT_EQ(loop().dueDate, *record.scheduledAt + 86400);
    // The clock still reads 22:00:00, the very moment that was just served. Arming again here must
    // not claim the same occurrence a second time, and the short settle gives a wrong second run
    // time to show.
    controller->armSystemActionTimer(now());
    ::settle(50);
    EXPECT_EQ(actions().performed().size(), 1);
}

// Two different ways to fail, an action whose effect was not confirmed and one the desktop has no
// interface for, must both reach the history and the notices with their own reason.
TEST_F(SystemScheduleLoopTest, AFailedActionIsRecordedWithItsText)
{
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(21, 58, 0)));
    actions().setResult(Action::lockScreen, {SystemActions::Failure::notConfirmed});
    actions().setMissing(Action::displaySleep, SystemActions::Missing::displayPower);
    save(ruleIn(120, NimboSystemAction::lockScreen));
    save(ruleIn(120, NimboSystemAction::displaySleep));
    launch();
    clock().advance(120);
    ASSERT_TRUE(waitForRecords(2));
    // Newest first: the lock-screen rule was saved and run first, so it is at index 1 and the
    // display rule at index 0.
    const auto records = store().snapshot().records;
    EXPECT_EQ(records[1].outcome, Outcome::failed);
    EXPECT_EQ(records[1].detail, L("未确认 Mac 已锁定。"));
    EXPECT_EQ(records[0].detail, L("这个桌面不提供让显示器休眠的接口。"));
    // Told at the time, not only in the history: a notice for each on the
    // desktop, with the action and the reason in words.
    auto &center = static_cast<FakeNotificationCenter &>(platform.notifications());
    // Notices are posted separately from the records, so having two records does not yet mean two
    // notices are shown. The message prints both counts to tell a notice that was not asked for
    // from one that was held back.
    ASSERT_TRUE(waitUntil([&] { return center.posted.size() >= 2; }, 10000))
        << center.added.size() << " asked for, " << center.posted.size() << " shown";
    QStringList bodies;
    for (const FakeNotificationCenter::Posted &shown : center.posted) {
        EXPECT_EQ(shown.request.content.title, L("系统动作未能执行"));
        EXPECT_TRUE(shown.presentation.banner);
        bodies << shown.request.content.body;
    }
    // Both lists are sorted because the order in which the two notices arrive is not part of what
    // is checked.
    bodies.sort();
    QStringList expected{L("%@ · %@", NimboSystemActions::title(NimboSystemAction::lockScreen), L("未确认 Mac 已锁定。")),
                         L("%@ · %@", NimboSystemActions::title(NimboSystemAction::displaySleep),
                           L("这个桌面不提供让显示器休眠的接口。"))};
    expected.sort();
    EXPECT_EQ(bodies, expected);
}

// An action the system turned down is recorded as what did not happen, with
// the service's own words when it gave any, never as a bare status number.
TEST_F(SystemScheduleLoopTest, ARejectedActionIsRecordedInWords)
{
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(21, 58, 0)));
    // Same failure and same status 1 for both actions, but only this one comes with words from the
    // service. They are expected after the general sentence, while the display action gets the
    // sentence alone.
    actions().setResult(Action::suspend, {SystemActions::Failure::rejected, 1, SystemActions::Missing::nothing,
                                          QStringLiteral("Sleep verb not supported")});
    actions().setResult(Action::displaySleep, {SystemActions::Failure::rejected, 1});
    save(ruleIn(120, NimboSystemAction::systemSleep));
    save(ruleIn(120, NimboSystemAction::displaySleep));
    launch();
    clock().advance(120);
    ASSERT_TRUE(waitForRecords(2));
    QStringList details;
    for (const NimboSystemHistory &record : store().snapshot().records) {
        EXPECT_EQ(record.outcome, Outcome::failed);
        // A record without a detail becomes an empty string here, which then fails the comparison
        // instead of reading an empty optional.
        details << record.detail.value_or(QString());
    }
    QStringList expected{L("%@ 系统的回答：%@", L("电脑没有进入睡眠。"), QStringLiteral("Sleep verb not supported")),
                         L("显示器没有进入睡眠。")};
    details.sort();
    expected.sort();
    EXPECT_EQ(details, expected);
    // The status passed in was 1 and neither expected text has that digit, so finding it would
    // mean the bare number had leaked into the history.
    for (const QString &detail : std::as_const(details))
        EXPECT_FALSE(detail.contains(QLatin1Char('1'))) << detail.toStdString();
}

// Lateness is judged for each action just before it runs, not once for everything that fell due
// together.
TEST_F(SystemScheduleLoopTest, ASlowActionMakesTheNextOneMissed)
{
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(22, 58, 0)));
    save(ruleIn(120, NimboSystemAction::disconnectWifi));
    save(ruleIn(120, NimboSystemAction::displaySleep));
    launch();
    // The Wi-Fi tools keep the runner busy for seven seconds.
    actions().onPerform = [this](Action action) {
        // Moves the wall clock while the first action is still being performed. Both rules were
        // due at 23:00:00, so the second one is looked at when it is 23:00:07.
        if (action == Action::wifiOff)
            clock().setWallClock(clock().now().addSecs(7));
    };
    clock().advance(120);
    ASSERT_TRUE(waitForRecords(2));
    EXPECT_EQ(actions().performed(), QList<Action>{Action::wifiOff});
    // Newest first: the Wi-Fi action succeeded, then the display action was recorded as missed. A
    // lateness of 3 seconds still runs and one of 5.1 seconds does not, so 7 is clearly too late.
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::missed, Outcome::success}));
    // The handler is taken off so that no later action moves the clock again.
    actions().onPerform = nullptr;
}

// Asks for the decision directly, without timers or queues, so that one condition at a time can be
// changed and put back. Without putting it back, a later answer could come from an earlier
// condition.
TEST_F(SystemScheduleLoopTest, DecisionJustBeforeARun)
{
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(22, 58, 0)));
    save(ruleIn(120));
    const double at = now() + 120;
    clock().setWallClock(clock().now().addSecs(120));
    // The decision is made about a claimed occurrence, so one is claimed by hand at its exact due
    // time of 23:00:00.
    const auto claims = store().claimScheduled(at, now(), std::nullopt);
    ASSERT_EQ(claims.size(), 1);
    const NimboSystemClaim claim = claims.first();
    // The zeros stand for the state the claim was made under. The first check proves that they
    // match the controller's present state and that nothing else stands in the way.
    auto decide = [&] { return controller->decideScheduledSystemAction(claim, at, 0, 0, 0); };
    EXPECT_EQ(decide(), Decision::run);
    // A generation other than the 0 passed in is enough for the meeting answer. The operation mode
    // itself is not changed here, so a meeting that began and ended after the claim would count as
    // well.
    controller->meetingSystemScheduleGeneration = 1;
    EXPECT_EQ(decide(), Decision::meetingMode);
    controller->meetingSystemScheduleGeneration = 0;
    loop().sleeping = true;
    EXPECT_EQ(decide(), Decision::missed);
    loop().sleeping = false;
    // 5.1 seconds after the due time is beyond the lateness limit. The clock is then set back by
    // the same amount, so that the last check sees the pause and not the delay.
    clock().setWallClock(clock().now().addMSecs(5100));
    EXPECT_EQ(decide(), Decision::missed);
    clock().setWallClock(clock().now().addMSecs(-5100));
    store().setPaused(true);
    // A pause gives skip, which is a different answer from missed although the action runs in
    // neither case.
    EXPECT_EQ(decide(), Decision::skip);
}

// A meeting does not make the occurrence vanish: it is claimed at its time and leaves a record
// with the reason, but no action is performed.
TEST_F(SystemScheduleLoopTest, MeetingModeRecordsTheOccurrenceAsSkipped)
{
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(22, 58, 0)));
    save(ruleIn(120));
    launch();
    // The fields are set directly, after the launch, so the due timer is already armed when the
    // meeting starts and the hold has to be found when the occurrence comes due.
    controller->meetingStartedAt = clock().now();
    controller->operationMode = Nimbrella::OperationMode::meeting;
    clock().advance(120);
    ASSERT_TRUE(waitForRecords(1));
    const NimboSystemHistory record = store().snapshot().records.first();
    EXPECT_EQ(record.outcome, Outcome::skipped);
    EXPECT_EQ(record.detail, L("当前模式中暂停"));
    EXPECT_TRUE(actions().performed().isEmpty());
    controller->operationMode = Nimbrella::OperationMode::daily;
}

// The refresh delay decides when notices appear and go away, so it must land on the next change
// without polling too quickly or sleeping past it.
TEST_F(SystemScheduleLoopTest, RefreshTimerFollowsNoticesAndDueTimes)
{
    // Only the id, action and weekdays of this rule matter. Its time is replaced with a fixed
    // 23:00, which makes it independent of the clock's starting value.
    NimboSystemRule rule = ruleIn(0);
    rule.hour = 23;
    rule.minute = 0;
    // Ten minutes before 23:00 puts the start of the notice at 22:50, the boundary the cases below
    // are placed around.
    rule.advanceNoticeMinutes = 10;
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(20, 0)));
    save(rule);
    struct Case
    {
        QTime at;
        double delay;
        bool notice;
    };
    // At 22:49:30 the notice is 30 seconds off, so the delay is 30. At 22:49:59.800 only 0.2
    // seconds are left and the delay is held at 0.5. At 22:50:00.200 the notice is up and the
    // delay is 10. At 22:59:55 the due time is 5 seconds off and the delay is 6, one second past
    // it.
    const Case cases[] = {{QTime(22, 49, 30), 30, false},
                          {QTime(22, 49, 59, 800), 0.5, false},
                          {QTime(22, 50, 0, 200), 10, true},
                          {QTime(22, 59, 55), 6, true}};
    for (const Case &c : cases) {
        clock().setWallClock(QDateTime(QDate(2026, 6, 1), c.at));
        controller->refreshSystemScheduleLoop();
        ASSERT_TRUE(loop().refreshDelay) << c.at.toString().toStdString();
        EXPECT_NEAR(*loop().refreshDelay, c.delay, 0.001) << c.at.toString().toStdString();
        // A countdown exists exactly when the notice period has begun, so the two cases before
        // 22:50 expect none.
        EXPECT_EQ(!controller->desktopReminderPresenter().countdowns().isEmpty(), c.notice);
    }
    // Notices may not show while the screen is locked: taken down, the 30-second cap.
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(22, 55)));
    // 22:55 lies inside the notice period, so without the lock the countdown would still be shown
    // and the delay would be shorter.
    controller->screenIsLocked = true;
    controller->refreshSystemScheduleLoop();
    EXPECT_TRUE(controller->desktopReminderPresenter().countdowns().isEmpty());
    EXPECT_EQ(loop().refreshDelay, 30.0);
    controller->screenIsLocked = false;
    // Paused: no timer at all.
    store().setPaused(true);
    // With the schedules paused there is neither a notice nor a due time to wait for, and the
    // timer that was running has to go.
    controller->refreshSystemScheduleLoop();
    EXPECT_FALSE(loop().refreshTimer);
}

// An answer names the occurrence it was given for by rule, action and due time. It takes effect
// only while that occurrence is still the current one.
TEST_F(SystemScheduleLoopTest, NoticeAnswersSkipOrDelay)
{
    NimboSystemRule rule = ruleIn(0);
    rule.hour = 23;
    rule.minute = 0;
    rule.advanceNoticeMinutes = 10;
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(20, 0)));
    save(rule);
    launch();
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(22, 55)));
    const double due = Clock::referenceSeconds(QDateTime(QDate(2026, 6, 1), QTime(23, 0)));
    const NimboSystemNoticeOccurrence shown{rule.id, rule.action, due};
    // Moves the occurrence from 23:00 to 23:15 and arms the timer there at once. The rule keeps
    // its daily time.
    controller->respondToSystemNotice(shown, {NimboSystemNoticeResponse::Kind::snooze, 15});
    EXPECT_EQ(loop().dueDate, due + 15 * 60);
    // A second answer for the moved occurrence is stale: reported, nothing changes.
    controller->respondToSystemNotice(shown, {NimboSystemNoticeResponse::Kind::skip, 0});
    EXPECT_TRUE(store().snapshot().records.isEmpty());
    // While locked an answer is ignored.
    controller->screenIsLocked = true;
    // Uses the right due time of 23:15, so the lock is the sole reason for it to be ignored. The
    // same answer is accepted below once the screen is unlocked.
    controller->respondToSystemNotice({rule.id, rule.action, due + 15 * 60}, {NimboSystemNoticeResponse::Kind::skip, 0});
    EXPECT_TRUE(store().snapshot().records.isEmpty());
    controller->screenIsLocked = false;
    controller->respondToSystemNotice({rule.id, rule.action, due + 15 * 60}, {NimboSystemNoticeResponse::Kind::skip, 0});
    // Skipping writes its record immediately, without waiting for 23:15.
    EXPECT_EQ(outcomes(), QList<Outcome>{Outcome::skipped});
}

// The switch takes the wanted paused state as a value, and pausing and resuming are allowed under
// different conditions.
TEST_F(SystemScheduleLoopTest, PauseSwitchAndItsRefusals)
{
    save(ruleIn(3600));
    // An integer is not a boolean and is not taken for a request to pause: the schedules were
    // running after the save and still are.
    controller->toggleSystemSchedules(QVariant(1));
    EXPECT_FALSE(store().snapshot().paused);
    controller->toggleSystemSchedules(QVariant(true));
    EXPECT_TRUE(store().snapshot().paused);
    EXPECT_FALSE(loop().dueTimer);
    // Resuming needs a clear screen; pausing does not.
    controller->mode = Nimbrella::NimboMode::covered;
    // A covered screen blocks resuming alone, so somebody can still stop the schedules in that
    // state.
    EXPECT_FALSE(controller->canSetSystemSchedulesPaused(false));
    EXPECT_TRUE(controller->canSetSystemSchedulesPaused(true));
    controller->mode = Nimbrella::NimboMode::clear;
    controller->screenIsLocked = true;
    // The locked screen is stricter and refuses pausing too. The automation tool obeys the same
    // rule and answers with an error code.
    EXPECT_FALSE(controller->canSetSystemSchedulesPaused(true));
    EXPECT_EQ(call(QStringLiteral("pause_system_action_schedules")).code(),
              QStringLiteral("system_actions_unavailable"));
    controller->screenIsLocked = false;
    controller->toggleSystemSchedules(QVariant(false));
    EXPECT_FALSE(store().snapshot().paused);
    // Resuming arms the due timer by itself; this test does no launch reconciliation.
    EXPECT_TRUE(loop().dueTimer);
}

// The settings window's page: built once, bound to the controller's rules
// for the pause, the wake preference, its authorisation and the mode's hold.
TEST_F(SystemScheduleLoopTest, SettingsPageBindings)
{
    save(ruleIn(3600));
    controller->showSystemScheduleSettings();
    auto *pane = qobject_cast<NimboSystemSchedulePane *>(controller->settings().systemSchedulePage());
    ASSERT_TRUE(pane);
    // The page was already bound when the settings were shown. Binding it again must keep the same
    // widget, as the pointer taken above is used to the end of the test.
    controller->bindSystemSchedulePage(controller->settings());
    EXPECT_EQ(controller->settings().systemSchedulePage(), pane);
    EXPECT_EQ(controller->settings().scheduleSection, NimbrellaSettings::ScheduleSection::system);
    auto &registration = static_cast<FakeDaemonRegistration &>(platform.daemonRegistration());

    pane->master()->click();
    EXPECT_TRUE(store().snapshot().paused);
    EXPECT_FALSE(pane->master()->isChecked());
    // A refused resume only springs the switch back.
    controller->mode = Nimbrella::NimboMode::covered;
    // The click itself flips the button before the controller is asked, so after a refusal the
    // page has to set it back from the store.
    pane->master()->click();
    EXPECT_TRUE(store().snapshot().paused);
    EXPECT_FALSE(pane->master()->isChecked());
    controller->mode = Nimbrella::NimboMode::clear;

    // Waking needs an installed daemon and a clear screen.
    registration.installed = false;
    pane->reload(false);
    // Without the daemon the notice says what to install.
    const QStringList notice = pane->wakeNotice()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(notice.size(), 2) << pane->wakeNotice()->text().toStdString();
    EXPECT_EQ(notice[0], L("此版本不支持预约唤醒"));
    EXPECT_TRUE(notice[1].contains(NimboWakeServiceProtocol::daemonExecutable())) << notice[1].toStdString();
    EXPECT_TRUE(notice[1].contains(QStringLiteral("cmake --install"))) << notice[1].toStdString();
    EXPECT_FALSE(pane->wakeSwitch()->isEnabled());
    // Goes past the disabled switch to the controller, which must refuse the preference on its own
    // when no daemon is installed.
    controller->setSystemScheduleWakePreference(true);
    EXPECT_FALSE(store().snapshot().wakeBeforeExecution());
    registration.installed = true;
    // The daemon is now installed but not registered, so the covered screen is what refuses the
    // next click.
    registration.current = DaemonRegistration::Status::notRegistered;
    controller->mode = Nimbrella::NimboMode::covered;
    pane->reload(false);
    pane->wakeSwitch()->click();
    EXPECT_FALSE(store().snapshot().wakeBeforeExecution());
    EXPECT_FALSE(pane->wakeSwitch()->isChecked());
    controller->mode = Nimbrella::NimboMode::clear;
    // Authorising while the preference is off does nothing.
    controller->authorizeSystemScheduleWake();
    EXPECT_EQ(registration.registrations, 0);
    // The screen is clear and the daemon is installed, so the preference is accepted even though
    // the registration is still to come. The page then asks for it.
    pane->wakeSwitch()->click();
    EXPECT_TRUE(store().snapshot().wakeBeforeExecution());
    EXPECT_EQ(pane->wakeNotice()->text(), L("预约唤醒需要管理员授权"));
    EXPECT_TRUE(pane->wakeActions()->isVisibleTo(pane));
    // The administrator's answer is awaited with the page saying so.
    registration.answerLater = true;
    // The fake holds its answer back, which keeps the registration pending while the page and a
    // second request are checked.
    controller->authorizeSystemScheduleWake();
    EXPECT_EQ(registration.registrations, 1);
    EXPECT_EQ(pane->wakeNotice()->text(), L("正在等待管理员授权…"));
    EXPECT_FALSE(pane->wakeAuthorizeButton()->isEnabled());
    // A request made while one is waiting is dropped, so the administrator is not asked twice and
    // the count stays at 1.
    controller->authorizeSystemScheduleWake();
    EXPECT_EQ(registration.registrations, 1);
    registration.answerRegistration();
    EXPECT_FALSE(pane->wakeNotice()->isVisibleTo(pane));

    // The mode's hold reaches the page with the menu's refresh.
    store().setPaused(false);
    // The pause from the first click has just been lifted, since the summary could otherwise
    // report the pause and not the meeting. The mode is set directly, so the menu's refresh has to
    // carry it to the page.
    controller->operationMode = Nimbrella::OperationMode::meeting;
    controller->refreshSystemScheduleMenu();
    EXPECT_EQ(pane->summary()->text(), L("会议期间暂停"));
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->refreshSystemScheduleMenu();
    EXPECT_FALSE(pane->summary()->isVisibleTo(pane));
}

// Waking approved in the system's own settings while the person was away
// shows on the page as soon as they come back to the program.
TEST_F(SystemScheduleLoopTest, ReturningToTheProgramReloadsThePage)
{
    auto &registration = static_cast<FakeDaemonRegistration &>(platform.daemonRegistration());
    registration.current = DaemonRegistration::Status::requiresApproval;
    save(ruleIn(3600));
    // The preference can be switched on while approval is still missing; the notice, not the
    // switch, tells that waking does not work yet.
    controller->setSystemScheduleWakePreference(true);
    controller->showSystemScheduleSettings();
    auto *pane = qobject_cast<NimboSystemSchedulePane *>(controller->settings().systemSchedulePage());
    ASSERT_TRUE(pane);
    pane->reload(false);
    ASSERT_EQ(pane->wakeNotice()->text(), L("预约唤醒需要管理员授权"));

    // The status changes without any signal to the page, so the old notice would stay up if
    // becoming active did not reload it.
    registration.current = DaemonRegistration::Status::enabled;
    controller->applicationDidBecomeActive();
    EXPECT_FALSE(pane->wakeNotice()->isVisibleTo(pane));
}

TEST_F(SystemScheduleLoopTest, RunByHandAndModes)
{
    const NimboSystemRule rule = ruleIn(3600, NimboSystemAction::lockScreen);
    save(rule);
    QStringList reports;
    std::optional<QUuid> executing;
    int executingCalls = 0;
    // Stands in for the settings page: one callback collects the titles of reports, the other
    // follows which rule is executing. The remaining callbacks are left empty.
    loop().pane = NimboSystemScheduleLoop::Pane{{},
                                                [&](const QString &title, const QString &) { reports << title; },
                                                [&](const std::optional<QUuid> &id) {
                                                    executing = id;
                                                    ++executingCalls;
                                                },
                                                {},
                                                {}};
    controller->operationMode = Nimbrella::OperationMode::meeting;
    // Refused before anything is started, so a title is reported at once and the executing
    // callback is not called.
    controller->runSystemScheduleNow(rule.id, rule.action);
    EXPECT_EQ(reports, QStringList{L("会议期间暂停")});
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->runSystemScheduleNow(rule.id, rule.action);
    // The callback comes twice for each accepted request, the last time with no id. The counts
    // waited for below are therefore 2, 4 and 6.
    ASSERT_TRUE(waitUntil([&] { return executingCalls == 2; }));
    EXPECT_FALSE(executing);
    EXPECT_EQ(actions().performed(), QList<Action>{Action::lockScreen});
    // The rule changed after the pane showed it: stale, nothing runs.
    controller->runSystemScheduleNow(rule.id, NimboSystemAction::shutdown);
    ASSERT_TRUE(waitUntil([&] { return executingCalls == 4; }));
    EXPECT_EQ(reports.last(), L("无法更新系统动作"));
    EXPECT_EQ(actions().performed().size(), 1);
    // An action that ran and failed says so.
    actions().setMissing(Action::lockScreen, SystemActions::Missing::sessionManager);
    controller->runSystemScheduleNow(rule.id, rule.action);
    ASSERT_TRUE(waitUntil([&] { return executingCalls == 6; }));
    EXPECT_EQ(reports.last(), L("系统动作未能执行"));
    // The callbacks refer to variables of this test, so they have to be removed before those go
    // out of scope.
    loop().pane.reset();
}

// Reconciliations can overlap. A newer one replaces the ID, so an older one that finishes later
// can tell it is outdated and leaves the timer alone.
TEST_F(SystemScheduleLoopTest, OnlyTheLastReconciliationRearms)
{
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(21, 0)));
    save(ruleIn(3600));
    controller->reconcileSystemSchedules(false);
    const QUuid first = *loop().reconciliationID;
    controller->reconcileSystemSchedules(false);
    EXPECT_NE(*loop().reconciliationID, first);
    // An attempt to arm in between has to do nothing, because the pending reconciliation has yet
    // to settle which occurrences remain.
    controller->armSystemActionTimer(now());
    EXPECT_FALSE(loop().dueTimer);
    ASSERT_TRUE(waitUntil([&] { return !loop().reconciliationID; }));
    EXPECT_TRUE(loop().dueTimer);
    // A clock change while asleep starts none.
    controller->noteSystemScheduleSleep(true);
    controller->systemScheduleClockChanged();
    ::settle(30);
    EXPECT_FALSE(loop().reconciliationID);
    EXPECT_FALSE(loop().dueTimer);
}

// The process's time zone for one test, put back afterwards.
class TimeZoneForTest
{
public:
    // The old value is read before set() replaces it. qgetenv gives an empty array both for a
    // missing and for an empty variable, so a separate flag remembers which it was.
    explicit TimeZoneForTest(const char *zone) : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) { set(zone); }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT,
    // which would otherwise pass its zone on to later tests.
    ~TimeZoneForTest()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    void set(const char *zone)
    {
        // Changing the variable is not enough: the C library takes over a new TZ for local time
        // when tzset runs.
        qputenv("TZ", zone);
        ::tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

// A zone change re-plans the mode rules and arms the system action again for
// its wall time in the new zone; while the computer falls asleep only the mode
// rules follow.
TEST_F(SystemScheduleLoopTest, AZoneChangeReplansForTheSameWallTimes)
{
    TimeZoneForTest zone("Europe/Berlin");
    const auto utc = [](int hour, int minute) {
        return QDateTime(QDate(2026, 6, 1), QTime(hour, minute), QTimeZone::utc());
    };
    // Given in UTC, so the moment itself stays the same when the zone changes and only the wall
    // time read from it moves.
    clock().setWallClock(utc(19, 58)); // 21:58 in Berlin
    NimboSystemRule action = ruleIn(0);
    action.hour = 21;
    action.minute = 59;
    save(action);
    launch();
    ASSERT_TRUE(loop().dueTimer);
    EXPECT_EQ(loop().dueDate, Clock::referenceSeconds(utc(19, 59)));
    NimboModeRule modeRule;
    modeRule.id = QUuid::createUuid();
    modeRule.target = QStringLiteral("daily");
    modeRule.weekdays = {1, 2, 3, 4, 5, 6, 7};
    // Counted in minutes since midnight: 22 * 60 + 30 is 1350, or 22:30. In Berlin's summer time,
    // two hours ahead of UTC, that is 20:30 UTC.
    modeRule.minute = 22 * 60 + 30;
    ASSERT_TRUE(controller->workplaceStore().save(modeRule));
    controller->scheduleModeRules();
    EXPECT_EQ(controller->modeRuleTimerFireDate(), Clock::referenceSeconds(utc(20, 30)));
    const int generation = loop().sleepGeneration;

    zone.set("Europe/London"); // an hour behind
    controller->systemScheduleClockChanged();
    // The due timer was armed and no reconciliation was pending before the change too, so those
    // two conditions alone could be met too early. The raised generation shows that the change was
    // really handled.
    ASSERT_TRUE(waitUntil([&] { return loop().sleepGeneration == generation + 1 && !loop().reconciliationID && loop().dueTimer; }));
    // London is one hour ahead of UTC in June, so 21:59 there is 20:59 UTC, and the mode rule's
    // 22:30 is 21:30 UTC.
    EXPECT_EQ(loop().dueDate, Clock::referenceSeconds(utc(20, 59)));
    EXPECT_EQ(controller->modeRuleTimerFireDate(), Clock::referenceSeconds(utc(21, 30)));
    EXPECT_TRUE(outcomes().isEmpty());

    controller->noteSystemScheduleSleep(true);
    // Read after the sleep was noted, so that a change made by falling asleep is not mistaken for
    // one made by the zone change.
    const int asleep = loop().sleepGeneration;
    zone.set("Europe/Berlin");
    controller->systemScheduleClockChanged();
    // The mode rule's return to 20:30 UTC proves that the zone change was handled, which gives the
    // three checks below their meaning.
    ASSERT_TRUE(waitUntil([&] { return controller->modeRuleTimerFireDate() == Clock::referenceSeconds(utc(20, 30)); }));
    EXPECT_EQ(loop().sleepGeneration, asleep);
    EXPECT_FALSE(loop().reconciliationID);
    EXPECT_FALSE(loop().dueTimer);
}

// The rule is due at 22:00 and the computer sleeps from 21:50 to 22:50. Fifty minutes late is far
// beyond the limit, so the wake records a miss and performs nothing.
TEST_F(SystemScheduleLoopTest, MissedWhileAsleep)
{
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(21, 50)));
    save(ruleIn(600));
    launch();
    controller->nimboPlayerEnvironmentChanged(Nimbrella::EnvironmentChange::willSleep);
    EXPECT_FALSE(loop().dueTimer);
    clock().sleep(3600);
    controller->nimboPlayerEnvironmentChanged(Nimbrella::EnvironmentChange::didWake);
    ASSERT_TRUE(waitForRecords(1));
    EXPECT_EQ(outcomes(), QList<Outcome>{Outcome::missed});
    EXPECT_TRUE(actions().performed().isEmpty());
}

TEST_F(SystemScheduleLoopTest, SubmenuSummary)
{
    controller->installStatusMenu();
    const NimboStatusMenu::Items &items = controller->statusMenu()->items();
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(21, 0)));
    NimboSystemRule rule = ruleIn(5400);
    save(rule);
    store().setPaused(true);
    controller->refreshSystemScheduleMenu();
    EXPECT_EQ(items.systemScheduleSummary->text(), L("系统计划已暂停"));
    EXPECT_TRUE(items.systemScheduleResumePreview->isVisible());
    // The time is filled in as an empty string and only the beginning compared, so the test does
    // not depend on how the date is written.
    EXPECT_TRUE(items.systemScheduleResumePreview->text().startsWith(L("恢复后下一次 · %@ · %@", L("显示器休眠"), QString())));
    EXPECT_EQ(items.systemScheduleToggle->text(), L("恢复系统计划"));
    // The item carries the paused state it will ask for: false while paused, so that choosing it
    // resumes.
    EXPECT_EQ(items.systemScheduleToggle->data(), QVariant(false));
    store().setPaused(false);
    controller->operationMode = Nimbrella::OperationMode::meeting;
    controller->refreshSystemScheduleMenu();
    EXPECT_EQ(items.systemScheduleSummary->text(), L("会议期间暂停"));
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->refreshSystemScheduleMenu();
    EXPECT_TRUE(items.systemScheduleSummary->text().startsWith(L("下一次 · %@ · %@", L("显示器休眠"), QString())));
    EXPECT_FALSE(items.systemScheduleResumePreview->isVisible());
    EXPECT_FALSE(items.systemScheduleStartEmptyItem->isVisible());

    // An unreadable file: said so, and the way out is offered.
    QFile file(store().filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON, but without the rules, so it fails in the store's own check and not in the
    // parser.
    file.write("{\"paused\":false}");
    file.close();
    TestSupport::ExpectWarning unreadable(QStringLiteral("System schedule file .* could not be read \\(missing \"ruleStore\"\\)"));
    controller->refreshSystemScheduleMenu();
    EXPECT_EQ(items.systemScheduleSummary->text(), L("无法读取系统计划"));
    EXPECT_FALSE(items.systemScheduleToggle->isEnabled());
    EXPECT_TRUE(items.systemScheduleStartEmptyItem->isVisible());
    // Starting empty leaves the schedules paused and keeps the old file under another name, so
    // nothing in it is lost.
    items.systemScheduleStartEmptyItem->trigger();
    EXPECT_TRUE(store().snapshot().paused);
    EXPECT_TRUE(QFile::exists(store().filePath() + QStringLiteral(".unreadable")));
    EXPECT_FALSE(items.systemScheduleStartEmptyItem->isVisible());
    // One warning covers both the refresh and the fresh start; reading the same bad file again
    // must not fill the log.
    EXPECT_EQ(unreadable.matches(), 1);
    for (const auto &unbound : controller->statusMenu()->unboundItems())
        EXPECT_NE(unbound.owner, QStringLiteral("system schedules")) << unbound.path.toStdString();
}

TEST_F(SystemScheduleLoopTest, AutomationTools)
{
    clock().setWallClock(QDateTime(QDate(2026, 6, 1), QTime(21, 0)));
    // Two enabled rules that want opposite Wi-Fi states at the same 22:00, which blocks both of
    // them, plus a disabled rule to compare with.
    NimboSystemRule off = ruleIn(3600, NimboSystemAction::disconnectWifi);
    NimboSystemRule on = off;
    on.id = QUuid::createUuid();
    on.action = NimboSystemAction::connectWifi;
    NimboSystemRule disabled = ruleIn(3600);
    disabled.enabled = false;
    save(off);
    save(on);
    save(disabled);
    const QJsonObject list = call(QStringLiteral("list_system_action_schedules")).result();
    EXPECT_EQ(list.value(QStringLiteral("paused")), false);
    EXPECT_EQ(list.value(QStringLiteral("requires_running_app")), true);
    EXPECT_EQ(list.value(QStringLiteral("non_wifi_schedules_paused_for_black_screen")), false);
    const QJsonArray rows = list.value(QStringLiteral("schedules")).toArray();
    ASSERT_EQ(rows.size(), 3);
    // Fixes the number of fields in a row, so that adding or dropping one is noticed by whoever
    // changes the tool's output.
    EXPECT_EQ(rows[0].toObject().size(), 14);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("blocking_reason")), QStringLiteral("wifi_conflict"));
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("blocking_reason")), QStringLiteral("wifi_conflict"));
    EXPECT_EQ(rows[2].toObject().value(QStringLiteral("blocking_reason")), QStringLiteral("disabled"));
    // next_at is null because a disabled rule will not run, while scheduled_next_at still tells
    // when it would be due: 22:00 local time, written in UTC.
    EXPECT_TRUE(rows[2].toObject().value(QStringLiteral("next_at")).isNull());
    EXPECT_EQ(rows[2].toObject().value(QStringLiteral("scheduled_next_at")),
              QDateTime(QDate(2026, 6, 1), QTime(22, 0)).toUTC().toString(Qt::ISODate));

    EXPECT_EQ(call(QStringLiteral("pause_system_action_schedules")).result(),
              (QJsonObject{{QStringLiteral("paused"), true}}));
    // Pausing what is already paused is a success, not an error.
    EXPECT_TRUE(call(QStringLiteral("pause_system_action_schedules")).isSuccess());
    const QJsonArray paused = call(QStringLiteral("list_system_action_schedules")).result().value(QStringLiteral("schedules")).toArray();
    // This row had a Wi-Fi conflict before; the master pause takes precedence over it as the
    // reason, and the planned time stays available.
    EXPECT_EQ(paused[0].toObject().value(QStringLiteral("blocking_reason")), QStringLiteral("master_paused"));
    EXPECT_FALSE(paused[0].toObject().value(QStringLiteral("scheduled_next_at")).isNull());

    store().setPaused(false);
    // A skip is the shortest way to a history record, as it needs no timer and no action.
    store().skip(off.id, now() + 3600);
    const QJsonArray history = call(QStringLiteral("list_system_action_history")).result().value(QStringLiteral("history")).toArray();
    ASSERT_EQ(history.size(), 1);
    const QJsonObject record = history[0].toObject();
    EXPECT_EQ(record.value(QStringLiteral("action")), QStringLiteral("disconnectWifi"));
    EXPECT_EQ(record.value(QStringLiteral("outcome")), QStringLiteral("skipped"));
    EXPECT_EQ(record.value(QStringLiteral("rule_id")), off.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(record.value(QStringLiteral("scheduled_at")), QDateTime(QDate(2026, 6, 1), QTime(22, 0)).toUTC().toString(Qt::ISODate));
}

// An occurrence due in the seconds before a wake is neither left behind by
// the reconciliation nor counted twice: it runs (it is within the lateness
// limit), and the next day's occurrence is the next one.
TEST_F(SystemScheduleLoopTest, AnOccurrenceDueJustBeforeTheWakeIsNotLost)
{
    for (const int lateBy : {0, 3}) {
        SCOPED_TRACE(lateBy);
        // The rounds start on 1 June and 4 June, so the second one begins on a day the first has
        // not touched.
        clock().setWallClock(QDateTime(QDate(2026, 6, 1).addDays(lateBy), QTime(21, 50)));
        const NimboSystemRule rule = ruleIn(600);
        save(rule);
        launch();
        const double due = loop().dueDate;
        // Both rounds share one store and one list of performed actions, so the growth is checked
        // and not the total.
        const qsizetype before = store().snapshot().records.size();
        const qsizetype performed = actions().performed().size();
        controller->nimboPlayerEnvironmentChanged(Nimbrella::EnvironmentChange::willSleep);
        // Sleeping from 21:50:00 ends at 22:00:00 or 22:00:03, exactly at the due time or slightly
        // after it.
        clock().sleep(600 + lateBy);
        controller->nimboPlayerEnvironmentChanged(Nimbrella::EnvironmentChange::didWake);
        ASSERT_TRUE(waitUntil([&] { return !loop().reconciliationID; }));
        // The reconciliation must leave the occurrence to the due timer; this second lets that
        // timer fire.
        clock().advance(1);
        ASSERT_TRUE(waitUntil([&] { return store().snapshot().records.size() == before + 1; }, 10000));
        ::settle(50);
        const auto records = store().snapshot().records;
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.first().scheduledAt, due);
        EXPECT_EQ(records.first().outcome, Outcome::success);
        EXPECT_EQ(actions().performed().size(), performed + 1);
        ASSERT_TRUE(loop().dueTimer);
        EXPECT_EQ(loop().dueDate, due + 86400);
        // The rule goes so that it does not fall due in the next round. Its records stay, which is
        // why the counts are taken anew.
        store().remove(rule.id);
    }
}

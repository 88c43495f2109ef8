/*
 * Drives a HealthReminderScheduler against fakes held by the fixture: a notification centre, a
 * clock, a user session, an idle-time source and test settings. A change to the list, a setting or
 * the environment updates the state, and a pass then compares the planned dates with the centre's
 * pending requests, or keeps them in overlayDates() for the application to show. Passes and the
 * centre's answers are queued, so a test has to settle or advance the time before it checks their
 * effects. Time starts at Monday 10:00; presented and changes record what reaches the application,
 * and accepts sets its answer.
 */
#include "SchedulerFixture.h"

#include <QJsonDocument>

namespace {
// Added to the planner's doubles, it gives seconds since the Unix epoch, which is how requests
// carry their due time. The two scales must not be mixed: nextDates uses the first, the due entry
// in userInfo the second.
constexpr double kUnix = 978307200.0;
}

// ---- reconciliation -------------------------------------------------------------

TEST_F(SchedulerTest, KeepsExactlyOneDatedRequestPerSystemReminder)
{
    make();
    enableWater();
    const auto requests = pendingFor(waterID());
    ASSERT_EQ(requests.size(), 1);
    const NotificationRequest &r = requests.first();
    EXPECT_EQ(r.identifier, QStringLiteral("nimbrella.health.575806B9-34F0-4052-B840-57A816DC99AC"));
    EXPECT_EQ(r.content.title, QStringLiteral("Water reminder"));
    EXPECT_EQ(r.content.body, QStringLiteral("Have a glass of water."));
    // The water reminder runs every 45 minutes from 09:00, so the grid 09:00, 09:45, 10:30 gives
    // 10:30 as the first point after 10:00.
    EXPECT_EQ(*r.trigger, QDateTime(QDate(2026, 1, 5), QTime(10, 30), QTimeZone("Europe/Berlin")));
    EXPECT_EQ(r.content.userInfo.value(QStringLiteral("due")).toDouble(), mon(10, 30) + kUnix);
    // Names the run that made the request, so that one left over from an earlier run can be told
    // apart.
    EXPECT_EQ(r.content.userInfo.value(QStringLiteral("session")).toString(), scheduler->notificationSessionID());
    EXPECT_TRUE(scheduler->scheduledIDs().contains(waterID()));
    EXPECT_EQ(scheduler->state().nextDates.value(waterID()), mon(10, 30));

    // A pass over an unchanged state adds, removes and saves nothing.
    const auto added = center.added.size(), removals = center.removals.size();
    const int changesBefore = changes;
    scheduler->refresh();
    scheduler->refresh();
    scheduler->refresh();
    settle();
    EXPECT_EQ(center.added.size(), added);
    EXPECT_EQ(center.removals.size(), removals);
    EXPECT_EQ(changes, changesBefore);

    // The stored state is the planned one.
    const auto stored = HealthReminderState::fromJson(defaults->dataValue(QStringLiteral("healthReminderState")));
    ASSERT_TRUE(stored);
    // Equality covers the whole state, so nothing planned may be missing from the saved JSON or
    // get lost when it is read back.
    EXPECT_EQ(*stored, scheduler->state());

    // A new title replaces the request under the same identifier.
    QList<HealthReminder> list = scheduler->state().reminders;
    list[1].storedTitleOverride = QStringLiteral("Drink");
    scheduler->update(list);
    settle();
    ASSERT_EQ(pendingFor(waterID()).size(), 1);
    EXPECT_EQ(pendingFor(waterID()).first().content.title, QStringLiteral("Drink"));
}

TEST_F(SchedulerTest, RequestsOfAnEarlierRunAreReusedUntilPresentationWasPaused)
{
    make();
    enableWater();
    // This resets the smart pointer and destroys the scheduler; scheduler->reset() is the method
    // that restores the defaults. The centre belongs to the fixture and keeps the pending request
    // for the next run to find.
    scheduler.reset();
    const auto added = center.added.size();
    make();
    EXPECT_EQ(center.added.size(), added); // same date, flag and texts: kept
    EXPECT_EQ(pendingFor(waterID()).size(), 1);

    scheduler->setPresentationPaused(true);
    settle();
    EXPECT_TRUE(pendingFor(waterID()).isEmpty());
    scheduler->setPresentationPaused(false);
    settle();
    ASSERT_EQ(pendingFor(waterID()).size(), 1);
    // The request is a new one with this run's session. Before the pause, the one left by the
    // earlier run was kept as it was.
    EXPECT_EQ(pendingFor(waterID()).first().content.userInfo.value(QStringLiteral("session")).toString(),
              scheduler->notificationSessionID());
}

TEST_F(SchedulerTest, SwitchingToInAppDeliveryWithdrawsTheRequest)
{
    make();
    enableWater();
    NimboReminderDeliveries d;
    d.health = NimboReminderDelivery::floatingWindow;
    // The second argument decides whether the choice is written to the settings. With false it
    // takes effect but the stored value stays, as checked below.
    scheduler->setDeliveries(d, false);
    settle();
    EXPECT_TRUE(pendingFor(waterID()).isEmpty());
    EXPECT_EQ(scheduler->overlayDates().value(waterID()), mon(10, 30));
    EXPECT_EQ(defaults->value(QStringLiteral("healthReminderHealthDelivery")).toString(),
              QStringLiteral("systemNotification")); // not persisted

    // The timer hands it to the application at its moment.
    advance(30 * 60, 5);
    EXPECT_EQ(presented, (QList<QUuid>{waterID()}));
    // Handing the reminder over moves the plan on to the next grid point, 10:30 plus 45 minutes.
    EXPECT_EQ(scheduler->overlayDates().value(waterID()), mon(11, 15));
}

TEST_F(SchedulerTest, FailedAdditionIsReportedAndRetried)
{
    make();
    // Set before the reminder is switched on, so that its very first request is the one that
    // fails.
    center.setAddFailure(QStringLiteral("service gone"));
    enableWater();
    EXPECT_TRUE(scheduler->hasSchedulingError());
    EXPECT_FALSE(scheduler->scheduledIDs().contains(waterID()));
    // In milliseconds: with an error outstanding the timer comes up within a minute for the retry
    // instead of waiting for 10:30. The 61 seconds below just pass that point.
    EXPECT_LE(*scheduler->timerRemaining(), 60000);
    center.setAddFailure(QString());
    advance(61);
    EXPECT_FALSE(scheduler->hasSchedulingError());
    EXPECT_EQ(pendingFor(waterID()).size(), 1);
}

// The service answers an immediate notification after the pass that sent it
// has ended; a refusal still reaches the menu and is retried like the others.
TEST_F(SchedulerTest, RefusedImmediateNotificationsAreReported)
{
    make();
    enableWater();
    center.setPostFailure(QStringLiteral("org.freedesktop.Notifications.Error.ExcessNotificationGeneration"));

    // Handed over by the application.
    const HealthReminder water = *scheduler->state().reminder(waterID());
    int before = changes;
    scheduler->deliverSystemPresentation(water, false);
    settle();
    ASSERT_EQ(center.refused.size(), 1);
    EXPECT_TRUE(scheduler->hasSchedulingError());
    EXPECT_GT(changes, before);
    EXPECT_FALSE(scheduler->lastSystemFallbacks().contains(waterID())); // may be sent again
    EXPECT_LE(*scheduler->timerRemaining(), 60000);
    center.setPostFailure(QString());
    advance(61);
    EXPECT_FALSE(scheduler->hasSchedulingError());

    // Sent by a pass in place of a presentation the application refused.
    center.setPostFailure(QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
    accepts = false;
    // With presentation active the water reminder goes to the application first. As the
    // application refuses it, the pass sends a notification at once under the fallback identifier,
    // and the centre refuses that too.
    scheduler->setNimboPresentationActive(true, false);
    settle();
    before = changes;
    // The retry above has moved the clock, so the span is worked out from now(). It ends one
    // second after 10:30.
    advance(mon(10, 30) - now() + 1, 1);
    ASSERT_EQ(center.refused.size(), 2);
    EXPECT_EQ(center.refused.last().identifier, QStringLiteral("nimbrella.health.fallback.575806B9-34F0-4052-B840-57A816DC99AC"));
    EXPECT_TRUE(scheduler->hasSchedulingError());
    EXPECT_GT(changes, before);
    EXPECT_LE(*scheduler->timerRemaining(), 60000);
    // A refusal that arrives after the presentations were cancelled is dropped.
    center.setPostFailure(QString());
    advance(61);
    EXPECT_FALSE(scheduler->hasSchedulingError());
    center.setPostFailure(QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
    scheduler->deliverSystemPresentation(*scheduler->state().reminder(waterID()), true);
    // Runs the queued calls a single time, so the request goes out while the centre's answer still
    // waits in the queue. settle() would deliver both and leave no moment in between for the
    // cancellation.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_EQ(center.refused.size(), 3); // sent, not yet answered
    ASSERT_FALSE(scheduler->hasSchedulingError());
    scheduler->cancelAllPresentations();
    settle();
    EXPECT_FALSE(scheduler->hasSchedulingError());
}

TEST_F(SchedulerTest, DeliveredSystemNotificationShowsTitleAndBody)
{
    make();
    enableWater();
    advance(30 * 60, 10);
    ASSERT_EQ(center.posted.size(), 1);
    EXPECT_EQ(center.posted.first().request.content.title, QStringLiteral("Water reminder"));
    EXPECT_EQ(center.posted.first().presentation, (NotificationPresentation{true, true, true}));
    // The scheduler records the occurrence when it answers the centre's question how to present
    // it, not when the request is added.
    EXPECT_TRUE(scheduler->lastPresented().contains(waterID()));
    // The next occurrence is scheduled.
    ASSERT_EQ(pendingFor(waterID()).size(), 1);
    EXPECT_EQ(pendingFor(waterID()).first().content.userInfo.value(QStringLiteral("due")).toDouble(), mon(11, 15) + kUnix);
}

// Without a notification service a system reminder is still shown, in the
// program's own floating notice, and counted only once it was.
TEST_F(SchedulerTest, WithoutANotificationServiceSystemRemindersComeAsFloatingNotices)
{
    make();
    enableWater();
    ASSERT_EQ(pendingFor(waterID()).size(), 1);
    center.setAuthorizationStatus(NotificationAuthorizationStatus::denied);
    scheduler->refreshAuthorization();
    settle();
    EXPECT_EQ(scheduler->authorizationStatus(), NotificationAuthorizationStatus::denied);
    EXPECT_TRUE(pendingFor(waterID()).isEmpty()) << "nothing waits for a service that is not there";
    EXPECT_TRUE(scheduler->overlayDates().contains(waterID()));
    const HealthReminder water = *scheduler->state().reminder(waterID());
    // The user's choice is left alone and the effective delivery changes, so notifications can
    // come back without a setting being touched.
    EXPECT_EQ(scheduler->configuredDelivery(water), NimboReminderDelivery::systemNotification);
    EXPECT_EQ(scheduler->effectiveDelivery(water), NimboReminderDelivery::floatingWindow);

    advance(30 * 60, 10);
    EXPECT_TRUE(presented.contains(waterID())) << "shown in the floating notice when due";
    EXPECT_TRUE(scheduler->lastPresented().contains(waterID()));
    EXPECT_TRUE(center.posted.isEmpty());

    center.setAuthorizationStatus(NotificationAuthorizationStatus::authorized);
    scheduler->refreshAuthorization();
    settle();
    EXPECT_EQ(pendingFor(waterID()).size(), 1) << "the service is back: notifications again";
    // The date has to leave the in-app map when its request returns, or the reminder would be
    // shown twice.
    EXPECT_FALSE(scheduler->overlayDates().contains(waterID()));
}

TEST_F(SchedulerTest, SleepWithdrawsIntervalRequestsOnly)
{
    make();
    QList<HealthReminder> list = scheduler->state().reminders;
    HealthReminder daily = dailyReminder(QStringLiteral("Daily"), 12, 0);
    // The override gives the reminder a request in the centre, so that there is something the
    // sleep event could wrongly withdraw.
    daily.setDeliveryOverride(NimboReminderDelivery::systemNotification);
    list.append(daily);
    scheduler->update(list);
    enableWater();
    ASSERT_EQ(pendingFor(daily.id).size(), 1);
    scheduler->presentationEnvironmentChanged(HealthReminderScheduler::EnvironmentEvent::willSleep);
    settle();
    EXPECT_TRUE(pendingFor(waterID()).isEmpty());
    EXPECT_EQ(pendingFor(daily.id).size(), 1);
    // contains() compares whole removal calls, so this expects a single call with exactly these
    // six identifiers in this order: the dated and the fallback one of three interval reminders.
    // The daily reminder must not appear among them.
    EXPECT_TRUE(center.removals.contains(QStringList{QStringLiteral("nimbrella.health.F6ACCCE2-F7DA-408B-9D9A-A5321C19517A"),
                                                     QStringLiteral("nimbrella.health.fallback.F6ACCCE2-F7DA-408B-9D9A-A5321C19517A"),
                                                     QStringLiteral("nimbrella.health.575806B9-34F0-4052-B840-57A816DC99AC"),
                                                     QStringLiteral("nimbrella.health.fallback.575806B9-34F0-4052-B840-57A816DC99AC"),
                                                     QStringLiteral("nimbrella.health.73374D05-102B-402C-B9B6-A541A5BC7228"),
                                                     QStringLiteral("nimbrella.health.fallback.73374D05-102B-402C-B9B6-A541A5BC7228")}));
}

// ---- sleep and clock changes ------------------------------------------------------

namespace {
// The identifier ends with the uuid in the dated and in the fallback form alike, so both kinds are
// counted and a second delivery by either route shows up.
int postedCount(const FakeNotificationCenter &center, const QUuid &id)
{
    return int(std::count_if(center.posted.cbegin(), center.posted.cend(), [&id](const auto &p) {
        return p.request.identifier.endsWith(uuidText(id));
    }));
}
} // namespace

// Dated requests fire at their wall-clock instant, whatever the uptime did.
TEST_F(SchedulerTest, DailyReminderDueWhileAsleepOrSkippedByTheClockIsPostedOnce)
{
    enum class Jump { sleep, clockForward };
    // Both jumps take the time from 10:45 to 11:15, across the 11:00 reminder: one with sleep and
    // wake events, the other by moving the wall clock. Each round starts with the clock back at
    // 10:00, fresh settings and a new scheduler.
    for (const Jump jump : {Jump::sleep, Jump::clockForward}) {
        SCOPED_TRACE(jump == Jump::sleep ? "sleep" : "clock set forward");
        center.posted.clear();
        clock.setWallClock(QDateTime(QDate(2026, 1, 5), QTime(10, 0), QTimeZone("Europe/Berlin")));
        defaults = TestSupport::freshDefaults();
        make();
        followSession();
        HealthReminder daily = dailyReminder(QStringLiteral("Daily"), 11, 0);
        daily.setDeliveryOverride(NimboReminderDelivery::systemNotification);
        scheduler->update(scheduler->state().reminders + QList<HealthReminder>{daily});
        advance(45 * 60, 60);
        ASSERT_EQ(pendingFor(daily.id).size(), 1);

        if (jump == Jump::sleep) {
            session.sleepSystem();
            // Lets the scheduler finish its work for the sleep event before time passes, so that
            // it does not run together with the work done on waking.
            settle();
            clock.sleep(30 * 60);
            session.wakeSystem();
        } else {
            clock.setWallClock(clock.now().addSecs(30 * 60));
            session.changeClock();
        }
        settle();
        ASSERT_EQ(postedCount(center, daily.id), 1);
        EXPECT_EQ(center.posted.last().presentation, (NotificationPresentation{true, true, true}));
        ASSERT_EQ(pendingFor(daily.id).size(), 1);
        EXPECT_EQ(pendingFor(daily.id).first().content.userInfo.value(QStringLiteral("due")).toDouble(),
                  at(2026, 1, 6, 11, 0) + kUnix);
        // A further minute gives later passes the chance to post the same occurrence again, which
        // they must not do.
        advance(60, 10);
        EXPECT_EQ(postedCount(center, daily.id), 1);
        // The scheduler works on the settings object it was given, so it must be gone before the
        // next round replaces defaults.
        scheduler.reset();
    }
}

TEST_F(SchedulerTest, IntervalRemindersKeepTheirGridAcrossClockChanges)
{
    make();
    followSession();
    enableWater(); // every 45 minutes from 09:00: 10:30, 11:15, ...
    advance(20 * 60, 60);

    // Set back an hour at 10:20: 09:45 comes next and fires at 09:45 by the clock.
    clock.setWallClock(clock.now().addSecs(-3600));
    session.changeClock();
    settle();
    // The clock now shows 09:20, and the plan follows it: 09:45 is due again although that time
    // had already gone by before the change.
    EXPECT_EQ(scheduler->state().nextDates.value(waterID()), mon(9, 45));
    // Ends at 09:44:59, one second short; the next two seconds cross 09:45.
    advance(25 * 60 - 1, 10);
    EXPECT_EQ(postedCount(center, waterID()), 0);
    advance(2, 1);
    EXPECT_EQ(postedCount(center, waterID()), 1);

    // Set forward past 10:30 (at 09:50, to 10:40): the skipped occurrence is
    // posted at once, and 11:15 follows at 11:15.
    advance(5 * 60 - 1, 60);
    clock.setWallClock(clock.now().addSecs(50 * 60));
    session.changeClock();
    settle();
    // The clock was set from 09:50 to 10:40, so 10:30 is ten minutes past and still counts. The
    // next advance stops at 11:14:59 to show that nothing comes early.
    EXPECT_EQ(postedCount(center, waterID()), 2);
    EXPECT_EQ(scheduler->state().nextDates.value(waterID()), mon(11, 15));
    advance(35 * 60 - 1, 10);
    EXPECT_EQ(postedCount(center, waterID()), 2);
    advance(1, 1);
    EXPECT_EQ(postedCount(center, waterID()), 3);

    // A zone change does not move the instant of a pending request.
    const QDateTime trigger = *pendingFor(waterID()).first().trigger;
    session.changeTimeZone();
    settle();
    EXPECT_EQ(*pendingFor(waterID()).first().trigger, trigger);
}

// The zone is looked up once, not at every computation, and again when it changes.
TEST_F(SchedulerTest, CalendarFollowsZoneChangesOnly)
{
    make();
    followSession();
    // Shared with the provider so that the test can change the zone after the provider has been
    // installed.
    auto zone = std::make_shared<QString>(QStringLiteral("Europe/Berlin"));
    int lookups = 0;
    scheduler->setCalendarProvider([zone, &lookups] {
        ++lookups;
        return CalendarMath(*zone);
    });
    HealthReminder daily = dailyReminder(QStringLiteral("Noon"), 12, 0);
    daily.setDeliveryOverride(NimboReminderDelivery::systemNotification);
    QList<HealthReminder> list = scheduler->state().reminders;
    list[0].enabled = true; // standing, counted by use: sampled every 10 s
    list[0].storedWeekdays.reset();
    list[0].storedContinuousUse = true;
    scheduler->update(list + QList<HealthReminder>{daily});
    enableWater();
    advance(10 * 60, 10);
    EXPECT_TRUE(scheduler->isSamplingContinuousUse());
    // Ten minutes of samples every 10 seconds, together with the passes, must share one lookup, so
    // the calendar has to be kept between computations.
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(scheduler->state().nextDates.value(daily.id), mon(12, 0));

    *zone = QStringLiteral("Asia/Tokyo"); // 18:10 there: noon is tomorrow's
    session.changeTimeZone();
    settle();
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(scheduler->state().nextDates.value(daily.id), CalendarMath(*zone).date(2026, 1, 6, 12, 0, 0));
    // The provider refers to the local counter, so it is removed before the counter goes out of
    // scope; the scheduler lives on in the fixture.
    scheduler->setCalendarProvider({});
}

TEST_F(SchedulerTest, ScreenLockRaisesRevisionWhenInAppPresentationChanges)
{
    make();
    // Locking and unlocking each raise the revision by one, because they change whether the
    // application can present. The screens waking while the session is still locked changes
    // nothing, so it adds nothing.
    const int before = scheduler->revision();
    scheduler->presentationEnvironmentChanged(HealthReminderScheduler::EnvironmentEvent::screenLocked);
    settle();
    EXPECT_FALSE(scheduler->presentsInApp());
    EXPECT_EQ(scheduler->revision(), before + 1);
    scheduler->presentationEnvironmentChanged(HealthReminderScheduler::EnvironmentEvent::screensDidWake);
    settle();
    EXPECT_EQ(scheduler->revision(), before + 1);
    scheduler->presentationEnvironmentChanged(HealthReminderScheduler::EnvironmentEvent::screenUnlocked);
    settle();
    EXPECT_EQ(scheduler->revision(), before + 2);
}

// ---- lifecycle ---------------------------------------------------------------------

TEST_F(SchedulerTest, SnoozeMinutesSetting)
{
    make(false);
    struct Case { QVariant stored; int expected; };
    // Integers are held between 1 and 120. A missing value, the text 15 and the fraction 2.5 all
    // give the default of 9: there is no conversion and no rounding.
    const Case cases[] = {
        {QVariant(), 9}, {QVariant(qint64(0)), 1}, {QVariant(qint64(-3)), 1}, {QVariant(qint64(121)), 120},
        {QVariant(qint64(15)), 15}, {QVariant(QStringLiteral("15")), 9}, {QVariant(2.5), 9},
    };
    for (const Case &c : cases) {
        defaults->setValue(QStringLiteral("healthReminderSnoozeMinutes"), c.stored);
        // No new scheduler is made between the rows, so the setting has to be read at the time of
        // the call.
        EXPECT_EQ(scheduler->snoozeMinutes(), c.expected) << c.stored.toString().toStdString();
    }
}

TEST_F(SchedulerTest, MasterSwitchReadsOnlyBooleans)
{
    // The number 0 is not taken as false; without a stored boolean the default applies, which is
    // on.
    defaults->setValue(QStringLiteral("healthRemindersEnabled"), qint64(0));
    make(false);
    EXPECT_TRUE(scheduler->isEnabled());
    defaults->setValue(QStringLiteral("healthRemindersEnabled"), false);
    make(false);
    EXPECT_FALSE(scheduler->isEnabled());
}

// A second caller of prepareForTermination used to be told to wait without
// its completion ever being called.
TEST_F(SchedulerTest, EveryWaitingTerminationCompletionIsCalled)
{
    make();
    // False means that there is nothing to wait for. The completion must not run then, since the
    // caller goes on to quit by itself.
    bool quitAtOnce = scheduler->prepareForTermination([] { FAIL() << "not waited for"; });
    EXPECT_FALSE(quitAtOnce);

    scheduler->setNimboPresentationActive(true, true);
    int first = 0, second = 0;
    EXPECT_TRUE(scheduler->prepareForTermination([&first] { ++first; }));
    EXPECT_TRUE(scheduler->prepareForTermination([&second] { ++second; }));
    // The presentation ends within the call, while the completions follow later through the event
    // queue, once each.
    EXPECT_FALSE(scheduler->nimboPresentationActive());
    EXPECT_FALSE(scheduler->presentsInApp());
    settle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    settle();
    EXPECT_EQ(first + second, 2);
}

TEST_F(SchedulerTest, PermissionRequest)
{
    center.setAuthorizationStatus(NotificationAuthorizationStatus::notDetermined);
    make();
    int completions = 0;
    // Everything delivered in the application: no prompt unless asked explicitly.
    scheduler->requestAuthorization(false, [&completions] { ++completions; });
    // Checked without settle(): when no prompt is needed, the completion is called before
    // requestAuthorization() returns.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(center.authorizationRequests, 0);

    scheduler->setEnabled(false);
    scheduler->requestAuthorization(true, [&completions] { ++completions; });
    scheduler->requestAuthorization(true, [&completions] { ++completions; }); // one at a time
    // The second request found the first still running and was completed at once without a prompt.
    // The first completes during settle(), which makes three completions but one question to the
    // user.
    EXPECT_EQ(completions, 2);
    settle();
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(center.authorizationRequests, 1);
    EXPECT_EQ(scheduler->authorizationStatus(), NotificationAuthorizationStatus::authorized);

    // Cancelling while the status is read suppresses the prompt.
    center.setAuthorizationStatus(NotificationAuthorizationStatus::notDetermined);
    scheduler->requestAuthorization(true, {});
    // The status read of the request above is still queued here, so the cancellation arrives
    // before a prompt could be shown. The request also shows that the completion may be left
    // empty.
    scheduler->cancelAllPresentations();
    settle();
    EXPECT_EQ(center.authorizationRequests, 1);
}

// ---- list changes and commit ------------------------------------------------------

TEST_F(SchedulerTest, ListChangesKeepOrDropPlanState)
{
    make();
    enableWater();
    ASSERT_TRUE(scheduler->snooze(waterID(), 10));
    settle();
    EXPECT_EQ(scheduler->state().snoozedUntil->value(waterID()), now() + 600);

    // Title only: snooze kept, both identifiers withdrawn.
    center.removals.clear();
    const int before = changes;
    QList<HealthReminder> list = scheduler->state().reminders;
    list[1].storedTitleOverride = QStringLiteral("Sip");
    scheduler->update(list);
    // Checked before settle(): update() changes the state and asks for the removals within the
    // call.
    EXPECT_TRUE(scheduler->state().snoozedUntil->contains(waterID()));
    ASSERT_FALSE(center.removals.isEmpty());
    EXPECT_TRUE(center.removals.first().contains(QStringLiteral("nimbrella.health.fallback.575806B9-34F0-4052-B840-57A816DC99AC")));
    EXPECT_GT(changes, before);
    settle();

    // Window end from absent to 1080: the same schedule.
    list = scheduler->state().reminders;
    // 1080 minutes is 18:00, the end that applies when none is stored. What counts is the
    // resulting schedule and not the stored field, so the snooze stays.
    list[1].storedIntervalEndMinute = 1080;
    scheduler->update(list);
    EXPECT_TRUE(scheduler->state().snoozedUntil && scheduler->state().snoozedUntil->contains(waterID()));

    // Interval 45 -> 30: plan state dropped.
    list = scheduler->state().reminders;
    list[1].intervalMinutes = 30;
    scheduler->update(list);
    // A snooze made for the old grid must not carry over to the new one. The map may be absent
    // altogether, so the optional is tested before it is used.
    EXPECT_FALSE(scheduler->state().snoozedUntil && scheduler->state().snoozedUntil->contains(waterID()));
    settle();

    // Unchanged list: nothing happens.
    const int revision = scheduler->revision();
    scheduler->update(scheduler->state().reminders);
    EXPECT_EQ(scheduler->revision(), revision);
}

TEST_F(SchedulerTest, MasterSwitchAndReset)
{
    make();
    enableWater();
    scheduler->setEnabled(false);
    // The dates are cleared within the call, whereas the requests in the centre are checked after
    // the queued work has run.
    EXPECT_TRUE(scheduler->state().nextDates.isEmpty());
    EXPECT_TRUE(scheduler->scheduledIDs().isEmpty());
    settle();
    EXPECT_TRUE(pendingFor(waterID()).isEmpty());
    const int revision = scheduler->revision();
    scheduler->setEnabled(false);
    EXPECT_EQ(scheduler->revision(), revision);

    defaults->setValue(QStringLiteral("healthReminderSnoozeMinutes"), qint64(5));
    defaults->setValue(QStringLiteral("healthReminderDelivery"), QStringLiteral("floatingWindow"));
    // This is the scheduler's own method, not the smart pointer's. It removes the keys instead of
    // writing defaults into them, and the built-in list comes back with its reminders switched
    // off.
    scheduler->reset();
    for (const char *key : {"healthReminderState", "healthRemindersEnabled", "healthReminderSnoozeMinutes",
                            "healthReminderDelivery", "healthReminderHealthDelivery", "healthReminderCustomDelivery"})
        EXPECT_FALSE(defaults->contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(scheduler->isEnabled());
    EXPECT_EQ(scheduler->deliveries(), NimboReminderDeliveries());
    EXPECT_EQ(scheduler->state().reminders.size(), 4);
    for (const HealthReminder &r : scheduler->state().reminders)
        EXPECT_FALSE(r.enabled);
}

// ---- reminder actions ------------------------------------------------------------

TEST_F(SchedulerTest, SnoozeRules)
{
    make();
    enableWater();
    // The minutes are held to the same range as the setting: 0 becomes 1 minute, and 500 becomes
    // 120 minutes, which is 7200 seconds.
    EXPECT_TRUE(scheduler->snooze(waterID(), 0));
    EXPECT_EQ(scheduler->state().snoozedUntil->value(waterID()), now() + 60);
    EXPECT_TRUE(scheduler->snooze(waterID(), 500));
    EXPECT_EQ(scheduler->state().snoozedUntil->value(waterID()), now() + 7200);
    EXPECT_FALSE(scheduler->snooze(QUuid::createUuid(), 5));

    // A switched-off reminder never presented and not snoozed cannot be snoozed.
    const QUuid eye = builtIn(2).id;
    EXPECT_FALSE(scheduler->snooze(eye, 5));

    // Skipped today: refused; skipped yesterday: fine.
    scheduler->suppressToday(waterID());
    EXPECT_FALSE(scheduler->snooze(waterID(), 5));
    HealthReminderState s = scheduler->state();
    s.suppressedOnDate = HealthReminderState::Dates{{waterID(), now() - 86400}};
    // commit() puts the edited state in force, here with a skip exactly one day old. A skip holds
    // for its own calendar day, so snoozing is allowed again.
    scheduler->commit(s, {});
    EXPECT_TRUE(scheduler->snooze(waterID(), 5));

    scheduler->setEnabled(false);
    EXPECT_FALSE(scheduler->snooze(waterID(), 5));
}

TEST_F(SchedulerTest, PostponeNextOccurrence)
{
    make();
    enableWater();
    // Next grid point 10:30; moved to 10:20.
    ASSERT_TRUE(scheduler->postponeNextReminder(waterID(), mon(10, 20), now()));
    const auto p = scheduler->state().postponedOccurrences->value(waterID());
    EXPECT_EQ(p.original, mon(10, 30));
    EXPECT_EQ(p.target, mon(10, 20));
    EXPECT_EQ(scheduler->state().nextDates.value(waterID()), mon(10, 20));
    // An occurrence that has been moved cannot be moved again while that move is pending, even to
    // another time in the future.
    EXPECT_FALSE(scheduler->postponeNextReminder(waterID(), mon(10, 25), now()));
    // The move counts as pending up to the original 10:30, which is later than its target of
    // 10:20, and no longer at 10:30 itself.
    EXPECT_TRUE(scheduler->pendingPostponementIDs(mon(10, 29)).contains(waterID()));
    EXPECT_FALSE(scheduler->pendingPostponementIDs(mon(10, 30)).contains(waterID()));
    EXPECT_EQ(scheduler->postponedReminderDates().value(waterID()), mon(10, 20));
    EXPECT_FALSE(scheduler->postponeNextReminder(waterID(), now(), now()));

    // Continuous use: original and target are both the new moment.
    QList<HealthReminder> list = scheduler->state().reminders;
    list[0].enabled = true;
    list[0].storedWeekdays.reset();
    list[0].storedContinuousUse = true;
    scheduler->update(list);
    ASSERT_TRUE(scheduler->postponeNextReminder(builtIn(0).id, mon(10, 40), now()));
    const auto c = scheduler->state().postponedOccurrences->value(builtIn(0).id);
    EXPECT_EQ(c.original, mon(10, 40));
    EXPECT_EQ(c.target, mon(10, 40));
}

TEST_F(SchedulerTest, OneTimeReminderActions)
{
    make();
    HealthReminder once = onceReminder(QStringLiteral("Call"), mon(11, 0));
    HealthReminder system = onceReminder(QStringLiteral("Mail"), mon(11, 0));
    system.setDeliveryOverride(NimboReminderDelivery::systemNotification);
    QList<HealthReminder> list = scheduler->state().reminders;
    list << once << system;
    scheduler->update(list);
    settle();

    // The new moment must lie after now; now itself is refused.
    EXPECT_FALSE(scheduler->postponeOneTimeReminder(once.id, now(), now()));
    // The time would do, but the water reminder has no date of its own to move.
    EXPECT_FALSE(scheduler->postponeOneTimeReminder(waterID(), now() + 60, now()));
    ASSERT_TRUE(scheduler->snooze(once.id, 5));
    ASSERT_TRUE(scheduler->postponeOneTimeReminder(once.id, mon(12, 0), now()));
    EXPECT_EQ(scheduler->state().reminder(once.id)->date, mon(12, 0));
    // Moving the date replaces the snooze. If the snooze stayed, its earlier time would still be
    // in force.
    EXPECT_FALSE(scheduler->state().snoozedUntil && scheduler->state().snoozedUntil->contains(once.id));
    // Moving the next occurrence of a one-time reminder moves its date.
    ASSERT_TRUE(scheduler->postponeNextReminder(once.id, mon(12, 30), now()));
    EXPECT_EQ(scheduler->state().reminder(once.id)->date, mon(12, 30));

    // Shown in the application at its moment, acknowledged: switched off.
    advance(2.5 * 3600, 30);
    EXPECT_TRUE(presented.contains(once.id));
    EXPECT_FALSE(presented.contains(system.id));
    // A one-time reminder that has been shown is noted here with its date. Acknowledging it
    // switches it off and leaves no skip for today behind.
    EXPECT_EQ(scheduler->presentedOneTimeDates().value(once.id), mon(12, 30));
    scheduler->acknowledgeOneTimeReminder(system.id);
    EXPECT_TRUE(scheduler->state().reminder(system.id)->enabled == false); // retired by the plan at 11:00
    scheduler->acknowledgeOneTimeReminder(once.id);
    EXPECT_FALSE(scheduler->state().reminder(once.id)->enabled);
    EXPECT_FALSE(scheduler->state().suppressedOnDate && scheduler->state().suppressedOnDate->contains(once.id));
}

TEST_F(SchedulerTest, PauseAndResume)
{
    make();
    enableWater();
    const int revision = scheduler->revision();
    scheduler->resume(); // no pause: nothing
    EXPECT_EQ(scheduler->revision(), revision);

    scheduler->pause(mon(12, 10));
    EXPECT_EQ(scheduler->state().pausedUntil, mon(12, 10));
    // The pause does not restart the grid: after 12:10 the 45-minute steps from 09:00 reach 12:45,
    // not 12:55.
    EXPECT_EQ(scheduler->state().nextDates.value(waterID()), mon(12, 45));
    settle();
    EXPECT_EQ(pendingFor(waterID()).size(), 1);

    scheduler->resume();
    EXPECT_FALSE(scheduler->state().pausedUntil.has_value());
    EXPECT_EQ(scheduler->state().nextDates.value(waterID()), mon(10, 30));

    scheduler->pause(mon(12, 0));
    scheduler->pause(now() - 1); // a moment in the past ends the pause
    EXPECT_FALSE(scheduler->state().pausedUntil.has_value());

    // Suppressing an interval reminder stores the moment and keeps a postponement.
    ASSERT_TRUE(scheduler->postponeNextReminder(waterID(), mon(10, 20), now()));
    scheduler->suppressToday(waterID());
    EXPECT_EQ(scheduler->state().suppressedOnDate->value(waterID()), now());
    EXPECT_TRUE(scheduler->state().postponedOccurrences->contains(waterID()));
}

// ---- gating ---------------------------------------------------------------------

TEST_F(SchedulerTest, IntervalGate)
{
    make();
    enableWater();
    const HealthReminder water = *scheduler->state().reminder(waterID());
    struct Case { const char *name; double due; double now; bool expected; };
    // Both times count. The due time must not lie before the window opens at 09:00, and the moment
    // of showing must lie before 18:00: at 17:59 a reminder due at 17:55 passes, at 18:00 it does
    // not.
    const Case cases[] = {
        {"inside the window", mon(17, 55), mon(17, 59), true},
        {"window closed", mon(17, 55), mon(18, 0), false},
        {"due before the window", mon(8, 59), mon(9, 1), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scheduler->allowsIntervalPresentation(water, c.due, c.now), c.expected) << c.name;

    // A postponed target outside the window passes within 8 s of it.
    ASSERT_TRUE(scheduler->postponeNextReminder(waterID(), mon(20, 0), now()));
    // The tolerance works in both directions: 20:00:08 is 8 seconds off and passes, while 20:00:09
    // and 19:59:51 are 9 seconds off and do not.
    EXPECT_TRUE(scheduler->allowsIntervalPresentation(water, mon(20, 0), mon(20, 0, 8)));
    EXPECT_FALSE(scheduler->allowsIntervalPresentation(water, mon(20, 0), mon(20, 0, 9)));
    EXPECT_FALSE(scheduler->allowsIntervalPresentation(water, mon(20, 0), mon(19, 59, 51)));

    // Daily reminders pass during a pause and a skip; interval ones do not.
    HealthReminder daily = dailyReminder(QStringLiteral("d"), 9, 0);
    scheduler->pause(mon(23, 0));
    EXPECT_TRUE(scheduler->allowsIntervalPresentation(daily, now(), now()));
    EXPECT_FALSE(scheduler->allowsIntervalPresentation(water, mon(10, 30), mon(10, 30)));
    // Ends the pause so that it is not the cause of the next refusal.
    scheduler->resume();
    scheduler->suppressToday(waterID());
    EXPECT_FALSE(scheduler->allowsIntervalPresentation(water, mon(10, 30), mon(10, 30)));

    HealthReminder removed = water;
    // The copy differs from a listed reminder in its id alone, and an id that is not in the list
    // is enough to drop it from the queue.
    removed.id = QUuid::createUuid();
    EXPECT_FALSE(scheduler->canPresentQueuedReminder(removed));
}

TEST_F(SchedulerTest, CoverShownAndPresentationPaused)
{
    make();
    enableWater();
    // Both counters go up by one within the call that shows the cover. Repeating the call with the
    // same values must not raise the revision again.
    const int revision = scheduler->revision(), systemRevision = scheduler->systemPresentationRevision();
    center.removals.clear();
    scheduler->setNimboPresentationActive(true, true);
    EXPECT_EQ(scheduler->revision(), revision + 1);
    EXPECT_EQ(scheduler->systemPresentationRevision(), systemRevision + 1);
    EXPECT_TRUE(center.removals.last().contains(QStringLiteral("nimbrella.health.fallback.575806B9-34F0-4052-B840-57A816DC99AC")));
    scheduler->setNimboPresentationActive(true, true);
    EXPECT_EQ(scheduler->revision(), revision + 1);
    settle();
    // While the cover is shown every reminder is presented in the application.
    EXPECT_EQ(scheduler->overlayDates().value(waterID()), mon(10, 30));
    EXPECT_TRUE(pendingFor(waterID()).isEmpty());

    scheduler->setNimboPresentationActive(false, true);
    EXPECT_FALSE(scheduler->suppressesSystemPresentation());
    settle();
    EXPECT_EQ(pendingFor(waterID()).size(), 1);

    scheduler->setPresentationPaused(true);
    const int pausedRevision = scheduler->revision();
    scheduler->setPresentationPaused(true);
    EXPECT_EQ(scheduler->revision(), pausedRevision);
    settle();
    EXPECT_TRUE(center.pendingRequests().isEmpty());
    EXPECT_FALSE(scheduler->nextReminder().has_value());
    scheduler->setPresentationPaused(false);
    // Stays true after the pause is lifted. It tells that a pause took place in this run, after
    // which requests of an earlier run are no longer accepted.
    EXPECT_TRUE(scheduler->hasPausedPresentation());
}

// ---- in-app presentation ------------------------------------------------------------

TEST_F(SchedulerTest, DueRemindersAreHandedOverInOrderAndNotTooLate)
{
    make();
    NimboReminderDeliveries d;
    d.health = NimboReminderDelivery::floatingWindow;
    scheduler->setDeliveries(d, false);
    // Three interval reminders on the same grid; identifiers chosen for the order.
    QList<HealthReminder> list = scheduler->state().reminders;
    // Filled in the order B, A, C in which the reminders are added, so the indices 1, 0, 2
    // expected below are the order of the identifiers.
    QList<QUuid> ids;
    for (const char *id : {"00000000-0000-4000-8000-00000000000B", "00000000-0000-4000-8000-00000000000A",
                           "00000000-0000-4000-8000-00000000000C"}) {
        HealthReminder r = intervalReminder(QStringLiteral("r"), 30);
        r.id = uuidFromText(QString::fromLatin1(id));
        r.setDeliveryOverride(NimboReminderDelivery::floatingWindow);
        list.append(r);
        ids.append(r.id);
    }
    scheduler->update(list);
    settle();
    ASSERT_EQ(scheduler->overlayDates().size(), 3);

    // The pass at 10:30:08 is 8 s late: still offered, in identifier order.
    clock.advance(30 * 60 + 8);
    // The clock was moved in one jump, so the pass really runs 8 seconds late. Small steps through
    // 10:30 would have offered the reminders on time.
    settle();
    EXPECT_EQ(presented, (QList<QUuid>{ids[1], ids[0], ids[2]}));

    // 9 s late: dropped, and not notified either.
    presented.clear();
    clock.advance(30 * 60 + 1);
    // From 10:30:08 the jump ends at 11:00:09, nine seconds after the next grid point.
    settle();
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_TRUE(center.posted.isEmpty());
}

TEST_F(SchedulerTest, PresentDueRemindersRules)
{
    make();
    enableWater();
    // Empty in-app map: nothing offered.
    EXPECT_FALSE(scheduler->presentDueReminders(now(), true));
    EXPECT_TRUE(presented.isEmpty());

    // A system reminder refused while a cover is shown gets one fallback notification.
    scheduler->setNimboPresentationActive(true, false);
    settle();
    accepts = false;
    clock.advance(30 * 60);
    settle();
    // Offered a single time: after the refusal the occurrence goes to the centre and is not
    // offered to the application again.
    EXPECT_EQ(presented, (QList<QUuid>{waterID()}));
    int fallbacks = 0;
    for (const auto &p : std::as_const(center.posted))
        if (p.request.identifier.startsWith(QStringLiteral("nimbrella.health.fallback.")))
            ++fallbacks;
    EXPECT_EQ(fallbacks, 1);

    // The same occurrence is recorded once; two dates in one second count as one.
    EXPECT_FALSE(scheduler->recordPresentation(waterID(), mon(10, 30) + 0.4));
    // The result tells whether the occurrence was new. 10:30 was recorded above, so 10:30:00.4
    // counts as the same one, while 10:31 is another.
    EXPECT_TRUE(scheduler->recordPresentation(waterID(), mon(10, 31)));
}

TEST_F(SchedulerTest, RefusedOneTimeReminderIsOfferedAgain)
{
    make();
    HealthReminder once = onceReminder(QStringLiteral("Call"), mon(10, 5));
    QList<HealthReminder> list = scheduler->state().reminders;
    list << once;
    scheduler->update(list);
    settle();
    accepts = false;
    // Ends at 10:05:05, so that more than one pass finds the reminder due. It has no later
    // occurrence, so a refusal must not use it up.
    advance(5 * 60 + 5, 5);
    const auto offers = presented.count(once.id);
    EXPECT_GE(offers, 2);
    EXPECT_FALSE(scheduler->presentedOneTimeDates().contains(once.id));
    EXPECT_TRUE(scheduler->state().reminder(once.id)->enabled); // retained while pending
    accepts = true;
    advance(10, 5);
    const auto accepted = presented.count(once.id);
    advance(60, 5);
    // Once taken it must not be offered again, although passes go on and nobody has acknowledged
    // it.
    EXPECT_EQ(presented.count(once.id), accepted);
}

TEST_F(SchedulerTest, NextReminderAndTimer)
{
    make();
    EXPECT_FALSE(scheduler->nextReminder().has_value());
    EXPECT_FALSE(scheduler->timerRemaining().has_value());
    enableWater();
    const auto next = scheduler->nextReminder();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->reminder.id, waterID());
    EXPECT_EQ(next->due, mon(10, 30));
    // Two seconds after the system notification has fired.
    EXPECT_EQ(*scheduler->timerRemaining(), (30 * 60 + 2) * 1000);

    scheduler->pause(mon(10, 10));
    settle();
    // The pause ends before 10:30, so the timer is set for its end: ten minutes, in milliseconds.
    EXPECT_EQ(*scheduler->timerRemaining(), 10 * 60 * 1000);
}

// ---- system delivery ------------------------------------------------------------

TEST_F(SchedulerTest, RequestTriggersAreWholeUtcSeconds)
{
    make(false);
    const HealthReminder water = builtIn(1);
    // 23:59:59.5 is rounded up and carries into the next day; midnight in Berlin is 23:00 UTC in
    // winter. The due entry keeps the half second, because it is compared exactly with the planned
    // date.
    const NotificationRequest late = scheduler->request(water, at(2026, 1, 5, 23, 59, 59) + 0.5, false, false);
    EXPECT_EQ(*late.trigger, QDateTime(QDate(2026, 1, 5), QTime(23, 0), Qt::UTC));
    // QDateTime compares instants whatever their time zone, so the text is needed to show that the
    // trigger itself is in UTC.
    EXPECT_EQ(late.trigger->toString(Qt::ISODate), QStringLiteral("2026-01-05T23:00:00Z"));
    EXPECT_EQ(late.content.userInfo.value(QStringLiteral("due")).toDouble(), at(2026, 1, 5, 23, 59, 59) + 0.5 + kUnix);
    const NotificationRequest whole = scheduler->request(water, mon(10, 30), false, false);
    EXPECT_EQ(whole.trigger->toSecsSinceEpoch(), qint64(mon(10, 30) + kUnix));
    // With both flags set the request has no trigger, so it is delivered at once, and it uses the
    // fallback identifier so as not to replace the dated request.
    const NotificationRequest now = scheduler->request(water, mon(10, 30), true, true);
    EXPECT_FALSE(now.trigger.has_value());
    EXPECT_TRUE(now.identifier.startsWith(QStringLiteral("nimbrella.health.fallback.")));
    EXPECT_TRUE(now.content.userInfo.value(QStringLiteral("fromRest")).toBool());
}

TEST_F(SchedulerTest, ImmediateDeliveriesPreviewsAndSummaries)
{
    make();
    HealthReminder custom = onceReminder(QStringLiteral("Note"), mon(15, 0)); // floating window
    QList<HealthReminder> list = scheduler->state().reminders;
    list << custom;
    scheduler->update(list);
    settle();

    // This reminder belongs in the floating window, so nothing is sent until the second argument
    // is true, which brings it to the centre all the same.
    scheduler->deliverSystemPresentation(custom, false);
    settle();
    EXPECT_TRUE(center.posted.isEmpty());
    scheduler->deliverSystemPresentation(custom, true);
    settle();
    ASSERT_EQ(center.posted.size(), 1);
    scheduler->deliverSystemPresentation(custom, true);
    settle();
    EXPECT_EQ(center.posted.size(), 1); // this occurrence was already handed over

    scheduler->previewSystemNotification(custom);
    settle();
    EXPECT_EQ(center.posted.size(), 1); // not delivered by the system: no preview

    // A count of 0 produces no notification, so these two calls add one post between them.
    scheduler->deliverRestReminderSummary(0);
    scheduler->deliverRestReminderSummary(3);
    settle();
    ASSERT_EQ(center.posted.size(), 2);
    EXPECT_EQ(center.posted.last().request.content.title, QStringLiteral("Reminders during your break"));
    EXPECT_EQ(center.posted.last().request.content.body, QStringLiteral("3 reminders came due during your break."));

    // A cover coming up before the summary is added withdraws it.
    scheduler->deliverRestReminderSummary(2);
    // There is no settle() after the summary call, so the summary is still queued when the cover
    // appears.
    scheduler->setNimboPresentationActive(true, false);
    settle();
    EXPECT_EQ(center.posted.size(), 2);
}

TEST_F(SchedulerTest, ArrivingNotificationDecisions)
{
    make();
    enableWater();
    const HealthReminder water = *scheduler->state().reminder(waterID());
    // 10:30:03: not the occurrence the centre itself delivered at 10:30.
    NotificationRequest current = scheduler->request(water, mon(10, 30, 3), false, false);
    clock.advance(30 * 60);
    const NotificationPresentation show{true, true, true};

    NotificationRequest foreign = current;
    foreign.content.userInfo.insert(QStringLiteral("session"), QStringLiteral("earlier run"));
    // willPresent() decides and records in one step: a request from another session is shown the
    // first time, and the same due time is refused after that.
    EXPECT_EQ(scheduler->willPresent(foreign), show);
    EXPECT_EQ(scheduler->willPresent(foreign), NotificationPresentation::none()); // already presented

    NotificationRequest old = current;
    old.content.userInfo.insert(QStringLiteral("generation"), qint64(scheduler->disableGeneration() - 1));
    EXPECT_EQ(scheduler->willPresent(old), NotificationPresentation::none());

    NotificationRequest malformed = current;
    malformed.identifier = QStringLiteral("nimbrella.health.not-a-uuid");
    EXPECT_EQ(scheduler->willPresent(malformed), NotificationPresentation::none());

    NotificationRequest rule;
    rule.identifier = QStringLiteral("nimbrella.mode-rule.x");
    // Requests with this prefix are shown without the third flag, and they carry no due time or
    // session. An unknown prefix gets nothing.
    EXPECT_EQ(scheduler->willPresent(rule), (NotificationPresentation{true, true, false}));
    NotificationRequest other;
    other.identifier = QStringLiteral("something.else");
    EXPECT_EQ(scheduler->willPresent(other), NotificationPresentation::none());

    scheduler->setPresentationPaused(true);
    scheduler->setPresentationPaused(false);
    NotificationRequest foreign2 = scheduler->request(water, mon(10, 30, 5), false, false);
    foreign2.content.userInfo.insert(QStringLiteral("session"), QStringLiteral("earlier run"));
    // 10:30:05 is a due time that has not been recorded yet, so the refusal comes from the earlier
    // pause and not from the check for repeats.
    EXPECT_EQ(scheduler->willPresent(foreign2), NotificationPresentation::none());
}

// ---- continuous use ------------------------------------------------------------------

class ContinuousUseTest : public SchedulerTest
{
protected:
    QUuid standingID() const { return builtIn(0).id; }

    // Turns the first built-in reminder into one that is counted by use: the minutes are then a
    // stretch of activity and not steps on a clock grid. The pass run by settle() starts the
    // sampling.
    void enableStanding(qint64 minutes = 30)
    {
        QList<HealthReminder> list = scheduler->state().reminders;
        list[0].enabled = true;
        list[0].storedWeekdays.reset();
        list[0].intervalMinutes = minutes;
        list[0].storedContinuousUse = true;
        scheduler->update(list);
        settle();
    }

    // Samples every 10 s for `seconds` with the given idle time.
    void work(double seconds, double idle = 0)
    {
        // Set before the time moves, so that the samples in this span see it. The steps of 10
        // seconds match the sampling interval.
        input.setIdleSeconds(idle);
        advance(seconds, 10);
    }
};

TEST_F(ContinuousUseTest, RunWithoutBreaksIsPresentedAfterItsInterval)
{
    make();
    enableStanding(30);
    ASSERT_TRUE(scheduler->isSamplingContinuousUse());
    // There is no date to plan, because the moment depends on how the machine is used; the
    // reminder comes from the sampling instead.
    EXPECT_FALSE(scheduler->state().nextDates.contains(standingID()));
    // 1790 of the 1800 seconds, so nothing yet. The next 20 seconds cross the limit.
    work(1790);
    EXPECT_TRUE(presented.isEmpty());
    work(20);
    EXPECT_EQ(presented, (QList<QUuid>{standingID()}));
    // The next run starts at that sample.
    work(1700);
    EXPECT_EQ(presented.size(), 1);
}

TEST_F(ContinuousUseTest, BreaksEndTheRunAndIdleDelaysThePresentation)
{
    make();
    enableStanding(30);
    work(1000);
    // A break of 290 s (seen as 280 s idle, input again 10 s later): the run goes on.
    input.setIdleSeconds(280);
    advance(10, 10);
    // 1000, 10 and 810 seconds make 1820. That passes 1800 provided the short break did not
    // restart the count.
    work(810);
    EXPECT_EQ(presented.size(), 1);

    // Threshold reached while idle 25 s: waits for recent input. The run
    // restarted at the presentation, 20 s before the end of the last work.
    presented.clear();
    // With the 20 seconds already counted this makes 1790. The next 30 seconds pass 1800, but the
    // idle time of 25 seconds holds the reminder back until a sample sees input 5 seconds ago.
    work(1770);
    EXPECT_TRUE(presented.isEmpty());
    work(30, 25);
    EXPECT_TRUE(presented.isEmpty());
    work(10, 5);
    EXPECT_EQ(presented.size(), 1);

    // A sample that sees 300 s idle ends the run.
    presented.clear();
    work(1000);
    work(10, 300);
    EXPECT_FALSE(scheduler->continuousUseSessions().value(standingID()).startedAt.has_value());
    // 2000 seconds of work in all, yet neither half reaches 1800, so nothing may be shown unless
    // the break failed to end the first run.
    work(1000);
    EXPECT_TRUE(presented.isEmpty());
}

TEST_F(ContinuousUseTest, SamplingStopsWithoutCandidatesAndOnLock)
{
    make();
    enableStanding(30);
    work(100);
    EXPECT_FALSE(scheduler->continuousUseSessions().isEmpty());
    scheduler->presentationEnvironmentChanged(HealthReminderScheduler::EnvironmentEvent::screenLocked);
    settle();
    EXPECT_FALSE(scheduler->isSamplingContinuousUse());
    // The sessions are cleared and not frozen, so the 100 seconds before the lock do not count
    // after unlocking.
    EXPECT_TRUE(scheduler->continuousUseSessions().isEmpty());
    scheduler->presentationEnvironmentChanged(HealthReminderScheduler::EnvironmentEvent::screenUnlocked);
    settle();
    EXPECT_TRUE(scheduler->isSamplingContinuousUse());

    // Snoozed: no candidate left, sampling stops.
    ASSERT_TRUE(scheduler->snooze(standingID(), 5));
    work(20);
    EXPECT_FALSE(scheduler->isSamplingContinuousUse());
    // A snoozed reminder waits for its snooze date and not for use, so the sampling and its
    // records both go.
    EXPECT_TRUE(scheduler->continuousUseSessions().isEmpty());
}

TEST_F(ContinuousUseTest, UnreadableIdleTimeNeverCounts)
{
    make();
    enableStanding(1);
    input.setIdleSeconds(std::nullopt);
    // Ten times the one-minute interval. An unknown idle time must not be taken for 0, which would
    // look like constant activity.
    advance(600, 10);
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_EQ(scheduler->continuousUseSessions().value(standingID()), HealthReminderScheduler::ContinuousUseSession());
}

TEST_F(ContinuousUseTest, SystemDeliveredReminderGetsAnImmediateNotification)
{
    make();
    NimboReminderDeliveries d;
    d.health = NimboReminderDelivery::systemNotification;
    scheduler->setDeliveries(d, false);
    enableStanding(1);
    // Ten seconds more than the interval. There is no future date to schedule, so the notification
    // goes out at once under the fallback identifier and bypasses the application.
    work(70);
    ASSERT_FALSE(center.posted.isEmpty());
    EXPECT_TRUE(center.posted.first().request.identifier.startsWith(QStringLiteral("nimbrella.health.fallback.")));
    EXPECT_TRUE(presented.isEmpty());

    // A refusal is reported when the service answers.
    center.setPostFailure(QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
    work(70);
    ASSERT_FALSE(center.refused.isEmpty());
    EXPECT_TRUE(scheduler->hasSchedulingError());
}

TEST_F(SchedulerTest, OutdatedPendingRequestsAreReplaced)
{
    make();
    enableWater();
    struct Case { const char *name; const char *key; QVariant value; };
    // Each row alters one entry of userInfo. Types count as well as values: the due time as an
    // integer equals the planned one but is not a double, so the request is replaced.
    const Case cases[] = {
        {"older generation of this run", "generation", QVariant(qint64(-1))},
        {"due off by a fraction", "due", QVariant(mon(10, 30) + kUnix + 0.25)},
        {"due of another type", "due", QVariant(qint64(mon(10, 30) + kUnix))},
        {"continuous-use flag differs", "continuousUse", QVariant(true)},
    };
    for (const Case &c : cases) {
        NotificationRequest outdated = pendingFor(waterID()).first();
        outdated.content.userInfo.insert(QLatin1String(c.key), c.value);
        // Swaps the pending request under the same identifier without the scheduler taking part.
        // The additions are counted after this, so the one extra is the scheduler's own.
        center.add(outdated);
        const auto added = center.added.size();
        scheduler->refresh();
        settle();
        EXPECT_EQ(center.added.size(), added + 1) << c.name;
        ASSERT_EQ(pendingFor(waterID()).size(), 1);
        EXPECT_EQ(pendingFor(waterID()).first().content.userInfo, scheduler->request(*scheduler->state().reminder(waterID()), mon(10, 30), false, false).content.userInfo) << c.name;
    }
    // Another text in the request: replaced as well.
    NotificationRequest renamed = pendingFor(waterID()).first();
    // Only the visible text differs here while userInfo still matches, so comparing userInfo alone
    // would leave the old words in place.
    renamed.content.body = QStringLiteral("old body");
    center.add(renamed);
    scheduler->refresh();
    settle();
    EXPECT_EQ(pendingFor(waterID()).first().content.body, QStringLiteral("Have a glass of water."));
}

TEST_F(SchedulerTest, ListEditDuringPresentationEndsThePass)
{
    make();
    NimboReminderDeliveries d;
    d.health = NimboReminderDelivery::floatingWindow;
    scheduler->setDeliveries(d, false);
    enableWater(NimboReminderDelivery::floatingWindow);
    // The application edits the list while it is handed the reminder.
    scheduler->onPresentation = [this](const HealthReminder &r) {
        // This handler takes the place of the fixture's, so it has to record the reminder itself.
        presented.append(r.id);
        QList<HealthReminder> list = scheduler->state().reminders;
        list[2].enabled = true;
        // update() changes the state while the pass that called this handler is still running.
        // That pass must stop, since its dates belong to the old list, and a new pass plans the
        // edited one.
        scheduler->update(list);
        return true;
    };
    advance(30 * 60, 10);
    // One entry: the new pass must not offer the 10:30 occurrence a second time.
    EXPECT_EQ(presented, (QList<QUuid>{waterID()}));
    EXPECT_TRUE(scheduler->state().reminder(builtIn(2).id)->enabled);
    // The following pass planned both.
    EXPECT_EQ(scheduler->overlayDates().value(waterID()), mon(11, 15));
    EXPECT_EQ(scheduler->overlayDates().value(builtIn(2).id), mon(11, 0));
}

namespace {
// Counts reconciliation passes: each pass reads the authorisation first.
class CountingTransport final : public HealthReminderNotificationTransport
{
public:
    // Keeps a reference and not a copy, so the wrapped transport has to outlive this object.
    explicit CountingTransport(HealthReminderNotificationTransport &inner) : m_inner(inner) {}
    NotificationAuthorizationStatus fetchAuthorizationStatus() override
    {
        ++reads;
        return m_inner.fetchAuthorizationStatus();
    }
    bool requestAuthorization(int options) override { return m_inner.requestAuthorization(options); }
    QList<NotificationRequest> pendingRequests() override { return m_inner.pendingRequests(); }
    void add(const NotificationRequest &r, NotificationCenter::AddCompletion completion) override
    {
        m_inner.add(r, std::move(completion));
    }
    void remove(const QStringList &ids) override { m_inner.remove(ids); }
    int reads = 0;

private:
    HealthReminderNotificationTransport &m_inner;
};
} // namespace

TEST_F(SchedulerTest, RefreshWorkerCoalescesRequests)
{
    CountingTransport counting(transport);
    // Built by hand and not with make(), because the counter has to sit between the scheduler and
    // the fixture's transport. The counter is declared first and so outlives the scheduler.
    HealthReminderScheduler s(*defaults, counting, &center, clock, &input);
    s.setCalendarProvider([] { return berlin(); });
    int calls = 0;
    // The first pass reports the new status; three requests made then give one more pass.
    s.onChange = [&] {
        // Limited to the first call, so that a change reported by a later pass does not ask for
        // more passes.
        if (++calls == 1) {
            s.refresh();
            s.refresh();
            s.refresh();
        }
    };
    s.start();
    s.start();
    settle();
    // One read for the first pass and one for the three refreshes together. The second start()
    // must not add another.
    EXPECT_EQ(counting.reads, 2);
    EXPECT_FALSE(s.isWorking());

    // Setting the deliveries already in force does nothing at all.
    const int revision = s.revision();
    s.setDeliveries(NimboReminderDeliveries(), true);
    settle();
    EXPECT_EQ(s.revision(), revision);
    EXPECT_EQ(counting.reads, 2);
    // The second argument asks for saving, but as nothing changed no key is written.
    EXPECT_FALSE(defaults->contains(QStringLiteral("healthReminderHealthDelivery")));
}

TEST_F(SchedulerTest, UnreadableStoredListSurvivesTheFirstSave)
{
    // In place before the scheduler is made, so that a warning given while the stored value is
    // read is caught.
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"healthReminderState\" could not be read; kept aside as \"healthReminderState.unreadable\"$"));
    // Well-formed JSON that still cannot be used as a state, because the reminder's id is not a
    // uuid.
    const QByteArray stored = R"({"reminders":[{"id":"not a uuid"}],"nextDates":[]})";
    defaults->setValue(QStringLiteral("healthReminderState"), stored);
    make();
    enableWater(); // commits and saves the default list over the key
    // The key now holds the new list. The old bytes must be found unchanged under the second key,
    // and the warning must have come once.
    EXPECT_NE(defaults->dataValue(QStringLiteral("healthReminderState")), stored);
    EXPECT_EQ(defaults->dataValue(QStringLiteral("healthReminderState.unreadable")), stored);
    EXPECT_EQ(keptAside.matches(), 1);
}

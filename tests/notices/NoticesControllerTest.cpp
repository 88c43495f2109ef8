/*
 * Runs the controller on a fake platform and follows reminders from the moment they are due to
 * their answer. Tests add reminders to the engine, bring them up by moving the fake clock or by
 * calling presentDueReminder, and answer them through the presenter or the controller. They then
 * compare three places that must agree: the controller's queue, what the presenter shows and the
 * engine's state. Previews travel in a list of their own and leave the engine alone. Work that
 * arrives through the event loop needs processEvents or settle before it can be checked.
 */
#include "NoticesTestSupport.h"
#include "support/ControllerTest.h"
#include "support/SpokenNotices.h"

#include "main/Nimbrella.h"
#include "main/automation/NimboAutomationCall.h"
#include "main/notices/CenteredReminderCard.h"
#include "main/notices/NimboReminderDeliveryOptions.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using Response = NimboReminderResponse;

namespace {

// Gives the tests short ways to reach the engine, add reminders, read what is shown and answer it.
class NoticesControllerTest : public ControllerTest<NoticesTestPlatform>
{
protected:
    // Set in the constructor, which runs before the fixture's SetUp, so the value is there for
    // whatever SetUp builds.
    NoticesControllerTest() { menuBarHeight = 25; }

    HealthReminderScheduler &engine() { return controller->healthReminders(); }

    // Adds reminders to the engine's list and returns them as stored.
    QList<HealthReminder> add(const QList<HealthReminder> &reminders)
    {
        // The engine is given the complete list, so the reminders it already has are carried along
        // with the new ones.
        QList<HealthReminder> all = engine().state().reminders;
        all += reminders;
        engine().update(all);
        QList<HealthReminder> stored;
        // The stored copies are read back by id, so tests work with what the engine holds and not
        // with what was handed in. The lookup is dereferenced and must succeed.
        for (const HealthReminder &r : reminders)
            stored.append(*engine().state().reminder(r.id));
        return stored;
    }

    // Returns the ids in the order shown, so comparing lists checks the order too. No presentation
    // and an empty one both give an empty list.
    QList<QUuid> shownIDs()
    {
        const auto &presentation = controller->desktopReminderPresenter().presentation();
        QList<QUuid> ids;
        if (presentation)
            for (const HealthReminder &r : presentation->reminders)
                ids.append(r.id);
        return ids;
    }

    // Goes through the presenter and returns nothing, so the outcome is read from the queue and
    // the engine. Tests that need to know whether an answer was accepted call
    // answerDesktopReminder instead.
    void answer(const QUuid &id, const Response &response) { controller->desktopReminderPresenter().respond(response, id); }
};

// The override gives the reminder its own delivery, so it floats whatever its category is set to.
HealthReminder floating(const QString &title)
{
    HealthReminder r = customReminder(title);
    r.setDeliveryOverride(NimboReminderDelivery::floatingWindow);
    return r;
}

} // namespace

TEST_F(NoticesControllerTest, ADueOneTimeReminderIsShownAndAcknowledgedOnce)
{
    controller->applicationDidFinishLaunching();
    HealthReminder once = floating(QStringLiteral("Call the dentist"));
    once.schedule = HealthReminderSchedule::once;
    once.date = platform.now() + 60;
    add({once});
    // One second past the due moment of 60.
    platform.fakeClock->advance(61);
    // The limit is measured in real time, because the fake clock moves by the loop's own hand.
    // Each round also steps the fake clock by a second, so a timer set slightly later still fires,
    // and a reminder that does not come fails the test after three seconds instead of hanging it.
    QElapsedTimer waited;
    waited.start();
    while (controller->desktopReminderQueue.isEmpty() && waited.elapsed() < 3000) {
        QCoreApplication::processEvents();
        platform.fakeClock->advance(1);
    }
    ASSERT_EQ(controller->desktopReminderQueue.size(), 1);
    EXPECT_EQ(shownIDs(), QList<QUuid>{once.id});
    ASSERT_NE(controller->desktopReminderPresenter().panel(), nullptr);
    EXPECT_TRUE(controller->desktopReminderPresenter().panel()->isVisible());

    answer(once.id, Response::confirm());
    EXPECT_TRUE(controller->desktopReminderQueue.isEmpty());
    // An answered one-time reminder is turned off, not deleted: it can still be looked up.
    EXPECT_FALSE(engine().state().reminder(once.id)->enabled);
    EXPECT_TRUE(shownIDs().isEmpty());
    // A second answer finds nothing to act on.
    answer(once.id, Response::dismiss());
    EXPECT_FALSE(engine().state().reminder(once.id)->enabled);
    // The engine does not offer it again.
    platform.fakeClock->advance(120);
    // Gives a wrongly repeated reminder the chance to appear before the queue is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->desktopReminderQueue.isEmpty());
    controller->applicationWillTerminate();
    // Ending the application also takes the panel away.
    EXPECT_EQ(controller->desktopReminderPresenter().panel(), nullptr);
}

// Escape on the centred card closes a one-time reminder, which turns it
// off: a screen reader is told so. Other answers and repeating reminders,
// which stay on, say nothing more.
TEST_F(NoticesControllerTest, EscapeOnACentredCardSaysTheOneTimeReminderIsTurnedOff)
{
    SpokenNotices spoken;
    // Checked first, because the cases that expect silence would pass just as well if nothing were
    // being heard.
    ASSERT_TRUE(spoken.isListening());
    controller->applicationDidFinishLaunching();
    // Due as the engine brings it: a one-time reminder at its date.
    const auto bringCentred = [this](const QString &title, bool once) {
        HealthReminder r = customReminder(title);
        // This delivery puts the reminder on the centred card, which is the attention panel used
        // below.
        r.setDeliveryOverride(NimboReminderDelivery::screenOverlay);
        // A repeating reminder is presented directly, with no wait. If it is refused, a blank
        // reminder is returned and the caller's check for its id fails.
        if (!once)
            return controller->presentDueReminder(add({r}).first()) ? r : HealthReminder{};
        r.schedule = HealthReminderSchedule::once;
        r.date = platform.now() + 60;
        add({r});
        platform.fakeClock->advance(61);
        QElapsedTimer waited;
        waited.start();
        // Waits for this reminder's own id, since earlier cases have used the same presenter.
        while (!shownIDs().contains(r.id) && waited.elapsed() < 3000) {
            QCoreApplication::processEvents();
            platform.fakeClock->advance(1);
        }
        return r;
    };
    // The second case shows that turning a reminder off is not enough to be announced, because
    // Done does that silently. The third shows that Escape is not enough either when the reminder
    // repeats.
    const struct
    {
        const char *title;
        bool once;
        bool escape;
        bool said;
    } cases[] = {
        {"Call the dentist", true, true, true},
        {"Water the plants", true, false, false}, // Done
        {"Stand up", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const HealthReminder r = bringCentred(QString::fromUtf8(c.title), c.once);
        ASSERT_TRUE(shownIDs().contains(r.id));
        NimboReminderPresenter &presenter = controller->desktopReminderPresenter();
        // The key below is sent to the native window, so the panel must exist and be visible
        // first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.attentionPanel() && presenter.attentionPanel()->isVisible(); }));
        // Drops whatever was said while the card appeared, so that just the words caused by the
        // answer are compared.
        spoken.said.clear();
        // Escape is sent as a real key press to the window, which tests the card's key handling.
        // Done goes straight to the presenter.
        if (c.escape)
            QTest::keyClick(presenter.attentionPanel()->windowHandle(), Qt::Key_Escape);
        else
            answer(r.id, Response::confirm());
        EXPECT_FALSE(shownIDs().contains(r.id));
        // One-time reminders are off after either answer; the repeating one stays on.
        EXPECT_EQ(engine().state().reminder(r.id)->enabled, !c.once);
        // The complete list is compared, so a second announcement would fail the test as much as a
        // missing one.
        const QStringList expected = c.said ? QStringList{L("已关闭提醒：%@。", r.displayTitle())} : QStringList{};
        EXPECT_EQ(spoken.said, expected) << spoken.said.join(QLatin1Char('|')).toStdString();
    }
    controller->applicationWillTerminate();
}

TEST_F(NoticesControllerTest, EveryAnswerReachesTheEngine)
{
    const QList<HealthReminder> r = add({floating(QStringLiteral("Snooze me")), floating(QStringLiteral("Skip me")),
                                         floating(QStringLiteral("Dismiss me"))});
    // Presented directly in the order 0, 1, 2, so no clock has to move.
    for (const HealthReminder &reminder : r)
        EXPECT_TRUE(controller->presentDueReminder(reminder));
    // The last due comes first; a second presentation adds nothing.
    EXPECT_TRUE(controller->presentDueReminder(r[1]));
    // The newest comes first, which gives 2, 1, 0. Presenting 1 again neither doubles it nor moves
    // it to the front.
    EXPECT_EQ(shownIDs(), (QList<QUuid>{r[2].id, r[1].id, r[0].id}));

    answer(r[0].id, Response::snooze(5));
    ASSERT_TRUE(engine().state().snoozedUntil.has_value());
    // Snoozes are given in minutes and stored as a moment: 5 minutes is now + 300 seconds.
    EXPECT_NEAR(engine().state().snoozedUntil->value(r[0].id), platform.now() + 300, 1);
    answer(r[1].id, Response::skipToday());
    ASSERT_TRUE(engine().state().suppressedOnDate.has_value());
    EXPECT_TRUE(engine().state().suppressedOnDate->contains(r[1].id));
    // The snoozed reminder must not appear here, so the set holds a single id.
    EXPECT_EQ(engine().skippedToday(), QSet<QUuid>{r[1].id}) << "the reminder's row is told";
    answer(r[2].id, Response::dismiss());
    // Each answer removed its own reminder, and this was the last of the three.
    EXPECT_TRUE(controller->desktopReminderQueue.isEmpty());
    EXPECT_TRUE(shownIDs().isEmpty());
}

TEST_F(NoticesControllerTest, RefusedAnswersKeepTheNotice)
{
    HealthReminder once = floating(QStringLiteral("Not yet"));
    once.schedule = HealthReminderSchedule::once;
    once.date = platform.now() + 600;
    const HealthReminder interval = add({floating(QStringLiteral("Interval"))}).first();
    once = add({once}).first();
    // The queue is filled by hand, past the checks of presentDueReminder, so that the refresh has
    // something to sort out.
    controller->desktopReminderQueue = {once, interval};
    controller->refreshDesktopReminders();
    // A one-time reminder whose date lies ahead leaves the queue.
    EXPECT_EQ(shownIDs(), QList<QUuid>{interval.id});

    // With the engine off a snooze cannot be carried out. The answer is refused and the notice
    // stays in the queue, so it is not lost without effect.
    engine().setEnabled(false);
    controller->desktopReminderQueue = {interval};
    EXPECT_FALSE(controller->answerDesktopReminder(interval.id, Response::snooze(5), false));
    EXPECT_EQ(controller->desktopReminderQueue.size(), 1);
    engine().setEnabled(true);
    // Postponing needs a one-time reminder in the queue and a clear desktop.
    EXPECT_FALSE(controller->answerDesktopReminder(interval.id, Response::postpone(platform.now() + 3600), false));
    // The refused answer has not taken the interval reminder out of the queue.
    EXPECT_EQ(controller->desktopReminderQueue.size(), 1);
}

TEST_F(NoticesControllerTest, PostponingMovesTheOneTimeReminder)
{
    HealthReminder once = floating(QStringLiteral("Later"));
    once.schedule = HealthReminderSchedule::once;
    once.date = platform.now() + 3600;
    once = add({once}).first();
    // Queued by hand and not refreshed, because a refresh removes a one-time reminder whose date
    // is still ahead.
    controller->desktopReminderQueue = {once};
    // Worked out once, so the stored date can be compared exactly.
    const double later = platform.now() + 7200;
    EXPECT_TRUE(controller->answerDesktopReminder(once.id, Response::postpone(later), false));
    // The date is stored unrounded, and the reminder leaves the queue because it has a new moment
    // to wait for.
    EXPECT_EQ(engine().state().reminder(once.id)->date, later);
    EXPECT_TRUE(controller->desktopReminderQueue.isEmpty());
}

TEST_F(NoticesControllerTest, AnAttentionReminderShowsAloneAndTheFloatingOnesReturn)
{
    // Presented last, after the two floating reminders, so it has to take the desktop over from
    // them.
    HealthReminder overlay = customReminder(QStringLiteral("Look away"));
    overlay.setDeliveryOverride(NimboReminderDelivery::screenOverlay);
    const QList<HealthReminder> r = add({floating(QStringLiteral("One")), floating(QStringLiteral("Two")), overlay});
    for (const HealthReminder &reminder : r)
        controller->presentDueReminder(reminder);
    NimboReminderPresenter &presenter = controller->desktopReminderPresenter();
    // The floating reminders are hidden but remain queued, which is what lets them return below.
    EXPECT_EQ(shownIDs(), QList<QUuid>{r[2].id});
    ASSERT_NE(presenter.attentionPanel(), nullptr);
    // The presentation carries the backdrop chosen in the settings.
    EXPECT_EQ(presenter.presentation()->backdropEffect, controller->reminderBackdrop());
    answer(r[2].id, Response::confirm());
    EXPECT_EQ(presenter.attentionPanel(), nullptr);
    // They come back by themselves, still with the newer one first.
    EXPECT_EQ(shownIDs(), (QList<QUuid>{r[1].id, r[0].id}));
}

TEST_F(NoticesControllerTest, RemindersThatCannotShowAreRefusedOrGoOntoTheCovers)
{
    const HealthReminder r = add({floating(QStringLiteral("Meeting"))}).first();
    // Each obstacle is removed before the next is set, so every refusal has a single cause.
    controller->operationMode = Nimbrella::OperationMode::meeting;
    EXPECT_FALSE(controller->presentDueReminder(r));
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->screenIsLocked = true;
    EXPECT_FALSE(controller->presentDueReminder(r));
    controller->screenIsLocked = false;

    // A system notification has no place on the desktop, so presenting it there is refused even
    // with nothing in the way.
    HealthReminder system = customReminder(QStringLiteral("System"));
    system.setDeliveryOverride(NimboReminderDelivery::systemNotification);
    EXPECT_FALSE(controller->presentDueReminder(add({system}).first()));

    // During a rest it goes to the covers' queue, not to the desktop.
    controller->toggleCover();
    ASSERT_TRUE(controller->hasRestSession());
    // True means that the reminder was taken on, not that it can be seen: nothing appears on the
    // desktop.
    EXPECT_TRUE(controller->presentDueReminder(r));
    EXPECT_TRUE(shownIDs().isEmpty());
    EXPECT_EQ(controller->queuedNimboReminders.size(), 1);
}

TEST_F(NoticesControllerTest, PreviewsAnswerWithoutTheEngine)
{
    const QList<HealthReminder> r = add({floating(QStringLiteral("A")), floating(QStringLiteral("B"))});
    // Setting the list changes nothing on screen until the refresh that follows.
    controller->desktopReminderPreviewItems = r;
    controller->refreshDesktopReminders();
    // Previews keep the order they were given in, unlike due reminders, where the newest comes
    // first.
    EXPECT_EQ(shownIDs(), (QList<QUuid>{r[0].id, r[1].id}));
    EXPECT_TRUE(controller->desktopReminderPresenter().presentation()->isPreview);
    answer(r[0].id, Response::skipToday());
    // The engine may have no record of skipped reminders at all, which is as good as one without
    // this id.
    EXPECT_FALSE(engine().state().suppressedOnDate.has_value() && engine().state().suppressedOnDate->contains(r[0].id));
    // The answer ends just the preview it was given for.
    EXPECT_EQ(shownIDs(), QList<QUuid>{r[1].id});

    // The delivery preview shows one built-in sample when nothing else shows.
    controller->desktopReminderPreviewItems.clear();
    controller->refreshDesktopReminders();
    controller->previewHealthReminderDelivery();
    ASSERT_EQ(controller->desktopReminderPreviewItems.size(), 1);
    EXPECT_EQ(shownIDs().size(), 1);
    // The health delivery has not been changed here, and its starting choice brings the centred
    // card.
    EXPECT_NE(controller->desktopReminderPresenter().attentionPanel(), nullptr);
}

// A delivery preview has been seen once the displays change: it does not
// come back on the new arrangement, while a due notice does.
TEST_F(NoticesControllerTest, ADisplayChangeEndsADeliveryPreviewButKeepsDueNotices)
{
    controller->previewHealthReminderDelivery();
    ASSERT_EQ(controller->desktopReminderPreviewItems.size(), 1);
    ASSERT_EQ(shownIDs().size(), 1);
    // The second display lies to the right of the first, which is 1440 wide.
    addScreen(*platform.fakeDisplays, QRect(1440, 0, 1280, 1024));
    // The change of displays is handled through the event loop, so nothing can be checked before
    // this.
    settle();
    EXPECT_TRUE(controller->desktopReminderPreviewItems.isEmpty());
    EXPECT_TRUE(shownIDs().isEmpty());

    const HealthReminder due = add({floating(QStringLiteral("Due"))}).first();
    ASSERT_TRUE(controller->presentDueReminder(due));
    // The display added above is the last in the list, so this restores the first arrangement.
    platform.fakeDisplays->removeDisplay(platform.fakeDisplays->displays().last().id);
    settle();
    EXPECT_EQ(shownIDs(), QList<QUuid>{due.id});
}

TEST_F(NoticesControllerTest, DeliverySettingsMoveShownNoticesAndRewriteCustomReminders)
{
    controller->applicationDidFinishLaunching();
    HealthReminder plain = customReminder(QStringLiteral("Plain"));
    // Without a stored delivery the reminder follows its category, which starts out as floating.
    plain.storedDelivery.reset();
    plain = add({plain}).first();
    controller->presentDueReminder(plain);
    EXPECT_EQ(shownIDs(), QList<QUuid>{plain.id});

    auto &center = static_cast<FakeNotificationCenter &>(platform.notifications());
    // The answer about the permission arrives through the event loop. It is fetched before the
    // delivery changes, so that the notice can move to the notification centre.
    engine().refreshAuthorization();
    QCoreApplication::processEvents();
    // For custom reminders the choice reaches further than the category: it is also written into
    // the reminder that had none, as the check of storedDelivery shows.
    controller->setHealthReminderDelivery(NimboReminderDelivery::systemNotification, NimboReminderCategory::custom, true);
    EXPECT_EQ(engine().deliveries().custom, NimboReminderDelivery::systemNotification);
    EXPECT_EQ(engine().state().reminder(plain.id)->storedDelivery, QStringLiteral("systemNotification"));
    // The notice on show moves: it leaves the queue and the desktop and is posted as a
    // notification instead.
    EXPECT_TRUE(controller->desktopReminderQueue.isEmpty());
    EXPECT_TRUE(shownIDs().isEmpty());
    QElapsedTimer waited;
    waited.start();
    // Posting may take several rounds of the event loop, so the wait is limited by real time.
    while (center.posted.isEmpty() && waited.elapsed() < 2000)
        QCoreApplication::processEvents();
    EXPECT_FALSE(center.posted.isEmpty());
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("healthReminderCustomDelivery")),
              QStringLiteral("systemNotification"));

    // The health category leaves the reminders' own choices alone.
    controller->setHealthReminderDelivery(NimboReminderDelivery::floatingWindow, NimboReminderCategory::health, false);
    EXPECT_EQ(engine().state().reminder(plain.id)->storedDelivery, QStringLiteral("systemNotification"));

    // The two numbers are the dimming and the blur, in that order, in percent.
    controller->setReminderBackdrop({NimboReminderBackdropEffect::custom, 30, 60});
    EXPECT_EQ(controller->reminderBackdrop(), (NimboReminderBackdrop{NimboReminderBackdropEffect::custom, 30, 60}));
}

// Without a notification service the system-notification preview says what
// happens instead, as the reminder menu does, not where to allow notifications.
TEST_F(NoticesControllerTest, ThePreviewWithoutANotificationServiceSaysRemindersFloat)
{
    controller->applicationDidFinishLaunching();
    auto &center = static_cast<FakeNotificationCenter &>(platform.notifications());
    // The permission is refused and read again before the delivery is chosen, so the engine
    // already knows that it cannot post.
    center.setAuthorizationStatus(NotificationAuthorizationStatus::denied);
    engine().refreshAuthorization();
    QCoreApplication::processEvents();
    controller->setHealthReminderDelivery(NimboReminderDelivery::systemNotification, NimboReminderCategory::health, false);
    controller->openSettings(Nimbrella::SettingsPage::health, false);
    NimboReminderDeliveryOptions *options = controller->reminderDeliveryOptions();
    ASSERT_NE(options, nullptr);
    // Counted before the click, so notifications posted earlier do not matter.
    const qsizetype posted = center.posted.size();
    options->healthReminderPreviewButton->click();
    settle();

    // The message box is looked for among the application's widgets and must be visible, so a
    // closed one that still exists is not counted.
    QList<QMessageBox *> shown;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            shown.append(box);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->text().toStdString(), L("没有通知服务，提醒改以浮窗显示").toStdString());
    EXPECT_EQ(shown.first()->text(), controller->healthNotificationStatus()) << "the reminder menu's words";
    EXPECT_TRUE(shown.first()->informativeText().isEmpty()) << shown.first()->informativeText().toStdString();
    EXPECT_EQ(center.posted.size(), posted) << "no sample was posted";
    // Closes the box, which would otherwise stay on screen and be found by a later search.
    shown.first()->done(0);
    settle();
}

TEST_F(NoticesControllerTest, ReminderToolsCheckWhatTheCatalogueLetsThrough)
{
    // Arguments are passed on as they are, and a boolean "enabled" is also set in the call's own
    // field, where the master switch reads it. The value() throws when the tool is not one of the
    // reminder tools.
    auto run = [this](const QString &tool, const QJsonObject &arguments = {}) {
        NimboAutomationCall call{tool, arguments, std::nullopt};
        if (arguments.value(QStringLiteral("enabled")).isBool())
            call.enabled = arguments.value(QStringLiteral("enabled")).toBool();
        return controller->automationReminderTools(call).value();
    };
    auto code = [&](const QString &tool, const QJsonObject &arguments) { return run(tool, arguments).code(); };
    // A title of spaces counts as empty.
    EXPECT_EQ(code("create_reminder", {{"title", "  "}, {"interval_minutes", 30}}), "invalid_title");
    EXPECT_EQ(code("create_reminder", {{"title", "A"}, {"at", "tomorrow"}}), "invalid_date");
    // A date and time without a zone is refused, since it does not name a definite moment.
    EXPECT_EQ(code("create_reminder", {{"title", "A"}, {"at", "2030-01-01T09:00:00"}}), "invalid_date");
    EXPECT_EQ(code("create_reminder", {{"title", "A"}, {"delivery", "loud"}}), "invalid_delivery");
    EXPECT_EQ(code("create_reminder", {{"title", "A"}, {"body", QString(501, QLatin1Char('x'))}}), "invalid_body");
    // A tool that is not about reminders gives no result at all, which is different from a result
    // with an error code.
    EXPECT_FALSE(controller->automationReminderTools({QStringLiteral("get_status"), {}, std::nullopt}).has_value());

    // Only a title: an hourly reminder from 09:00 to 18:00, every day, floating, with the bell.
    const NimboAutomationResult created = run("create_reminder", {{"title", "Plain"}});
    ASSERT_TRUE(created.isSuccess());
    const QJsonObject plain = created.result().value("reminder").toObject();
    EXPECT_EQ(plain.value("schedule").toString(), "interval");
    EXPECT_EQ(plain.value("interval_minutes").toInt(), 60);
    EXPECT_EQ(plain.value("window_end").toString(), "18:00");
    EXPECT_EQ(plain.value("delivery").toString(), "floatingWindow");
    EXPECT_EQ(plain.value("icon").toString(), "bell");
    // The same reminder serves for the rest of the test. The update that follows turns it from an
    // hourly into a one-time reminder.
    const QString id = plain.value("id").toString();
    // A one-time date with milliseconds; other dates in whole seconds.
    const QJsonObject once = run("update_reminder", {{"reminder_id", id}, {"at", "2030-01-01T09:00:00.250+01:00"}}).result();
    // Dates are given back in UTC: 09:00 at +01:00 is 08:00Z, and the 250 milliseconds are kept.
    EXPECT_EQ(once.value("at").toString(), "2030-01-01T08:00:00.250Z");

    // Details stay hidden on a locked screen; edits are refused.
    controller->screenIsLocked = true;
    EXPECT_EQ(code("create_reminder", {{"title", "B"}}), "unavailable");
    EXPECT_EQ(code("update_reminder", {{"reminder_id", id}, {"title", "C"}}), "unavailable");
    EXPECT_EQ(code("set_custom_reminder_body", {{"reminder_id", id}, {"body", "D"}}), "unavailable");
    // Listing still works on a locked screen, but leaves out the body and the subtitle.
    for (const QJsonValue &r : run("list_reminders").result().value("reminders").toArray()) {
        EXPECT_FALSE(r.toObject().contains("body"));
        EXPECT_FALSE(r.toObject().contains("subtitle"));
    }
    controller->screenIsLocked = false;
    controller->operationMode = Nimbrella::OperationMode::meeting;
    // A meeting does not hinder the listing; it is just reported in the result.
    EXPECT_TRUE(run("list_reminders").result().value("paused_for_meeting").toBool());
    controller->operationMode = Nimbrella::OperationMode::daily;

    // The master switch leaves each reminder's own flag alone.
    run("set_reminders_enabled", {{"enabled", false}});
    EXPECT_FALSE(engine().isEnabled());
    // The id went out as text and is turned back to look the reminder up.
    EXPECT_TRUE(engine().state().reminder(uuidFromText(id))->enabled);
    // The reminder itself is on and has a date, so the refusal comes from the master switch.
    EXPECT_EQ(code("postpone_reminder", {{"reminder_id", id}, {"at", "2031-01-01T00:00:00Z"}}), "unavailable");
}

TEST_F(NoticesControllerTest, MirroringUnderProtectionHoldsNoticesBackUntilItEnds)
{
    // The id is kept to start and end the mirroring of this display.
    const quint32 projector = addScreen(*platform.fakeDisplays, QRect(1440, 0, 1920, 1080));
    controller->applicationDidFinishLaunching();
    controller->setPresentationProtectionEnabled(true);
    const QList<HealthReminder> r = add({floating(QStringLiteral("Shown")), floating(QStringLiteral("Later"))});
    EXPECT_TRUE(controller->presentDueReminder(r[0]));
    // One reminder is queued and another is in the preview list, so that both lists have something
    // to lose when mirroring starts.
    controller->desktopReminderPreviewItems = {r[1]};
    ASSERT_FALSE(shownIDs().isEmpty());

    platform.fakeDisplays->setMirror(projector, platform.fakeDisplays->displays().first().id);
    // The protection reacts within the call to setMirror, so no event loop is needed before the
    // checks.
    ASSERT_TRUE(controller->presentationProtection.isActive());
    EXPECT_TRUE(controller->pausesReminderPresentation());
    // The engine is paused as well, and not just the desktop.
    EXPECT_TRUE(engine().presentationPaused());
    EXPECT_TRUE(controller->desktopReminderQueue.isEmpty());
    EXPECT_TRUE(controller->desktopReminderPreviewItems.isEmpty());
    EXPECT_FALSE(controller->desktopReminderPresenter().presentation().has_value());
    EXPECT_FALSE(controller->presentDueReminder(r[1]));

    // Zero stands for a display that mirrors no other.
    platform.fakeDisplays->setMirror(projector, 0);
    EXPECT_FALSE(engine().presentationPaused());
    EXPECT_TRUE(controller->presentDueReminder(r[1]));
    // The reminder shown before the mirroring does not come back by itself: its entry was dropped
    // when the pause began.
    EXPECT_EQ(shownIDs(), QList<QUuid>{r[1].id});
}

TEST_F(NoticesControllerTest, TheHealthPageChoosesTheDeliveryAndTheBackdrop)
{
    controller->applicationDidFinishLaunching();
    controller->openSettings(Nimbrella::SettingsPage::health, false);
    NimboReminderDeliveryOptions *options = controller->reminderDeliveryOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(controller->settings().healthList->isAncestorOf(options->healthReminderDeliveryPicker));
    // The page shows the stored choices.
    EXPECT_EQ(options->healthReminderDeliveryPicker->currentIndex(), 2);
    // The backdrop choices used here are 0 for dimming only, 1 for the soft blur and 3 for custom.
    EXPECT_EQ(options->reminderBackdropPicker->currentIndex(), 0);
    // isHidden reads the widget's own flag, so the check does not depend on the page being on
    // screen.
    EXPECT_TRUE(options->reminderBackdropCustomControls->isHidden());

    // A chosen delivery reaches the engine for health reminders only, and comes back.
    options->changeHealthReminderDelivery(1);
    EXPECT_EQ(engine().deliveries().health, NimboReminderDelivery::floatingWindow);
    EXPECT_EQ(engine().deliveries().custom, NimboReminderDelivery::floatingWindow);
    // The picker may follow a little later than the engine. The wait's result is not used, because
    // the next line makes the check.
    QTest::qWaitFor([&] { return options->healthReminderDeliveryPicker->currentIndex() == 1; }, 2000);
    EXPECT_EQ(options->healthReminderDeliveryPicker->currentIndex(), 1);

    // The custom backdrop keeps its stored percentages, then follows the sliders.
    controller->setReminderBackdrop({NimboReminderBackdropEffect::custom, 40, 30});
    options->changeReminderBackdrop(1);
    // Another effect is chosen in between, so that coming back to custom shows that 40 and 30 were
    // kept.
    EXPECT_EQ(controller->reminderBackdrop().effect, NimboReminderBackdropEffect::softBlur);
    options->changeReminderBackdrop(3);
    EXPECT_EQ(controller->reminderBackdrop(), (NimboReminderBackdrop{NimboReminderBackdropEffect::custom, 40, 30}));
    EXPECT_FALSE(options->reminderBackdropCustomControls->isHidden());
    EXPECT_EQ(options->reminderDimSlider->value(), 40);
    // Moving the slider is enough to store the value; the dimming of 40 stays as it was.
    options->reminderBlurSlider->setValue(25);
    EXPECT_EQ(controller->reminderBackdrop(), (NimboReminderBackdrop{NimboReminderBackdropEffect::custom, 40, 25}));
    options->changeReminderBackdrop(0);
    EXPECT_TRUE(options->reminderBackdropCustomControls->isHidden());
    // The sliders report nothing while the effect is not custom.
    options->reminderDimSlider->setValue(10);
    EXPECT_EQ(controller->reminderBackdrop().effect, NimboReminderBackdropEffect::dimOnly);
    // There is no choice 7, so the picker's handler leaves the effect as it is.
    options->changeReminderBackdrop(7);
    EXPECT_EQ(controller->reminderBackdrop().effect, NimboReminderBackdropEffect::dimOnly);

    // The preview shows the health delivery, and waits while it cannot show.
    options->healthReminderPreviewButton->click();
    ASSERT_EQ(controller->desktopReminderPreviewItems.size(), 1);
    EXPECT_EQ(shownIDs().size(), 1);
    // The preview is cleared and a meeting begun, then the refresh brings the button up to date.
    controller->desktopReminderPreviewItems.clear();
    controller->operationMode = Nimbrella::OperationMode::meeting;
    controller->refreshDesktopReminders();
    EXPECT_FALSE(options->healthReminderPreviewButton->isEnabled());
    EXPECT_EQ(options->healthReminderPreviewButton->toolTip(), L("请先结束会议模式再开始休息或预览。"));
    // Called directly, because a disabled button would swallow the click. The method has to refuse
    // by itself.
    options->previewHealthReminder();
    EXPECT_TRUE(controller->desktopReminderPreviewItems.isEmpty());
}

// One-time reminders whose moment has come stay to be reminded of until they
// are answered: during the rest that held them back, and on the desktop after
// it, the menu names the earliest of them rather than "Nothing to remind".
TEST_F(NoticesControllerTest, TheMenuNamesOverdueOneTimeRemindersUntilTheyAreAnswered)
{
    controller->applicationDidFinishLaunching();
    controller->installStatusMenu();
    const auto &items = controller->statusMenu()->items();
    // Makes a floating one-time reminder that is due the given number of seconds from now.
    const auto once = [&](const QString &title, double in) {
        HealthReminder r = floating(title);
        r.schedule = HealthReminderSchedule::once;
        r.date = platform.now() + in;
        return r;
    };
    const QList<HealthReminder> r = add({once(QStringLiteral("Alpha"), 60), once(QStringLiteral("Beta"), 90)});
    // Moves the clock one second at a time and lets events run after each, so timers fire at their
    // own moments and not after one big jump. The menu is then refreshed before its text is read.
    const auto summary = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            platform.fakeClock->advance(1);
            QCoreApplication::processEvents();
        }
        controller->refreshMenu();
        return items.healthReminderSummary->text();
    };
    // Builds the expected line with the menu's own date format and the current fake time, so it
    // has to be called after the clock has moved.
    const auto next = [&](const HealthReminder &reminder) {
        return QStringLiteral("Next · ") + reminder.title + QStringLiteral(" · ")
            + Nimbrella::menuScheduleDate(Clock::fromReferenceSeconds(reminder.date), platform.clock().now());
    };
    EXPECT_EQ(summary(1), next(r[0]));

    controller->toggleCover();
    ASSERT_TRUE(controller->hasRestSession());
    // 101 seconds have passed and the reminders were due at 60 and 90, so both are overdue and the
    // earlier one is named.
    EXPECT_EQ(summary(100), next(r[0])) << "both came due during the rest";
    // The second toggle ends the rest, and the reminders held back move to the desktop.
    controller->toggleCover();
    EXPECT_EQ(summary(10), next(r[0]));
    ASSERT_FALSE(controller->hasRestSession());
    ASSERT_EQ(shownIDs().size(), 2) << "both wait on the desktop";

    answer(r[0].id, Response::confirm());
    // With the first one answered, the other is named although its moment is also past.
    EXPECT_EQ(summary(1), next(r[1]));
    answer(r[1].id, Response::confirm());
    EXPECT_EQ(summary(1), QStringLiteral("No reminders enabled")) << "both are done";
    controller->applicationWillTerminate();
}

// Reminders during a rest: routing onto the covers, the cards' stacks and
// their actions, what a cover shows, and the queue after the rest.
#include "RestTestSupport.h"

#include "main/covers/CoverWindow.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboRestorePIN.h"
#include "main/restore/NimboRestorePINStore.h"
#include "main/rest/NimboRestWakeWarning.h"
#include "main/rest/NimboRestPowerPane.h"
#include "main/settings/NimboGlobalRestContentOptions.h"
#include "main/settings/NimboPlayerCardOptions.h"
#include "main/settings/NimboRestReminderScreenOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/notices/NimboReminderPresenter.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/HealthReminderState.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "platform/Clock.h"
#include "platform/CalendarMath.h"
#include "platform/fake/FakeNotificationCenter.h"
#include "platform/fake/FakePowerSource.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QSet>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using Visibility = NimboReminderVisibility;
using Target = NimboRestReminderDisplayTarget;

class RestReminderCardsTest : public RestControllerTest
{
protected:
    void SetUp() override
    {
        RestControllerTest::SetUp();
        // The pointer rests on the second display unless a test moves it.
        pointer = displays().display(second)->frame.center();
        controller->pointerLocation = [this] { return pointer; };
    }
    void TearDown() override
    {
        RestControllerTest::TearDown();
        // Panels deleted late still hold the platform's services.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    HealthReminderScheduler &engine() { return controller->healthReminders(); }
    double seconds() { return Clock::referenceSeconds(now()); }

    HealthReminder add(const QString &title, HealthReminderSchedule schedule = HealthReminderSchedule::interval)
    {
        HealthReminder r = HealthReminder::newCustomReminder(seconds());
        r.title = title;
        r.schedule = schedule;
        r.date = seconds();
        r.setDeliveryOverride(NimboReminderDelivery::floatingWindow);
        QList<HealthReminder> all = engine().state().reminders;
        all.append(r);
        engine().update(all);
        return *engine().state().reminder(r.id);
    }

    // A one-time reminder, due in a minute, for a user who shows reminder
    // cards on rests (a first launch keeps them off).
    HealthReminder launchWithOneTimeReminder(const QString &title)
    {
        controller->applicationDidFinishLaunching();
        defaults().setValue(QStringLiteral("hideAppRemindersOnRest"), false);
        HealthReminder once = HealthReminder::newCustomReminder(seconds());
        once.title = title;
        once.date = seconds() + 60;
        QList<HealthReminder> all = engine().state().reminders;
        all.append(once);
        engine().update(all);
        return once;
    }

    void rest() { ASSERT_TRUE(controller->startRestSession(NimboRestDuration::fifteen, std::nullopt)); }
    // The short rest runs out.
    void endRest()
    {
        clock().advance(15 * 60 + 1);
        clock().advance(1);
        ASSERT_FALSE(controller->hasRestSession());
    }

    // The titles of a display's stack, front first; none without a stack.
    QStringList stack(quint32 display)
    {
        NimboReminderToast *toast = controller->reminderToasts.value(identifier(display));
        if (!toast || !toast->panel()->isVisible())
            return {};
        QStringList titles;
        for (const NimboReminderToast::Item &item : toast->items)
            titles << item.reminder.title;
        return titles;
    }
    QList<QUuid> queued()
    {
        QList<QUuid> ids;
        for (const HealthReminder &r : controller->queuedNimboReminders)
            ids << r.id;
        return ids;
    }
    NimboReminderToast::Item item(quint32 display, const QUuid &id)
    {
        for (const NimboReminderToast::Item &i : controller->reminderToasts.value(identifier(display))->items)
            if (i.reminder.id == id)
                return i;
        ADD_FAILURE() << "no card";
        return {};
    }

    QPoint pointer;
};

} // namespace

TEST_F(RestReminderCardsTest, ADueReminderDuringARestGoesOntoTheCoversWhateverItsDelivery)
{
    const HealthReminder a = add(QStringLiteral("Stretch"));
    HealthReminder b = add(QStringLiteral("Water"));
    b.setDeliveryOverride(NimboReminderDelivery::systemNotification);
    rest();

    EXPECT_TRUE(controller->presentDueReminder(a));
    EXPECT_TRUE(controller->presentDueReminder(b));
    // A second presentation keeps one copy.
    EXPECT_TRUE(controller->presentDueReminder(a));
    EXPECT_EQ(queued(), (QList<QUuid>{a.id, b.id}));
    EXPECT_TRUE(controller->desktopReminderQueue.isEmpty());
    // Every covered display (the stored target follows the rest scope), the
    // latest card in front.
    EXPECT_EQ(stack(first), QStringList({"Water", "Stretch"}));
    EXPECT_EQ(stack(second), QStringList({"Water", "Stretch"}));
    EXPECT_EQ(controller->reminderLayoutCorners.value(identifier(first)), NimboRestReminderPosition::topRight);
    // The stack sits inside its display.
    NimboReminderToast *toast = controller->reminderToasts.value(identifier(second));
    EXPECT_TRUE(displays().display(second)->frame.contains(toast->panel()->geometry()));
    EXPECT_FALSE(toast->panel()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // One display only, chosen automatically: the pointer's, kept afterwards.
    controller->setRestReminderDisplayTarget(Target::automatic());
    EXPECT_EQ(stack(first), QStringList());
    EXPECT_EQ(stack(second), QStringList({"Water", "Stretch"}));
    EXPECT_EQ(controller->automaticReminderDisplay, identifier(second));
    pointer = displays().display(first)->frame.center();
    controller->refreshRestReminderCards(false);
    EXPECT_EQ(stack(second), QStringList({"Water", "Stretch"}));
    // The front reminder comes from the automatic display when the pointer's has none.
    EXPECT_EQ(controller->foregroundRestReminder()->id, b.id);
}

TEST_F(RestReminderCardsTest, NoticesOnTheDesktopMoveOntoTheCoversInTheirOrder)
{
    const HealthReminder a = add(QStringLiteral("First"));
    const HealthReminder b = add(QStringLiteral("Second"));
    ASSERT_TRUE(controller->presentDueReminder(a));
    ASSERT_TRUE(controller->presentDueReminder(b));
    ASSERT_EQ(controller->desktopReminderQueue.size(), 2);
    rest();
    EXPECT_TRUE(controller->desktopReminderQueue.isEmpty());
    EXPECT_EQ(queued(), (QList<QUuid>{a.id, b.id}));
    EXPECT_FALSE(controller->desktopReminderPresenter().presentation());
    EXPECT_EQ(stack(first), QStringList({"Second", "First"}));
}

TEST_F(RestReminderCardsTest, CardsHideWhileLockedAndComeBackInTheirOrder)
{
    const HealthReminder a = add(QStringLiteral("One"));
    const HealthReminder b = add(QStringLiteral("Two"));
    rest();
    controller->presentDueReminder(a);
    controller->presentDueReminder(b);
    controller->restScreenLockChanged(true);
    EXPECT_EQ(stack(first), QStringList());
    EXPECT_EQ(queued(), (QList<QUuid>{a.id, b.id}));
    // Due while locked: queued, not shown.
    const HealthReminder c = add(QStringLiteral("Three"));
    EXPECT_TRUE(controller->presentDueReminder(c));
    EXPECT_EQ(stack(second), QStringList());
    controller->restScreenLockChanged(false);
    EXPECT_EQ(stack(first), QStringList({"Three", "Two", "One"}));

}

// A restore verification takes the cards away as it opens, so the PIN never
// sits beneath one; what came due meanwhile shows as soon as it ends.
TEST_F(RestReminderCardsTest, AVerificationHidesTheCardsAndBringsBackWhatCameMeanwhile)
{
    const QString pin = QStringLiteral("4711");
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    controller->defaults.setValue(QStringLiteral("nimbrellaRestorePINLength"), qint64(pin.size()));
    ASSERT_FALSE(controller->restorePINStore().save({NimboRestorePIN::record(pin, int(pin.size())).bytes, {}}, int(pin.size())));
    const HealthReminder a = add(QStringLiteral("One"));
    rest();
    controller->presentDueReminder(a);
    ASSERT_EQ(stack(first), QStringList({"One"}));

    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    EXPECT_EQ(stack(first), QStringList());
    EXPECT_EQ(stack(second), QStringList());
    const HealthReminder b = add(QStringLiteral("Two"));
    EXPECT_TRUE(controller->presentDueReminder(b));
    EXPECT_EQ(stack(first), QStringList());

    controller->cancelRestoreVerification();
    ASSERT_FALSE(controller->restoreAuthenticationPending());
    ASSERT_TRUE(controller->hasRestSession());
    QCoreApplication::processEvents();
    EXPECT_EQ(stack(first), QStringList({"Two", "One"}));
}

TEST_F(RestReminderCardsTest, CardActionsReachTheEngine)
{
    const HealthReminder once = launchWithOneTimeReminder(QStringLiteral("Call back"));
    const HealthReminder daily = add(QStringLiteral("Walk"));
    const HealthReminder snoozed = add(QStringLiteral("Blink"));
    rest();
    controller->presentDueReminder(daily);
    controller->presentDueReminder(snoozed);
    // The one-time reminder comes due during the rest through the engine.
    QElapsedTimer waited;
    waited.start();
    // The wall-clock limit only ends a run that went wrong; a loaded machine needs room.
    while (queued().size() < 3 && waited.elapsed() < 30000) {
        clock().advance(1);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(queued(), (QList<QUuid>{daily.id, snoozed.id, once.id}));

    item(first, once.id).onDismiss();
    EXPECT_FALSE(engine().state().reminder(once.id)->enabled) << "a dismissed one-time reminder is acknowledged";
    EXPECT_EQ(queued(), (QList<QUuid>{daily.id, snoozed.id}));

    NimboReminderToast::Item skip = item(first, daily.id);
    skip.onSkip();
    EXPECT_EQ(queued(), QList<QUuid>{snoozed.id});
    EXPECT_TRUE(engine().state().suppressedOnDate.value_or(HealthReminderState::Dates()).contains(daily.id));
    // Skipping again, once it left the queue, does nothing.
    const auto suppressed = engine().state().suppressedOnDate;
    skip.onSkip();
    EXPECT_EQ(engine().state().suppressedOnDate, suppressed);

    item(first, snoozed.id).onSnooze(10);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(engine().state().snoozedUntil.value_or(HealthReminderState::Dates()).contains(snoozed.id));
    EXPECT_EQ(stack(first), QStringList());
    // Snoozing something not queued leaves the engine alone.
    const auto snoozes = engine().state().snoozedUntil;
    controller->snoozeRestReminder(daily.id, 30);
    EXPECT_EQ(engine().state().snoozedUntil, snoozes);
}

TEST_F(RestReminderCardsTest, HowMuchACoverShows)
{
    struct Case
    {
        const char *name;
        QVariantMap stored;
        bool isProtected;
        std::optional<bool> displayOverride;
        std::optional<bool> scheduledAppReminders;
        Visibility expected;
    };
    const Case cases[] = {
        {"stored automatic", {}, false, std::nullopt, std::nullopt, Visibility::full},
        {"stored summary", {{"nimboReminderVisibility", "summary"}}, false, std::nullopt, std::nullopt, Visibility::summary},
        {"protected, automatic options", {}, true, std::nullopt, std::nullopt, Visibility::summary},
        {"a scheduled rest without app reminders", {}, false, std::nullopt, false, Visibility::afterRest},
        {"a display override with stored after-rest",
         {{"nimboReminderVisibility", "afterRest"}}, false, true, std::nullopt, Visibility::full},
        {"hidden on rests, no override", {{"hideAppRemindersOnRest", true}}, false, std::nullopt, std::nullopt,
         Visibility::afterRest},
        {"a display override off", {}, false, false, std::nullopt, Visibility::afterRest},
    };
    for (const Case &c : cases) {
        defaults().removePersistentDomain(defaults().domainName());
        for (auto it = c.stored.cbegin(); it != c.stored.cend(); ++it)
            defaults().setValue(it.key(), it.value());
        controller->coverLook.scheduledRestOverlays.reset();
        if (c.scheduledAppReminders)
            controller->coverLook.scheduledRestOverlays = NimboRestScheduleOverlays{.appReminders = c.scheduledAppReminders};
        EXPECT_EQ(controller->reminderPresentation(c.isProtected, c.displayOverride, true), c.expected) << c.name;
    }
    // A pause holds everything back.
    defaults().removePersistentDomain(defaults().domainName());
    controller->operationMode = Nimbrella::OperationMode::meeting;
    EXPECT_EQ(controller->reminderPresentation(false, true, false), Visibility::afterRest);
    controller->operationMode = Nimbrella::OperationMode::daily;

    // Summary cards hide their details.
    defaults().setValue(QStringLiteral("nimboReminderVisibility"), QStringLiteral("summary"));
    const HealthReminder r = add(QStringLiteral("Private"));
    rest();
    controller->presentDueReminder(r);
    EXPECT_TRUE(item(first, r.id).hidesDetails);
}

TEST_F(RestReminderCardsTest, RemindersHeldBackDuringARestAreSummedUpAfterIt)
{
    defaults().setValue(QStringLiteral("hideAppRemindersOnRest"), true);
    const HealthReminder a = add(QStringLiteral("Counted"));
    HealthReminder once = add(QStringLiteral("Pending"), HealthReminderSchedule::once);
    rest();
    // Nowhere to show: counted, and the engine keeps a pending one-time reminder.
    EXPECT_TRUE(controller->presentDueReminder(a));
    EXPECT_EQ(controller->deferredRestReminderCount, 1);
    if (engine().pendingInAppOneTimeDate(once)) {
        EXPECT_FALSE(controller->enqueueRestReminder(once));
        EXPECT_EQ(controller->deferredRestReminderCount, 1);
    }
    EXPECT_TRUE(queued().isEmpty());
    endRest();
    EXPECT_EQ(controller->deferredRestReminderCount, 0);
    EXPECT_EQ(controller->finishedRestReminderCount, 1);
}

TEST_F(RestReminderCardsTest, AfterAFullRestQueuedRemindersGoOutAsNotifications)
{
    auto &center = static_cast<FakeNotificationCenter &>(platform.notifications());
    engine().refreshAuthorization();
    QCoreApplication::processEvents();
    const HealthReminder a = add(QStringLiteral("Left over"));
    rest();
    controller->presentDueReminder(a);
    ASSERT_EQ(queued().size(), 1);
    endRest();
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(controller->finishedRestReminderCount, 0);
    EXPECT_TRUE(controller->reminderToasts.isEmpty());
    QElapsedTimer waited;
    waited.start();
    while (center.posted.isEmpty() && waited.elapsed() < 2000)
        QCoreApplication::processEvents();
    ASSERT_FALSE(center.posted.isEmpty());
}

TEST_F(RestReminderCardsTest, APauseEmptiesTheQueueAndTakesTheCardsAway)
{
    const HealthReminder a = add(QStringLiteral("Paused"));
    rest();
    controller->presentDueReminder(a);
    ASSERT_FALSE(stack(first).isEmpty());
    const bool before = controller->pausesReminderPresentation();
    controller->operationMode = Nimbrella::OperationMode::meeting;
    controller->syncReminderPause(before);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(controller->reminderToasts.isEmpty());
    EXPECT_FALSE(controller->presentDueReminder(a));

    // Reminders switched off empty the queue and both counters.
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->syncReminderPause(true);
    EXPECT_TRUE(controller->presentDueReminder(a));
    controller->deferredRestReminderCount = 2;
    engine().setEnabled(false);
    controller->refreshHealthReminders();
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(controller->deferredRestReminderCount, 0);
}

TEST_F(RestReminderCardsTest, ThePreviewShowsTheSamplesAndReadsItsSnoozeLength)
{
    struct Case
    {
        QVariant stored;
        int minutes;
    };
    for (const Case &c : {Case{QVariant(), 9}, Case{0, 1}, Case{500, 120}, Case{15, 15}}) {
        defaults().setValue(QStringLiteral("healthReminderSnoozeMinutes"), c.stored);
        controller->previewReminder();
        ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
        ASSERT_EQ(controller->reminderPreviewItems.size(), 5);
        EXPECT_EQ(controller->presentedReminderItems.first().snoozeMinutes, c.minutes) << c.stored.toString().toStdString();
        controller->finishPreview();
    }
    controller->previewReminder();
    const HealthReminder sample = controller->reminderPreviewItems.last();
    EXPECT_EQ(controller->reminderPreviewItems.first(), HealthReminderState::builtInReminders().first());
    EXPECT_EQ(sample.date, seconds() + 3600);
    EXPECT_EQ(stack(second).first(), sample.title);
    // Any answer takes a sample off the preview.
    item(second, sample.id).onSnooze(5);
    EXPECT_EQ(controller->reminderPreviewItems.size(), 4);
    EXPECT_EQ(stack(second).size(), 4);
    // A setting equal to the stored one redraws nothing.
    NimboReminderToast *toast = controller->reminderToasts.value(identifier(second));
    const QUuid drawn = toast->presentation;
    controller->setRestReminderPosition(NimboRestReminderPosition::topRight);
    EXPECT_EQ(toast->presentation, drawn);
    controller->setRestReminderPosition(NimboRestReminderPosition::bottomLeft);
    EXPECT_NE(toast->presentation, drawn);
    EXPECT_EQ(toast->positioning->corner, NimboRestReminderPosition::bottomLeft);
    EXPECT_EQ(defaults().stringValue(QStringLiteral("restReminderPosition")), QStringLiteral("bottomLeft"));
}

// Where nothing composites windows, the clear parts of a stack (around the
// rounded cards, between them) would show black: the panel is cut to its cards.
TEST_F(RestReminderCardsTest, WithoutACompositorTheStackIsCutToItsCards)
{
    platform.fakeWindowEffects->setCompositing(false);
    const HealthReminder a = add(QStringLiteral("One"));
    const HealthReminder b = add(QStringLiteral("Two"));
    rest();
    controller->presentDueReminder(a);
    controller->presentDueReminder(b);
    NimboOverlayCardPanel *panel = controller->reminderToasts.value(identifier(first))->panel();
    const QRegion shape = panel->mask();
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "a rounded corner";
    EXPECT_TRUE(shape.contains(QPoint(panel->width() / 2, 20)));
}

// The wake warning is placed after the stacks and keeps clear of them.
TEST_F(RestReminderCardsTest, TheWakeWarningKeepsClearOfTheStacks)
{
    auto &power = static_cast<FakePowerSource &>(platform.powerSource());
    power.setBattery(80);
    controller->setRestReminderPosition(NimboRestReminderPosition::topLeft);
    const HealthReminder a = add(QStringLiteral("Stretch"));
    rest();
    controller->presentDueReminder(a);
    ASSERT_FALSE(stack(first).isEmpty());
    power.setBattery(15);
    CoverWindow *covered = cover(first);
    ASSERT_TRUE(covered->wakeWarning);
    const QRect warning(covered->wakeWarning->mapToGlobal(QPoint(0, 0)), covered->wakeWarning->size());
    const QRect panel = controller->reminderToasts.value(identifier(first))->panel()->frameGeometry();
    EXPECT_FALSE(warning.intersects(panel)) << "warning " << warning.x() << "," << warning.y() << " panel " << panel.x();
}

// A pause lasts to the end of the day, empties the rest-card queue and its
// counters, and the toggle resumes; with nothing to pause it does nothing.
TEST_F(RestReminderCardsTest, PausingTodayClearsTheCardsAndTheToggleResumes)
{
    const HealthReminder a = add(QStringLiteral("Stretch"));
    rest();
    controller->presentDueReminder(a);
    controller->deferredRestReminderCount = 2;
    controller->finishedRestReminderCount = 1;
    ASSERT_FALSE(stack(first).isEmpty());

    const CalendarMath calendar;
    const double end = *calendar.addingDays(calendar.startOfDay(seconds()), 1);
    EXPECT_EQ(controller->muteRemindersToday(seconds()), end);
    EXPECT_EQ(engine().state().pausedUntil, end);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(controller->deferredRestReminderCount, 0);
    EXPECT_EQ(controller->finishedRestReminderCount, 0);
    EXPECT_TRUE(stack(first).isEmpty());
    EXPECT_EQ(controller->healthReminderPauseReason(now()),
              L("提醒已暂停至 %@", Nimbrella::menuScheduleDate(Clock::fromReferenceSeconds(end), now())));

    // Paused until later today: the toggle resumes at once.
    controller->toggleHealthReminderPause();
    EXPECT_FALSE(engine().state().pausedUntil.has_value());
    // A meeting's line comes before the pause date.
    controller->toggleHealthReminderPause();
    controller->operationMode = Nimbrella::OperationMode::meeting;
    EXPECT_EQ(controller->healthReminderPauseReason(now()), L("会议期间暂停"));
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->toggleHealthReminderPause();

    // Nothing switched on, nothing due and nothing queued: the toggle does nothing.
    QList<HealthReminder> off = engine().state().reminders;
    for (HealthReminder &r : off)
        r.enabled = false;
    engine().update(off);
    controller->toggleHealthReminderPause();
    EXPECT_FALSE(engine().state().pausedUntil.has_value());
}

// The health page's corner and display pop-ups show the stored choices, send
// the picked one, and follow the connected displays.
TEST_F(RestReminderCardsTest, TheHealthPageChoosesTheCardsCornerAndDisplays)
{
    controller->openSettings(Nimbrella::SettingsPage::health, false);
    NimboRestReminderScreenOptions *options = controller->restReminderScreenOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(controller->settings().healthList->isAncestorOf(options->restReminderDisplayPicker));
    auto titles = [options] {
        QStringList shown;
        for (int i = 0; i < options->restReminderDisplayPicker->count(); ++i)
            shown << options->restReminderDisplayPicker->itemText(i);
        return shown;
    };
    const QString left = displays().display(first)->name, right = displays().display(second)->name;
    EXPECT_EQ(titles(), (QStringList{L("自动选择一台"), L("跟随休息范围"), L("全部显示器"), left, right}));
    EXPECT_EQ(options->restReminderDisplayPicker->currentIndex(), 1);
    EXPECT_EQ(options->restReminderPositionPicker->currentIndex(), 1);

    options->changeRestReminderDisplayTarget(4);
    EXPECT_EQ(controller->restReminderDisplayTarget(), Target::specificDisplay(identifier(second)));
    EXPECT_EQ(options->restReminderDisplayPicker->currentIndex(), 4);
    options->changeRestReminderPosition(2);
    EXPECT_EQ(controller->restReminderPosition(), NimboRestReminderPosition::bottomLeft);
    controller->setRestReminderPosition(NimboRestReminderPosition::topLeft);
    EXPECT_EQ(options->restReminderPositionPicker->currentIndex(), 0);

    // The chosen display goes away: it stays a choice of its own at the end.
    displays().removeDisplay(second);
    controller->syncRestReminderDisplays();
    EXPECT_EQ(titles(), (QStringList{L("自动选择一台"), L("跟随休息范围"), L("全部显示器"), left, L("显示器未连接（自动选择）")}));
    EXPECT_EQ(options->restReminderDisplayPicker->currentIndex(), 4);
    options->changeRestReminderDisplayTarget(0);
    EXPECT_EQ(controller->restReminderDisplayTarget(), Target::automatic());
    EXPECT_EQ(titles().size(), 4);
}

// The health page's button leads to the global rest-screen settings at the
// top of the content-sources tab; the rest power page's button too. With a
// sheet on the window nothing switches.
TEST_F(RestReminderCardsTest, TheHealthPageOpensTheGlobalRestScreenSettings)
{
    controller->openSettings(Nimbrella::SettingsPage::health, false);
    NimbrellaSettings &window = controller->settings();
    // The player's status line, shown or hidden as the permission goes, is on
    // its page from the start and never a window of its own.
    EXPECT_FALSE(window.playerCardOptions().nimboPlayerStatus->isWindow());
    QPushButton *button = controller->restReminderScreenOptions()->globalRestContentButton;
    ASSERT_TRUE(window.healthList->isAncestorOf(button));
    EXPECT_EQ(button->text(), L("打开休息画面全局设置…"));

    QDialog *sheet = new QDialog;
    ASSERT_TRUE(SettingsSheet::begin(window.window(), sheet, [](int) {}));
    button->click();
    EXPECT_EQ(window.selectedItemIdentifier(), NimbrellaSettings::healthTab);
    SettingsSheet::end(sheet, QDialog::Rejected);

    button->click();
    EXPECT_EQ(window.selectedItemIdentifier(), NimbrellaSettings::contentSourcesTab);
    EXPECT_EQ(window.visiblePage(), window.agendaPage);
    QWidget *group = window.globalRestContent->globalRestContentGroup();
    EXPECT_TRUE(window.agendaPage->isAncestorOf(group));
    EXPECT_EQ(window.agendaPage->verticalScrollBar()->value(), 0);
    // Rebuilding the page keeps the one group and its switches.
    window.refreshAgendaPage();
    EXPECT_TRUE(window.agendaPage->isAncestorOf(group));
    EXPECT_TRUE(window.agendaPage->isAncestorOf(
        window.globalRestContent->globalRestContentSwitches().value(NimboAutomationStyleOverlay::battery)));
    EXPECT_TRUE(window.agendaPage->isAncestorOf(window.playerCardOptions().nimboPlayerAccessButton));

    controller->openSettings(Nimbrella::SettingsPage::restPower, false);
    ASSERT_EQ(window.selectedItemIdentifier(), NimbrellaSettings::restPowerTab);
    auto *pane = qobject_cast<NimboRestPowerPane *>(window.restPowerPage());
    ASSERT_NE(pane, nullptr);
    pane->onOpenGlobalRestContent();
    EXPECT_EQ(window.selectedItemIdentifier(), NimbrellaSettings::contentSourcesTab);
}

// The switches show the global settings (a running rest's overrides leave
// them alone) and change them; the reminder-content choice is stored unless
// a protected rest runs.
TEST_F(RestReminderCardsTest, GlobalRestContentSwitchesShowAndChangeTheGlobalSettings)
{
    defaults().setValue(QStringLiteral("nimboPlayerEnabled"), true);
    controller->openSettings(Nimbrella::SettingsPage::agenda, false);
    NimbrellaSettings &window = controller->settings();
    NimboGlobalRestContentOptions &options = *window.globalRestContent;
    auto toggle = [&options](NimboAutomationStyleOverlay kind) {
        return options.globalRestContentSwitches().value(kind);
    };
    ASSERT_EQ(options.globalRestContentSwitches().size(), 5);
    EXPECT_EQ(toggle(NimboAutomationStyleOverlay::battery)->objectName(), QStringLiteral("RestContent.battery"));
    EXPECT_TRUE(toggle(NimboAutomationStyleOverlay::player)->isChecked());
    EXPECT_EQ(toggle(NimboAutomationStyleOverlay::battery)->isChecked(), controller->batteryCardEnabled());
    EXPECT_TRUE(toggle(NimboAutomationStyleOverlay::appReminders)->isChecked());
    EXPECT_TRUE(options.reminderVisibilityPicker->isEnabled());

    // Switched by the person: stored globally, and the switch follows.
    const bool battery = controller->batteryCardEnabled();
    toggle(NimboAutomationStyleOverlay::battery)->click();
    EXPECT_EQ(controller->batteryCardEnabled(), !battery);
    EXPECT_EQ(toggle(NimboAutomationStyleOverlay::battery)->isChecked(), !battery);
    toggle(NimboAutomationStyleOverlay::appReminders)->click();
    EXPECT_FALSE(controller->showsAppReminderCards());
    EXPECT_FALSE(toggle(NimboAutomationStyleOverlay::appReminders)->isChecked());
    EXPECT_FALSE(options.reminderVisibilityPicker->isEnabled());
    toggle(NimboAutomationStyleOverlay::appReminders)->click();
    EXPECT_TRUE(controller->showsAppReminderCards());
    EXPECT_TRUE(options.reminderVisibilityPicker->isEnabled());
    // The player's entry is the player card's own switch.
    ASSERT_EQ(toggle(NimboAutomationStyleOverlay::player), window.playerCardOptions().nimboPlayerToggle);
    toggle(NimboAutomationStyleOverlay::player)->click();
    EXPECT_FALSE(defaults().boolValue(QStringLiteral("nimboPlayerEnabled")));
    EXPECT_FALSE(toggle(NimboAutomationStyleOverlay::player)->isChecked());
    toggle(NimboAutomationStyleOverlay::player)->click();

    // A rest whose schedule hides the player changes the menu, not the switch.
    controller->coverLook.scheduledRestOverlays = NimboRestScheduleOverlays{.player = false};
    controller->refreshOverlayOptions();
    EXPECT_TRUE(toggle(NimboAutomationStyleOverlay::player)->isChecked());
    controller->coverLook.scheduledRestOverlays.reset();

    // Reminder content: "automatic" shows the first item; a choice replaces the older key.
    EXPECT_EQ(options.reminderVisibilityPicker->currentText(), L("显示完整内容"));
    defaults().setValue(QStringLiteral("hideAppRemindersOnRest"), false);
    options.changeReminderVisibility(1);
    EXPECT_EQ(defaults().value(QStringLiteral("nimboReminderVisibility")).toString(), QStringLiteral("summary"));
    EXPECT_FALSE(defaults().containsPersistent(QStringLiteral("hideAppRemindersOnRest")));
    options.changeReminderVisibility(7);
    EXPECT_EQ(defaults().value(QStringLiteral("nimboReminderVisibility")).toString(), QStringLiteral("summary"));

    // A protected rest cannot be loosened from here.
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    rest();
    options.changeReminderVisibility(0);
    EXPECT_EQ(defaults().value(QStringLiteral("nimboReminderVisibility")).toString(), QStringLiteral("summary"));
}

// The battery card setting saved from elsewhere (automation, the rest power
// page): the open window's switch and the menu's tick follow it.
TEST_F(RestReminderCardsTest, TheBatteryCardSettingShowsWhereverItWasChanged)
{
    controller->openSettings(Nimbrella::SettingsPage::agenda, false);
    NimboSwitch *battery =
        controller->settings().globalRestContent->globalRestContentSwitches().value(NimboAutomationStyleOverlay::battery);
    ASSERT_TRUE(battery);
    QAction *item = controller->statusMenu() ? controller->statusMenu()->items().cardVisibilityMenuItems.value("battery")
                                             : nullptr;
    for (const bool enabled : {true, false, true}) {
        SCOPED_TRACE(enabled);
        NimboRestBatteryPreferences preferences = controller->batteryDisplayPreferences();
        preferences.enabled = enabled;
        controller->setBatteryDisplay(preferences);
        EXPECT_EQ(battery->isChecked(), enabled);
        if (item)
            EXPECT_EQ(item->isChecked(), enabled);
    }
}

// A reminder from selected text: the selection first, then the clipboard;
// refused with one of two reasons.
TEST_F(RestReminderCardsTest, ASelectionBecomesANewReminderOrSaysWhyNot)
{
    const QString notNow = L("现在无法创建提醒。请确认提醒已开启并退出休息或预览。");
    const QString nothing = L("请先选中要提醒的文字。");
    EXPECT_EQ(controller->createReminderFromSelection(std::nullopt), nothing);
    EXPECT_EQ(controller->createReminderFromSelection(QStringLiteral(" \n\t ")), nothing);
    EXPECT_EQ(controller->createReminderFromSelection(QStringLiteral("Call the dentist")), std::nullopt);

    QStringList refused;
    controller->onSelectionReminderRefused = [&refused](const QString &text) { refused << text; };
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection())
        clipboard->setText(QString(), QClipboard::Selection);
    clipboard->setText(QString());
    controller->createReminderFromSelectedText();
    clipboard->setText(QStringLiteral("Water the plants"));
    controller->createReminderFromSelectedText();
    EXPECT_EQ(refused, QStringList{nothing});

    // During a rest, or with reminders off, the longer refusal.
    rest();
    EXPECT_EQ(controller->createReminderFromSelection(QStringLiteral("Call the dentist")), notNow);
    controller->restore();
    engine().setEnabled(false);
    EXPECT_FALSE(controller->canCreateSelectionReminder());
    EXPECT_EQ(controller->createReminderFromSelection(QStringLiteral("Call the dentist")), notNow);
}

// The refusal is a plain notice whose one button speaks the interface
// language: Qt's own "OK" stayed English in a Chinese interface.
TEST_F(RestReminderCardsTest, TheSelectionRefusalAnswersInTheInterfaceLanguage)
{
    const QString resources = Localization::resourcesDirectory();
    // Without string tables every text is its Chinese key.
    Localization::setResourcesDirectory(TestSupport::scratchDirectory());
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection())
        clipboard->setText(QString(), QClipboard::Selection);
    clipboard->setText(QString());
    controller->createReminderFromSelectedText();
    QMessageBox *notice = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->text() == L("请先选中要提醒的文字。"))
            notice = box;
    Localization::setResourcesDirectory(resources);
    ASSERT_NE(notice, nullptr);
    QStringList buttons;
    for (QAbstractButton *button : notice->buttons())
        buttons << button->text();
    EXPECT_EQ(buttons, QStringList{QStringLiteral("好")});
    notice->close();
}

// Without a test's stand-in, the cards of an automatic target go to the
// display the system pointer is on.
TEST_F(RestReminderCardsTest, AnAutomaticTargetFollowsTheSystemPointer)
{
    controller->pointerLocation = nullptr;
    const HealthReminder a = add(QStringLiteral("Stretch"));
    controller->setRestReminderDisplayTarget(Target::automatic());
    QCursor::setPos(displays().display(second)->frame.center());
    ASSERT_EQ(QCursor::pos(), displays().display(second)->frame.center());
    rest();
    EXPECT_TRUE(controller->presentDueReminder(a));
    EXPECT_EQ(stack(first), QStringList());
    EXPECT_EQ(stack(second), QStringList({"Stretch"}));
    EXPECT_EQ(controller->automaticReminderDisplay, identifier(second));
}

// The settings' display pickers follow the displays as they come and go, in
// the displays' order and with names that tell two of one model apart.
TEST_F(RestReminderCardsTest, TheDisplayPickersFollowTheDisplaysWithDistinctNames)
{
    controller->openSettings(Nimbrella::SettingsPage::health, false);
    NimboRestReminderScreenOptions *options = controller->restReminderScreenOptions();
    ASSERT_NE(options, nullptr);
    QComboBox *reminders = options->restReminderDisplayPicker;
    QComboBox *player = controller->settings().playerCardOptions().nimboPlayerDisplayPicker;
    auto titles = [](QComboBox *picker) {
        QStringList shown;
        for (int i = 0; i < picker->count(); ++i)
            shown << picker->itemText(i);
        return shown;
    };
    const int remindersBefore = reminders->count(), playerBefore = player->count();

    // A second monitor of the model of the first comes: offered at once, apart.
    const quint32 twin = displays().addDisplay(displays().display(first)->name, QSize(1920, 1080));
    EXPECT_EQ(reminders->count(), remindersBefore + 1);
    EXPECT_EQ(player->count(), playerBefore + 1);
    const QStringList shown = titles(reminders);
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size()) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titles(reminders).mid(3), titles(player).mid(3)) << "both list the displays alike";

    // Unplugged, it is offered no more.
    displays().removeDisplay(twin);
    EXPECT_EQ(reminders->count(), remindersBefore);
    EXPECT_EQ(player->count(), playerBefore);
}

// A one-time reminder is done once answered. Left unanswered on the covers,
// it waits on the desktop after the rest and goes onto the next rest's covers;
// answered there, no later rest shows it.
TEST_F(RestReminderCardsTest, AOneTimeReminderShownOnTheCoversStaysUntilItIsAnswered)
{
    const HealthReminder once = launchWithOneTimeReminder(QStringLiteral("Call back"));
    const auto run = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock().advance(1);
            QCoreApplication::processEvents();
        }
    };
    rest();
    QElapsedTimer waited;
    waited.start();
    while (queued().isEmpty() && waited.elapsed() < 30000)
        run(1);
    ASSERT_EQ(stack(first), QStringList{"Call back"});
    endRest();
    run(10);
    EXPECT_EQ(controller->desktopReminderQueue.size(), 1) << "unanswered, it waits on the desktop";

    rest();
    run(10);
    ASSERT_EQ(stack(first), QStringList{"Call back"});
    EXPECT_TRUE(controller->desktopReminderQueue.isEmpty());
    item(first, once.id).onDismiss();
    EXPECT_FALSE(engine().state().reminder(once.id)->enabled);
    endRest();
    run(10);
    EXPECT_TRUE(controller->desktopReminderQueue.isEmpty());
    rest();
    run(10);
    EXPECT_TRUE(queued().isEmpty()) << "answered, it is done";
    EXPECT_EQ(stack(first), QStringList());
    endRest();
}

/*
 * Drives the reminder list window, its sheets and editors, the settings' reminder editor and the
 * health page through the controller, then checks what the reminder engine holds. Most tests seed
 * the engine with add(), open the list and hand the controller a NimboReminderListAction, as a row
 * would. The controller then either changes the engine at once or attaches a sheet or editor, and
 * the change waits until that is saved or confirmed. The engine is the shared state, read back
 * through stored() after each step. Times are reference seconds taken from the platform's fake
 * clock, and settle() runs before results that arrive later are checked.
 */
#include "support/ControllerTest.h"

#include "main/Nimbrella.h"
#include "main/notices/NimboReminderPreferences.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/settings/NimboHealthPage.h"
#include "main/settings/NimboReminderListWindow.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/CalendarMath.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeNotificationCenter.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Types a date into the sheet's field as a person would.
void typeDate(NimboDateTimePicker *picker, double date)
{
    // keyClicks() adds to the text already in the field, so it is cleared first. The date is
    // written in the picker's own format and can come back no finer than that format shows; tests
    // that compare the result therefore use whole minutes.
    picker->field()->clear();
    QTest::keyClicks(picker->field(), picker->format().string(Clock::fromReferenceSeconds(date)));
}


using Action = NimboReminderListAction;
using Kind = NimboReminderListAction::Kind;

// Holds the helpers the tests share. Those that reach a sheet go through the list window, so a
// test has to open the list before using them.
class ReminderListActionsTest : public ControllerTest<CoversTestPlatform>
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // engine() goes through the controller, so the base class has to set up first. With
        // reminders off the list would allow no changes, and the actions under test need it to.
        engine().setEnabled(true);
    }
    void TearDown() override
    {
        // The list is closed while the controller still exists. A test that never opened it has no
        // window, hence the check.
        if (NimboReminderListWindow *list = controller->reminderListWindow())
            list->closeList();
        ControllerTest::TearDown();
    }

    HealthReminderScheduler &engine() { return controller->healthReminders(); }
    double now() const { return Clock::referenceSeconds(platform.fakeClock->now()); }
    // Null when the engine holds no reminder with this id, which is how tests check a deletion.
    // Call it again after a change instead of keeping the pointer.
    const HealthReminder *stored(const QUuid &id) { return engine().state().reminder(id); }

    // Appends to the engine's current list, so reminders from earlier calls stay. It returns the
    // engine's version rather than the argument, so a test goes on with what is really held; the
    // id must therefore survive update().
    HealthReminder add(HealthReminder r)
    {
        QList<HealthReminder> all = engine().state().reminders;
        all.append(r);
        engine().update(all);
        return *stored(r.id);
    }
    // Only builds the reminder. Nothing reaches the engine before add() or update(), which leaves
    // room to set a date or a time of day first.
    HealthReminder custom(const QString &title, HealthReminderSchedule schedule, bool enabled)
    {
        HealthReminder r = HealthReminder::newCustomReminder(now());
        r.title = title;
        r.schedule = schedule;
        r.enabled = enabled;
        return r;
    }
    // Gives null when the controller refuses to show the list and no window was made before.
    NimboReminderListWindow *openList()
    {
        controller->showReminderList();
        settle();
        return controller->reminderListWindow();
    }
    // Null when no sheet is attached, but the list window itself has to exist, as it is
    // dereferenced unchecked.
    QDialog *sheet() { return controller->reminderListWindow()->attachedSheet(); }
    // Compares the visible text, so callers pass the translated title. It needs an open sheet and
    // gives null when no button matches.
    QAbstractButton *sheetButton(const QString &title)
    {
        for (QAbstractButton *b : sheet()->findChildren<QAbstractButton *>())
            if (b->text() == title)
                return b;
        return nullptr;
    }
};

} // namespace

TEST_F(ReminderListActionsTest, GatesCloseTheListDuringProtectedRestsAndMirroring)
{
    controller->installStatusMenu();
    // A reference, so every later refreshMenu() shows in these same items without fetching them
    // again.
    const auto &items = controller->statusMenu()->items();
    controller->refreshMenu();
    EXPECT_TRUE(controller->canShowReminderList());
    EXPECT_TRUE(items.healthReminderListItem->isEnabled());
    EXPECT_TRUE(items.healthReminderAdd->isEnabled());
    // A protected rest: no cover window is needed to keep the list shut.
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    controller->restDisplaySession = NimboRestDisplaySession();
    ASSERT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->canShowReminderList());
    controller->refreshMenu();
    EXPECT_FALSE(items.healthReminderListItem->isEnabled());
    // The refusal lies in the controller too, not just in the greyed menu item: a direct call
    // creates no window at all.
    controller->showReminderList();
    EXPECT_FALSE(controller->reminderListWindow());
    // The settings file edited behind the rest keeps it protected; the verified switch lifts it.
    controller->defaults.setValue(QStringLiteral("verifyRestore"), false);
    EXPECT_FALSE(controller->canShowReminderList());
    controller->applyRestoreVerification(false);
    EXPECT_TRUE(controller->canShowReminderList());
    controller->restDisplaySession.reset();
    // Mirrored displays under presentation protection.
    controller->presentationProtection.update(true, true, platform.fakeClock->now());
    EXPECT_FALSE(controller->canShowReminderList());
    controller->presentationProtection.update(true, false, platform.fakeClock->now());
    EXPECT_TRUE(controller->canShowReminderList());

    ASSERT_TRUE(openList());
    EXPECT_TRUE(controller->reminderListWindow()->isVisible());
    EXPECT_TRUE(controller->reminderListWindow()->snapshot().allowsChanges);
    // Showing and managing are separate gates. With reminders off the list may still be opened for
    // reading, but its snapshot allows no changes.
    engine().setEnabled(false);
    EXPECT_TRUE(controller->canShowReminderList());
    EXPECT_FALSE(controller->canManageReminderList());
    EXPECT_FALSE(controller->reminderListSnapshot(std::nullopt).allowsChanges);

    // A reason to close it that comes while it is open closes it and its sheet.
    engine().setEnabled(true);
    const HealthReminder daily = add(custom(QStringLiteral("Walk"), HealthReminderSchedule::daily, true));
    controller->showReminderList();
    controller->handleReminderListAction({Kind::chooseDate, daily.id, false});
    ASSERT_TRUE(sheet());
    // Setting the field has no effect by itself here; the following refreshMenu() is what applies
    // the gates to a list that is already open.
    controller->screenIsLocked = true;
    controller->refreshMenu();
    settle();
    EXPECT_FALSE(controller->reminderListWindow()->isVisible());
    EXPECT_FALSE(controller->reminderListWindow()->attachedSheet());
    EXPECT_FALSE(items.healthReminderListItem->isEnabled());
    // The sheet went without being saved, so the occurrence it was opened for must not have been
    // moved.
    EXPECT_FALSE(engine().pendingPostponementIDs(now()).contains(daily.id));
}

TEST_F(ReminderListActionsTest, OpeningAgainWithoutChangesKeepsTheShownContent)
{
    const HealthReminder r = add(custom(QStringLiteral("Tea"), HealthReminderSchedule::daily, true));
    NimboReminderListWindow *list = openList();
    ASSERT_TRUE(list);
    // The row's address serves as a marker: the same widget after reopening means the content was
    // left in place, a different one means it was built again.
    QWidget *row = list->content()->rowFor(r.id);
    ASSERT_TRUE(row);
    controller->showReminderList();
    EXPECT_EQ(list->content()->rowFor(r.id), row);
    EXPECT_EQ(controller->reminderListWindow(), list);
    // A change reaches the open list.
    QList<HealthReminder> all = engine().state().reminders;
    // add() put the reminder at the end of the list, so last() is the one to rename.
    all.last().title = QStringLiteral("Coffee");
    controller->saveReminders(all, std::nullopt);
    controller->showReminderList();
    EXPECT_NE(list->content()->rowFor(r.id), row);
    EXPECT_EQ(list->snapshot().reminders.last().title, QStringLiteral("Coffee"));
}

TEST_F(ReminderListActionsTest, SwitchingOnAnExpiredOneTimeReminderAsksForAFutureDate)
{
    HealthReminder once = custom(QStringLiteral("Call"), HealthReminderSchedule::once, false);
    // An hour past its date, so setting the flag alone would switch on a reminder with no
    // occurrence left to come.
    once.date = now() - 3600;
    once = add(once);
    openList();
    controller->handleReminderListAction({Kind::setEnabled, once.id, true});
    ASSERT_TRUE(sheet());
    auto *editor = sheet()->findChild<NimboDateTimePicker *>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->dateValue());
    // The sheet suggests ten minutes from now with the seconds cut off. With now at 1000 that is
    // floor(1600 / 60) * 60 = 1560.
    EXPECT_EQ(Clock::referenceSeconds(*editor->dateValue()), std::floor((now() + 600) / 60) * 60);
    // Opening the sheet is not yet consent: the reminder stays off until a valid date is saved.
    EXPECT_FALSE(stored(once.id)->enabled);

    // Every further action waits for the sheet.
    controller->handleReminderListAction({Kind::create, {}, false});
    EXPECT_FALSE(controller->reminderListWindow()->editor);

    // A past date is refused and the sheet stays.
    typeDate(editor, now() - 120);
    sheetButton(L("保存"))->click();
    // Because the sheet survives the refusal, the same editor pointer can be used for the second
    // try below.
    EXPECT_TRUE(sheet());
    EXPECT_FALSE(stored(once.id)->enabled);
    // Cut to a whole minute, so that the typed text carries the full value and the exact
    // comparison at the end holds.
    const double later = std::floor((now() + 7200) / 60) * 60;
    typeDate(editor, later);
    sheetButton(L("保存"))->click();
    settle();
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(stored(once.id)->enabled);
    EXPECT_EQ(stored(once.id)->date, later);
}

TEST_F(ReminderListActionsTest, SwitchingRepeatingOrFutureRemindersSetsTheFlagDirectly)
{
    const HealthReminder daily = add(custom(QStringLiteral("Walk"), HealthReminderSchedule::daily, false));
    HealthReminder ahead = custom(QStringLiteral("Later"), HealthReminderSchedule::once, false);
    ahead.date = now() + 3600;
    ahead = add(ahead);
    openList();
    // Neither needs a new date: one repeats daily, the other still lies an hour ahead. So both
    // flags are set without a sheet.
    controller->handleReminderListAction({Kind::setEnabled, daily.id, true});
    controller->handleReminderListAction({Kind::setEnabled, ahead.id, true});
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(stored(daily.id)->enabled);
    EXPECT_TRUE(stored(ahead.id)->enabled);
    // Through the row's own switch, with the list following the engine as
    // it does once the program runs: the row goes while it reports the click.
    controller->installStatusMenu();
    engine().onChange = [this] { controller->refreshHealthReminders(); };
    controller->showReminderList();
    // The row is looked up only after showReminderList() has brought the list up to date, since a
    // rebuild replaces the row widgets.
    auto *toggle = controller->reminderListWindow()->content()->rowFor(daily.id)->findChild<QAbstractButton *>(
        QStringLiteral("switch"));
    ASSERT_TRUE(toggle);
    toggle->click();
    settle();
    EXPECT_FALSE(stored(daily.id)->enabled);
    // The row is gone but the reminder is not deleted: stored() has just found it, switched off.
    EXPECT_FALSE(controller->reminderListWindow()->content()->rowFor(daily.id));
    EXPECT_FALSE(controller->reminderListWindow()->snapshot().reminders.isEmpty());
    // Nothing happens while the list is hidden.
    controller->reminderListWindow()->closeList();
    // The same action took effect earlier in this test while the list was open, so the hidden list
    // is what makes the difference.
    controller->handleReminderListAction({Kind::setEnabled, daily.id, true});
    EXPECT_FALSE(stored(daily.id)->enabled);
}

TEST_F(ReminderListActionsTest, TomorrowKeepsThePlannedTimeOfDay)
{
    const CalendarMath calendar;
    HealthReminder daily = custom(QStringLiteral("Stretch"), HealthReminderSchedule::daily, true);
    daily.hour = 7;
    daily.minute = 45;
    daily = add(daily);
    ASSERT_TRUE(engine().state().nextDates.contains(daily.id));
    // Goes through the calendar instead of adding 86400 seconds, because a day is 23 or 25 hours
    // long when the clocks change.
    const double tomorrow = *calendar.addingDays(calendar.startOfDay(now()), 1);
    // The time comes from the plan, not from the moment of the click: whatever the time is now,
    // the target is tomorrow at 07:45:00.
    EXPECT_EQ(controller->reminderListTargetDate(daily, now()), *calendar.dateOnDay(tomorrow, 7, 45, 0));

    // Without a planned date and a date of its own: the current time of day.
    HealthReminder unplanned = custom(QStringLiteral("Any"), HealthReminderSchedule::interval, false);
    const CalendarMath::Components t = calendar.components(now());
    // Seconds are dropped: at 14:23:50 the target is tomorrow at 14:23:00.
    EXPECT_EQ(controller->reminderListTargetDate(unplanned, now()), *calendar.dateOnDay(tomorrow, t.hour, t.minute, 0));

    openList();
    controller->handleReminderListAction({Kind::tomorrow, daily.id, false});
    EXPECT_TRUE(engine().pendingPostponementIDs(now()).contains(daily.id));
    // The action has to store the very date that reminderListTargetDate() gave above.
    EXPECT_EQ(engine().postponedReminderDates().value(daily.id), *calendar.dateOnDay(tomorrow, 7, 45, 0));

    // A pending move takes no second one: neither tomorrow nor a chosen date.
    const auto before = engine().state().postponedOccurrences;
    controller->handleReminderListAction({Kind::tomorrow, daily.id, false});
    controller->handleReminderListAction({Kind::chooseDate, daily.id, false});
    // The second chooseDate is turned away before any sheet opens, so the user is not asked for a
    // date that could not be used.
    EXPECT_FALSE(sheet());
    EXPECT_EQ(engine().state().postponedOccurrences, before);
}

TEST_F(ReminderListActionsTest, ChoosingADateMovesTheNextOccurrence)
{
    const HealthReminder daily = add(custom(QStringLiteral("Read"), HealthReminderSchedule::daily, true));
    openList();
    controller->handleReminderListAction({Kind::chooseDate, daily.id, false});
    ASSERT_TRUE(sheet());
    auto *editor = sheet()->findChild<NimboDateTimePicker *>();
    ASSERT_TRUE(editor);
    // Two days ahead, beyond the next daily occurrence, so the stored date can only be the typed
    // one. It is a whole minute, as the field is compared exactly.
    const double chosen = std::floor((now() + 2 * 86400) / 60) * 60;
    typeDate(editor, chosen);
    sheetButton(L("保存"))->click();
    settle();
    EXPECT_FALSE(sheet());
    EXPECT_EQ(engine().postponedReminderDates().value(daily.id), chosen);
}

TEST_F(ReminderListActionsTest, OnlyCustomRemindersCanBeDeletedAndTheirCardsGo)
{
    HealthReminder water;
    water.id = QUuid::createUuid();
    water.storedKind = HealthReminderKind::water;
    water.schedule = HealthReminderSchedule::interval;
    water = add(water);
    HealthReminder mindful = HealthReminder::mindfulness();
    // Given the custom kind on purpose: when this copy is the one added, its fixed id has to
    // protect it, because the kind would allow deletion.
    mindful.storedKind = HealthReminderKind::custom;
    // The engine may hold it already, and adding it again would put the same id in the list twice.
    if (!stored(mindful.id))
        add(mindful);
    const HealthReminder mine = add(custom(QStringLiteral("Mine"), HealthReminderSchedule::daily, true));
    openList();
    const qsizetype count = engine().state().reminders.size();
    // Tries both ways in: the action, which must not even ask, and the direct deletion, which
    // skips the question and has to refuse by itself.
    for (const QUuid &id : {water.id, HealthReminder::mindfulnessID()}) {
        controller->handleReminderListAction({Kind::remove, id, false});
        EXPECT_FALSE(sheet());
        controller->deleteReminderFromList(id);
    }
    EXPECT_EQ(engine().state().reminders.size(), count);

    // Stands for a card still waiting to be shown. Left in the queue, it would later announce a
    // reminder that no longer exists.
    controller->queuedNimboReminders = {mine};
    controller->handleReminderListAction({Kind::remove, mine.id, false});
    // The cast gives null for a missing sheet as well as for one of another type, so the assert
    // covers both.
    auto *question = qobject_cast<SettingsActionConfirmation *>(sheet());
    ASSERT_TRUE(question);
    question->confirm();
    settle();
    EXPECT_FALSE(stored(mine.id));
    EXPECT_TRUE(controller->queuedNimboReminders.isEmpty());
}

TEST_F(ReminderListActionsTest, ClearingExpiredRemindersKeepsOnesSwitchedOnMeanwhile)
{
    QList<HealthReminder> expired;
    for (const char *title : {"a", "b", "c"}) {
        HealthReminder r = custom(QString::fromLatin1(title), HealthReminderSchedule::once, false);
        r.date = now() - 60;
        expired << add(r);
    }
    // This one and the next must survive: one is switched off but still ahead, the other is past
    // its date but of the water kind.
    HealthReminder future = custom(QStringLiteral("future"), HealthReminderSchedule::once, false);
    future.date = now() + 3600;
    future = add(future);
    HealthReminder water;
    water.id = QUuid::createUuid();
    water.storedKind = HealthReminderKind::water;
    water.schedule = HealthReminderSchedule::once;
    water.date = now() - 60;
    water = add(water);
    openList();
    controller->handleReminderListAction({Kind::clearExpired, {}, false});
    auto *question = qobject_cast<SettingsActionConfirmation *>(sheet());
    ASSERT_TRUE(question);
    // Only a, b and c count, so the question has to name 3 although five reminders were added.
    const QString detail = L("将永久删除 %@ 条已过期且关闭的单次提醒。", QStringLiteral("3"));
    bool found = false;
    for (QLabel *label : question->findChildren<QLabel *>())
        found = found || label->text() == detail;
    EXPECT_TRUE(found);
    // Switched on while the question is open: it stays.
    QList<HealthReminder> all = engine().state().reminders;
    // Changes the engine's list directly, behind the open question, whose text still says three.
    for (HealthReminder &r : all)
        if (r.id == expired[0].id) {
            r.enabled = true;
            r.date = now() + 600;
        }
    engine().update(all);
    // The condition is checked again on confirming, not taken from when the question opened. Of
    // the three announced, a stays and b and c go.
    question->confirm();
    settle();
    EXPECT_TRUE(stored(expired[0].id));
    EXPECT_FALSE(stored(expired[1].id));
    EXPECT_FALSE(stored(expired[2].id));
    EXPECT_TRUE(stored(future.id));
    EXPECT_TRUE(stored(water.id));
}

TEST_F(ReminderListActionsTest, ANewSystemNotificationReminderAsksForPermissionOnce)
{
    auto &center = static_cast<FakeNotificationCenter &>(platform.notifications());
    center.setAuthorizationStatus(NotificationAuthorizationStatus::notDetermined);
    // The engine keeps a status of its own and has to read the changed one. The assert below makes
    // sure the test really starts from notDetermined.
    engine().refreshAuthorization();
    settle();
    ASSERT_EQ(engine().authorizationStatus(), NotificationAuthorizationStatus::notDetermined);
    center.setGrantsAuthorization(false);
    // Setting up may already have asked, so the checks count from here and not from zero.
    const int before = center.authorizationRequests;

    HealthReminder r = custom(QStringLiteral("Ping"), HealthReminderSchedule::daily, true);
    r.setDeliveryOverride(NimboReminderDelivery::systemNotification);
    QList<HealthReminder> list = engine().state().reminders;
    list.append(r);
    // The second argument is the delivery chosen for the new reminder; it is also remembered as
    // the starting choice for the next one.
    controller->saveReminders(list, NimboReminderDelivery::systemNotification);
    settle();
    EXPECT_EQ(center.authorizationRequests, before + 1);
    EXPECT_EQ(NimboReminderPreferences::lastUsedDeliveryForCreation(controller->defaults),
              NimboReminderDelivery::systemNotification);
    // Saves the list as it stands. No reminder is new this time, so no second request may follow.
    controller->saveReminders(engine().state().reminders, std::nullopt);
    settle();
    EXPECT_EQ(center.authorizationRequests, before + 1);
}

TEST_F(ReminderListActionsTest, EditorSavesNewAndEditedReminders)
{
    HealthReminder off = custom(QStringLiteral("Later"), HealthReminderSchedule::once, false);
    off.date = now() - 3600;
    off = add(off);
    openList();
    controller->handleReminderListAction({Kind::create, {}, false});
    // A QPointer turns null by itself when the editor is deleted, so it never dangles after
    // saving.
    QPointer<HealthReminderEditor> editor = controller->reminderListWindow()->editor;
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isNew());
    // Counted while the editor is open: creating has added nothing yet, and saving must add
    // exactly one.
    const qsizetype count = engine().state().reminders.size();
    editor->titleField()->setText(QStringLiteral("Fresh"));
    editor->saveReminder();
    settle();
    EXPECT_FALSE(controller->reminderListWindow()->editor);
    ASSERT_EQ(engine().state().reminders.size(), count + 1);
    EXPECT_EQ(engine().state().reminders.last().title, QStringLiteral("Fresh"));

    // Saving a future date for a switched-off one-time reminder switches it on.
    controller->handleReminderListAction({Kind::edit, off.id, false});
    editor = controller->reminderListWindow()->editor;
    ASSERT_TRUE(editor);
    // Converted to local time because the text put into the field is read as local time. The
    // pattern, with its two spaces, has to match the field's format.
    const QDateTime future = Clock::fromReferenceSeconds(now() + 86400).toLocalTime();
    editor->singleTime()->field()->setText(future.toString(QStringLiteral("yyyy/MM/dd  HH:mm")));
    editor->saveReminder();
    settle();
    EXPECT_TRUE(stored(off.id)->enabled);
}

TEST_F(ReminderListActionsTest, NewReminderFromTheMenuOpensTheSettingsEditorWithTheDraft)
{
    const auto draft = HealthReminder::draftFromSelection(QStringLiteral("Buy milk"), now());
    ASSERT_TRUE(draft);
    controller->openNewReminder(draft);
    NimbrellaSettings &window = controller->settings();
    auto *editor = qobject_cast<HealthReminderEditor *>(window.healthReminderEditor.data());
    ASSERT_TRUE(editor);
    // The draft has its own id and the editor keeps it, which is how the saved reminder is found
    // below.
    EXPECT_EQ(editor->reminder().id, draft->reminder.id);
    editor->saveReminder();
    settle();
    EXPECT_TRUE(stored(draft->reminder.id));
    EXPECT_FALSE(window.healthReminderEditor);
    // TearDown() closes the list window only, so tests that open the settings window close it
    // themselves.
    window.window()->close();
}

TEST_F(ReminderListActionsTest, APrefilledEditorGoesOnceNoReminderCouldBeMadeFromASelection)
{
    const auto draft = HealthReminder::draftFromSelection(QStringLiteral("Water the plants"), now());
    controller->openNewReminder(draft);
    NimbrellaSettings &window = controller->settings();
    ASSERT_TRUE(window.healthReminderEditor);
    // A refresh while reminders are on must leave the editor alone. Without this step the test
    // could not tell which of the two caused the closing.
    controller->refreshMenu();
    EXPECT_TRUE(window.healthReminderEditor);
    engine().setEnabled(false);
    controller->refreshMenu();
    settle();
    EXPECT_FALSE(window.healthReminderEditor);
    EXPECT_FALSE(window.reminderEditorPrefilled);
    // The editor is dropped, not saved, so the draft never becomes a reminder.
    EXPECT_FALSE(stored(draft->reminder.id));
    window.window()->close();
}

TEST_F(ReminderListActionsTest, ReminderHotKeysTakeTheSelectionAndPause)
{
    // The clipboard supplies the selected text for the shortcut here.
    QGuiApplication::clipboard()->setText(QStringLiteral("Buy bread"));
    controller->performShortcut(QStringLiteral("overlayReminder"), 0);
    NimbrellaSettings &window = controller->settings();
    auto *editor = qobject_cast<HealthReminderEditor *>(window.healthReminderEditor.data());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Buy bread"));
    EXPECT_TRUE(window.reminderEditorPrefilled);
    // Ends the first editor, so the next key press has to open one of its own and not reuse this
    // text.
    editor->cancel();
    settle();

    // Without text the key starts a blank reminder.
    QGuiApplication::clipboard()->clear();
    controller->performShortcut(QStringLiteral("overlayReminder"), 0);
    editor = qobject_cast<HealthReminderEditor *>(window.healthReminderEditor.data());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->titleField()->text().isEmpty());
    EXPECT_FALSE(window.reminderEditorPrefilled);
    editor->cancel();
    settle();
    window.window()->close();

    add(custom(QStringLiteral("Tea"), HealthReminderSchedule::daily, true));
    controller->performShortcut(QStringLiteral("overlayPauseReminders"), 0);
    ASSERT_TRUE(engine().state().pausedUntil);
    EXPECT_GT(*engine().state().pausedUntil, now());
    // The same key works as a switch: the second press ends the pause the first one began.
    controller->performShortcut(QStringLiteral("overlayPauseReminders"), 0);
    // Holds when the value was cleared and also when it is no longer ahead of now; either way the
    // reminders are not paused.
    EXPECT_FALSE(engine().state().pausedUntil && *engine().state().pausedUntil > now());
}

TEST_F(ReminderListActionsTest, TheHealthPageShowsTheEnginesRemindersAndStoresItsSwitchAndSnooze)
{
    // Links the engine to the controller. Without it, update() would change the engine and the
    // page would not hear of it.
    engine().onChange = [this] { controller->refreshHealthReminders(); };
    const HealthReminder later = add(custom(QStringLiteral("Later"), HealthReminderSchedule::daily, true));
    controller->openSettings(Nimbrella::SettingsPage::health, false);
    settle();
    NimbrellaSettings &window = controller->settings();
    ASSERT_TRUE(controller->healthPage());
    // Each switch has its reminder's id as object name. The list is read anew on every call,
    // because a refresh may replace the switches.
    auto rowIDs = [&] {
        QStringList ids;
        for (QWidget *toggle : window.healthReminderSwitches)
            ids << toggle->objectName();
        return ids;
    };
    EXPECT_TRUE(rowIDs().contains(uuidText(later.id)));

    // A reminder the engine gains (from the list window, automation) shows at once.
    const HealthReminder sooner = add(custom(QStringLiteral("Sooner"), HealthReminderSchedule::daily, true));
    settle();
    EXPECT_TRUE(rowIDs().contains(uuidText(sooner.id)));

    // The snooze length is stored clamped.
    for (const auto &[minutes, stored] : {std::pair{0, 1}, {1, 1}, {2, 2}, {120, 120}, {500, 120}}) {
        // Lengths are held between 1 and 120 minutes: 0 becomes 1, 500 becomes 120, and the values
        // between pass unchanged.
        window.onHealthSnoozeChange(minutes);
        EXPECT_EQ(engine().snoozeMinutes(), stored) << minutes;
    }
    settle();
    // The page has to take over the corrected 120, not keep the 500 it sent.
    EXPECT_EQ(window.healthSnoozeMinutes, 120);

    // Switching reminders on asks for notifications only when one would use them.
    auto &center = static_cast<FakeNotificationCenter &>(platform.notifications());
    center.setAuthorizationStatus(NotificationAuthorizationStatus::notDetermined);
    engine().refreshAuthorization();
    settle();
    const int before = center.authorizationRequests;
    // Off and on again, since only a real change to on is a moment to ask. All reminders use the
    // desktop's own notices here.
    window.onHealthEnabledChange(false);
    EXPECT_FALSE(engine().isEnabled());
    window.onHealthEnabledChange(true);
    settle();
    EXPECT_TRUE(engine().isEnabled());
    EXPECT_EQ(center.authorizationRequests, before) << "every reminder uses the desktop's own notices";
    QList<HealthReminder> all = engine().state().reminders;
    for (HealthReminder &r : all)
        if (r.id == later.id)
            r.setDeliveryOverride(NimboReminderDelivery::systemNotification);
    // One reminder now needs system notifications, so from here on switching on has a reason to
    // ask.
    engine().update(all);
    window.onHealthEnabledChange(true);
    settle();
    EXPECT_EQ(center.authorizationRequests, before) << "already on: nothing asked";
    window.onHealthEnabledChange(false);
    window.onHealthEnabledChange(true);
    settle();
    EXPECT_EQ(center.authorizationRequests, before + 1);
    EXPECT_TRUE(controller->healthPage()->healthEnabledToggle->isChecked());
}

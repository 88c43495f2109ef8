// The reminder list window's side of the controller: when it may open, what
// it shows, and every change it asks for, carried out on the reminder engine.
#include "main/Nimbrella.h"

#include "main/notices/NimboReminderPreferences.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/settings/NimboReminderListWindow.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace {

using ListAction = NimboReminderListAction;

// Gives a pointer into the caller's list, not a copy, so it is good only while that list is
// unchanged. An unknown id gives nullptr.
const HealthReminder *findReminder(const QList<HealthReminder> &list, const QUuid &id)
{
    for (const HealthReminder &r : list)
        if (r.id == id)
            return &r;
    return nullptr;
}

} // namespace

// Every condition must hold at once, so one of them failing is enough for
// refreshReminderListWindow to close an open list. Restore verification blocks the list only while
// a rest session also exists; either one alone does not. Whether reminders are switched on is left
// out on purpose: the list may still be shown then, with changes turned off in its snapshot.
bool Nimbrella::canShowReminderList() const
{
    return mode == NimboMode::clear && covers.isEmpty() && canOpenSettings() && systemAwake && playerSessionActive
        && playerDisplaysAwake && !(isRestoreVerificationOn() && hasRestSession())
        && !presentationProtection.isActive();
}

bool Nimbrella::canManageReminderList() { return canShowReminderList() && healthReminders().isEnabled(); }

// Collects the engine's state into one value that can be compared, which lets callers skip updates
// that would change nothing. The caller passes the pause message, because showing and refreshing
// obtain it in different ways. allowsChanges follows the engine's switch as well as the window
// conditions, the same pair that handleReminderListAction checks again before it acts.
NimboReminderListSnapshot Nimbrella::reminderListSnapshot(const std::optional<QString> &pauseMessage)
{
    HealthReminderScheduler &engine = healthReminders();
    NimboReminderListSnapshot snapshot;
    snapshot.reminders = engine.state().reminders;
    snapshot.nextDueByID = engine.state().nextDates;
    snapshot.postponedByID = engine.postponedReminderDates();
    snapshot.pendingPostponementIDs = engine.pendingPostponementIDs(Clock::referenceSeconds(m_platform.clock().now()));
    snapshot.pauseMessage = pauseMessage;
    snapshot.allowsChanges = canShowReminderList() && engine.isEnabled();
    return snapshot;
}

// The window is built once and reused after that. Its snapshot is brought up to date before it is
// shown, because refreshReminderListWindow passes over a hidden window and its content may be old
// by now.
void Nimbrella::showReminderList()
{
    // 1.
    if (!canShowReminderList())
        return;
    // 2.
    const NimboReminderListSnapshot snapshot = reminderListSnapshot(healthReminderPauseReason(m_platform.clock().now()));
    // 3.
    if (m_reminderListWindow) {
        // Equal snapshots are skipped, so reopening an unchanged list does not set its content
        // again.
        if (!(m_reminderListWindow->snapshot() == snapshot))
            m_reminderListWindow->content()->setSnapshot(snapshot);
    } else {
        // The window keeps this callback, so it holds a guarded pointer and does nothing once the
        // controller is gone.
        QPointer<Nimbrella> self(this);
        m_reminderListWindow = std::make_unique<NimboReminderListWindow>(
            m_platform.clock(), snapshot, [self](const NimboReminderListAction &action) {
                if (self)
                    self->handleReminderListAction(action);
            });
    }
    // 4.
    m_reminderListWindow->show();
    m_reminderListWindow->raise();
    m_reminderListWindow->activateWindow();
}

// Has two outcomes: while the list is allowed it updates a visible window, and once it is not
// allowed it closes the window. It never opens one.
void Nimbrella::refreshReminderListWindow(const std::optional<QString> &pauseMessage)
{
    if (!m_reminderListWindow)
        return;
    if (canShowReminderList()) {
        if (!m_reminderListWindow->isVisible())
            return;
        const NimboReminderListSnapshot snapshot = reminderListSnapshot(pauseMessage);
        if (!(m_reminderListWindow->snapshot() == snapshot))
            m_reminderListWindow->content()->setSnapshot(snapshot);
    } else if (m_reminderListWindow->isVisible() || m_reminderListWindow->attachedSheet()) {
        m_reminderListWindow->closeList();
    }
}

// While a sheet is attached, the list's actions are refused, so a second question cannot be
// started on top of the first. The sheets' own callbacks do not ask this; they repeat only the
// conditions on the list and the engine.
bool Nimbrella::reminderListAcceptsActions() const
{
    return m_reminderListWindow && m_reminderListWindow->isVisible() && !m_reminderListWindow->attachedSheet();
}

// Keeps the reminder's time of day and moves it to tomorrow, counted from now and not from the
// planned day. With now at Monday 14:00 and the next date on Wednesday at 09:30, the result is
// Tuesday 09:30.
std::optional<double> Nimbrella::reminderListTargetDate(const HealthReminder &reminder, double now)
{
    const CalendarMath calendar;
    // 1.
    const auto &planned = healthReminders().state().nextDates;
    double base = now;
    // The engine's planned date wins over the reminder's own, since the two can differ after a
    // postponement. A reminder with neither a planned date nor a single date falls back to the
    // current time of day.
    if (const auto next = planned.constFind(reminder.id); next != planned.constEnd())
        base = *next;
    else if (reminder.schedule == HealthReminderSchedule::once)
        base = reminder.date;
    // 2, 3.
    const CalendarMath::Components time = calendar.components(base);
    std::optional<double> target;
    // Tomorrow is found by calendar days, not by adding 86400 seconds, so a day of 23 or 25 hours
    // still gives the same clock time. If that time is skipped on the day, the next valid one is
    // used; if it occurs twice, the first. The plain 86400 seconds serve only when the calendar
    // gives no answer.
    if (const auto tomorrow = calendar.addingDays(calendar.startOfDay(now), 1))
        target = calendar.dateOnDay(*tomorrow, time.hour, time.minute, 0, CalendarMath::SkippedTime::nextValid,
                                    CalendarMath::RepeatedTime::first);
    return target ? *target : now + 86400;
}

// Runs in two stages. Creating and clearing need no existing reminder and are dealt with first;
// every other action must find its id in the engine's current list, so an action on a reminder
// already deleted is dropped. Changes that need an answer go on in a callback, which checks the
// conditions again because they may have changed while the sheet was open.
void Nimbrella::handleReminderListAction(const NimboReminderListAction &action)
{
    HealthReminderScheduler &engine = healthReminders();
    // The common gate.
    if (!canShowReminderList() || !engine.isEnabled() || !reminderListAcceptsActions())
        return;
    QPointer<Nimbrella> self(this);
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    switch (action.kind) {
    case ListAction::Kind::create:
        editReminderFromList(HealthReminder::newCustomReminder(now), true);
        return;
    case ListAction::Kind::clearExpired:
        confirmClearExpiredReminders(m_reminderListWindow.get());
        return;
    default:
        break;
    }
    const HealthReminder *found = findReminder(engine.state().reminders, action.id);
    if (!found)
        return;
    // Copied because found points into the engine's list, which a save can replace.
    const HealthReminder reminder = *found;
    const QUuid id = reminder.id;
    switch (action.kind) {
    case ListAction::Kind::edit:
        editReminderFromList(reminder, false);
        return;
    case ListAction::Kind::setEnabled:
        // Only switching on an expired single reminder takes this path. With now at 12:00 and a
        // date of 10:00, the picker opens at 12:10, 600 seconds ahead. A date equal to now counts
        // as expired too.
        if (action.enabled && reminder.canPostponeToDate() && !reminder.enabled && !(reminder.date > now)) {
            // An expired one-time reminder needs a new time before it can run.
            m_reminderListWindow->presentDatePicker(now + 600, [self, id](double date) {
                if (!self)
                    return false;
                HealthReminderScheduler &engine = self->healthReminders();
                // Compared with the clock at the moment of choosing, not with the time captured
                // when the picker opened: a date that was ahead then may have passed since. False
                // means nothing was saved.
                if (!(date > Clock::referenceSeconds(self->m_platform.clock().now())))
                    return false;
                if (!self->canShowReminderList() || !engine.isEnabled())
                    return false;
                // The list is read afresh and the reminder looked up by id, so changes made while
                // the picker was open are kept.
                QList<HealthReminder> list = engine.state().reminders;
                const auto it = std::find_if(list.begin(), list.end(), [&](const HealthReminder &r) { return r.id == id; });
                if (it == list.end())
                    return false;
                // If the reminder was switched on or given another schedule in the meantime, the
                // chosen date is not written over it. The list is still saved and the answer is
                // still true.
                if (!it->enabled && it->schedule == HealthReminderSchedule::once) {
                    it->date = date;
                    it->enabled = true;
                }
                self->saveReminders(list, std::nullopt);
                return true;
            });
            return;
        }
        {
            // Edits a copy of the whole list, since saveReminders takes the full list and not a
            // single change.
            QList<HealthReminder> list = engine.state().reminders;
            for (HealthReminder &r : list)
                if (r.id == id)
                    r.enabled = action.enabled;
            saveReminders(list, std::nullopt);
        }
        return;
    case ListAction::Kind::remove:
        // Reminders that are not custom cannot be deleted, and the request ends without a
        // question. deleteReminderFromList tests this again when it removes.
        if (!reminder.isCustom())
            return;
        SettingsActionConfirmation::present(
            m_reminderListWindow.get(), m_platform.clock(), L("删除提醒？"), L("将删除「%@」。", reminder.displayTitle()),
            L("删除"), true, 0, {}, [self, id] {
                if (self && self->canShowReminderList() && self->healthReminders().isEnabled())
                    self->deleteReminderFromList(id);
            });
        return;
    case ListAction::Kind::tomorrow:
    case ListAction::Kind::chooseDate: {
        // A reminder with a postponement still pending cannot be moved again from here, and
        // neither can one that cannot be scheduled.
        if (!reminder.canSchedule() || engine.pendingPostponementIDs(now).contains(id))
            return;
        const double target = reminderListTargetDate(reminder, now).value_or(now + 86400);
        // Both actions share the same target. "Tomorrow" uses it at once, while "choose date" only
        // offers it as the picker's starting value.
        if (action.kind == ListAction::Kind::tomorrow) {
            postponeReminder(id, target);
            return;
        }
        m_reminderListWindow->presentDatePicker(target, [self, id](double date) {
            return self && self->postponeReminder(id, date);
        });
        return;
    }
    default:
        return;
    }
}

// Shared by the list's delete question and the editor's remove. A reminder that is already gone
// gives a count of zero, and then nothing is saved.
void Nimbrella::deleteReminderFromList(const QUuid &id)
{
    QList<HealthReminder> list = healthReminders().state().reminders;
    const qsizetype removed = list.removeIf([&](const HealthReminder &r) { return r.id == id && r.isCustom(); });
    if (removed > 0)
        saveReminders(list, std::nullopt);
}

// Works in two steps, so that only what the question counted can be deleted. The ids are fixed
// when the question is asked, and each must still be expired when it is confirmed. If three are
// listed and one is switched on before the answer, two are removed; one that expires in between
// was not counted and stays.
void Nimbrella::confirmClearExpiredReminders(QWidget *window)
{
    if (!m_reminderListWindow || !window)
        return;
    // 1.
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    QSet<QUuid> expired;
    for (const HealthReminder &r : reminderListSnapshot(std::nullopt).reminders)
        if (isExpiredOneTimeReminder(r, now))
            expired.insert(r.id);
    if (expired.isEmpty())
        return;
    // 2, 3.
    QPointer<Nimbrella> self(this);
    SettingsActionConfirmation::present(
        window, m_platform.clock(), L("清空已过期提醒？"),
        Lcount("将永久删除 %@ 条已过期且关闭的单次提醒。", expired.size(), {QLocale().toString(expired.size())}), L("清空"), true, 0, {},
        [self, expired] {
            if (!self || !self->canShowReminderList() || !self->healthReminders().isEnabled())
                return;
            const double now = Clock::referenceSeconds(self->m_platform.clock().now());
            QList<HealthReminder> list = self->healthReminders().state().reminders;
            // Tests the stored reminder again, with the time of the confirmation. The id alone is
            // not enough, since the reminder may have been given a new date or switched on.
            const qsizetype removed = list.removeIf([&](const HealthReminder &r) {
                return expired.contains(r.id) && r.canPostponeToDate() && !r.enabled && !(r.date > now);
            });
            if (removed > 0)
                self->saveReminders(list, std::nullopt);
        });
}

// The one way to the engine for list changes in this window, for the settings window's changes as
// well. It expects the complete list: a reminder left out is a reminder deleted. createdWith is
// given only when a reminder was just created, and updates the delivery offered for the next new
// one.
void Nimbrella::saveReminders(const QList<HealthReminder> &reminders, const std::optional<NimboReminderDelivery> &createdWith)
{
    HealthReminderScheduler &engine = healthReminders();
    // 1.
    QSet<QUuid> notifiedBefore;
    for (const HealthReminder &r : engine.state().reminders)
        if (r.enabled && engine.configuredDelivery(r) == NimboReminderDelivery::systemNotification)
            notifiedBefore.insert(r.id);
    // 2.
    QSet<QUuid> kept;
    for (const HealthReminder &r : reminders)
        kept.insert(r.id);
    // Queued cards of deleted reminders are dropped here, but the cards are refreshed only after
    // the engine holds the new list.
    const qsizetype pruned = queuedNimboReminders.removeIf([&](const HealthReminder &r) { return !kept.contains(r.id); });
    // 3.
    engine.update(reminders);
    // 4.
    if (createdWith)
        NimboReminderPreferences::rememberDeliveryForCreation(defaults, *createdWith);
    // 5.
    if (pruned > 0)
        refreshRestReminderCards(true);
    // 6. Permission is asked the first time a reminder newly needs it.
    if (!engine.isEnabled())
        return;
    // Looks for the first enabled reminder that uses system notifications and did not do so before
    // the save. Switching such a reminder on counts as new; changing the title of one already on
    // does not. The loop ends at that first match, so one save asks for permission at most once,
    // and only while the user has not yet decided.
    for (const HealthReminder &r : reminders) {
        if (!r.enabled || engine.configuredDelivery(r) != NimboReminderDelivery::systemNotification
            || notifiedBefore.contains(r.id))
            continue;
        if (engine.authorizationStatus() == NotificationAuthorizationStatus::notDetermined)
            engine.requestAuthorization(false, returnFocusAfterSettingsPermission(false));
        return;
    }
}

// Opens the editor for both new and existing reminders. Nothing is written until its callback
// runs, so a new reminder is not in the engine's list while it is being edited.
void Nimbrella::editReminderFromList(const HealthReminder &reminder, bool isNew)
{
    HealthReminderScheduler &engine = healthReminders();
    // 1, 2.
    const auto &planned = engine.state().nextDates;
    const auto pending = planned.constFind(reminder.id);
    // True for a single reminder that is on and whose planned date differs from its own. Take one
    // set for 10:00 and planned for 15:00: at 12:00 its own date is past though it is still to
    // come, and the editor may leave that date as it is.
    const bool allowsUnchangedPastDate = reminder.enabled && reminder.schedule == HealthReminderSchedule::once
        && pending != planned.constEnd() && *pending != reminder.date;
    // 3.
    const NimboReminderDelivery delivery = isNew ? NimboReminderPreferences::lastUsedDeliveryForCreation(defaults)
                                                 : engine.configuredDelivery(reminder);
    // 4.
    if (!m_reminderListWindow || !m_reminderListWindow->isVisible() || m_reminderListWindow->attachedSheet()
        || m_reminderListWindow->editor)
        return;
    QPointer<Nimbrella> self(this);
    m_reminderListWindow->presentEditor(
        reminder, delivery, isNew, allowsUnchangedPastDate, [self, isNew](const HealthReminderEditor::Change &change) {
            if (!self || !self->canShowReminderList() || !self->healthReminders().isEnabled())
                return;
            if (change.kind == HealthReminderEditor::Change::Kind::remove) {
                self->deleteReminderFromList(change.id);
                return;
            }
            QList<HealthReminder> list = self->healthReminders().state().reminders;
            const auto stored = std::find_if(list.begin(), list.end(),
                                             [&](const HealthReminder &r) { return r.id == change.reminder.id; });
            if (isNew) {
                // An id already in the list means this new reminder has been stored, so a repeated
                // save does not add it twice.
                if (stored != list.end())
                    return;
                list.append(change.reminder);
                self->saveReminders(list, change.reminder.deliveryOverride());
                return;
            }
            // An edit of a reminder deleted in the meantime is dropped and does not bring it back.
            if (stored == list.end())
                return;
            HealthReminder edited = change.reminder;
            // The switch is taken from the stored reminder, not from the editor's copy, so turning
            // it on elsewhere during the edit is not undone. A reminder that is off is turned on
            // only if enablesOnSave says so for the new schedule and date.
            edited.enabled = stored->enabled
                || stored->enablesOnSave(edited.schedule, edited.date, change.at);
            *stored = edited;
            self->saveReminders(list, std::nullopt);
        });
}

// Sends the settings window's edits through the same saveReminders as the list, so pruning and the
// permission request work alike for both. The callbacks are in place before the current state is
// pushed to the window.
void Nimbrella::bindHealthReminderEditing(NimbrellaSettings &window)
{
    QPointer<Nimbrella> self(this);
    window.onHealthRemindersChange = [self](const QList<HealthReminder> &reminders,
                                            const std::optional<NimboReminderDelivery> &createdWith) {
        if (self)
            self->saveReminders(reminders, createdWith);
    };
    window.newCustomReminderDelivery = [self] {
        // The floating window is the answer when the controller no longer exists, since the
        // callback must return some delivery.
        return self ? NimboReminderPreferences::lastUsedDeliveryForCreation(self->defaults)
                    : NimboReminderDelivery::floatingWindow;
    };
    healthReminders();
    pushHealthReminderState();
}

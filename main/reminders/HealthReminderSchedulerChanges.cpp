// Changes of the reminder state from outside: reminder actions, list
// changes and the commit beneath them, and the presentation gates.

#include "main/reminders/HealthReminderScheduler.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

// An absent map stays absent. Removing the last entry leaves an empty map, not nullopt.
template<typename Map>
void removeEntry(std::optional<Map> &map, const QUuid &id)
{
    if (map)
        map->remove(id);
}
} // namespace

// ---- reminder actions ---------------------------------------------------------

bool HealthReminderScheduler::snooze(const QUuid &id, int minutes)
{
    if (!m_isEnabled)
        return false;
    const HealthReminder *reminder = m_state.reminder(id);
    if (!reminder)
        return false;
    const bool snoozed = m_state.snoozedUntil && m_state.snoozedUntil->contains(id);
    // A disabled reminder can still be snoozed while it has a snooze entry or a presentation
    // stamp; the snooze then enables it again.
    if (!reminder->enabled && !snoozed && !m_lastPresented.contains(id))
        return false;
    if (reminder->displayTitle().isEmpty())
        return false;
    // Only a suppression stamped on the current calendar day blocks the snooze. An entry left from
    // an earlier day is ignored.
    const double t = now();
    if (m_state.suppressedOnDate && m_state.suppressedOnDate->contains(id)
        && calendar().isSameDay(m_state.suppressedOnDate->value(id), t))
        return false;
    // Minutes are held to 1 to 120 and turned into seconds: with t = 1000, 10 minutes end at 1600,
    // while 0 is taken as 1 minute.
    const double end = t + double(std::clamp(minutes, 1, 120)) * 60.0;
    HealthReminderState copy = m_state;
    if (!copy.snoozedUntil)
        copy.snoozedUntil = HealthReminderState::Dates();
    copy.snoozedUntil->insert(id, end);
    copy.reminder(id)->enabled = true;
    // Without its old date the reminder is planned afresh by commit. The pointer taken from
    // m_state above must not be used after that call, because commit replaces m_state.
    copy.nextDates.remove(id);
    commit(copy, {id});
    return true;
}

bool HealthReminderScheduler::postponeOneTimeReminder(const QUuid &id, double until, double now)
{
    // The finite check turns away NaN and infinity, and a target equal to now is refused too.
    if (!m_isEnabled || !std::isfinite(until) || !(until > now))
        return false;
    const HealthReminder *reminder = m_state.reminder(id);
    if (!reminder || !reminder->canPostponeToDate() || !reminder->enabled)
        return false;
    // The edit is made on a copy of the list, since update finds what changed by comparing the
    // given list with the untouched m_state.
    QList<HealthReminder> reminders = m_state.reminders;
    for (HealthReminder &r : reminders)
        if (r.id == id) {
            r.date = until;
            break;
        }
    update(reminders);
    return true;
}

bool HealthReminderScheduler::postponeNextReminder(const QUuid &id, double until, double now)
{
    if (!m_isEnabled || !std::isfinite(until) || !(until > now))
        return false;
    // A reminder with a postponement still pending is refused, so a second call cannot replace the
    // recorded original date with one that was already moved.
    const HealthReminder *reminder = m_state.reminder(id);
    if (!reminder || !reminder->canSchedule() || pendingPostponementIDs(now).contains(id))
        return false;
    if (reminder->schedule == HealthReminderSchedule::once)
        return postponeOneTimeReminder(id, until, now);
    // A continuous-use reminder has no planned calendar date to look up, so its target also serves
    // as the original.
    double original = until;
    if (!reminder->countsContinuousUse()) {
        // Plans on a scratch state without this reminder's snooze, postponement and suppression,
        // to learn when it would come next by its schedule alone. If that is 12:00 and the user
        // picks 12:30, the entry holds 12:00 as original and 12:30 as target. A reminder with no
        // planned date cannot be postponed.
        HealthReminderState scratch = m_state;
        removeEntry(scratch.snoozedUntil, id);
        removeEntry(scratch.postponedOccurrences, id);
        removeEntry(scratch.suppressedOnDate, id);
        const HealthReminderState::Dates planned = scratch.plan(now, calendar(), {});
        if (!planned.contains(id))
            return false;
        original = planned.value(id);
    }
    HealthReminderState copy = m_state;
    if (!copy.postponedOccurrences)
        copy.postponedOccurrences = QMap<QUuid, HealthReminderState::PostponedOccurrence>();
    copy.postponedOccurrences->insert(id, {original, until});
    // The postponement takes the place of an earlier snooze or skip for today; leaving either in
    // place would give the planner two competing instructions for the same reminder.
    removeEntry(copy.snoozedUntil, id);
    removeEntry(copy.suppressedOnDate, id);
    copy.nextDates.remove(id);
    commit(copy, {id});
    return true;
}

QSet<QUuid> HealthReminderScheduler::pendingPostponementIDs(double at) const
{
    QSet<QUuid> ids;
    // A postponement stays pending until both its dates have passed. An occurrence moved forward
    // from 100 to 90 is still pending at 95, because its original date lies ahead.
    if (m_state.postponedOccurrences)
        for (auto it = m_state.postponedOccurrences->cbegin(); it != m_state.postponedOccurrences->cend(); ++it)
            if (std::max(it->original, it->target) > at)
                ids.insert(it.key());
    // A snooze counts as a postponement only for continuous-use reminders; a snooze of another
    // kind does not stop postponeNextReminder.
    if (m_state.snoozedUntil)
        for (const HealthReminder &r : m_state.reminders)
            if (r.countsContinuousUse() && m_state.snoozedUntil->contains(r.id) && m_state.snoozedUntil->value(r.id) > at)
                ids.insert(r.id);
    return ids;
}

HealthReminderState::Dates HealthReminderScheduler::postponedReminderDates() const
{
    HealthReminderState::Dates dates;
    const double t = now();
    // Only the target matters here, so an occurrence moved to an earlier time leaves this result
    // once that time has come, even while pendingPostponementIDs still lists it.
    if (m_state.postponedOccurrences)
        for (auto it = m_state.postponedOccurrences->cbegin(); it != m_state.postponedOccurrences->cend(); ++it)
            if (it->target > t)
                dates.insert(it.key(), it->target);
    return dates;
}

std::optional<double> HealthReminderScheduler::pendingInAppOneTimeDate(const HealthReminder &reminder) const
{
    // The effective delivery decides, so a reminder configured for system notifications has a date
    // here while it is shown as a floating notice instead.
    if (effectiveDelivery(reminder) == NimboReminderDelivery::systemNotification)
        return std::nullopt;
    return HealthReminderState::pendingOneTimeDate(reminder, m_state.snoozedUntil.value_or(HealthReminderState::Dates()));
}

void HealthReminderScheduler::acknowledgeOneTimeReminder(const QUuid &id)
{
    const HealthReminder *reminder = m_state.reminder(id);
    if (!reminder)
        return;
    const auto pending = pendingInAppOneTimeDate(*reminder);
    if (!pending)
        return;
    // Only the very date that was shown can be acknowledged. If it was shown for 1000 and is now
    // pending for 1600, the call does nothing and the later showing survives.
    const auto shown = m_presentedOneTimeDates.constFind(id);
    if (shown != m_presentedOneTimeDates.constEnd() && *shown == *pending)
        suppressToday(id);
}

void HealthReminderScheduler::suppressToday(const QUuid &id)
{
    if (!m_state.reminder(id))
        return;
    HealthReminderState copy = m_state;
    HealthReminder *reminder = copy.reminder(id);
    // A one-time reminder has no later day to return on, so it is switched off. The others get a
    // stamp that lapses by itself when the calendar day changes.
    if (reminder->schedule == HealthReminderSchedule::once) {
        reminder->enabled = false;
    } else {
        if (!copy.suppressedOnDate)
            copy.suppressedOnDate = HealthReminderState::Dates();
        copy.suppressedOnDate->insert(id, now());
    }
    removeEntry(copy.snoozedUntil, id);
    copy.nextDates.remove(id);
    commit(copy, {id});
}

QSet<QUuid> HealthReminderScheduler::skippedToday() const
{
    QSet<QUuid> skipped;
    if (!m_state.suppressedOnDate)
        return skipped;
    const double t = now();
    // Stamps from earlier days may remain in the map; they are passed over here, not removed.
    for (auto it = m_state.suppressedOnDate->cbegin(); it != m_state.suppressedOnDate->cend(); ++it)
        if (calendar().isSameDay(it.value(), t))
            skipped.insert(it.key());
    return skipped;
}

void HealthReminderScheduler::resume()
{
    if (!m_state.pausedUntil)
        return;
    HealthReminderState copy = m_state;
    copy.pausedUntil.reset();
    // Interval reminders lose their dates so that commit plans them anew after the pause; the
    // other schedules go in with the dates they had.
    for (const HealthReminder &r : std::as_const(copy.reminders))
        if (r.schedule == HealthReminderSchedule::interval)
            copy.nextDates.remove(r.id);
    commit(copy, {});
}

void HealthReminderScheduler::pause(double until)
{
    if (m_state.pausedUntil == until)
        return;
    // An end that is not finite or not in the future lifts a running pause instead of setting one.
    if (!std::isfinite(until) || !(until > now())) {
        resume();
        return;
    }
    invalidatePendingRestSummaries();
    HealthReminderState copy = m_state;
    copy.pausedUntil = until;
    commit(copy, {});
}

// ---- list changes and commit ------------------------------------------------------

void HealthReminderScheduler::update(const QList<HealthReminder> &reminders)
{
    HealthReminderState next = m_state;
    QMap<QUuid, HealthReminder> current, given;
    QList<QUuid> currentOrder;
    // With duplicate ids the first entry counts, in the old list as in the new one. The separate
    // order list keeps the ids in list order, which the map would not.
    for (const HealthReminder &r : std::as_const(m_state.reminders))
        if (!current.contains(r.id)) {
            current.insert(r.id, r);
            currentOrder.append(r.id);
        }
    for (const HealthReminder &r : reminders)
        if (!given.contains(r.id))
            given.insert(r.id, r);

    QList<QUuid> scheduleChanged, contentChanged;
    // Only ids already in the state are compared. A newly added reminder has nothing to cancel,
    // and a removed one counts as a schedule change.
    for (const QUuid &id : std::as_const(currentOrder)) {
        const HealthReminder &old = current[id];
        if (!given.contains(id) || !given[id].matchesSchedule(old))
            scheduleChanged.append(id);
        if (!given.contains(id))
            continue;
        // This local hides the member function now() for the rest of the loop body.
        const HealthReminder &now = given[id];
        // Subtitles are compared as they resolve, so storing an override equal to the preset text
        // is no change.
        const QString oldSubtitle = old.storedSubtitleOverride.value_or(old.presetSubtitle());
        const QString newSubtitle = now.storedSubtitleOverride.value_or(now.presetSubtitle());
        if (old.displayTitle() != now.displayTitle() || oldSubtitle != newSubtitle
            || effectiveDelivery(old) != effectiveDelivery(now))
            contentChanged.append(id);
    }
    // Only a changed schedule drops the date, snooze, postponement and skip. A reminder with just
    // a new title, subtitle or delivery keeps them, but is still passed to commit for cancelling
    // so that its old notification goes.
    for (const QUuid &id : std::as_const(scheduleChanged)) {
        next.nextDates.remove(id);
        removeEntry(next.snoozedUntil, id);
        removeEntry(next.postponedOccurrences, id);
        removeEntry(next.suppressedOnDate, id);
    }
    next.reminders = reminders;
    commit(next, scheduleChanged + contentChanged);
}

void HealthReminderScheduler::commit(const HealthReminderState &newState, const QList<QUuid> &cancelling)
{
    // 1-2. Plan a working copy.
    HealthReminderState w = newState;
    // Stays empty while reminders are disabled, so each date in the old state then lands in the
    // cancel set.
    HealthReminderState::Dates planned;
    if (m_isEnabled) {
        const QList<QUuid> retainedList = inAppOneTimeDates(w).keys();
        planned = w.plan(now(), calendar(), QSet<QUuid>(retainedList.cbegin(), retainedList.cend()));
    }
    // 3.
    if (w == m_state)
        return;
    // 4. Cancel set.
    QList<QUuid> cancelSet = cancelling;
    // Adds reminders whose old date is gone or has moved. One planned for 1000 before and 1600 now
    // is cancelled; one still at 1000 keeps its notification.
    for (auto it = m_state.nextDates.cbegin(); it != m_state.nextDates.cend(); ++it)
        if ((!planned.contains(it.key()) || planned.value(it.key()) != it.value()) && !cancelSet.contains(it.key()))
            cancelSet.append(it.key());
    // 5.
    if (!cancelSet.isEmpty()) {
        QStringList ids;
        // Both identifiers are removed, as a reminder can have a regular or a fallback
        // notification.
        for (const QUuid &id : std::as_const(cancelSet))
            ids << regularIdentifier(id) << fallbackIdentifier(id);
        m_transport.remove(ids);
    }
    // 6-7.
    for (const QUuid &id : std::as_const(cancelSet))
        m_overlayDates.remove(id);
    // This walks the caller's list, not the wider cancel set: a reminder whose date merely moved
    // in planning keeps its continuous-use session and its presentation stamp.
    for (const QUuid &id : cancelling) {
        m_continuousUseSessions.remove(id);
        m_lastPresented.remove(id);
    }
    // 8.
    if (w.pausedUntil != m_state.pausedUntil) {
        // Starting, moving or ending a pause restarts continuous-use counting and forgets which
        // one-time reminders were shown.
        stopContinuousUseSampling();
        m_presentedOneTimeDates.clear();
    }
    // 9.
    const HealthReminderState::Dates pending = inAppOneTimeDates(w);
    // A shown mark is kept only while the same date is still pending, so a one-time reminder moved
    // to a new date no longer counts as shown.
    m_presentedOneTimeDates.removeIf([&pending](const auto &entry) {
        return !pending.contains(entry.key()) || pending.value(entry.key()) != entry.value();
    });
    // 10-12.
    for (const QUuid &id : std::as_const(cancelSet))
        m_scheduledIDs.remove(id);
    ++m_revision;
    // The steps above compare against the old state, so the assignment has to follow them. Saving,
    // onChange and refresh come after it and work with the new state.
    m_state = w;
    // 13-15.
    saveState();
    if (onChange)
        onChange();
    refresh();
}

void HealthReminderScheduler::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    m_defaults.setValue(QStringLiteral("healthRemindersEnabled"), enabled);
    ++m_revision;
    // Disabling drops the planned dates but leaves snoozes, postponements and skips in the state.
    // Enabling plans nothing here and leaves that to refresh.
    if (!enabled) {
        cancelAllPresentations();
        m_state.nextDates.clear();
        saveState();
    }
    if (onChange)
        onChange();
    refresh();
}

void HealthReminderScheduler::reset()
{
    ++m_revision;
    // Runs before the state is replaced, while the old reminders are still known.
    cancelAllPresentations();
    m_state = HealthReminderState();
    m_isEnabled = true;
    for (const char *key : {"healthReminderState", "healthRemindersEnabled", "healthReminderSnoozeMinutes",
                            "healthReminderDelivery", "healthReminderHealthDelivery", "healthReminderCustomDelivery"})
        m_defaults.remove(QString::fromLatin1(key));
    m_deliveries = NimboReminderDeliveries();
    if (onChange)
        onChange();
    refresh();
}

// ---- presentation gates ------------------------------------------------------

void HealthReminderScheduler::setNimboPresentationActive(bool active, bool suppressSystem)
{
    if (!m_terminationCompletions.isEmpty())
        return;
    // Suppression counts only during an active presentation: (false, true) gives no hold.
    const bool hold = active && suppressSystem;
    if (active == m_nimboPresentationActive && hold == m_suppressesSystemPresentation)
        return;
    if (active && !m_nimboPresentationActive)
        invalidatePendingRestSummaries();
    // Cleared at the start and at the end of a presentation, so shown marks do not carry over from
    // one to the other.
    if (active != m_nimboPresentationActive)
        m_presentedOneTimeDates.clear();
    m_nimboPresentationActive = active;
    if (hold != m_suppressesSystemPresentation) {
        // The revision moves when the hold begins and when it ends, but requests are cancelled
        // only when it begins.
        m_suppressesSystemPresentation = hold;
        ++m_systemPresentationRevision;
        if (hold)
            cancelPendingSystemReminders();
    }
    ++m_revision;
    refresh();
}

void HealthReminderScheduler::setPresentationPaused(bool paused)
{
    if (paused == m_presentationPaused)
        return;
    m_presentationPaused = paused;
    if (paused) {
        // Set on pausing and left set when the pause ends.
        m_hasPausedPresentation = true;
        cancelAllPresentations();
    }
    ++m_revision;
    refresh();
}

bool HealthReminderScheduler::allowsIntervalPresentation(const HealthReminder &reminder, double due, double now) const
{
    if (reminder.schedule != HealthReminderSchedule::interval)
        return true;
    if (!m_systemAwake)
        return false;
    if (m_state.pausedUntil && *m_state.pausedUntil > now)
        return false;
    const CalendarMath &cal = calendar();
    if (m_state.suppressedOnDate && m_state.suppressedOnDate->contains(reminder.id)
        && cal.isSameDay(m_state.suppressedOnDate->value(reminder.id), now))
        return false;
    if (!reminder.canSchedule())
        return false;
    // A postponed occurrence may fall outside the reminder's usual window. It passes if due
    // matches the target within a millisecond and now is at most 8 seconds away: due at 1000
    // passes at 1006, but at 1009 the window check below decides.
    if (m_state.postponedOccurrences && m_state.postponedOccurrences->contains(reminder.id)) {
        const auto &p = (*m_state.postponedOccurrences)[reminder.id];
        if (std::fabs(p.target - due) < 0.001 && std::fabs(now - due) <= 8.0)
            return true;
    }
    // The due time must lie in the same window as now, with the end excluded. In a 9:00 to 17:00
    // window, 9:00 passes and 17:00 does not, nor does a time left over from an earlier window.
    const auto window = reminder.intervalWindowContaining(now, cal);
    return window && window->first <= due && due < window->second;
}

bool HealthReminderScheduler::canPresentQueuedReminder(const HealthReminder &given) const
{
    if (!m_isEnabled || m_presentationPaused)
        return false;
    // The reminder is looked up again by id, so the current settings decide and not the queued
    // copy; a deleted one is refused.
    const HealthReminder *reminder = m_state.reminder(given.id);
    if (!reminder)
        return false;
    const double t = now();
    const auto stamp = m_lastPresented.constFind(given.id);
    // Stamps are offset from the clock's time base, so kUnixOffset is taken off before comparing.
    // Without a stamp the reminder is treated as due now.
    const double due = stamp != m_lastPresented.constEnd() ? *stamp - kUnixOffset : t;
    return allowsIntervalPresentation(*reminder, due, t);
}

void HealthReminderScheduler::invalidatePendingRestSummaries()
{
    // Raised even when nothing is pending, so a revision noted earlier no longer matches.
    ++m_restSummaryRevision;
    if (!m_pendingRestSummaries.isEmpty())
        m_transport.remove(QStringList(m_pendingRestSummaries.cbegin(), m_pendingRestSummaries.cend()));
    m_pendingRestSummaries.clear();
}

void HealthReminderScheduler::cancelPendingSystemReminders()
{
    QList<QUuid> ids;
    for (const HealthReminder &r : std::as_const(m_state.reminders))
        if (!ids.contains(r.id))
            ids.append(r.id);
    // Scheduled ids can include reminders no longer in the list, whose requests must go too. The
    // set itself is left unchanged.
    for (const QUuid &id : std::as_const(m_scheduledIDs))
        if (!ids.contains(id))
            ids.append(id);
    if (ids.isEmpty())
        return;
    QStringList identifiers;
    for (const QUuid &id : std::as_const(ids))
        identifiers << regularIdentifier(id) << fallbackIdentifier(id);
    m_transport.remove(identifiers);
}

// The planner of HealthReminderState: brings the plan state up to date and
// computes every reminder's next moment. Pure: no clock, no settings.

#include "main/reminders/HealthReminderState.h"

#include "platform/CalendarMath.h"

#include <algorithm>

// A snooze wins over the reminder's own date and counts even when the reminder is disabled. The
// result may lie in the past; callers compare it with the current time themselves.
std::optional<double> HealthReminderState::pendingOneTimeDate(const HealthReminder &reminder, const Dates &snoozes)
{
    if (reminder.schedule != HealthReminderSchedule::once || reminder.displayTitle().isEmpty())
        return std::nullopt;
    if (const auto it = snoozes.constFind(reminder.id); it != snoozes.constEnd())
        return *it;
    if (reminder.enabled)
        return reminder.date;
    return std::nullopt;
}

// Works in place: the reminders, pause, maps and nextDates are all rewritten, not just the
// returned dates. The rules in step 5 depend on their order, since each may settle a reminder
// before a later one sees it.
HealthReminderState::Dates HealthReminderState::plan(double now, const CalendarMath &calendar,
                                                     const QSet<QUuid> &retainOneTimeIDs)
{
    // 1. Pause.
    if (pausedUntil && *pausedUntil <= now)
        pausedUntil.reset();
    // An expired pause is gone by now, so base is never earlier than now.
    const double base = pausedUntil.value_or(now);

    // 2. Reminders: normalised, first of each identifier.
    QList<HealthReminder> kept;
    QSet<QUuid> ids;
    for (const HealthReminder &r : std::as_const(reminders)) {
        if (ids.contains(r.id))
            continue;
        ids.insert(r.id);
        kept.append(r.normalized(now));
    }
    reminders = kept;

    // 3. Filter the maps.
    Dates snoozes;
    if (snoozedUntil)
        for (auto it = snoozedUntil->cbegin(); it != snoozedUntil->cend(); ++it)
            if (ids.contains(it.key()))
                snoozes.insert(it.key(), it.value());
    QMap<QUuid, PostponedOccurrence> postponed;
    // An entry outlives its target while the original is still ahead, because rules h and j need
    // the original to skip the occurrence that was moved.
    if (postponedOccurrences)
        for (auto it = postponedOccurrences->cbegin(); it != postponedOccurrences->cend(); ++it)
            if (ids.contains(it.key()) && (it->original > now || it->target + kLateness > now))
                postponed.insert(it.key(), it.value());
    Dates suppressed;
    if (suppressedOnDate)
        for (auto it = suppressedOnDate->cbegin(); it != suppressedOnDate->cend(); ++it)
            if (ids.contains(it.key()) && calendar.isSameDay(it.value(), now))
                suppressed.insert(it.key(), it.value());

    // 4. Tomorrow.
    const std::optional<double> tomorrowStart = calendar.addingDays(calendar.startOfDay(now), 1);
    Dates result;

    // 5. Each reminder, first rule that settles it.
    for (HealthReminder &r : reminders) {
        const QUuid id = r.id;
        const bool suppressedToday = suppressed.contains(id);
        // A reminder suppressed today may not fire before tomorrow starts, or before the pause
        // ends if that is later.
        const double earliest = suppressedToday ? std::max(base, tomorrowStart.value_or(base)) : base;
        const auto postponedIt = postponed.constFind(id);
        const bool hasPostponed = postponedIt != postponed.constEnd();
        std::optional<double> postponedTarget;
        if (hasPostponed && postponedIt->target > now && postponedIt->target >= earliest)
            postponedTarget = postponedIt->target;

        // a. Snoozed interval reminder.
        if (r.schedule == HealthReminderSchedule::interval && snoozes.contains(id)) {
            // The snooze is taken out first and put back only if a date is found. Otherwise the
            // reminder falls through to the ordinary rules without it.
            const double snooze = snoozes.take(id);
            if (snooze > now && r.canSchedule() && !suppressedToday) {
                if (const auto d = r.nextIntervalDate(std::max(earliest, snooze), calendar, false)) {
                    snoozes.insert(id, *d);
                    result.insert(id, *d);
                    continue;
                }
            }
        }
        // b. Retained one-time reminder.
        if (const auto pending = pendingOneTimeDate(r, snoozes);
            pending && retainOneTimeIDs.contains(id) && !suppressedToday) {
            // Stays enabled with its date even if that has passed; rule f would otherwise switch
            // it off while it is being retained.
            r.enabled = true;
            result.insert(id, *pending);
            continue;
        }
        // c. Running snooze.
        if (const auto it = snoozes.constFind(id); it != snoozes.constEnd() && *it > now && !suppressedToday) {
            // A snooze that ends inside the pause stays in the map but gets no planned date.
            if (*it >= base)
                result.insert(id, *it);
            continue;
        }
        // d. Finished snooze.
        if (snoozes.remove(id) > 0 && r.schedule == HealthReminderSchedule::once) {
            r.enabled = false;
            continue;
        }
        // e. Not schedulable.
        if (!r.enabled || r.displayTitle().isEmpty())
            continue;
        // f. One-time.
        if (r.schedule == HealthReminderSchedule::once) {
            // A date between now and earliest, such as one inside a pause, leaves the reminder
            // enabled but unplanned.
            if (r.date <= now)
                r.enabled = false;
            else if (r.date >= earliest)
                result.insert(id, r.date);
            continue;
        }
        // g. No weekdays.
        if (r.storedWeekdays && r.storedWeekdays->isEmpty())
            continue;
        // h. Daily.
        if (r.schedule == HealthReminderSchedule::daily) {
            const QSet<int> weekdays = r.effectiveWeekdays();
            // Stepping back one second lets an occurrence exactly at earliest count, for example
            // 09:00 when the pause ends at 09:00.
            double cursor = earliest > now ? earliest - 1 : earliest;
            std::optional<double> accepted;
            // Eight tries cover a week plus one skipped occurrence. For a Monday-only reminder
            // whose 09:00 today was postponed, today is try 1 and next Monday is try 8.
            for (int i = 0; i < 8; ++i) {
                const auto candidate = calendar.nextDate(cursor, int(r.hour), int(r.minute), 0);
                if (!candidate)
                    break;
                if (*candidate >= earliest && !(hasPostponed && *candidate == postponedIt->original)
                    && weekdays.contains(calendar.weekday(*candidate))) {
                    accepted = candidate;
                    break;
                }
                cursor = *candidate;
            }
            if (postponedTarget && (!accepted || *postponedTarget < *accepted))
                result.insert(id, *postponedTarget);
            else if (accepted)
                result.insert(id, *accepted);
            continue;
        }
        // i. Interval counting continuous use.
        if (r.countsContinuousUse()) {
            // The clock cannot tell when enough use has built up, so only a postponed target gets
            // a date here.
            if (postponedTarget)
                result.insert(id, *postponedTarget);
            continue;
        }
        // j. Interval on the clock.
        const double searchStart = earliest > now ? earliest : now + 0.001;
        auto candidate = r.nextIntervalDate(searchStart, calendar, true);
        if (hasPostponed && candidate && *candidate == postponedIt->original)
            candidate = r.nextIntervalDate(*candidate + 1, calendar, true);
        if (candidate && postponedTarget)
            result.insert(id, std::min(*candidate, *postponedTarget));
        else if (candidate)
            result.insert(id, *candidate);
        else if (postponedTarget)
            result.insert(id, *postponedTarget);
    }

    // 6. Store.
    snoozedUntil = snoozes.isEmpty() ? std::nullopt : std::optional<Dates>(snoozes);
    postponedOccurrences = postponed.isEmpty() ? std::nullopt : std::optional<QMap<QUuid, PostponedOccurrence>>(postponed);
    suppressedOnDate = suppressed.isEmpty() ? std::nullopt : std::optional<Dates>(suppressed);
    nextDates = result;
    return result;
}

/*
 * Derives the two display lists from the stored reminders and decides which one-time reminders
 * have expired; the lists are built anew on each call.
 */
#include "main/settings/NimboReminderListSnapshot.h"

#include <algorithm>
#include <limits>

QList<HealthReminder> NimboReminderListSnapshot::enabled() const
{
    QList<HealthReminder> list;
    for (const HealthReminder &r : reminders)
        if (r.enabled)
            list.append(r);
    const auto due = [this](const HealthReminder &r) {
        // A missing due date counts as infinity, so due dates of 300, none and 100 come out as
        // 100, 300, none.
        return nextDueByID.value(r.id, std::numeric_limits<double>::infinity());
    };
    std::stable_sort(list.begin(), list.end(), [&](const HealthReminder &a, const HealthReminder &b) { return due(a) < due(b); });
    return list;
}

QList<HealthReminder> NimboReminderListSnapshot::disabled() const
{
    QList<HealthReminder> list;
    for (auto it = reminders.crbegin(); it != reminders.crend(); ++it)
        if (!it->enabled)
            list.append(*it);
    return list;
}

bool NimboReminderListSnapshot::operator==(const NimboReminderListSnapshot &other) const
{
    return reminders == other.reminders && nextDueByID == other.nextDueByID && postponedByID == other.postponedByID
        && pendingPostponementIDs == other.pendingPostponementIDs && pauseMessage == other.pauseMessage
        && allowsChanges == other.allowsChanges;
}

bool isExpiredOneTimeReminder(const HealthReminder &reminder, double now)
{
    // A date equal to now already counts: at 500 a reminder dated 500 has expired, one dated 501
    // has not.
    return reminder.isCustom() && reminder.schedule == HealthReminderSchedule::once && !reminder.enabled
        && !(reminder.date > now);
}

// Check: the order of the reminder list's two lists, and which reminders
// count as expired, on reminders made in memory only.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminderState.h"
#include "main/self-check/NimboReminderFixtures.h"
#include "main/settings/NimboReminderListSnapshot.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

// Sorts nine reminders through a hand-filled snapshot and compares the identifiers of its enabled
// and disabled lists with fixed sequences. It then runs the expiry test on each reminder against
// the same instant the due dates were built from. The first mismatch ends the check with false.
bool Nimbrella::testReminderListOrdering()
{
    Clock &clock = m_platform.clock();
    auto current = [&clock] { return Clock::referenceSeconds(clock.now()); };
    using Schedule = HealthReminderSchedule;
    const HealthReminder later = NimboReminderFixtures::custom(QStringLiteral("Later"), Schedule::interval, current() + 3600, true);
    const HealthReminder noDate = NimboReminderFixtures::custom(QStringLiteral("No date"), Schedule::interval, current() + 3600, true);
    const HealthReminder sooner = NimboReminderFixtures::custom(QStringLiteral("Sooner"), Schedule::interval, current() + 3600, true);
    const HealthReminder sameTime = NimboReminderFixtures::custom(QStringLiteral("Same time"), Schedule::interval, current() + 3600, true);
    const HealthReminder inactive = NimboReminderFixtures::custom(QStringLiteral("Inactive"), Schedule::interval, current() + 3600, false);
    // Read once, so that the dates below and the expiry test share one instant; "Expired" then
    // falls exactly on the boundary and must count as expired.
    const double now = current();
    const HealthReminder expired = NimboReminderFixtures::custom(QStringLiteral("Expired"), Schedule::once, now, false);
    const HealthReminder future = NimboReminderFixtures::custom(QStringLiteral("Future"), Schedule::once, now + 60, false);
    // Overdue but still enabled: it belongs in the enabled list and must not count as expired.
    const HealthReminder pending = NimboReminderFixtures::custom(QStringLiteral("Pending"), Schedule::once, now - 60, true);
    const HealthReminder builtIn = HealthReminderState::builtInReminders().constFirst();

    NimboReminderListSnapshot snapshot;
    snapshot.reminders = {later, noDate, sooner, sameTime, inactive, expired, future, pending, builtIn};
    // Sorting goes by this map, not by a reminder's own date: "No date" is set for an hour ahead,
    // yet ends up behind "Later" because it has no entry here.
    snapshot.nextDueByID = {{later.id, now + 60}, {sooner.id, now}, {sameTime.id, now}};
    snapshot.allowsChanges = true;

    // Equal due dates keep the stored order; reminders without one go last.
    if (NimboReminderFixtures::ids(snapshot.enabled()) != QList<QUuid>{sooner.id, sameTime.id, later.id, noDate.id, pending.id})
        return false;
    // The four disabled reminders are expected in the reverse of their stored order.
    if (NimboReminderFixtures::ids(snapshot.disabled()) != QList<QUuid>{builtIn.id, future.id, expired.id, inactive.id})
        return false;
    QSet<QUuid> expiredIDs;
    for (const HealthReminder &reminder : std::as_const(snapshot.reminders))
        if (isExpiredOneTimeReminder(reminder, now))
            expiredIDs.insert(reminder.id);
    return expiredIDs == QSet<QUuid>{expired.id};
}

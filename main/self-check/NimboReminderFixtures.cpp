/*
 * Builds a custom reminder in memory, with a new random identifier on each call, so two reminders
 * made from the same arguments still differ by their id.
 */
#include "main/self-check/NimboReminderFixtures.h"

namespace NimboReminderFixtures {

HealthReminder custom(const QString &title, HealthReminderSchedule schedule, double date, bool enabled)
{
    HealthReminder reminder;
    reminder.id = QUuid::createUuid();
    reminder.storedKind = HealthReminderKind::custom;
    reminder.title = title;
    reminder.enabled = enabled;
    reminder.schedule = schedule;
    reminder.intervalMinutes = 60;
    reminder.hour = 9;
    reminder.minute = 0;
    reminder.date = date;
    return reminder;
}

} // namespace NimboReminderFixtures

#pragma once

#include "main/reminders/HealthReminder.h"

#include <QList>
#include <QUuid>

// Reminders the self-check's scenarios make for themselves, and their identifiers.
namespace NimboReminderFixtures {

// A custom reminder with a new identifier: every 60 minutes or at 9:00 by its
// schedule, on every weekday, with nothing of its look or delivery overridden.
HealthReminder custom(const QString &title, HealthReminderSchedule schedule, double date, bool enabled = true);

// The identifiers of reminders, rules or anything else with an `id`, in order.
template<typename T>
QList<QUuid> ids(const QList<T> &items)
{
    QList<QUuid> result;
    for (const T &item : items)
        result << item.id;
    return result;
}

} // namespace NimboReminderFixtures

#pragma once

#include "main/reminders/HealthReminder.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// What the reminder list window shows: every reminder with its planned and
// moved dates, why reminders are paused, and whether changes are allowed now.
// Dates are seconds since 2001-01-01 UTC.
struct NimboReminderListSnapshot
{
    QList<HealthReminder> reminders;
    QMap<QUuid, double> nextDueByID;
    QMap<QUuid, double> postponedByID;
    QSet<QUuid> pendingPostponementIDs;
    std::optional<QString> pauseMessage;
    bool allowsChanges = false;

    // Switched-on reminders, earliest due first; those without a due date
    // last; ties keep their stored order.
    QList<HealthReminder> enabled() const;
    // Switched-off reminders, the last stored first.
    QList<HealthReminder> disabled() const;

    bool operator==(const NimboReminderListSnapshot &other) const;
};

// A custom one-time reminder that is switched off and whose time has come.
bool isExpiredOneTimeReminder(const HealthReminder &reminder, double now);

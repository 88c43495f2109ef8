#pragma once

#include "main/reminders/HealthReminder.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <optional>

class CalendarMath;
class UserDefaults;

// Everything the reminder engine remembers between runs: the reminder list
// and its plan state (global pause, next moments, snoozes, moved occurrences,
// skips for the day). Persisted as one JSON document under "healthReminderState".
struct HealthReminderState
{
    struct PostponedOccurrence
    {
        double original = 0;
        double target = 0;
        bool operator==(const PostponedOccurrence &) const = default;
    };
    using Dates = QMap<QUuid, double>;

    static constexpr const char *kDefaultsKey = "healthReminderState";
    static constexpr const char *kUnreadableKey = "healthReminderState.unreadable";
    // Seconds a due or moved occurrence still counts after its time.
    static constexpr double kLateness = 8.0;

    QList<HealthReminder> reminders = builtInReminders();
    std::optional<double> pausedUntil;
    Dates nextDates;
    std::optional<Dates> snoozedUntil;
    std::optional<QMap<QUuid, PostponedOccurrence>> postponedOccurrences;
    std::optional<Dates> suppressedOnDate;

    static const QList<HealthReminder> &builtInReminders();

    // The stored state, or the default one when nothing readable is stored;
    // missing eye-rest and mindfulness reminders are added back. An unreadable
    // document is copied to "healthReminderState.unreadable" (once per
    // distinct content) so that the next save cannot lose it.
    static HealthReminderState load(UserDefaults &defaults);

    QByteArray toJson() const;
    static std::optional<HealthReminderState> fromJson(const QByteArray &data);

    // Brings the plan state up to date at `now` and returns the next moment
    // of every reminder that has one (also stored in nextDates).
    Dates plan(double now, const CalendarMath &calendar, const QSet<QUuid> &retainOneTimeIDs);
    // The pending moment of a one-time reminder: its snooze end, else its
    // date while it is switched on. Does not look at the current time.
    static std::optional<double> pendingOneTimeDate(const HealthReminder &reminder, const Dates &snoozes);

    // The first reminder with this identifier.
    const HealthReminder *reminder(const QUuid &id) const;
    HealthReminder *reminder(const QUuid &id);

    bool operator==(const HealthReminderState &) const = default;
};

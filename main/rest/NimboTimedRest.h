#pragma once

#include <QDateTime>
#include <QList>

#include <optional>

// The lengths of a short rest.
enum class NimboRestDuration { five, fifteen, twentyFive };

namespace NimboRestDurations {
inline const QList<NimboRestDuration> allCases{NimboRestDuration::five, NimboRestDuration::fifteen,
                                               NimboRestDuration::twentyFive};
// 300, 900 or 1500.
int seconds(NimboRestDuration duration);
// 5, 15 or 25, as menus, settings and automation give it.
int minutes(NimboRestDuration duration);
// 15 and 25 name their duration; anything else is five minutes.
NimboRestDuration fromMinutes(qint64 minutes);
// Exactly 5, 15 or 25; nothing for any other number.
std::optional<NimboRestDuration> exactlyFromMinutes(qint64 minutes);
} // namespace NimboRestDurations

// A running short rest.
struct NimboTimedRest
{
    static constexpr int kExtensionSeconds = 300;

    QDateTime deadline;
    int durationSeconds = 0;
    bool isComplete = false;

    // Seconds to the deadline, rounded up, within 0…durationSeconds.
    int secondsRemaining(const QDateTime &at) const;
    bool operator==(const NimboTimedRest &) const = default;
};

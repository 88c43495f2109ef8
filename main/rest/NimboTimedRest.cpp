/*
 * Converts rest lengths to seconds and minutes and back, and derives the time left from the
 * deadline instead of counting down.
 */
#include "main/rest/NimboTimedRest.h"

#include <algorithm>
#include <cmath>

// Relies on the order of the enumerators: fifteen is 1, so 300 + 600 = 900.
int NimboRestDurations::seconds(NimboRestDuration duration) { return 300 + 600 * int(duration); }

int NimboRestDurations::minutes(NimboRestDuration duration) { return int(duration) * 10 + 5; }

NimboRestDuration NimboRestDurations::fromMinutes(qint64 minutes)
{
    return exactlyFromMinutes(minutes).value_or(NimboRestDuration::five);
}

std::optional<NimboRestDuration> NimboRestDurations::exactlyFromMinutes(qint64 minutes)
{
    for (NimboRestDuration d : allCases)
        if (NimboRestDurations::minutes(d) == minutes)
            return d;
    return std::nullopt;
}

int NimboTimedRest::secondsRemaining(const QDateTime &at) const
{
    const double left = double(at.msecsTo(deadline)) / 1000.0;
    // With 0.2 seconds left this gives 1; after the deadline it gives 0. The inner `max` keeps the
    // bounds in the order `std::clamp` requires.
    return std::clamp(int(std::ceil(left)), 0, std::max(0, durationSeconds));
}

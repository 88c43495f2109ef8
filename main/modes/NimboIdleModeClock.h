#pragma once

#include <optional>

// The idle-mode countdown: idle time counts only from the moment idle mode
// could start, so input idleness from before that is not credited.
struct NimboIdleModeClock
{
    // System uptime (seconds) from which idle time may count; none restarts
    // the countdown at the next check.
    std::optional<double> eligibleSince;

    // Seconds left before `threshold` seconds of counted idleness at `at`.
    double remaining(double at, double inputIdle, double threshold);
};

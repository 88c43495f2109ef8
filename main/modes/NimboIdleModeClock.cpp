/*
 * Counts the smaller of input idleness and time since eligibility against the threshold, stopping
 * at zero.
 */
#include "main/modes/NimboIdleModeClock.h"

#include <algorithm>

double NimboIdleModeClock::remaining(double at, double inputIdle, double threshold)
{
    if (!eligibleSince)
        eligibleSince = at;
    // Eligible for 60 s, input idle for 200 s, threshold 300 s: 60 count and 240 remain.
    const double counted = std::min(std::max(0.0, at - *eligibleSince), std::max(0.0, inputIdle));
    return std::max(0.0, threshold - counted);
}

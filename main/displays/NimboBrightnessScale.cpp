/*
 * Converts between percent values and positions on a slider track. ticks divides the range,
 * fraction and value map through those ticks in opposite directions, and snapped pulls a value to
 * a nearby tick.
 */
#include "main/displays/NimboBrightnessScale.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace NimboBrightnessScale {

// For 20 to 85 the quarters are 36.25, 52.5 and 68.75. The outer two lie within 1.25 of 35 and 70,
// the middle one does not, giving 20, 35, 53, 70, 85.
QList<int> ticks(int minimum, int maximum)
{
    const int span = maximum - minimum;
    if (span < 12)
        return {minimum, maximum};
    QList<int> result{minimum};
    for (int i = 1; i <= 3; ++i) {
        const double f = minimum + span * i / 4.0;
        const double g = 5 * std::round(f / 5);
        result.append(std::fabs(f - g) <= 1.25 ? int(g) : int(std::round(f)));
    }
    result.append(maximum);
    return result;
}

double fraction(double value, const QList<int> &ticks)
{
    const qsizetype n = ticks.size();
    if (n < 2 || value <= ticks.first())
        return 0;
    qsizetype i = 1;
    while (i < n && value > ticks[i])
        ++i;
    if (i == n)
        return 1;
    return ((value - ticks[i - 1]) / (ticks[i] - ticks[i - 1]) + double(i - 1)) / double(n - 1);
}

double value(double fraction, const QList<int> &ticks)
{
    const qsizetype n = ticks.size();
    if (n < 2)
        return n ? ticks.first() : 0;
    const double q = double(n - 1) * std::clamp(fraction, 0.0, 1.0);
    // At fraction 1 the index must stay on the last segment, as i + 1 is read below.
    const qsizetype i = std::min<qsizetype>(n - 2, qsizetype(q));
    return ticks[i] + (ticks[i + 1] - ticks[i]) * (q - double(i));
}

int snapped(int value, int minimum, int maximum)
{
    const int c = std::clamp(value, minimum, maximum);
    if (c == minimum || c == maximum)
        return c;
    const QList<int> all = ticks(minimum, maximum);
    std::optional<int> nearest;
    for (qsizetype i = 1; i + 1 < all.size(); ++i)
        if (!nearest || std::abs(all[i] - c) < std::abs(*nearest - c))
            nearest = all[i];
    // On 0 to 100, 30 snaps to 25; near the ends only 3 points count, so 3 becomes 0 but 4 stays.
    if (nearest && std::abs(*nearest - c) < 6)
        return *nearest;
    for (int t : all)
        if (std::abs(t - c) < 4)
            return t;
    return c;
}

} // namespace NimboBrightnessScale

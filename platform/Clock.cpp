/*
 * Converts reference seconds to UTC, rounded to milliseconds; NaN or infinity gives an invalid
 * QDateTime.
 */
#include "platform/Clock.h"

#include <QTimeZone>

#include <cmath>

QDateTime Clock::fromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + double(kUnixOffset)) * 1000.0)), Qt::UTC);
}

/*
 * Turns a sizing to and from its stored name and decides whether media is cropped; fromRawValue()
 * searches allCases(), so a case left out of that list could be stored but not read back.
 */
#include "main/media/NimboMediaSizing.h"

#include <cmath>

namespace NimboMediaSizingName {

QString rawValue(NimboMediaSizing sizing)
{
    switch (sizing) {
    case NimboMediaSizing::fill: return QStringLiteral("fill");
    case NimboMediaSizing::fit: return QStringLiteral("fit");
    case NimboMediaSizing::adaptive: return QStringLiteral("adaptive");
    }
    return QStringLiteral("fill");
}

std::optional<NimboMediaSizing> fromRawValue(const QString &name)
{
    for (NimboMediaSizing sizing : allCases())
        if (rawValue(sizing) == name)
            return sizing;
    return std::nullopt;
}

QList<NimboMediaSizing> allCases()
{
    return {NimboMediaSizing::fill, NimboMediaSizing::fit, NimboMediaSizing::adaptive};
}

} // namespace NimboMediaSizingName

bool mediaSizingFills(NimboMediaSizing sizing, QSizeF media, QSizeF viewport)
{
    switch (sizing) {
    case NimboMediaSizing::fill: return true;
    case NimboMediaSizing::fit: return false;
    case NimboMediaSizing::adaptive: break;
    }
    for (double v : {media.width(), media.height(), viewport.width(), viewport.height()})
        if (!std::isfinite(v) || v <= 0)
            return false;
    const double r = (media.width() / media.height()) / (viewport.width() / viewport.height());
    // The smaller of r and 1/r treats wider and taller media alike: 16:9 in a 16:10 viewport gives
    // r = 1.11 and 0.9, so it fills; 4:3 in 16:9 gives 0.75 and is fitted.
    return std::min(r, 1 / r) >= 0.88;
}

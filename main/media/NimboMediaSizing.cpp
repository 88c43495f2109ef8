#include "main/media/NimboMediaSizing.h"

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

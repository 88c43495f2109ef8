/*
 * Reads loosely typed QVariant values strictly: the readers check the stored type before
 * converting, so a value of the wrong type gives none instead of Qt's lenient conversion. The map
 * helpers pass a looked-up value through these readers; a missing key yields an invalid QVariant,
 * which fails the type check like a wrong type does. Text is counted and cut at grapheme
 * boundaries, not by UTF-16 units.
 */
#include "main/styles/StyleValues.h"

#include <QTextBoundaryFinder>

#include <cmath>

namespace StyleValues {

std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
        return value.toDouble();
    case QMetaType::Double: case QMetaType::Float: {
        const double d = value.toDouble();
        // NaN and the infinities stop here, so the clamping and truncating callers get finite
        // numbers only.
        if (!std::isfinite(d))
            return std::nullopt;
        return d;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> wholeNumber(const QVariant &value)
{
    const auto d = number(value);
    if (!d || std::trunc(*d) != *d)
        return std::nullopt;
    return d;
}

std::optional<bool> boolean(const QVariant &value)
{
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

bool boolOf(const QVariantMap &map, const QString &key, bool fallback)
{
    return boolean(map.value(key)).value_or(fallback);
}

std::optional<QString> string(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QVariantMap> dictionary(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

QVariantMap dictionaryOf(const QVariantMap &map, const QString &key)
{
    return dictionary(map.value(key)).value_or(QVariantMap());
}

double clamped(const QVariantMap &map, const QString &key, double low, double high, double fallback)
{
    const auto d = number(map.value(key));
    // `low` must not exceed `high`, as std::clamp requires. The fallback is returned as given, not
    // clamped.
    return d ? std::clamp(*d, low, high) : fallback;
}

double fraction(double value)
{
    const double bounded = value <= 0 ? 0.0 : (value > 1 ? 1.0 : value);
    // 0.125 becomes 12.5, rounds to 13 and gives 0.13; 1.7 is first bounded to 1.
    return std::round(bounded * 100) / 100;
}

std::optional<QUuid> uuid(const QVariant &value)
{
    const auto text = string(value);
    // The length test rejects the forms with braces, which fromString would accept.
    if (!text || text->size() != 36)
        return std::nullopt;
    const QUuid parsed = QUuid::fromString(*text);
    // fromString returns the null UUID for text it cannot parse, so a null result counts as a
    // failure unless the text is exactly this one.
    if (parsed.isNull() && *text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return parsed;
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QPointF> pointArray(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value.toList();
    if (list.size() != 2)
        return std::nullopt;
    const auto x = number(list[0]);
    const auto y = number(list[1]);
    if (!x || !y)
        return std::nullopt;
    // Coordinates out of range are pulled in, not rejected: [1.4, -0.2] gives (1, 0).
    return QPointF(std::clamp(*x, 0.0, 1.0), std::clamp(*y, 0.0, 1.0));
}

QString trimmed(const QString &text)
{
    return text.trimmed();
}

int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The position test keeps a boundary at 0 from being counted as a character.
    while (finder.toNextBoundary() != -1 && finder.position() > 0)
        ++count;
    return count;
}

QString prefixCharacters(const QString &text, int count)
{
    // A character takes at least one UTF-16 unit, so text with no more units than `count` cannot
    // hold too many characters.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

} // namespace StyleValues

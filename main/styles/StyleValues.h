#pragma once

#include <QPointF>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

#include "main/styles/NimboEnum.h"

#include <optional>

// Readers of the property-list values in stored style dictionaries: each
// gives none for an absent or unusable value, so every field can fall back
// to its own default.
namespace StyleValues {

// Any finite numeric value; a Boolean is not a number.
std::optional<double> number(const QVariant &value);
// A numeric value that is exactly an integer (as a double, so that huge
// values still clamp).
std::optional<double> wholeNumber(const QVariant &value);
std::optional<bool> boolean(const QVariant &value);
std::optional<QString> string(const QVariant &value);
std::optional<QVariantMap> dictionary(const QVariant &value);
// The dictionary under `key`, else an empty one.
QVariantMap dictionaryOf(const QVariantMap &map, const QString &key);

// The Boolean under `key`, else `fallback`.
bool boolOf(const QVariantMap &map, const QString &key, bool fallback);
// The case of E named by the text under `key`, else none.
template<typename E>
std::optional<E> enumOf(const QVariantMap &map, const QString &key)
{
    const auto s = string(map.value(key));
    return s ? NimboEnum::fromRawValue<E>(*s) : std::nullopt;
}

// A finite number clamped into [low, high], else `fallback`.
double clamped(const QVariantMap &map, const QString &key, double low, double high, double fallback);
// Clamped to 0...1 and rounded to hundredths, halves away from zero.
double fraction(double value);

// A UUID in its 36-character text form (either case), else none.
std::optional<QUuid> uuid(const QVariant &value);
// The upper-case text form of a UUID.
QString uuidText(const QUuid &uuid);

// An array [x, y] of two finite numbers (not Booleans), each clamped to 0...1.
std::optional<QPointF> pointArray(const QVariant &value);

// Trimmed of white space and line breaks at both ends.
QString trimmed(const QString &text);
// The number of user-perceived characters (a letter with its marks, an
// emoji sequence) in `text`.
int characterCount(const QString &text);
// The first `count` user-perceived characters of `text`.
QString prefixCharacters(const QString &text, int count);

} // namespace StyleValues

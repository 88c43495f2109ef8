/*
 * Reads single tool arguments from a JSON object, giving nullopt for a missing key, a wrong type
 * or an unusable value.
 */
#include "main/automation/NimboAutomationArguments.h"

#include <QJsonValue>

#include <cmath>

namespace NimboAutomationArguments {

std::optional<QString> stringArgument(const QJsonObject &arguments, const QString &key)
{
    const QJsonValue v = arguments.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<qint64> integerArgument(const QJsonObject &arguments, const QString &key)
{
    const QJsonValue v = arguments.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The bound lies below 2^53, about 9.007e15, so accepted doubles hold whole numbers exactly;
    // 1e16 is refused.
    if (!std::isfinite(d) || std::floor(d) != d || std::abs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}

std::optional<QUuid> uuidArgument(const QJsonObject &arguments, const QString &key)
{
    const auto text = stringArgument(arguments, key);
    // fromString also takes the 38-character braced form, which this length check excludes.
    if (!text || text->size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(*text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

} // namespace NimboAutomationArguments

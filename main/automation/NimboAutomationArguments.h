#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// The tools' readings of one argument: a value counts only when it has the
// JSON type asked for, otherwise it reads as absent.
namespace NimboAutomationArguments {

std::optional<QString> stringArgument(const QJsonObject &arguments, const QString &key);
// A whole number that fits; 40.5 is none.
std::optional<qint64> integerArgument(const QJsonObject &arguments, const QString &key);
// A string holding a UUID in its 36-character form, in either letter case.
std::optional<QUuid> uuidArgument(const QJsonObject &arguments, const QString &key);

} // namespace NimboAutomationArguments

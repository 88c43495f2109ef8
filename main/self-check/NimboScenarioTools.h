#pragma once

#include "main/automation/NimboAutomationResult.h"

#include <QJsonValue>
#include <QString>

// What the automation scenarios expect of a tool call's outcome.
namespace NimboScenarioTools {

// A failure with exactly this code; the message is not compared.
inline bool failsWith(const NimboAutomationResult &outcome, const char *code)
{
    return !outcome.isSuccess() && outcome.code() == QLatin1String(code);
}

// A success whose value under `key` has the type of `expected` and equals it.
inline bool resultIs(const NimboAutomationResult &outcome, const QString &key, const QJsonValue &expected)
{
    if (!outcome.isSuccess())
        return false;
    const QJsonValue value = outcome.result().value(key);
    return value.type() == expected.type() && value == expected;
}

} // namespace NimboScenarioTools

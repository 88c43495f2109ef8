#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// What became of one due occurrence of a mode rule.
struct NimboModeRuleExecution
{
    enum class Outcome { switched, reminderQueued, skipped, failed };
    enum class Reason {
        differentMode, rest, locked, displayUnavailable, mirroring, editing, differentWorkplace,
        missingMode, activeUse, missedTime, notificationUnavailable, switchFailed
    };
    static QString rawValue(Outcome outcome);
    static std::optional<Outcome> outcomeFromRaw(const QString &raw);
    static QString rawValue(Reason reason);
    static std::optional<Reason> reasonFromRaw(const QString &raw);
    // The text shown to people.
    static QString title(Reason reason);

    QUuid id;
    QUuid ruleID;
    // The occurrence the record is about (reference seconds), not when it was handled.
    double date = 0;
    QString modeName;
    Outcome outcome = Outcome::skipped;
    std::optional<Reason> reason;

    bool operator==(const NimboModeRuleExecution &) const = default;

    QJsonObject toJson() const;
    // Throws NimboModeDecodingError.
    static NimboModeRuleExecution fromJson(const QJsonValue &value);
};

/*
 * Turns execution records into JSON and back, and gives each reason a text for people. Enumerators
 * are stored as names taken by position from the tables below and read back by searching the same
 * tables, so stored records depend on the spelling of the names, not on enum numbers. fromJson
 * throws on an unknown name or a missing key instead of returning a half-filled record.
 */
#include "main/modes/NimboModeRuleExecution.h"

#include "main/modes/NimboModeRule.h"
#include "main/shell/Localization.h"

#include <array>

namespace {

// The order must follow Outcome, because rawValue indexes with the enumerator: skipped has the
// value 2 and finds "skipped" here.
constexpr std::array<const char *, 4> kOutcomes{"switched", "reminderQueued", "skipped", "failed"};
// Same rule for Reason. A name changed here makes records stored under the old one fail to decode.
constexpr std::array<const char *, 12> kReasons{
    "differentMode", "rest", "locked", "displayUnavailable", "mirroring", "editing", "differentWorkplace",
    "missingMode", "activeUse", "missedTime", "notificationUnavailable", "switchFailed"};
// Runs parallel to kReasons: position 8 is activeUse in both. These texts are only shown, so
// toJson never writes them.
constexpr std::array<const char *, 12> kReasonTitles{
    "当前模式不符合条件", "正在休息或恢复显示", "Mac 已锁定", "当前无法使用显示器", "正在镜像屏幕",
    "正在编辑或确认设置", "当前显示器场景不匹配", "模式不可用", "Mac 正在使用中", "已错过设定时间",
    "系统未接收提醒", "无法切换到目标模式"};

// The match is exact and case-sensitive; nullopt leaves it to the caller to decide what an unknown
// name means.
template<std::size_t N>
std::optional<std::size_t> indexOf(const std::array<const char *, N> &names, const QString &raw)
{
    for (std::size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(names[i]))
            return i;
    return std::nullopt;
}

} // namespace

QString NimboModeRuleExecution::rawValue(Outcome outcome) { return QLatin1String(kOutcomes[std::size_t(outcome)]); }

std::optional<NimboModeRuleExecution::Outcome> NimboModeRuleExecution::outcomeFromRaw(const QString &raw)
{
    const auto i = indexOf(kOutcomes, raw);
    return i ? std::optional<Outcome>(Outcome(*i)) : std::nullopt;
}

QString NimboModeRuleExecution::rawValue(Reason reason) { return QLatin1String(kReasons[std::size_t(reason)]); }

std::optional<NimboModeRuleExecution::Reason> NimboModeRuleExecution::reasonFromRaw(const QString &raw)
{
    const auto i = indexOf(kReasons, raw);
    return i ? std::optional<Reason>(Reason(*i)) : std::nullopt;
}

QString NimboModeRuleExecution::title(Reason reason)
{
    // The titles are UTF-8 and need fromUtf8, while the ASCII names get by with QLatin1String.
    return L(QString::fromUtf8(kReasonTitles[std::size_t(reason)]));
}

QJsonObject NimboModeRuleExecution::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), NimboModeJson::uuidString(id)},
                  {QStringLiteral("ruleID"), NimboModeJson::uuidString(ruleID)},
                  {QStringLiteral("date"), date},
                  {QStringLiteral("modeName"), modeName},
                  {QStringLiteral("outcome"), rawValue(outcome)}};
    if (reason)
        o.insert(QStringLiteral("reason"), rawValue(*reason));
    return o;
}

NimboModeRuleExecution NimboModeRuleExecution::fromJson(const QJsonValue &value)
{
    using namespace NimboModeJson;
    if (!value.isObject())
        throw NimboModeDecodingError("expected an object");
    const QJsonObject o = value.toObject();
    NimboModeRuleExecution e;
    e.id = uuid(required(o, "id"));
    e.ruleID = uuid(required(o, "ruleID"));
    e.date = number(required(o, "date"));
    e.modeName = string(required(o, "modeName"));
    const auto outcome = outcomeFromRaw(string(required(o, "outcome")));
    if (!outcome)
        throw NimboModeDecodingError("unknown outcome");
    e.outcome = *outcome;
    // The reason may be absent or null, but one that is present has to be known.
    if (const QJsonValue r = o.value(QStringLiteral("reason")); !r.isUndefined() && !r.isNull()) {
        const auto reason = reasonFromRaw(string(r));
        if (!reason)
            throw NimboModeDecodingError("unknown reason");
        e.reason = *reason;
    }
    return e;
}

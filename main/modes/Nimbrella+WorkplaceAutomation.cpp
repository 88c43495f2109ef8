// The automation tools of workplaces and mode rules: listing and saving
// workplaces, their icons, the rules with their next occurrence and what
// would stop them now, the execution history, and saving a rule.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/modes/NimboModeAutomationRefusal.h"
#include "main/modes/NimboWorkplaceStore.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/shell/Localization.h"
#include "main/styles/StyleValues.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QJsonArray>

#include <cmath>

#include <algorithm>

namespace {

const QString kUnavailable = QStringLiteral("workplace_unavailable");
// What a listed rule may gain later: the names of its mode and display
// setup, its next date, the reason and description of a skip.
constexpr qsizetype kModeRuleGrowth = 192;

NimboAutomationResult invalid(const QString &tool, const QString &argument)
{
    return NimboModeAutomationRefusal::invalid(NimboAutomationFrontEnd::invalidSchemaArgument(tool, argument));
}

// An id that must name something saved, and where to read it.
NimboAutomationResult invalidReference(const QString &argument, const QString &expected)
{
    return NimboModeAutomationRefusal::invalid(NimboAutomationFrontEnd::invalidArguments(argument, expected));
}

QJsonValue nullable(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null); }

// UTC, "Z", no fractional seconds.
QString isoDate(double reference)
{
    return Clock::fromReferenceSeconds(std::floor(reference)).toUTC().toString(Qt::ISODate);
}

QJsonObject workplaceRow(const NimboWorkplace &w)
{
    return {{QStringLiteral("id"), NimboModeJson::uuidString(w.id)},
            {QStringLiteral("name"), w.name},
            {QStringLiteral("display_ids"), QJsonArray::fromStringList(w.displayIDs)},
            {QStringLiteral("icon"), NimboWorkplace::rawValue(w.icon())}};
}

QJsonObject historyRow(const NimboModeRuleExecution &e)
{
    const auto reason = e.reason;
    return {{QStringLiteral("id"), NimboModeJson::uuidString(e.id)},
            {QStringLiteral("rule_id"), NimboModeJson::uuidString(e.ruleID)},
            {QStringLiteral("scheduled_at"), isoDate(e.date)},
            {QStringLiteral("mode_name"), e.modeName},
            {QStringLiteral("outcome"), NimboModeRuleExecution::rawValue(e.outcome)},
            {QStringLiteral("reason"), nullable(reason ? std::optional<QString>(NimboModeRuleExecution::rawValue(*reason)) : std::nullopt)},
            {QStringLiteral("reason_description"), nullable(reason ? std::optional<QString>(NimboModeRuleExecution::title(*reason)) : std::nullopt)}};
}

bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() == std::floor(value.toDouble())
        && std::fabs(value.toDouble()) <= 2147483647.0;
}

} // namespace

QJsonObject Nimbrella::automationModeRuleRow(const NimboModeRule &rule, const QList<NimboRestScene> &scenes,
                                             const QList<NimboWorkplace> &profiles, double checkedAt,
                                             const CalendarMath &calendar) const
{
    std::optional<QString> targetName;
    if (rule.target == QLatin1String("daily")) {
        targetName = L("日常模式");
    } else if (const auto id = NimboModeJson::parseUUID(rule.target)) {
        for (const NimboRestScene &scene : scenes)
            if (scene.id == *id) {
                targetName = scene.name;
                break;
            }
    }
    std::optional<QString> workplaceName;
    if (rule.workplaceID)
        for (const NimboWorkplace &w : profiles)
            if (w.id == *rule.workplaceID) {
                workplaceName = w.name;
                break;
            }
    QList<int> days(rule.weekdays.cbegin(), rule.weekdays.cend());
    std::sort(days.begin(), days.end());
    QJsonArray weekdays;
    for (int day : days)
        weekdays.append(day);
    const std::optional<double> next = rule.next(checkedAt, calendar);
    const bool automatic = rule.behavior == NimboModeRule::Behavior::automatic;
    const auto blocker = modeRuleBlocker(rule, targetName.has_value(), true);
    return {{QStringLiteral("id"), NimboModeJson::uuidString(rule.id)},
            {QStringLiteral("target"), rule.target},
            {QStringLiteral("target_name"), nullable(targetName)},
            {QStringLiteral("weekdays"), weekdays},
            {QStringLiteral("minute_of_day"), rule.minute},
            {QStringLiteral("behavior"), NimboModeRule::rawValue(rule.behavior)},
            {QStringLiteral("workplace_id"),
             nullable(rule.workplaceID ? std::optional<QString>(NimboModeJson::uuidString(*rule.workplaceID)) : std::nullopt)},
            {QStringLiteral("workplace_name"), nullable(workplaceName)},
            {QStringLiteral("next_scheduled_at"), nullable(next ? std::optional<QString>(isoDate(*next)) : std::nullopt)},
            {QStringLiteral("minimum_idle_seconds"), automatic ? QJsonValue(15) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("current_skip_reason"),
             nullable(blocker ? std::optional<QString>(NimboModeRuleExecution::rawValue(*blocker)) : std::nullopt)},
            {QStringLiteral("current_skip_reason_description"),
             nullable(blocker ? std::optional<QString>(NimboModeRuleExecution::title(*blocker)) : std::nullopt)}};
}

std::optional<NimboAutomationResult> Nimbrella::workplaceAutomation(const NimboAutomationCall &call)
{
    static const QStringList tools{QStringLiteral("list_workplaces"), QStringLiteral("save_current_workplace"),
                                   QStringLiteral("set_workplace_icon"), QStringLiteral("list_mode_rules"),
                                   QStringLiteral("list_mode_rule_history"), QStringLiteral("set_mode_rule")};
    const QString &tool = call.tool;
    if (!tools.contains(tool))
        return std::nullopt;
    const QJsonObject &arguments = call.arguments;
    if (screenIsLocked)
        return NimboAutomationResult::failure(kUnavailable, QStringLiteral("Unlock the computer first."));
    NimboWorkplaceStore &store = workplaceStore();

    if (tool == QLatin1String("list_workplaces")) {
        const std::optional<QStringList> fingerprint = workplaceFingerprint();
        const std::optional<NimboWorkplace> matched = fingerprint ? store.matching(*fingerprint) : std::nullopt;
        QJsonArray rows;
        for (const NimboWorkplace &w : store.profiles())
            rows.append(workplaceRow(w));
        return NimboAutomationResult::success(
            {{QStringLiteral("matched_id"),
              nullable(matched ? std::optional<QString>(NimboModeJson::uuidString(matched->id)) : std::nullopt)},
             {QStringLiteral("workplaces"), rows}});
    }

    if (tool == QLatin1String("save_current_workplace")) {
        const QJsonValue name = arguments.value(QStringLiteral("name"));
        if (arguments.isEmpty() || !name.isString() || name.toString().trimmed().isEmpty()
            || StyleValues::characterCount(name.toString()) > 48)
            return invalid(tool, QStringLiteral("name"));
        const std::optional<NimboWorkplace> saved = saveCurrentWorkplace(name.toString());
        if (!saved)
            return NimboAutomationResult::failure(kUnavailable,
                                                  QStringLiteral("Leave rest or preview and use a stable display group first."));
        return NimboAutomationResult::success(workplaceRow(*saved));
    }

    if (tool == QLatin1String("set_workplace_icon")) {
        const QJsonValue id = arguments.value(QStringLiteral("workplace_id")), icon = arguments.value(QStringLiteral("icon"));
        const auto workplaceID = id.isString() ? NimboModeJson::parseUUID(id.toString()) : std::nullopt;
        const auto chosen = icon.isString() ? NimboWorkplace::iconFromRaw(icon.toString()) : std::nullopt;
        if (!workplaceID)
            return invalid(tool, QStringLiteral("workplace_id"));
        if (!chosen)
            return invalid(tool, QStringLiteral("icon"));
        const std::optional<NimboWorkplace> changed = setWorkplaceIcon(*chosen, *workplaceID);
        if (!changed)
            return NimboAutomationResult::failure(kUnavailable,
                                                  QStringLiteral("Choose a saved display setup and leave protected rest or preview."));
        return NimboAutomationResult::success(workplaceRow(*changed));
    }

    const auto rulesSnapshot = [this, &store](const QList<NimboModeRule> &rules) {
        const CalendarMath calendar;
        const double now = Clock::referenceSeconds(m_platform.clock().now());
        const QList<NimboRestScene> scenes = NimboRestScene::load(defaults);
        QJsonArray rows;
        for (const NimboModeRule &rule : rules)
            rows.append(automationModeRuleRow(rule, scenes, store.profiles(), now, calendar));
        return std::make_tuple(rows, now, calendar.timeZoneId());
    };

    if (tool == QLatin1String("list_mode_rules")) {
        const auto [rows, now, zone] = rulesSnapshot(store.rules());
        QJsonObject result{{QStringLiteral("rules"), rows},
                           {QStringLiteral("checked_at"), isoDate(now)},
                           {QStringLiteral("time_zone"), zone},
                           {QStringLiteral("missed_time_grace_seconds"), 5.0}};
        result.insert(QStringLiteral("idle_mode"), idleModeAutomationSummary());
        return NimboAutomationResult::success(result);
    }

    if (tool == QLatin1String("list_mode_rule_history")) {
        if (hasProtectedRest() || restoreAuthenticationPending())
            return NimboAutomationResult::failure(QStringLiteral("mode_rule_history_unavailable"),
                                                  QStringLiteral("Restore the display before reading mode switch history."));
        QJsonArray records;
        for (const NimboModeRuleExecution &e : store.executionHistory())
            records.append(historyRow(e));
        return NimboAutomationResult::success({{QStringLiteral("records"), records}});
    }

    // "set_mode_rule"
    // 1. A refusal about the present state is not the caller's fault.
    if (!canRecallWorkplace())
        return NimboAutomationResult::failure(kUnavailable,
                                              QStringLiteral("Leave rest or preview and use a stable display group first."));
    // 2.
    const QJsonValue target = arguments.value(QStringLiteral("target"));
    const QList<NimboModeRuleChoice> choices = modeRuleChoices();
    if (!target.isString()
        || std::none_of(choices.cbegin(), choices.cend(), [&](const NimboModeRuleChoice &c) { return c.id == target.toString(); }))
        return invalidReference(QStringLiteral("target"),
                                QStringLiteral("\"daily\" or a custom mode ID from list_rest_scenes, written as listed"));
    // 3, 4.
    const QJsonValue weekdays = arguments.value(QStringLiteral("weekdays")), minute = arguments.value(QStringLiteral("minute_of_day"));
    if (!weekdays.isArray())
        return invalid(tool, QStringLiteral("weekdays"));
    if (!isInteger(minute))
        return invalid(tool, QStringLiteral("minute_of_day"));
    QList<int> days;
    for (const QJsonValue &day : weekdays.toArray()) {
        if (!isInteger(day))
            return invalid(tool, QStringLiteral("weekdays"));
        days.append(day.toInt());
    }
    // 5.
    NimboModeRule::Behavior behavior = NimboModeRule::Behavior::prompt;
    bool behaviorUsable = true;
    if (const QJsonValue b = arguments.value(QStringLiteral("behavior")); !b.isUndefined()) {
        const auto parsed = b.isString() ? NimboModeRule::behaviorFromRaw(b.toString()) : std::nullopt;
        behaviorUsable = parsed.has_value();
        behavior = parsed.value_or(behavior);
    }
    // 6.
    const auto parseID = [&](const char *key) {
        const QJsonValue v = arguments.value(QLatin1String(key));
        return v.isString() ? NimboModeJson::parseUUID(v.toString()) : std::nullopt;
    };
    const std::optional<QUuid> workplaceID = parseID("workplace_id"), ruleID = parseID("rule_id");
    // 7.
    const QSet<int> daySet(days.cbegin(), days.cend());
    if (daySet.size() != days.size())
        return invalid(tool, QStringLiteral("weekdays"));
    // 8.
    if (!behaviorUsable)
        return invalid(tool, QStringLiteral("behavior"));
    // 9, 10.
    if (arguments.contains(QStringLiteral("workplace_id")) && (!workplaceID || !store.profile(*workplaceID)))
        return invalidReference(QStringLiteral("workplace_id"), QStringLiteral("a display setup ID from list_workplaces"));
    if (arguments.contains(QStringLiteral("rule_id")) && (!ruleID || !store.rule(*ruleID)))
        return invalidReference(QStringLiteral("rule_id"),
                                QStringLiteral("a rule ID from list_mode_rules (leave it out to add a rule)"));
    // 11.
    NimboModeRule rule;
    rule.id = ruleID.value_or(QUuid::createUuid());
    rule.target = target.toString();
    rule.weekdays = daySet;
    rule.minute = minute.toInt();
    rule.behavior = behavior;
    rule.workplaceID = workplaceID;
    // 12.
    if (!rule.isValid())
        return invalid(tool, rule.minute >= 0 && rule.minute <= 1439 ? QStringLiteral("weekdays") : QStringLiteral("minute_of_day"));
    // 13.
    if (behavior == NimboModeRule::Behavior::prompt) {
        const NotificationAuthorizationStatus status = healthReminders().authorizationStatus();
        if (status != NotificationAuthorizationStatus::authorized && status != NotificationAuthorizationStatus::provisional
            && status != NotificationAuthorizationStatus::ephemeral)
            return NimboAutomationResult::failure(
                QStringLiteral("notification_permission_required"),
                QStringLiteral("Nimbrella cannot show notifications here: start a notification service before saving a reminder rule."));
    }
    // What automation creates, it must be able to list.
    const NimboModeRule *replaced = ruleID ? store.rule(*ruleID) : nullptr;
    const std::optional<NimboAutomationResult> listing = workplaceAutomation({QStringLiteral("list_mode_rules"), {}, {}});
    if (!NimboAutomationFrontEnd::listingFits(
            *listing, store.rules().size(), kModeRuleGrowth, std::get<0>(rulesSnapshot({rule})).first().toObject(),
            replaced ? std::optional(std::get<0>(rulesSnapshot({*replaced})).first().toObject()) : std::nullopt))
        return NimboAutomationFrontEnd::limitReached(QStringLiteral(
            "The mode rule list would grow too large to read with list_mode_rules. Delete rules in Nimbrella first."));
    // 14.
    if (!store.save(rule))
        return NimboAutomationResult::failure(QStringLiteral("mode_rule_conflict"),
                                              QStringLiteral("Another rule may apply at the same time and for the same display setup."));
    // 15.
    scheduleModeRules();
    // 16.
    const auto [rows, now, zone] = rulesSnapshot({rule});
    Q_UNUSED(now);
    Q_UNUSED(zone);
    return NimboAutomationResult::success(rows.first().toObject());
}

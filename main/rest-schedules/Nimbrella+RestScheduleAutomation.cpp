// The automation tools of rest schedules: listing, creating with an
// idempotency key, skipping the next occurrence, the master switch and the
// schedule history.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace {

NimboAutomationResult failure(const char *code, const char *message)
{
    return NimboAutomationResult::failure(QString::fromLatin1(code), QString::fromLatin1(message));
}

// The shared answer for malformed arguments; it does not tell the caller which one failed.
NimboAutomationResult invalidSchedule() { return failure("invalid_schedule", "Check the schedule time and options."); }

// What a listed schedule may gain later: a longer name of its saved style, the enabled switch.
constexpr qsizetype kScheduleGrowth = 64;

// Takes reference seconds and gives UTC text. The ISO format has no fractions, so rounding first
// turns 59.7 seconds into the next full minute instead of cutting it to 59. An absent instant
// becomes JSON null, which keeps the key in the answer.
QJsonValue resultDate(std::optional<double> instant)
{
    if (!instant)
        return QJsonValue(QJsonValue::Null);
    return Clock::fromReferenceSeconds(std::round(*instant)).toUTC().toString(Qt::ISODate);
}

// An internet date-time: a full date, a time with seconds, and a zone.
std::optional<QDateTime> internetDate(const QString &text)
{
    // The pattern insists on a zone because Qt would read a date-time without one as local time,
    // moving the instant with the machine's settings.
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}[Tt][0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?([Zz]|[+-][0-9]{2}:[0-9]{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // The pattern lets a small t or z through, and upper-casing hands the parser the standard
    // letters. The validity test then catches text of the right shape that is no real date, such
    // as 30 February.
    const QDateTime date = QDateTime::fromString(text.toUpper(), Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<QUuid> uuidText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(value.toString());
    // QUuid::fromString returns a null id for text it cannot parse, so this one test turns
    // malformed text into an empty result.
    return id.isNull() ? std::nullopt : std::optional(id);
}

// Pairs each argument name with the overlay field it sets. Listing, the saved-style conflict check
// and creation all loop over this table, so an entry added here takes effect in all three; the
// array size has to grow with it.
constexpr std::array<std::pair<const char *, std::optional<bool> NimboRestScheduleOverlays::*>, 6> kOverlayArguments{{
    {"show_clock", &NimboRestScheduleOverlays::clock},
    {"show_calendar_events", &NimboRestScheduleOverlays::events},
    {"show_reminder_items", &NimboRestScheduleOverlays::reminders},
    {"show_player", &NimboRestScheduleOverlays::player},
    {"show_battery", &NimboRestScheduleOverlays::battery},
    {"show_app_reminders", &NimboRestScheduleOverlays::appReminders},
}};

} // namespace

// Picks the branch by tool name and returns nothing for a name it does not handle. Creation calls
// back into the list branch to measure the listing, so that branch must not lead to creation
// itself.
std::optional<NimboAutomationResult> Nimbrella::automationRestScheduleTools(const NimboAutomationCall &call)
{
    const QDateTime now = m_platform.clock().now();
    if (call.tool == QLatin1String("list_rest_schedules")) {
        NimboRestScheduleStore &store = restSchedule();
        QJsonArray schedules;
        for (const NimboRestScheduleRule &rule : store.displayedRules())
            schedules.append(automationRestSchedule(rule));
        const std::optional<QString> token = nextRestScheduleSkipToken(now);
        // While scheduled rests are paused, next_start is null even if the store still holds a
        // next run.
        return NimboAutomationResult::success({
            {QStringLiteral("enabled"), store.isEnabled()},
            {QStringLiteral("paused_for_meeting"), operationMode == OperationMode::meeting},
            {QStringLiteral("paused_for_black_screen"), operationMode == OperationMode::blackScreen},
            {QStringLiteral("next_start"), pausesScheduledRest() ? QJsonValue(QJsonValue::Null) : resultDate(store.nextRun())},
            {QStringLiteral("next_skip_token"), token ? QJsonValue(*token) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("schedules"), schedules},
        });
    }
    if (call.tool == QLatin1String("create_rest_schedule"))
        return createAutomationRestSchedule(call.arguments);
    if (call.tool == QLatin1String("skip_next_rest_schedule")) {
        const QJsonValue token = call.arguments.value(QStringLiteral("occurrence_token"));
        if (!token.isString() || token.toString().isEmpty())
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("occurrence_token"),
                                                             QStringLiteral("the next_skip_token from list_rest_schedules"));
        if (!skipNextRestSchedule(token.toString(), now))
            return failure("rest_schedule_skip_unavailable",
                           "Read list_rest_schedules again. The selected rest occurrence changed or cannot be skipped now.");
        // Read only after the skip succeeded, so next_start is the run that follows it. The last
        // skip is optional, and without one skipped_at is null.
        NimboRestScheduleStore &store = restSchedule();
        const auto skip = store.lastSkip();
        return NimboAutomationResult::success({
            {QStringLiteral("skipped_at"), resultDate(skip ? std::optional(skip->occurrence) : std::nullopt)},
            {QStringLiteral("next_start"), resultDate(store.nextRun())},
        });
    }
    if (call.tool == QLatin1String("set_rest_schedules_enabled")) {
        // The switch has no default: a call without it is refused, which is also what allows the
        // dereference below.
        if (!call.enabled)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
        restSchedule().setEnabled(*call.enabled);
        // The answer reads the value back from the store instead of echoing the argument.
        return NimboAutomationResult::success({{QStringLiteral("enabled"), restSchedule().isEnabled()}});
    }
    if (call.tool == QLatin1String("list_rest_schedule_history")) {
        // Any one of these states is enough to withhold the whole history, and they are tested
        // again on every call.
        if (screenIsLocked || hasProtectedRest() || restoreAuthenticationPending() || restoreButtonAuthenticationActive
            || restoreButtonTransition)
            return failure("rest_history_unavailable", "Unlock or finish restoring the displays before reading rest history.");
        QJsonArray records;
        // The outcome is derived, not stored: a record with a skip reason was skipped, one without
        // was started. The reason key is present either way, as null for a started rest.
        for (const NimboRestScheduleExecution &record : restSchedule().executionHistory())
            records.append(QJsonObject{
                {QStringLiteral("scheduled_at"), resultDate(record.occurrence)},
                {QStringLiteral("recorded_at"), resultDate(record.recordedAt)},
                {QStringLiteral("rule_names"), QJsonArray::fromStringList(record.ruleNames)},
                {QStringLiteral("outcome"), record.skipReason ? QStringLiteral("skipped") : QStringLiteral("started")},
                {QStringLiteral("reason"), record.skipReason
                                               ? QJsonValue(NimboRestScheduleSkipReasons::rawValue(*record.skipReason))
                                               : QJsonValue(QJsonValue::Null)},
            });
        return NimboAutomationResult::success({{QStringLiteral("records"), records}});
    }
    return std::nullopt;
}

// The single JSON form of a rule, shared by the listing, the creation answers and the size check
// before saving. A key added here therefore also makes every entry count for more against the
// listing limit.
QJsonObject Nimbrella::automationRestSchedule(const NimboRestScheduleRule &rule)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), NimboRestScheduleJson::uuidString(rule.id));
    o.insert(QStringLiteral("name"), rule.name);
    o.insert(QStringLiteral("enabled"), rule.isEnabled);
    o.insert(QStringLiteral("scope"), NimboRestScheduleScopes::rawValue(rule.scope));
    // The stored id is dereferenced only when appearance() yields a style; otherwise the rule is
    // listed as following the general appearance.
    o.insert(QStringLiteral("appearance"), rule.appearance() ? *rule.appearanceID : QStringLiteral("follow"));
    QStringList ids;
    if (rule.selectedDisplays)
        ids = rule.selectedDisplays->keys();
    ids.sort();
    o.insert(QStringLiteral("display_ids"), QJsonArray::fromStringList(ids));
    if (rule.styleID) {
        o.insert(QStringLiteral("style_id"), NimboRestScheduleJson::uuidString(*rule.styleID));
        // The name is looked up at each call, so a renamed style shows its current name. If the
        // style no longer exists, style_id stays and the name is null.
        QJsonValue name(QJsonValue::Null);
        for (const NimboDisplayStyle &style : displayStyles().styles())
            if (style.id == *rule.styleID) {
                name = style.name;
                break;
            }
        o.insert(QStringLiteral("style_name"), name);
    }
    if (rule.frequency == NimboRestScheduleRule::Repeat::weekly) {
        // For example, minute 425 is 425 / 60 = 7 and 425 % 60 = 5, written as "07:05".
        o.insert(QStringLiteral("time"), QString::asprintf("%02d:%02d", rule.minuteOfDay / 60, rule.minuteOfDay % 60));
        QList<int> days(rule.days.cbegin(), rule.days.cend());
        // The days come from a set, which has no dependable order; sorting keeps the output the
        // same from call to call.
        std::sort(days.begin(), days.end());
        QJsonArray weekdays;
        for (int day : days)
            weekdays.append(day);
        o.insert(QStringLiteral("weekdays"), weekdays);
    } else {
        o.insert(QStringLiteral("at"), resultDate(rule.date));
    }
    // An overlay the rule leaves unset gets no key at all, so a listed false is an explicit choice
    // to hide.
    if (rule.overlayOverrides)
        for (const auto &[key, field] : kOverlayArguments)
            if (const std::optional<bool> &value = (*rule.overlayOverrides).*field)
                o.insert(QLatin1String(key), *value);
    // No override means follow. The text key appears only for custom, matching what creation
    // accepts.
    if (!rule.textOverride) {
        o.insert(QStringLiteral("text_mode"), QStringLiteral("follow"));
    } else if (rule.textOverride->kind == NimboRestScheduleText::Kind::hidden) {
        o.insert(QStringLiteral("text_mode"), QStringLiteral("hidden"));
    } else {
        o.insert(QStringLiteral("text_mode"), QStringLiteral("custom"));
        o.insert(QStringLiteral("text"), rule.textOverride->text);
    }
    return o;
}

// Builds and checks a local rule step by step and touches the store only at the end, so a refused
// request changes nothing. The first failing step decides the error, which makes the order of the
// steps part of the behaviour.
NimboAutomationResult Nimbrella::createAutomationRestSchedule(const QJsonObject &arguments)
{
    NimboRestScheduleStore &store = restSchedule();
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    NimboRestScheduleRule rule = NimboRestScheduleRule::make(now);
    auto has = [&arguments](const char *key) { return arguments.contains(QLatin1String(key)); };
    auto value = [&arguments](const char *key) { return arguments.value(QLatin1String(key)); };

    // 1. A repeated request answers what the first one stored, before any other check.
    if (has("idempotency_key")) {
        // A key that is present but malformed is refused, not ignored; otherwise the caller would
        // believe repeats were covered.
        const std::optional<QUuid> key = uuidText(value("idempotency_key"));
        if (!key)
            return invalidSchedule();
        const std::optional<QByteArray> digest = NimboRestScheduleRule::automationDigest(arguments);
        if (!digest)
            return invalidSchedule();
        // This has to precede the time checks: a repeat sent after its "at" has passed would
        // otherwise be refused, though the first request succeeded. Keys live only on the stored
        // rules, so once a rule is removed its key no longer matches and a repeat creates a new
        // rule.
        for (const NimboRestScheduleRule &stored : store.state().rules) {
            if (stored.automationRequestID != *key)
                continue;
            // The same key with the same digest is a repeat and returns the rule as it is stored
            // now. The same key with another digest is a conflict, and neither case saves
            // anything.
            if (stored.automationRequestDigest == *digest)
                return NimboAutomationResult::success(
                    {{QStringLiteral("created"), false}, {QStringLiteral("schedule"), automationRestSchedule(stored)}});
            return failure("idempotency_conflict", "That key already identifies a different rest schedule request.");
        }
        // Kept on the rule itself, so that saving it is what lets a later repeat be recognised.
        rule.automationRequestID = *key;
        rule.automationRequestDigest = *digest;
    }
    // 2.
    const QString name = value("name").isString() ? value("name").toString().trimmed() : QString();
    {
        // Counted in user-perceived characters, as the store keeps names.
        NimboRestScheduleRule probe;
        probe.name = name;
        // A name that normalizing would alter is refused, so the caller never gets a silently
        // shortened one. A missing or non-string name is tested as empty text.
        if (probe.normalized().name != name)
            return invalidSchedule();
    }
    rule.name = name;
    // 3.
    const auto scope = NimboRestScheduleScopes::fromRawValue(value("scope").isString() ? value("scope").toString()
                                                                                        : QStringLiteral("selected"));
    // A missing scope has already become "selected"; only an unknown word ends up here.
    if (!scope)
        return invalidSchedule();
    rule.scope = *scope;
    // 4.
    if (value("at").isString()) {
        // A rule is either one-off or weekly, so "at" together with either weekly argument is
        // refused even if that argument is null.
        if (has("time") || has("weekdays"))
            return invalidSchedule();
        const std::optional<QDateTime> at = internetDate(value("at").toString());
        // The instant must lie strictly in the future; one equal to now is refused too.
        if (!at || !(Clock::referenceSeconds(*at) > now))
            return invalidSchedule();
        rule.frequency = NimboRestScheduleRule::Repeat::once;
        rule.date = Clock::referenceSeconds(*at);
    } else {
        if (!value("time").isString())
            return invalidSchedule();
        // This default set is kept when the caller gives no weekdays.
        QSet<int> days = NimboRestScheduleRule::weekdays();
        QList<int> listed;
        bool integers = value("weekdays").isArray();
        for (const QJsonValue &day : value("weekdays").toArray()) {
            // JSON numbers arrive as doubles, so 3.0 passes as a whole number and 3.5 does not.
            // The size bound keeps the cast to int below within range.
            if (!day.isDouble() || day.toDouble() != std::floor(day.toDouble()) || std::abs(day.toDouble()) > 1e6) {
                integers = false;
                break;
            }
            listed.append(int(day.toDouble()));
        }
        if (integers) {
            days = QSet<int>(listed.begin(), listed.end());
            // The set drops duplicates, so a smaller size reveals them: [1, 1, 3] lists three days
            // but leaves two, and is refused. An empty list is refused as well, as it would name
            // no day to run on.
            if (listed.isEmpty() || days.size() != listed.size()
                || std::any_of(listed.begin(), listed.end(), [](int d) { return d < 1 || d > 7; }))
                return invalidSchedule();
        }
        const QStringList parts = value("time").toString().split(QLatin1Char(':'));
        static const QRegularExpression twoDigits(QStringLiteral("^[0-9]{2}$"));
        // Both parts need exactly two digits, so "07:30" passes and "7:30" does not. After this
        // the conversions to int cannot fail.
        if (parts.size() != 2 || !twoDigits.match(parts[0]).hasMatch() || !twoDigits.match(parts[1]).hasMatch())
            return invalidSchedule();
        const int hour = parts[0].toInt(), minute = parts[1].toInt();
        if (hour >= 24 || minute >= 60)
            return invalidSchedule();
        rule.frequency = NimboRestScheduleRule::Repeat::weekly;
        // Minutes since midnight, from 0 to 1439; "07:30" becomes 7 * 60 + 30 = 450.
        rule.minuteOfDay = hour * 60 + minute;
        rule.days = days;
    }
    // 5.
    if (rule.scope == NimboRestScheduleScope::specific) {
        // Only displays connected at this moment can be chosen.
        const QList<NimboDisplay> connected = NimboDisplay::connected(m_platform.displays());
        const QJsonValue ids = value("display_ids");
        if (!ids.isArray() || ids.toArray().isEmpty())
            return failure("invalid_displays", "Choose one or more IDs returned by list_rest_displays.");
        QMap<QString, QString> chosen;
        for (const QJsonValue &id : ids.toArray()) {
            // An id that is not a string matches no display, so it takes the same refusal as an
            // unknown one. The end test must come before the iterator is read, and the lookup in
            // the chosen map refuses an id given twice.
            const auto display = std::find_if(connected.begin(), connected.end(),
                                              [&id](const NimboDisplay &d) { return id.isString() && d.identifier == id.toString(); });
            if (display == connected.end() || chosen.contains(display->identifier))
                return failure("invalid_displays", "Choose one or more IDs returned by list_rest_displays.");
            // Stores the display's name beside its id, as it reads at creation.
            chosen.insert(display->identifier, displayName(*display, connected));
        }
        rule.selectedDisplays = chosen;
    } else if (has("display_ids")) {
        // Ids given with another scope would have no effect, so they are refused instead of
        // dropped.
        return invalidSchedule();
    }
    // 6.
    if (has("style_id")) {
        const std::optional<QUuid> styleID = uuidText(value("style_id"));
        const QList<NimboDisplayStyle> &styles = displayStyles().styles();
        // The id must name a style that exists now. Testing for an unreadable id first is what
        // lets the search dereference it.
        if (!styleID || std::none_of(styles.begin(), styles.end(), [&styleID](const NimboDisplayStyle &s) { return s.id == *styleID; }))
            return failure("invalid_style", "Choose a style ID returned by list_display_styles.");
        // An explicit "follow" overrides nothing and may accompany a style. The text and overlay
        // arguments conflict by their mere presence, so even show_clock=false is refused.
        auto legacy = [&](const char *key) { return has(key) && value(key) != QJsonValue(QStringLiteral("follow")); };
        bool conflicting = legacy("appearance") || legacy("text_mode") || has("text");
        for (const auto &[key, field] : kOverlayArguments)
            conflicting = conflicting || has(key);
        if (conflicting)
            return failure("conflicting_style_options",
                           "A saved style cannot be combined with legacy appearance, text, or visibility overrides.");
        rule.styleID = *styleID;
    }
    // 7.
    if (value("appearance").isString() && value("appearance").toString() != QLatin1String("follow")) {
        const QString appearance = value("appearance").toString();
        // Asked before the general check so that a missing media file gets its own message, one
        // the user can act on.
        if (appearance == QLatin1String("media") && !nimboAppearance.mediaAsset)
            return failure("media_required", "Choose a media file or video link in Nimbrella first.");
        if (!NimboEnum::fromRawValue<NimboStyle>(appearance))
            return invalidSchedule();
        rule.appearanceID = appearance;
    }
    // 8.
    const QString textMode = value("text_mode").isString() ? value("text_mode").toString() : QStringLiteral("follow");
    // Text belongs to custom mode alone; sent with follow or hidden it is refused, so the caller
    // does not expect it to be shown.
    if (textMode == QLatin1String("follow") || textMode == QLatin1String("hidden")) {
        if (has("text"))
            return invalidSchedule();
        if (textMode == QLatin1String("hidden"))
            rule.textOverride = NimboRestScheduleText{NimboRestScheduleText::Kind::hidden, QString()};
    } else if (textMode == QLatin1String("custom")) {
        if (!value("text").isString())
            return invalidSchedule();
        const QString text = value("text").toString();
        // The probe shows what normalizing would do to the text. Any change means refusal, so
        // accepted text is stored exactly as sent, including spaces at its ends; text of nothing
        // but spaces is refused.
        NimboRestScheduleRule probe;
        probe.textOverride = NimboRestScheduleText{NimboRestScheduleText::Kind::custom, text};
        const NimboRestScheduleRule cut = probe.normalized();
        if (text.trimmed().isEmpty() || cut.textOverride->text != text)
            return invalidSchedule();
        rule.textOverride = probe.textOverride;
    } else {
        return invalidSchedule();
    }
    // 9.
    NimboRestScheduleOverlays overlays;
    // Only a real boolean sets a field. Anything else leaves it unset, which is different from
    // false: unset lets another rule due at the same instant decide.
    for (const auto &[key, field] : kOverlayArguments)
        if (value(key).isBool())
            overlays.*field = value(key).toBool();
    // Attached even when all fields are unset; merging looks at the single fields, so an empty set
    // overrides nothing.
    rule.overlayOverrides = overlays;
    // What automation creates, it must be able to list.
    const std::optional<NimboAutomationResult> listing = automationRestScheduleTools({QStringLiteral("list_rest_schedules"), {}, {}});
    // The dereference holds because the list branch always returns a result. The new entry is
    // measured before saving, so a request that does not fit leaves the store as it was.
    if (!NimboAutomationFrontEnd::listingFits(*listing, store.displayedRules().size(), kScheduleGrowth,
                                              automationRestSchedule(rule.normalized())))
        return NimboAutomationFrontEnd::limitReached(QStringLiteral(
            "The schedule list would grow too large to read with list_rest_schedules. Delete schedules in Nimbrella first."));
    // 10.
    store.saveRule(rule);
    return NimboAutomationResult::success({{QStringLiteral("created"), true}, {QStringLiteral("schedule"), automationRestSchedule(rule)}});
}

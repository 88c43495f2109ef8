/*
 * Implements the rest schedule rule: its clean-up, the search for its next start, and its JSON
 * form together with that of skips and executions. Decoding is strict: small helpers throw
 * `NimboRestScheduleDecodingError` on a wrong type or value, and the rule decoder adds the key
 * that was being read. `normalized()` instead repairs a rule held in memory, by clamping, trimming
 * or switching it off. Instants are doubles in seconds, and calendar questions go to the
 * `CalendarMath` passed in, so the results depend on the arguments and not on the system clock.
 */
#include "main/rest-schedules/NimboRestScheduleRule.h"

#include "main/shell/Localization.h"
#include "main/styles/StyleValues.h"
#include "platform/CalendarMath.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <cmath>

namespace {

// The order must match the enum: `rawValue` indexes with the enumerator and `fromRawValue` casts
// the index back, so "late" at position 11 has to be the enumerator with value 11. These names are
// also the stored form; changing one makes existing records fail to decode.
constexpr std::array<const char *, 14> kReasonNames{
    "locked", "meeting", "blackScreen", "customMode", "preview", "alreadyResting", "verification", "displaysUnavailable",
    "specifiedDisplaysDisconnected", "displaysInactive", "sleeping", "late", "manuallySkipped", "presentation"};

// Tied to the enum by position in the same way as the reason names.
constexpr std::array<const char *, 3> kScopeNames{"selected", "all", "specific"};

// Being marked noreturn, it can end a function that returns a value. It gives just a message; the
// key is added later in `NimboRestScheduleRule::fromJson`.
[[noreturn]] void fail(const char *what) { throw NimboRestScheduleDecodingError(what); }

// Treats an explicit null like an absent key, so neither can stand in for a required value.
QJsonValue required(const QJsonObject &object, const char *key)
{
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd() || it->isNull())
        fail("missing key");
    return *it;
}

// Checks the type first because `toBool()` would quietly turn another type into false.
bool boolean(const QJsonValue &value)
{
    if (!value.isBool())
        fail("expected a boolean");
    return value.toBool();
}

QString string(const QJsonValue &value)
{
    if (!value.isString())
        fail("expected a string");
    return value.toString();
}

int integer(const QJsonValue &value)
{
    const double n = NimboRestScheduleJson::number(value);
    // JSON numbers arrive as doubles: 2.0 passes as 2 and 1.5 is refused. The range check comes
    // before the cast, since converting a double that does not fit into an int is undefined.
    if (n != std::floor(n) || std::abs(n) > 2147483647.0)
        fail("expected an integer");
    return int(n);
}

bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

} // namespace

// ---- Small records ----------------------------------------------------------------------

QString NimboRestScheduleSkipReasons::rawValue(NimboRestScheduleSkipReason reason)
{
    return QString::fromLatin1(kReasonNames[std::size_t(reason)]);
}

// The match is exact, including case. An unknown name gives nothing, which the decoders turn into
// an error.
std::optional<NimboRestScheduleSkipReason> NimboRestScheduleSkipReasons::fromRawValue(const QString &raw)
{
    for (std::size_t i = 0; i < kReasonNames.size(); ++i)
        if (raw == QLatin1String(kReasonNames[i]))
            return NimboRestScheduleSkipReason(i);
    return std::nullopt;
}

QString NimboRestScheduleSkipReasons::title(NimboRestScheduleSkipReason reason)
{
    // There is no default branch, so a compiler can warn when a new reason has no title. The empty
    // string after the switch covers a value outside the enum.
    switch (reason) {
    case NimboRestScheduleSkipReason::locked: return L("Mac 已锁定");
    case NimboRestScheduleSkipReason::meeting: return L("会议模式已开启");
    case NimboRestScheduleSkipReason::blackScreen: return L("黑屏模式已开启");
    case NimboRestScheduleSkipReason::customMode: return L("当前模式中暂停");
    case NimboRestScheduleSkipReason::preview: return L("正在预览遮罩");
    case NimboRestScheduleSkipReason::alreadyResting: return L("已在休息中");
    case NimboRestScheduleSkipReason::verification: return L("正在恢复显示");
    case NimboRestScheduleSkipReason::displaysUnavailable: return L("没有选中的在线显示器");
    case NimboRestScheduleSkipReason::specifiedDisplaysDisconnected: return L("指定显示器未连接");
    case NimboRestScheduleSkipReason::displaysInactive: return L("显示器未唤醒");
    case NimboRestScheduleSkipReason::sleeping: return L("Mac 正在睡眠");
    case NimboRestScheduleSkipReason::late: return L("错过开始时间");
    case NimboRestScheduleSkipReason::manuallySkipped: return L("手动跳过");
    case NimboRestScheduleSkipReason::presentation: return L("屏幕镜像期间跳过");
    }
    return QString();
}

QString NimboRestScheduleScopes::rawValue(NimboRestScheduleScope scope)
{
    return QString::fromLatin1(kScopeNames[std::size_t(scope)]);
}

std::optional<NimboRestScheduleScope> NimboRestScheduleScopes::fromRawValue(const QString &raw)
{
    for (std::size_t i = 0; i < kScopeNames.size(); ++i)
        if (raw == QLatin1String(kScopeNames[i]))
            return NimboRestScheduleScope(i);
    return std::nullopt;
}

NimboLocalDay NimboLocalDay::of(double instant, const CalendarMath &calendar)
{
    // Which day an instant falls on depends on the calendar passed in, so two days can be compared
    // only if both came from the same calendar settings.
    const CalendarMath::Components c = calendar.components(instant);
    // Gregorian dates before year 1 do not occur here; era 1 is the common era.
    return {1, c.year, c.month, c.day};
}

// ---- JSON helpers ---------------------------------------------------------------------------

QString NimboRestScheduleJson::uuidString(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QUuid NimboRestScheduleJson::uuid(const QJsonValue &value)
{
    const QString text = string(value);
    // Only the canonical 36-character form names a UUID.
    if (text.size() != 36)
        fail("invalid UUID");
    const QUuid id = QUuid::fromString(text);
    // `fromString` also answers a null id for text it cannot parse. A null result is therefore
    // accepted only when the text really spells the null UUID.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        fail("invalid UUID");
    return id;
}

double NimboRestScheduleJson::number(const QJsonValue &value)
{
    // A number written as a string, such as "5", is refused and not converted.
    if (!value.isDouble())
        fail("expected a number");
    return value.toDouble();
}

QJsonObject NimboRestScheduleJson::localDay(const NimboLocalDay &day)
{
    return {{QStringLiteral("era"), day.era}, {QStringLiteral("year"), day.year},
            {QStringLiteral("month"), day.month}, {QStringLiteral("day"), day.day}};
}

NimboLocalDay NimboRestScheduleJson::localDay(const QJsonValue &value)
{
    if (!value.isObject())
        fail("expected a local day");
    const QJsonObject o = value.toObject();
    NimboLocalDay day;
    // Each component is optional in the stored form; an absent one stays 0.
    auto read = [&o](const char *key, int &into) {
        if (o.contains(QLatin1String(key)) && !o.value(QLatin1String(key)).isNull())
            into = integer(o.value(QLatin1String(key)));
        else
            into = 0;
    };
    read("era", day.era);
    read("year", day.year);
    read("month", day.month);
    read("day", day.day);
    return day;
}

// One key names the case and its value holds the content: `{"hidden":{}}` or
// `{"custom":{"_0":"Rest"}}`. The reader below expects exactly this shape.
QJsonObject NimboRestScheduleJson::textOverride(const NimboRestScheduleText &text)
{
    if (text.kind == NimboRestScheduleText::Kind::hidden)
        return {{QStringLiteral("hidden"), QJsonObject()}};
    return {{QStringLiteral("custom"), QJsonObject{{QStringLiteral("_0"), text.text}}}};
}

NimboRestScheduleText NimboRestScheduleJson::textOverride(const QJsonValue &value)
{
    if (!value.isObject())
        fail("expected a text override");
    const QJsonObject o = value.toObject();
    // Exactly one key is allowed, so an object naming both cases is refused and neither wins by
    // order.
    if (o.size() != 1)
        fail("Invalid number of keys found, expected one.");
    if (o.contains(QStringLiteral("hidden"))) {
        if (!o.value(QStringLiteral("hidden")).isObject())
            fail("expected an object");
        return {NimboRestScheduleText::Kind::hidden, QString()};
    }
    if (o.contains(QStringLiteral("custom"))) {
        const QJsonValue inner = o.value(QStringLiteral("custom"));
        if (!inner.isObject())
            fail("expected an object");
        return {NimboRestScheduleText::Kind::custom, string(required(inner.toObject(), "_0"))};
    }
    fail("unknown text override");
}

namespace {

// Paired by index with `overlayFields`, so both must keep the same order. A new overlay has to be
// added to both and to `hasAnyOverlay`, or it is lost when `normalized()` drops overrides it takes
// for empty.
constexpr std::array<const char *, 6> kOverlayKeys{"clock", "events", "reminders", "player", "battery", "appReminders"};

// The pointers lead into `o`, so they are valid only as long as that object lives.
std::array<std::optional<bool> *, 6> overlayFields(NimboRestScheduleOverlays &o)
{
    return {&o.clock, &o.events, &o.reminders, &o.player, &o.battery, &o.appReminders};
}

bool hasAnyOverlay(const NimboRestScheduleOverlays &o)
{
    // Tests whether a value is set, not whether it is true: an overlay explicitly switched off
    // counts as an override.
    return o.clock || o.events || o.reminders || o.player || o.battery || o.appReminders;
}

} // namespace

QJsonObject NimboRestScheduleSkip::toJson() const
{
    return {{QStringLiteral("occurrence"), occurrence},
            {QStringLiteral("reason"), NimboRestScheduleSkipReasons::rawValue(reason)}};
}

NimboRestScheduleSkip NimboRestScheduleSkip::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        fail("expected a skip");
    const QJsonObject o = value.toObject();
    NimboRestScheduleSkip skip;
    skip.occurrence = NimboRestScheduleJson::number(required(o, "occurrence"));
    const auto reason = NimboRestScheduleSkipReasons::fromRawValue(string(required(o, "reason")));
    if (!reason)
        fail("unknown skip reason");
    skip.reason = *reason;
    return skip;
}

QJsonObject NimboRestScheduleExecution::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), NimboRestScheduleJson::uuidString(id)},
                  {QStringLiteral("occurrence"), occurrence},
                  {QStringLiteral("recordedAt"), recordedAt},
                  {QStringLiteral("ruleNames"), QJsonArray::fromStringList(ruleNames)}};
    // The key is left out when there is no reason, and its absence is what marks a rest that
    // started.
    if (skipReason)
        o.insert(QStringLiteral("skipReason"), NimboRestScheduleSkipReasons::rawValue(*skipReason));
    return o;
}

NimboRestScheduleExecution NimboRestScheduleExecution::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        fail("expected an execution");
    const QJsonObject o = value.toObject();
    NimboRestScheduleExecution e;
    e.id = NimboRestScheduleJson::uuid(required(o, "id"));
    e.occurrence = NimboRestScheduleJson::number(required(o, "occurrence"));
    e.recordedAt = NimboRestScheduleJson::number(required(o, "recordedAt"));
    const QJsonValue names = required(o, "ruleNames");
    if (!names.isArray())
        fail("expected rule names");
    for (const QJsonValue &name : names.toArray())
        e.ruleNames.append(string(name));
    if (o.contains(QStringLiteral("skipReason")) && !o.value(QStringLiteral("skipReason")).isNull()) {
        e.skipReason = NimboRestScheduleSkipReasons::fromRawValue(string(o.value(QStringLiteral("skipReason"))));
        // An unknown reason must be an error. Left empty, it would make a skipped rest read as one
        // that took place.
        if (!e.skipReason)
            fail("unknown skip reason");
    }
    return e;
}

// ---- The rule -------------------------------------------------------------------------------

NimboRestScheduleRule NimboRestScheduleRule::make(double now)
{
    NimboRestScheduleRule rule;
    rule.date = now + 3600;
    return rule;
}

QString NimboRestScheduleRule::displayName() const
{
    // A name the user gave wins; otherwise the title comes from the timing. The day sets must
    // match exactly, so Monday to Thursday gets the general title.
    if (!name.isEmpty())
        return name;
    if (frequency == Repeat::once)
        return L("单次休息");
    if (days == weekdays())
        return L("工作日休息");
    if (days == weekend())
        return L("周末休息");
    return L("定时休息");
}

std::optional<NimboStyle> NimboRestScheduleRule::appearance() const
{
    // An id that matches no known style counts as no appearance, but the text stays in the rule
    // and is written back by `toJson`.
    return appearanceID ? NimboEnum::fromRawValue<NimboStyle>(*appearanceID) : std::nullopt;
}

bool NimboRestScheduleRule::hasCustomAppearance() const
{
    return appearance().has_value() || textOverride.has_value() || (overlayOverrides && hasAnyOverlay(*overlayOverrides));
}

// Returns a cleaned copy and leaves this rule as it was. A rule that could not run is kept but
// switched off, so the user's other settings are not lost.
NimboRestScheduleRule NimboRestScheduleRule::normalized() const
{
    NimboRestScheduleRule rule = *this;
    // Trimming comes before the cut, so leading spaces do not use up the 64 characters.
    rule.name = StyleValues::prefixCharacters(name.trimmed(), 64);
    // Pulls a stray minute into the day: 1500 becomes 1439 and -5 becomes 0. `fromJson` refuses
    // such values instead.
    rule.minuteOfDay = std::clamp(minuteOfDay, 0, 1439);
    rule.days = days & everyDay();
    // A weekly rule without days has no possible start. A one-time rule does not use its days, so
    // it stays enabled.
    if (rule.frequency == Repeat::weekly && rule.days.isEmpty())
        rule.isEnabled = false;
    // Empty identifiers go first, so that a specific rule whose sole entry had one is seen as
    // having no displays and is switched off below.
    if (rule.selectedDisplays)
        rule.selectedDisplays->remove(QString());
    if (rule.scope == NimboRestScheduleScope::specific && (!rule.selectedDisplays || rule.selectedDisplays->isEmpty()))
        rule.isEnabled = false;
    if (rule.textOverride && rule.textOverride->kind == NimboRestScheduleText::Kind::custom) {
        // The text is cut before the blank test, because the cut can leave nothing but spaces.
        // Blank text becomes the hidden kind, while other text keeps its outer spaces.
        rule.textOverride->text = StyleValues::prefixCharacters(rule.textOverride->text, 512);
        if (isBlank(rule.textOverride->text))
            rule.textOverride = NimboRestScheduleText{NimboRestScheduleText::Kind::hidden, QString()};
    }
    // Overrides with no field set mean the same as none, so they are reduced to one form.
    if (rule.overlayOverrides && !hasAnyOverlay(*rule.overlayOverrides))
        rule.overlayOverrides.reset();
    return rule;
}

std::optional<double> NimboRestScheduleRule::nextOccurrence(double after, const CalendarMath &calendar,
                                                            std::optional<double> lastOccurrence,
                                                            const std::optional<NimboLocalDay> &lastLocalDay) const
{
    // The search starts at the later of the two instants. If the clock is set back to before the
    // last start, that start is not found a second time.
    const double reference = lastOccurrence ? std::max(after, *lastOccurrence) : after;
    if (!isEnabled)
        return std::nullopt;
    // A one-time rule has just its date: once this is reached or past there is no next start, and
    // `lastLocalDay` plays no part.
    if (frequency == Repeat::once)
        return date > reference ? std::optional<double>(date) : std::nullopt;
    // Rules that did not go through `normalized()` may reach this point, so the values are checked
    // before the arithmetic.
    if (minuteOfDay < 0 || minuteOfDay > 1439 || days.isEmpty())
        return std::nullopt;
    // For example, 570 gives 570 / 60 = 9 and 570 % 60 = 30, so 09:30.
    const int hour = minuteOfDay / 60, minute = minuteOfDay % 60;
    const double firstDay = calendar.startOfDay(reference);
    // Offsets 0 to 14 cover the reference day and two full weeks after it. For a Monday 09:00 rule
    // asked on Monday at 10:00, offset 0 is already past and 7 gives the next start; should that
    // day have no such time, 14 is still tried.
    for (int offset = 0; offset < 15; ++offset) {
        const std::optional<double> day = calendar.addingDays(firstDay, offset);
        if (!day)
            continue;
        if (!days.contains(calendar.weekday(*day)))
            continue;
        // The given day yields no further start, even at a later time. If a rule ran today at
        // 09:00 and is moved to 11:00, its next start is on a later day.
        if (lastLocalDay && NimboLocalDay::of(*day, calendar) == *lastLocalDay)
            continue;
        const std::optional<double> candidate = calendar.dateOnDay(*day, hour, minute, 0);
        if (!candidate)
            continue;
        // A wall time that does not exist that day (clocks going forward) gives no start that day.
        const CalendarMath::Components c = calendar.components(*candidate);
        // Reading the time back catches a shifted answer: if 02:30 is missing and the calendar
        // gives 03:30, the hours differ and the day is passed over.
        if (c.hour != hour || c.minute != minute || !calendar.isSameDay(*candidate, *day))
            continue;
        // Strictly later, so a start equal to the reference is not returned again. Days are tried
        // in ascending order, which makes the first hit the earliest.
        if (*candidate > reference)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QByteArray> NimboRestScheduleRule::automationDigest(const QJsonObject &arguments)
{
    QJsonObject rest = arguments;
    // The key is left out of the hash, so the same arguments sent under another key give the same
    // digest.
    rest.remove(QStringLiteral("idempotency_key"));
    // QJsonObject keeps its keys sorted, nested objects too, so equal
    // arguments always give the same bytes.
    const QByteArray json = QJsonDocument(rest).toJson(QJsonDocument::Compact);
    if (json.isEmpty())
        return std::nullopt;
    // The result is the raw 32-byte hash; `toJson` stores it as base64 because a JSON string
    // cannot carry arbitrary bytes.
    return QCryptographicHash::hash(json, QCryptographicHash::Sha256);
}

// Optional fields are left out when unset, and `fromJson` reads a missing one as unset, so the
// difference between unset and empty survives a round trip.
QJsonObject NimboRestScheduleRule::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), NimboRestScheduleJson::uuidString(id));
    if (automationRequestID)
        o.insert(QStringLiteral("automationRequestID"), NimboRestScheduleJson::uuidString(*automationRequestID));
    if (automationRequestDigest)
        o.insert(QStringLiteral("automationRequestDigest"), QString::fromLatin1(automationRequestDigest->toBase64()));
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    o.insert(QStringLiteral("frequency"), frequency == Repeat::once ? QStringLiteral("once") : QStringLiteral("weekly"));
    o.insert(QStringLiteral("scope"), NimboRestScheduleScopes::rawValue(scope));
    if (selectedDisplays) {
        QJsonObject map;
        for (auto it = selectedDisplays->cbegin(); it != selectedDisplays->cend(); ++it)
            map.insert(it.key(), it.value());
        o.insert(QStringLiteral("selectedDisplays"), map);
    }
    if (styleID)
        o.insert(QStringLiteral("styleID"), NimboRestScheduleJson::uuidString(*styleID));
    if (appearanceID)
        o.insert(QStringLiteral("appearanceID"), *appearanceID);
    if (textOverride)
        o.insert(QStringLiteral("textOverride"), NimboRestScheduleJson::textOverride(*textOverride));
    if (overlayOverrides) {
        QJsonObject overlays;
        // `overlayFields` hands out writable pointers and needs a non-const object, so this const
        // method works on a copy.
        NimboRestScheduleOverlays copy = *overlayOverrides;
        const auto fields = overlayFields(copy);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (*fields[i])
                overlays.insert(QLatin1String(kOverlayKeys[i]), **fields[i]);
        o.insert(QStringLiteral("overlayOverrides"), overlays);
    }
    o.insert(QStringLiteral("date"), date);
    o.insert(QStringLiteral("minuteOfDay"), minuteOfDay);
    // The set has no fixed iteration order, so sorting gives equal rules the same array.
    QList<int> sorted(days.cbegin(), days.cend());
    std::sort(sorted.begin(), sorted.end());
    QJsonArray dayArray;
    for (int d : sorted)
        dayArray.append(d);
    o.insert(QStringLiteral("days"), dayArray);
    return o;
}

// Builds a complete rule or throws `NimboRestScheduleDecodingError`; a half-read rule does not get
// out.
NimboRestScheduleRule NimboRestScheduleRule::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        fail("expected a rule");
    const QJsonObject o = value.toObject();
    // The key being read, so that a failure can name it.
    const char *reading = nullptr;
    // Notes the key before looking it up, so an error thrown later, while the value is converted,
    // is still reported under that key.
    auto optional = [&o, &reading](const char *key) -> std::optional<QJsonValue> {
        reading = key;
        const auto it = o.constFind(QLatin1String(key));
        if (it == o.constEnd() || it->isNull())
            return std::nullopt;
        return *it;
    };
    auto required = [&o, &reading](const char *key) {
        reading = key;
        // The leading colons reach the helper at the top of the file, which this lambda's name
        // hides.
        return ::required(o, key);
    };
    NimboRestScheduleRule rule;
    try {
        rule.id = NimboRestScheduleJson::uuid(required("id"));
        if (auto v = optional("automationRequestID"))
            rule.automationRequestID = NimboRestScheduleJson::uuid(*v);
        if (auto v = optional("automationRequestDigest")) {
            // Decoding stops at the first bad character. The default mode would skip it and give a
            // digest of other bytes.
            const auto decoded = QByteArray::fromBase64Encoding(string(*v).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail("invalid base64");
            rule.automationRequestDigest = *decoded;
        }
        rule.name = string(required("name"));
        rule.isEnabled = boolean(required("isEnabled"));
        const QString frequency = string(required("frequency"));
        if (frequency == QLatin1String("once"))
            rule.frequency = Repeat::once;
        else if (frequency == QLatin1String("weekly"))
            rule.frequency = Repeat::weekly;
        else
            fail("unknown frequency");
        const auto scope = NimboRestScheduleScopes::fromRawValue(string(required("scope")));
        if (!scope)
            fail("unknown scope");
        rule.scope = *scope;
        if (auto v = optional("selectedDisplays")) {
            if (!v->isObject())
                fail("expected displays");
            QMap<QString, QString> map;
            const QJsonObject displays = v->toObject();
            for (auto it = displays.constBegin(); it != displays.constEnd(); ++it)
                map.insert(it.key(), string(it.value()));
            rule.selectedDisplays = map;
        }
        if (auto v = optional("styleID"))
            rule.styleID = NimboRestScheduleJson::uuid(*v);
        if (auto v = optional("appearanceID"))
            rule.appearanceID = string(*v);
        if (auto v = optional("textOverride"))
            rule.textOverride = NimboRestScheduleJson::textOverride(*v);
        if (auto v = optional("overlayOverrides")) {
            if (!v->isObject())
                fail("expected overlay overrides");
            const QJsonObject overlays = v->toObject();
            NimboRestScheduleOverlays read;
            // The pointers lead into `read`, so writing through them fills it. Absent and null
            // fields stay unset, which differs from false.
            const auto fields = overlayFields(read);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const QJsonValue field = overlays.value(QLatin1String(kOverlayKeys[i]));
                if (!field.isUndefined() && !field.isNull())
                    *fields[i] = boolean(field);
            }
            rule.overlayOverrides = read;
        }
        rule.date = NimboRestScheduleJson::number(required("date"));
        rule.minuteOfDay = integer(required("minuteOfDay"));
        const QJsonValue days = required("days");
        if (!days.isArray())
            fail("expected days");
        // Removes whatever days a new rule starts with, so the result holds just the stored ones.
        // Repeated days fall together in the set.
        rule.days.clear();
        for (const QJsonValue &d : days.toArray())
            rule.days.insert(integer(d));
        // The program stores rules normalised: a value out of range is damage,
        // not a time to clamp and show as if the user had set it.
        reading = "minuteOfDay";
        // The last key read was `days`, so `reading` is set by hand for these range checks;
        // otherwise a bad minute would be reported under the wrong key.
        if (rule.minuteOfDay < 0 || rule.minuteOfDay > 1439)
            fail("not a minute of the day (0 to 1439)");
        reading = "days";
        for (const int day : std::as_const(rule.days))
            if (day < 1 || day > 7)
                fail("not a weekday (1 to 7)");
    } catch (const NimboRestScheduleDecodingError &error) {
        // An error that already names its field, or one raised before a key was read, passes on
        // unchanged. Others are thrown again with the same message and the key, such as "expected
        // a boolean" for `isEnabled`.
        if (!error.field.empty() || !reading)
            throw;
        throw NimboRestScheduleDecodingError(error.what(), reading);
    }
    return rule;
}

/*
 * Reads and writes mode rules as JSON, checks them, and works out when a rule is next due.
 * Decoding runs from fromJson through the throwing helpers of NimboModeJson, so a caller gets a
 * whole rule or an exception. Decoding checks kinds, not ranges: minute 2000 decodes, and it is
 * isValid that refuses it. Times are reference seconds, and the calendar steps go through the
 * CalendarMath that is passed in.
 */
#include "main/modes/NimboModeRule.h"

#include "platform/CalendarMath.h"

#include <QJsonArray>

#include <cctype>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void fail(const char *what) { throw NimboModeDecodingError(what); }

} // namespace

QString NimboModeJson::uuidString(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> NimboModeJson::parseUUID(const QString &text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // QUuid::fromString answers malformed text with a null UUID, not an error, so each
        // position is checked first: a dash at 8, 13, 18 and 23, an ASCII hex digit elsewhere.
        // Lower case passes too.
        if (dash ? c != QLatin1Char('-') : !std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QUuid NimboModeJson::uuid(const QJsonValue &value)
{
    const auto id = parseUUID(string(value));
    if (!id)
        fail("invalid UUID");
    return *id;
}

QString NimboModeJson::string(const QJsonValue &value)
{
    if (!value.isString())
        fail("expected a string");
    return value.toString();
}

double NimboModeJson::number(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        fail("expected a number");
    return value.toDouble();
}

int NimboModeJson::integer(const QJsonValue &value)
{
    const double n = number(value);
    // The bound is tested before the cast, because converting an out-of-range double to int is
    // undefined. 540.0 passes, 540.5 fails.
    if (n != std::floor(n) || std::fabs(n) > 2147483647.0)
        fail("expected an integer");
    return int(n);
}

QJsonValue NimboModeJson::required(const QJsonObject &object, const char *key)
{
    const auto it = object.constFind(QLatin1String(key));
    // A key that holds null counts as missing.
    if (it == object.constEnd() || it->isNull())
        fail("missing key");
    return *it;
}

QString NimboModeRule::rawValue(Behavior behavior)
{
    return behavior == Behavior::automatic ? QStringLiteral("automatic") : QStringLiteral("prompt");
}

std::optional<NimboModeRule::Behavior> NimboModeRule::behaviorFromRaw(const QString &raw)
{
    if (raw == QLatin1String("prompt"))
        return Behavior::prompt;
    if (raw == QLatin1String("automatic"))
        return Behavior::automatic;
    return std::nullopt;
}

const QList<NimboModeRule::InputEvent> NimboModeRule::inputEventTypes{
    InputEvent::keyDown,        InputEvent::keyUp,          InputEvent::flagsChanged,      InputEvent::mouseMoved,
    InputEvent::scrollWheel,    InputEvent::leftMouseDown,  InputEvent::leftMouseUp,       InputEvent::leftMouseDragged,
    InputEvent::rightMouseDown, InputEvent::rightMouseUp,   InputEvent::rightMouseDragged, InputEvent::otherMouseDown,
    InputEvent::otherMouseUp,   InputEvent::otherMouseDragged};

double NimboModeRule::quietSeconds(const std::function<double(InputEvent)> &secondsSince)
{
    double quiet = std::numeric_limits<double>::infinity();
    // Starting at infinity lets the first value replace it: 40 s since a key and 3 s since a mouse
    // move give 3.
    for (InputEvent type : inputEventTypes)
        quiet = std::min(quiet, secondsSince(type));
    return quiet;
}

bool NimboModeRule::isValid() const
{
    if (target != QLatin1String("daily") && !NimboModeJson::parseUUID(target))
        return false;
    if (weekdays.isEmpty())
        return false;
    for (int day : weekdays)
        if (day < 1 || day > 7)
            return false;
    return minute >= 0 && minute <= 1439;
}

std::optional<double> NimboModeRule::next(double after, const CalendarMath &calendar) const
{
    if (!std::isfinite(after) || minute < 0 || minute > 1439)
        return std::nullopt;
    const int hour = minute / 60, within = minute % 60;
    std::optional<double> earliest;
    // Each weekday comes round within 7 days; a day lost to a gap needs one
    // more week.
    const double firstDay = calendar.startOfDay(after);
    // Day 0 can match and still be too early: for Monday 09:00 asked on Monday at 10:00, offset 0
    // is passed over and offset 7 answers, or 14 if that day's time is lost to a gap. Asking at
    // exactly 09:00 also gives the next week, so feeding a result back in yields the following
    // occurrence.
    for (int offset = 0; offset <= 15; ++offset) {
        const auto day = offset == 0 ? std::optional<double>(firstDay) : calendar.addingDays(firstDay, offset);
        if (!day)
            break;
        const CalendarMath::Components dayParts = calendar.components(*day);
        if (!weekdays.contains(dayParts.weekday))
            continue;
        const auto candidate = calendar.dateOnDay(*day, hour, within, 0);
        if (!candidate || *candidate <= after)
            continue;
        // Reading the candidate back shows whether it really carries the wanted hour, minute and
        // day.
        const CalendarMath::Components c = calendar.components(*candidate);
        if (c.hour != hour || c.minute != within || c.day != dayParts.day)
            continue; // the wall time does not exist that day
        earliest = candidate;
        break;
    }
    return earliest;
}

bool NimboModeRule::conflicts(const NimboModeRule &other) const
{
    // A rule never conflicts with itself, so an edited rule can be tested against its stored copy.
    // The target plays no part: two rules at minute 540 on Monday conflict even if both lead to
    // the same mode, unless they name two different workplaces.
    if (id == other.id || minute != other.minute || !weekdays.intersects(other.weekdays))
        return false;
    return !workplaceID || !other.workplaceID || *workplaceID == *other.workplaceID;
}

QJsonObject NimboModeRule::toJson() const
{
    QJsonArray days;
    // QSet has no fixed order, so the array order can vary; fromJson puts the days back into a
    // set, which also folds duplicates.
    for (int day : weekdays)
        days.append(day);
    QJsonObject o{{QStringLiteral("id"), NimboModeJson::uuidString(id)},
                  {QStringLiteral("target"), target},
                  {QStringLiteral("weekdays"), days},
                  {QStringLiteral("minute"), minute},
                  {QStringLiteral("behavior"), rawValue(behavior)}};
    if (workplaceID)
        o.insert(QStringLiteral("workplaceID"), NimboModeJson::uuidString(*workplaceID));
    return o;
}

NimboModeRule NimboModeRule::fromJson(const QJsonValue &value)
{
    using namespace NimboModeJson;
    if (!value.isObject())
        fail("expected an object");
    const QJsonObject o = value.toObject();
    NimboModeRule rule;
    rule.id = uuid(required(o, "id"));
    rule.target = string(required(o, "target"));
    const QJsonValue days = required(o, "weekdays");
    if (!days.isArray())
        fail("expected an array");
    for (const QJsonValue &day : days.toArray())
        rule.weekdays.insert(integer(day));
    rule.minute = integer(required(o, "minute"));
    const auto behavior = behaviorFromRaw(string(required(o, "behavior")));
    if (!behavior)
        fail("unknown behavior");
    rule.behavior = *behavior;
    if (const QJsonValue w = o.value(QStringLiteral("workplaceID")); !w.isUndefined() && !w.isNull())
        rule.workplaceID = uuid(w);
    return rule;
}

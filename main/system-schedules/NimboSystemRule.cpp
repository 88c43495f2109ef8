/*
 * Works out when a schedule rule is due, converts rules to and from the schedule file's JSON and
 * finds enabled rules that contradict each other. trigger walks over days and has wallTime turn
 * each fitting day into a moment. decoded runs timeProblem on what it read, so a rule it returns
 * has its time, weekdays and dates in range. conflicts pairs rules by opposite action, equal time
 * and a possible common day.
 */
#include "main/system-schedules/NimboSystemRule.h"

#include "main/system-schedules/NimboSystemJson.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace NimboSystemActions {

QList<NimboSystemAction> pickerOrder()
{
    QList<NimboSystemAction> order;
    // Actions with an opposite are held back here and the Wi-Fi pair is appended by name, so an
    // action given an opposite later has to be appended below too or it drops out of the list.
    for (NimboSystemAction action : NimboEnum::allCases<NimboSystemAction>())
        if (!opposite(action))
            order.append(action);
    order << NimboSystemAction::connectWifi << NimboSystemAction::disconnectWifi;
    return order;
}

// The mapping has to stay symmetric: conflicts looks at each pair once and asks only for the first
// rule's opposite.
std::optional<NimboSystemAction> opposite(NimboSystemAction action)
{
    switch (action) {
    case NimboSystemAction::disconnectWifi: return NimboSystemAction::connectWifi;
    case NimboSystemAction::connectWifi: return NimboSystemAction::disconnectWifi;
    default: return std::nullopt;
    }
}

bool isTerminal(NimboSystemAction action)
{
    return action == NimboSystemAction::systemSleep || action == NimboSystemAction::shutdown;
}

} // namespace NimboSystemActions

std::optional<double> NimboSystemRule::wallTime(double day, const CalendarMath &calendar) const
{
    const auto at = calendar.dateOnDay(day, hour, minute, 0, CalendarMath::SkippedTime::nextValid,
                                       CalendarMath::RepeatedTime::first);
    if (!at)
        return std::nullopt;
    // A wall time in a clock change's gap is no occurrence at all.
    const CalendarMath::Components c = calendar.components(*at);
    // When clocks jump from 02:00 to 03:00, a request for 02:30 comes back as a later valid time
    // whose hour is no longer 2, and the result is none.
    if (c.hour != hour || c.minute != minute || c.second != 0 || !calendar.isSameDay(*at, day))
        return std::nullopt;
    return at;
}

std::optional<double> NimboSystemRule::oneTimeOccurrence(const CalendarMath &calendar) const
{
    if (!oneTimeDate)
        return std::nullopt;
    return wallTime(*oneTimeDate, calendar);
}

std::optional<double> NimboSystemRule::trigger(double reference, bool forward, const CalendarMath &calendar) const
{
    // Forward is strict and backward inclusive, so an occurrence exactly at the reference counts
    // as past, and the two directions cannot return the same one.
    const auto fits = [&](double at) { return forward ? at > reference : at <= reference; };
    // A one-time date takes precedence: the weekdays are not looked at, even if nothing fits.
    if (oneTimeDate) {
        const auto at = oneTimeOccurrence(calendar);
        return at && fits(*at) ? at : std::nullopt;
    }
    if (weekdays.isEmpty())
        return std::nullopt;
    const double start = calendar.startOfDay(reference);
    // Two weeks leave room for a miss. For a Monday 09:00 rule asked on Monday at 10:00, day 0 is
    // past and day 7 fits; should day 7 fall into a clock change's gap, day 14 is still reached.
    for (int n = 0; n <= 14; ++n) {
        const auto day = calendar.addingDays(start, forward ? n : -n);
        if (!day || !weekdays.contains(calendar.weekday(*day)))
            continue;
        const auto at = wallTime(*day, calendar);
        if (at && fits(*at))
            return at;
    }
    return std::nullopt;
}

QByteArray NimboSystemRule::encoded() const
{
    using namespace NimboSystemJson;
    QList<int> days(weekdays.cbegin(), weekdays.cend());
    // A QSet has no dependable order; sorting lets equal rules encode to equal bytes.
    std::sort(days.begin(), days.end());
    QJsonArray dayArray;
    for (int d : days)
        dayArray.append(d);
    Writer w;
    w.add(QLatin1StringView("id"), uuidText(id))
        .add(QLatin1StringView("hour"), hour)
        .add(QLatin1StringView("minute"), minute)
        .add(QLatin1StringView("weekdays"), dayArray);
    // Unset optional members are left out and not written as null; decoded accepts either form.
    if (oneTimeDate)
        w.add(QLatin1StringView("oneTimeDate"), *oneTimeDate);
    if (advanceNoticeMinutes)
        w.add(QLatin1StringView("advanceNoticeMinutes"), *advanceNoticeMinutes);
    w.add(QLatin1StringView("importedFromMorvit"), importedFromMorvit)
        .add(QLatin1StringView("type"), NimboEnum::rawValue(action))
        .add(QLatin1StringView("isEnabled"), enabled);
    return w.text();
}

// Gives the first problem found, or an empty string when every value is in range.
QString NimboSystemRule::timeProblem() const
{
    if (hour < 0 || hour > 23)
        return QStringLiteral("\"hour\" %1 is not an hour of the day (0 to 23)").arg(hour);
    if (minute < 0 || minute > 59)
        return QStringLiteral("\"minute\" %1 is not a minute of the hour (0 to 59)").arg(minute);
    for (const int day : weekdays)
        if (day < 1 || day > 7)
            return QStringLiteral("\"weekdays\" holds %1, which is not a weekday (1 to 7)").arg(day);
    if (oneTimeDate) {
        // A day inside the years on either side, whatever the time zone.
        static const double earliest =
            Clock::referenceSeconds(QDateTime(QDate(1, 1, 2), QTime(0, 0), Qt::UTC));
        static const double latest =
            Clock::referenceSeconds(QDateTime(QDate(9999, 12, 30), QTime(23, 59, 59), Qt::UTC));
        // The finiteness test is needed because NaN would pass both comparisons.
        if (!std::isfinite(*oneTimeDate) || *oneTimeDate < earliest || *oneTimeDate > latest)
            return QStringLiteral("\"oneTimeDate\" %1 is not a day of the years 1 to 9999")
                .arg(QString::number(*oneTimeDate, 'g', 17));
    }
    if (advanceNoticeMinutes && (*advanceNoticeMinutes < 5 || *advanceNoticeMinutes > 60))
        return QStringLiteral("\"advanceNoticeMinutes\" %1 is not an advance notice (5 to 60 minutes)").arg(*advanceNoticeMinutes);
    return {};
}

NimboSystemRule NimboSystemRule::decoded(const QJsonValue &value)
{
    using namespace NimboSystemJson;
    const QJsonObject o = object(value, "rule");
    NimboSystemRule rule;
    rule.id = uuid(required(o, "id"), "id");
    const auto action = NimboEnum::fromRawValue<NimboSystemAction>(string(required(o, "type"), "type"));
    if (!action)
        fail(QStringLiteral("\"type\" names no action"));
    rule.action = *action;
    rule.hour = integer(required(o, "hour"), "hour");
    rule.minute = integer(required(o, "minute"), "minute");
    // The set merges repeated days, so [2,2,3] is read as 2 and 3.
    for (const QJsonValue &day : array(required(o, "weekdays"), "weekdays"))
        rule.weekdays.insert(integer(day, "weekdays"));
    rule.enabled = boolean(required(o, "isEnabled"), "isEnabled");
    if (const auto date = optional(o, "oneTimeDate"))
        rule.oneTimeDate = NimboSystemJson::date(*date, "oneTimeDate");
    if (const auto minutes = optional(o, "advanceNoticeMinutes"))
        rule.advanceNoticeMinutes = integer(*minutes, "advanceNoticeMinutes");
    if (const auto imported = optional(o, "importedFromMorvit"))
        rule.importedFromMorvit = boolean(*imported, "importedFromMorvit");
    // Kept, it would be shown as it is and never run, or fill the history
    // with occurrences no calendar holds.
    if (const QString problem = rule.timeProblem(); !problem.isEmpty())
        fail(problem);
    return rule;
}

namespace NimboSystemConflicts {

static bool mayShareDay(const NimboSystemRule &a, const NimboSystemRule &b, const CalendarMath &calendar)
{
    if (!a.oneTimeDate && !b.oneTimeDate)
        return a.weekdays.intersects(b.weekdays);
    if (a.oneTimeDate && b.oneTimeDate)
        return calendar.isSameDay(*a.oneTimeDate, *b.oneTimeDate);
    // With one rule of each sort, the weekly one must include the weekday of the other's date.
    const NimboSystemRule &weekly = a.oneTimeDate ? b : a;
    const NimboSystemRule &once = a.oneTimeDate ? a : b;
    return weekly.weekdays.contains(calendar.weekday(*once.oneTimeDate));
}

QSet<QUuid> conflicts(const QList<NimboSystemRule> &rules, const CalendarMath &calendar)
{
    QList<NimboSystemRule> kept;
    // Disabled rules and those still marked as imported never count as a conflict.
    for (const NimboSystemRule &rule : rules)
        if (rule.enabled && !rule.importedFromMorvit)
            kept.append(rule);
    QSet<QUuid> result;
    for (qsizetype i = 0; i < kept.size(); ++i)
        for (qsizetype j = i + 1; j < kept.size(); ++j) {
            const NimboSystemRule &a = kept[i], &b = kept[j];
            // Times must match to the minute, so 08:00 and 08:01 do not conflict. For an action
            // without an opposite the empty optional equals no action, and the pair is passed
            // over.
            if (a.hour == b.hour && a.minute == b.minute && NimboSystemActions::opposite(a.action) == b.action
                && mayShareDay(a, b, calendar))
                result << a.id << b.id;
        }
    return result;
}

} // namespace NimboSystemConflicts

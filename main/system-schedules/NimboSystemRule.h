#pragma once

#include "main/notices/NimboSystemAction.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

class CalendarMath;

namespace NimboSystemActions {
// The order of action pickers: the Wi-Fi actions last, on before off.
QList<NimboSystemAction> pickerOrder();
// Wi-Fi on against Wi-Fi off; none for the other actions.
std::optional<NimboSystemAction> opposite(NimboSystemAction action);
// Actions after which this process may not live to record the result.
bool isTerminal(NimboSystemAction action);
} // namespace NimboSystemActions

// One scheduled system action: what, at which wall time, on which weekdays
// (1 = Sunday ... 7 = Saturday) or once on a day. Dates are seconds since
// 2001-01-01 UTC.
struct NimboSystemRule
{
    QUuid id;
    NimboSystemAction action = NimboSystemAction::displaySleep;
    int hour = 0;
    int minute = 0;
    QSet<int> weekdays;
    bool enabled = false;
    std::optional<double> oneTimeDate;
    std::optional<int> advanceNoticeMinutes;
    bool importedFromMorvit = false;

    bool operator==(const NimboSystemRule &) const = default;

    bool isOneTime() const { return oneTimeDate.has_value(); }
    // What keeps the rule's time from being one: an hour or minute out of
    // the day, a weekday other than 1 to 7, a one-time date that is not a
    // day of the years 1 to 9999, an advance notice other than 5 to 60
    // minutes. Empty when there is nothing.
    QString timeProblem() const;
    // The instant of a one-time rule; none without a date or when its wall
    // time does not exist on that day.
    std::optional<double> oneTimeOccurrence(const CalendarMath &calendar) const;
    // The rule's wall time on the day that contains `day`, or none when that
    // day skips it; of a repeated wall time the first.
    std::optional<double> wallTime(double day, const CalendarMath &calendar) const;
    // The first occurrence strictly after `reference` (forward) or the latest
    // at or before it; enabled, delays and bookkeeping play no part.
    std::optional<double> trigger(double reference, bool forward, const CalendarMath &calendar) const;

    // Compact JSON in the stored key order; throws NimboSystemScheduleError
    // (file) when an object does not decode.
    QByteArray encoded() const;
    static NimboSystemRule decoded(const QJsonValue &value);
};

// Enabled Wi-Fi rules that switch Wi-Fi off and on at the same minute of a day
// both could fall on.
namespace NimboSystemConflicts {
QSet<QUuid> conflicts(const QList<NimboSystemRule> &rules, const CalendarMath &calendar);
}

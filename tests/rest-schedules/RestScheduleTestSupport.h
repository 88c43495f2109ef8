/*
 * Gives the schedule tests one shared Berlin calendar, turns its wall-clock fields into instants
 * and builds weekly rules.
 */
#pragma once

#include "main/rest-schedules/NimboRestScheduleRule.h"
#include "platform/CalendarMath.h"

// Schedules in Berlin's zone, whose clock changes the tests cross.
inline const CalendarMath &berlin()
{
    static const CalendarMath calendar(QStringLiteral("Europe/Berlin"));
    return calendar;
}

inline double at(int y, int mo, int d, int h, int mi, int s = 0) { return *berlin().date(y, mo, d, h, mi, s); }

// The minute counts from midnight, so 450 stands for 07:30; fields not set here keep what make(0)
// gave them.
inline NimboRestScheduleRule weekly(const char *name, int minute, QSet<int> days = NimboRestScheduleRule::everyDay())
{
    NimboRestScheduleRule rule = NimboRestScheduleRule::make(0);
    rule.name = QString::fromUtf8(name);
    rule.frequency = NimboRestScheduleRule::Repeat::weekly;
    rule.minuteOfDay = minute;
    rule.days = days;
    return rule;
}

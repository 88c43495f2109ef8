/*
 * Supplies the instants and reminders the reminder tests are built from: at() and mon() turn
 * Berlin wall time into seconds through one shared calendar, and the reminder helpers start from
 * newCustomReminder(0) and set the fields of one schedule.
 */
#pragma once

#include "main/reminders/HealthReminder.h"
#include "platform/CalendarMath.h"

// Instants in Europe/Berlin for the reminder tests (2026-01-05 is a Monday).
inline const CalendarMath &berlin()
{
    static const CalendarMath calendar(QStringLiteral("Europe/Berlin"));
    return calendar;
}

inline double at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return berlin().date(year, month, day, hour, minute, second).value();
}

inline double mon(int hour, int minute, int second = 0) { return at(2026, 1, 5, hour, minute, second); }

inline HealthReminder intervalReminder(const QString &title, qint64 minutes)
{
    HealthReminder r = HealthReminder::newCustomReminder(0);
    r.title = title;
    r.schedule = HealthReminderSchedule::interval;
    r.intervalMinutes = minutes;
    return r;
}

inline HealthReminder dailyReminder(const QString &title, int hour, int minute)
{
    HealthReminder r = HealthReminder::newCustomReminder(0);
    r.title = title;
    r.schedule = HealthReminderSchedule::daily;
    r.hour = hour;
    r.minute = minute;
    return r;
}

inline HealthReminder onceReminder(const QString &title, double date)
{
    // Sets no schedule itself: it relies on newCustomReminder() returning a one-time reminder.
    HealthReminder r = HealthReminder::newCustomReminder(0);
    r.title = title;
    r.date = date;
    return r;
}

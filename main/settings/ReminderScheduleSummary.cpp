/*
 * Builds the line that says when a reminder fires, and separately sorts a set of repeat days into
 * a named pattern. A one-time reminder yields its date alone; the other schedules build a base
 * text first and then append the day summary from NimboWeekdayPicker.
 */
#include "main/settings/ReminderScheduleSummary.h"

#include "main/reminders/HealthReminder.h"
#include "main/rest-schedules/NimboDateTimeFormat.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"

#include <QLocale>

namespace {

const QString kJoint = QStringLiteral(" · ");

// Places the minute on the epoch day in UTC, of which only the time is shown: 545 becomes 9 * 3600
// + 5 * 60 = 32700 seconds, or 09:05 UTC.
QString minuteText(qint64 minuteOfDay)
{
    const QDateTime date = QDateTime::fromSecsSinceEpoch((minuteOfDay / 60) * 3600 + (minuteOfDay % 60) * 60, QTimeZone::utc());
    return NimboDateTimeFormat::formatted(date, QStringLiteral("HH:mm"), NimboDateTimeFormat::timeOfDayZone());
}

} // namespace

// Days count from 1 for Sunday to 7 for Saturday. The sets must match exactly, so the workdays
// plus 7, or an empty set, are custom.
ReminderWeekdayPattern reminderWeekdayPattern(const QSet<int> &days)
{
    if (days == HealthReminder::allWeekdays())
        return ReminderWeekdayPattern::everyDay;
    if (days == QSet<int>{2, 3, 4, 5, 6})
        return ReminderWeekdayPattern::workdays;
    if (days == QSet<int>{1, 7})
        return ReminderWeekdayPattern::weekend;
    return ReminderWeekdayPattern::custom;
}

QString reminderScheduleSummary(const HealthReminder &reminder)
{
    QString base;
    switch (reminder.schedule) {
    case HealthReminderSchedule::once:
        // Returns at once, so no weekdays are appended to a single date.
        return L("单次 · %@", NimboDateTimeFormat::formatted(Clock::fromReferenceSeconds(reminder.date),
                                                            QStringLiteral("yyyy/MM/dd  HH:mm"),
                                                            QTimeZone::systemTimeZone()));
    case HealthReminderSchedule::daily:
        base = minuteText(reminder.hour * 60 + reminder.minute);
        break;
    case HealthReminderSchedule::interval: {
        const qint64 s = reminder.effectiveIntervalStartMinute(), e = reminder.effectiveIntervalEndMinute();
        // A window from 1320 to 420 runs past midnight and reads as 22:00 to 07:00 on the next
        // day; equal ends take that form too.
        const QString window = s < e ? minuteText(s) + QChar(0x2013) + minuteText(e)
                                     : L("%@ 至次日 %@", minuteText(s), minuteText(e));
        const QString count = QLocale().toString(reminder.intervalMinutes);
        base = (reminder.countsContinuousUse() ? L("连续使用 %@ 分钟", count) : L("每 %@ 分钟", count)) + kJoint + window;
        break;
    }
    }
    const QString days = NimboWeekdayPicker::summary(reminder.effectiveWeekdays(), QStringLiteral(", "));
    // Without a day text the separator is dropped as well, so the line never ends in a dangling
    // dot.
    return days.isEmpty() ? base : base + kJoint + days;
}

#pragma once

#include <QSet>
#include <QString>

struct HealthReminder;

// Which named set a reminder's repeat days form.
enum class ReminderWeekdayPattern { everyDay, workdays, weekend, custom };
ReminderWeekdayPattern reminderWeekdayPattern(const QSet<int> &days);

// The one-line text of when a reminder fires ("每 60 分钟 · 09:00–18:00 · 每天",
// "单次 · 2026/03/05  14:00"). Times of day show as entered, whatever the
// time zone; one-time dates in the current one.
QString reminderScheduleSummary(const HealthReminder &reminder);

#pragma once

#include <QList>
#include <QString>

#include <optional>

// The icons a custom reminder can carry, in the order of the icon picker.
enum class HealthReminderIcon {
    bell, calendar, meeting, clock, task, flag, star, cup, briefcase,
    focus, home, reading, away,
    breakTime, water, eyeRest, standing, walk, meal, sleep,
};

namespace HealthReminderIcons {
QString rawValue(HealthReminderIcon icon);
std::optional<HealthReminderIcon> fromRaw(const QString &raw);
QString symbolName(HealthReminderIcon icon);
// The three picker groups, joined in order they are allCases().
QList<QList<HealthReminderIcon>> pickerGroups();
QList<HealthReminderIcon> allCases();
} // namespace HealthReminderIcons

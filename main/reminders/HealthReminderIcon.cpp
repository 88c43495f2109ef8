/*
 * Keeps one constant table that ties each icon to its stored text, symbol name and picker group,
 * and answers every lookup from it. Going from an icon to its text or symbol indexes the table
 * directly, while going from text to an icon scans it. The picker groups are built from the same
 * rows and the full list is those groups joined, so a new icon needs just one row in the right
 * place.
 */
#include "main/reminders/HealthReminderIcon.h"

namespace {
struct IconRow
{
    HealthReminderIcon icon;
    const char *raw;
    const char *symbol;
    int group;
};

// Row order must match the enumerator order, because row() uses the enumerator's value as the
// index: focus has value 9 and so must be the tenth row.
constexpr IconRow kIcons[] = {
    {HealthReminderIcon::bell, "bell", "bell", 1},
    {HealthReminderIcon::calendar, "calendar", "calendar", 1},
    {HealthReminderIcon::meeting, "meeting", "person.2", 1},
    {HealthReminderIcon::clock, "clock", "clock", 1},
    {HealthReminderIcon::task, "task", "checkmark.circle", 1},
    {HealthReminderIcon::flag, "flag", "flag", 1},
    {HealthReminderIcon::star, "star", "star", 1},
    {HealthReminderIcon::cup, "cup", "cup.and.saucer", 1},
    {HealthReminderIcon::briefcase, "briefcase", "briefcase", 1},
    {HealthReminderIcon::focus, "focus", "scope", 2},
    {HealthReminderIcon::home, "home", "house", 2},
    {HealthReminderIcon::reading, "reading", "book", 2},
    {HealthReminderIcon::away, "away", "rectangle.portrait.and.arrow.right", 2},
    {HealthReminderIcon::breakTime, "breakTime", "pause.circle", 3},
    {HealthReminderIcon::water, "water", "drop", 3},
    {HealthReminderIcon::eyeRest, "eyeRest", "eye", 3},
    {HealthReminderIcon::standing, "standing", "figure.stand", 3},
    {HealthReminderIcon::walk, "walk", "figure.walk", 3},
    {HealthReminderIcon::meal, "meal", "fork.knife", 3},
    {HealthReminderIcon::sleep, "sleep", "bed.double", 3},
};

const IconRow &row(HealthReminderIcon icon) { return kIcons[int(icon)]; }
} // namespace

QString HealthReminderIcons::rawValue(HealthReminderIcon icon) { return QString::fromLatin1(row(icon).raw); }

std::optional<HealthReminderIcon> HealthReminderIcons::fromRaw(const QString &raw)
{
    // The match is exact and case-sensitive, so "Bell" gives nullopt.
    for (const IconRow &r : kIcons)
        if (raw == QLatin1String(r.raw))
            return r.icon;
    return std::nullopt;
}

QString HealthReminderIcons::symbolName(HealthReminderIcon icon) { return QString::fromLatin1(row(icon).symbol); }

QList<QList<HealthReminderIcon>> HealthReminderIcons::pickerGroups()
{
    QList<QList<HealthReminderIcon>> groups(3);
    // Group numbers start at 1 in the table, so group 2 lands at index 1. A number above 3 would
    // need a longer list here.
    for (const IconRow &r : kIcons)
        groups[r.group - 1].append(r.icon);
    return groups;
}

QList<HealthReminderIcon> HealthReminderIcons::allCases()
{
    QList<HealthReminderIcon> all;
    for (const auto &group : pickerGroups())
        all += group;
    return all;
}

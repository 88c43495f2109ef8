#pragma once

#include "main/styles/NimboEnum.h"
#include "main/styles/OverlayEnumerations.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

class CalendarMath;
class QCollator;
class UserDefaults;

// The calendar agenda's value types: what the user chose to show, its stored
// form, and what the agenda store publishes. Instants are seconds since
// 2001-01-01 UTC (Clock::referenceSeconds).

enum class NimboAgendaEventFilter { all, timed, allDay };
enum class NimboAgendaReminderFilter { all, dueToday, dueTomorrow, withDueDate, withoutDueDate };
enum class NimboAgendaAccess { notDetermined, denied, restricted, authorized };

template<>
struct NimboEnumCases<NimboAgendaEventFilter>
{
    static constexpr bool stored = true;
    static constexpr auto names = std::to_array<const char *>({"all", "timed", "allDay"});
};

template<>
struct NimboEnumCases<NimboAgendaReminderFilter>
{
    static constexpr bool stored = true;
    static constexpr auto names =
        std::to_array<const char *>({"all", "dueToday", "dueTomorrow", "withDueDate", "withoutDueDate"});
};

// Titles in the order people expect: case-insensitive, numbers by value.
QCollator agendaTitleCollator();

namespace NimboAgendaFilters {
bool includesEvent(NimboAgendaEventFilter filter, bool isAllDay);
bool includesReminder(NimboAgendaReminderFilter filter, std::optional<double> dueDate, double now,
                      const CalendarMath &calendar);
} // namespace NimboAgendaFilters

struct NimboAgendaPreferences
{
    static constexpr const char *kDefaultsKey = "nimboAgendaPreferences";

    bool enabled = false;
    bool showEvents = true;
    bool showReminders = true;
    // None: every calendar (list); an empty set: none.
    std::optional<QSet<QString>> calendarIDs = QSet<QString>();
    std::optional<QSet<QString>> reminderListIDs = QSet<QString>();
    // -1: tomorrow only; 1…14: that many days from today.
    int eventDays = 1;
    NimboAgendaEventFilter eventFilter = NimboAgendaEventFilter::all;
    NimboAgendaReminderFilter reminderFilter = NimboAgendaReminderFilter::all;

    bool operator==(const NimboAgendaPreferences &) const = default;

    static int normalizedEventDays(int days);
    NimboAgendaPreferences normalized() const;

    // Never fails: no record gives the defaults (empty selections); a record
    // that cannot be decoded gives the defaults as a whole.
    static NimboAgendaPreferences load(const UserDefaults &defaults);
    void save(UserDefaults &defaults) const;
    QByteArray encoded() const;
    static std::optional<NimboAgendaPreferences> decode(const QByteArray &data);

    // [from, to) of the events card at `now`; none when the calendar cannot say.
    std::optional<std::pair<double, double>> eventRange(double now, const CalendarMath &calendar) const;
};

// A calendar or reminder list offered for choice.
struct NimboAgendaSource
{
    QString id;
    QString title;
    QString accountTitle;
    bool operator==(const NimboAgendaSource &) const = default;

    // By title, then account (case-insensitive, numbers by value), then identifier.
    static QList<NimboAgendaSource> sorted(QList<NimboAgendaSource> sources);
};

// One line of an agenda card.
struct NimboAgendaRow
{
    QString id;
    QString title;
    std::optional<double> date;
    std::optional<double> endDate;
    bool isAllDay = false;
    QString sourceTitle;
    QString sourceID;
    bool operator==(const NimboAgendaRow &) const = default;

    // The title shown: trimmed, or the untitled text when nothing is left.
    static QString displayTitle(const QString &title);
};

struct NimboAgendaSnapshot
{
    NimboAgendaAccess eventAccess = NimboAgendaAccess::notDetermined;
    NimboAgendaAccess reminderAccess = NimboAgendaAccess::notDetermined;
    QList<NimboAgendaSource> calendars;
    QList<NimboAgendaSource> reminderLists;
    QList<NimboAgendaRow> events;
    QList<NimboAgendaRow> reminders;
    bool operator==(const NimboAgendaSnapshot &) const = default;
};

#pragma once

#include "platform/AgendaSource.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTimeZone>

#include <limits>

// What one read of a calendar may take, shared by its files: a calendar no
// one could read through (thousands of events a day, rules repeating every
// minute) costs a bounded time and memory on the worker, and the cards a
// bounded number of rows. What was left out is counted for one log line.
struct ICalendarReadBudget
{
    // The earliest events of each day are kept, at most this many.
    static constexpr int kMostEventsPerDay = 100;
    // Reading stops at this point in time (QDeadlineTimer's milliseconds).
    qint64 deadline = std::numeric_limits<qint64>::max();
    // The events kept, by day.
    QHash<qint64, QList<AgendaSource::Event>> days;
    qsizetype eventsLeftOut = 0;
    int costlyRules = 0;
    QString firstCostlyRule;
    bool outOfTime = false;

    // Keeps the event when it is among the earliest of its day so far.
    void keep(const AgendaSource::Event &event, qint64 day);
    QList<AgendaSource::Event> kept() const;
    // One line of what was left out; empty when nothing was.
    QString summary(const AgendaSource::Calendar &calendar) const;
};

// What the iCalendar module offers, looked up by its one entry: a calendar
// file's events that may show in [from, to), recurring ones expanded with
// their exceptions (into `budget`), and its to-dos. Floating times and
// all-day dates are read on the clock of `local`.
struct ICalendarReadingFunctions
{
    void (*events)(const QByteArray &text, const AgendaSource::Calendar &calendar, double from, double to,
                   const QTimeZone &local, ICalendarReadBudget &budget);
    QList<AgendaSource::Todo> (*todos)(const QByteArray &text, const AgendaSource::Calendar &list, const QTimeZone &local);
};

#define NIMBRELLA_ICALENDAR_READING_ENTRY "nimbrella_icalendar_reading"

namespace ICalendarReading {
// The module's table, loaded with the first call; null when it cannot be loaded.
const ICalendarReadingFunctions *functions();
} // namespace ICalendarReading

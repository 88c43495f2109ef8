#pragma once

#include "platform/AgendaSource.h"

#include <QByteArray>
#include <QList>
#include <QTimeZone>

// What the iCalendar module offers, looked up by its one entry: a calendar
// file's events that may show in [from, to), recurring ones expanded with
// their exceptions, and its to-dos. Floating times and all-day dates are
// read on the clock of `local`.
struct ICalendarReadingFunctions
{
    QList<AgendaSource::Event> (*events)(const QByteArray &text, const AgendaSource::Calendar &calendar, double from,
                                         double to, const QTimeZone &local);
    QList<AgendaSource::Todo> (*todos)(const QByteArray &text, const AgendaSource::Calendar &list, const QTimeZone &local);
};

#define NIMBRELLA_ICALENDAR_READING_ENTRY "nimbrella_icalendar_reading"

namespace ICalendarReading {
// The module's table, loaded with the first call; null when it cannot be loaded.
const ICalendarReadingFunctions *functions();
} // namespace ICalendarReading

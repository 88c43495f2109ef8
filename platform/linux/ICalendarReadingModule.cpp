/*
 * Looks the function table up once, on the first call; later calls return the same pointer, even a
 * null one.
 */
#include "platform/linux/ICalendarReading.h"

#include "platform/ProgramModule.h"

const ICalendarReadingFunctions *ICalendarReading::functions()
{
    static const ICalendarReadingFunctions *loaded = ProgramModule::table<ICalendarReadingFunctions>(
        NIMBRELLA_ICALENDAR_READING_MODULE, NIMBRELLA_ICALENDAR_READING_ENTRY);
    return loaded;
}

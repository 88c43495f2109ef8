// The fuzz build links the iCalendar module's code in: the fuzzer is to see
// its coverage, and this build makes no modules.
#include "platform/linux/ICalendarReading.h"

extern "C" const ICalendarReadingFunctions *nimbrella_icalendar_reading();

const ICalendarReadingFunctions *ICalendarReading::functions() { return nimbrella_icalendar_reading(); }

// An iCalendar file from a calendar folder, which calendar programs,
// synchronisers and people write: its name and kinds read from its lines for
// the list of calendars, its events expanded for the agenda's windows, and
// its to-dos.
#include "FuzzSupport.h"

#include "platform/Clock.h"
#include "platform/linux/ICalendarAgendaSource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

namespace {

double at(int year, int month, int day)
{
    return Clock::referenceSeconds(QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone::utc()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FuzzSupport::isolateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A zone with daylight saving, so floating times meet skipped and repeated hours.
    static ICalendarAgendaSource source({}, QTimeZone("Europe/Berlin"));
    const QByteArray input = FuzzSupport::bytes(data, size);
    // The same bytes as the one file of a calendar folder.
    static const QString folder = QDir::homePath() + QStringLiteral("/calendars/fuzz");
    static const bool made = QDir().mkpath(folder);
    static ICalendarAgendaSource listing({QDir::homePath() + QStringLiteral("/calendars")}, QTimeZone::utc());
    // A file written a moment ago is read again at every listing.
    QFile file(folder + QStringLiteral("/fuzz.ics"));
    if (made && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(input);
        file.close();
        listing.waitForListing();
        listing.calendars(AgendaSource::Kind::events);
        listing.calendars(AgendaSource::Kind::todos);
    }
    const AgendaSource::Calendar calendar{QStringLiteral("/calendars/fuzz"), QStringLiteral("Fuzz"), QString()};
    // The agenda's widest window: a week, here around a spring change of clocks.
    source.eventsIn(input, calendar, at(2026, 3, 25), at(2026, 4, 1));
    source.todosIn(input, calendar);
    return 0;
}

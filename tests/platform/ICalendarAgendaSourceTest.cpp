#include "platform/Clock.h"
#include "platform/linux/ICalendarAgendaSource.h"
#include "platform/linux/ICalendarReading.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Whole-file parses, on any thread.
std::atomic<int> parses = 0;

} // namespace

// Stands in for libical's parser in this test program, counting its calls.
// The iCalendar module finds it first (the program exports it), and libical
// is the module's library, outside this program's own.
extern "C" void *icalparser_parse_string(const char *text)
{
    using Parse = void *(*)(const char *);
    // Looking the name up through libical's own handle finds the library's parser; a plain call by
    // name would come back to this function and recurse. The static is set once, and the language
    // makes that first setting safe when several threads arrive together.
    static const auto parse = reinterpret_cast<Parse>(
        ::dlsym(::dlopen("libical.so.3", RTLD_NOW | RTLD_LOCAL), "icalparser_parse_string"));
    // Counted before the parse, so text that libical rejects counts too. The counter is atomic
    // because parsing may happen on a worker thread.
    ++parses;
    return parse(text);
}

namespace {

// A fixed zone makes the expected times independent of the machine's own. Berlin is one hour ahead
// of UTC in winter and two in summer, which the tests around 29 March 2026 depend on.
const QTimeZone kBerlin("Europe/Berlin");

// Gives a wall-clock time as seconds on the scale that events use, with midnight in Berlin as the
// default. 03:00 on 6 January 2026 passed with UTC equals 04:00 that day passed without a zone.
double at(int year, int month, int day, int hour = 0, int minute = 0, const QTimeZone &zone = kBerlin)
{
    return Clock::referenceSeconds(QDateTime(QDate(year, month, day), QTime(hour, minute), zone));
}

// Returns void because the fatal assertion inside needs that. A failed open therefore leaves this
// helper, not the test that called it.
void write(const QString &path, const QByteArray &text)
{
    // Creates the missing parent folders, so a test can name a nested path such as "many/a/a.ics"
    // in one call.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Wraps components in the smallest envelope the tests need, with the CRLF line ends that iCalendar
// prescribes.
QByteArray calendar(const QByteArray &body, const QByteArray &name = {})
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    // Without a name the line is left out altogether, which is how a test gets a calendar that
    // takes its title from its folder.
    if (!name.isEmpty())
        text += "X-WR-CALNAME:" + name + "\r\n";
    return text + body + "END:VCALENDAR\r\n";
}

// Keeps the order of the events and any duplicates, so callers sort first wherever the order is
// not what they check.
QStringList titles(const QList<AgendaSource::Event> &events)
{
    QStringList list;
    for (const auto &e : events)
        list << e.title;
    return list;
}

} // namespace

TEST(ICalendarAgendaSource, FoldersBecomeCalendarsAndLists)
{
    QTemporaryDir root;
    // Four folders cover the sources of a title: a name in the file, no name at all, a
    // "displayname" file, and a file that is not iCalendar.
    write(root.filePath("work/work.ics"), calendar("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260105T090000Z\r\nSUMMARY:A\r\nEND:VEVENT\r\n", "Work"));
    write(root.filePath("chores/list.ics"), calendar("BEGIN:VTODO\r\nUID:t\r\nSUMMARY:T\r\nEND:VTODO\r\n"));
    write(root.filePath("me@example.org/home/x.ics"), calendar("BEGIN:VEVENT\r\nUID:h\r\nDTSTART:20260105T090000Z\r\nEND:VEVENT\r\n"));
    // The line feed at the end must be trimmed, since the title expected below is plain "Home".
    write(root.filePath("me@example.org/home/displayname"), "Home\n");
    write(root.filePath("broken/bad.ics"), "this is not a calendar");
    ICalendarAgendaSource source({root.path()}, kBerlin);
    // Access is asked before waiting on purpose: it is granted as soon as the source exists,
    // without the listing having been waited for.
    EXPECT_EQ(source.access(AgendaSource::Kind::events), AgendaSource::Access::granted);
    source.waitForListing();
    const QList<AgendaSource::Calendar> events = source.calendars(AgendaSource::Kind::events);
    QStringList described;
    for (const auto &c : events)
        described << c.title + "/" + c.accountTitle;
    // The listing order is not part of the check. Sorting by character code puts the capitals
    // first, hence "broken/" last.
    described.sort();
    // A folder one level down has its parent's name as account title, while one directly under the
    // root has none. The unreadable "broken" still appears as an event calendar, and "chores" is
    // absent because it holds to-dos only.
    EXPECT_EQ(described, QStringList({"Home/me@example.org", "Work/", "broken/"}));
    const auto lists = source.calendars(AgendaSource::Kind::todos);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.first().title, "chores");
    // The identifier is the folder's absolute path; other tests build it by hand to ask for a
    // list.
    EXPECT_EQ(lists.first().id, QDir(root.filePath("chores")).absolutePath());

    // A root that does not exist must still let waitForListing() return, and it reports access as
    // not determined instead of granted with nothing in it.
    ICalendarAgendaSource nowhere({root.filePath("missing")}, kBerlin);
    nowhere.waitForListing();
    EXPECT_EQ(nowhere.access(AgendaSource::Kind::todos), AgendaSource::Access::notDetermined);
    EXPECT_TRUE(nowhere.calendars(AgendaSource::Kind::events).isEmpty());
}

// The list of calendars is read at start and at each change: it must not
// parse whole files, which for a large calendar costs seconds and hundreds of
// megabytes.
TEST(ICalendarAgendaSource, ListingCalendarsParsesNoFile)
{
    QTemporaryDir root;
    write(root.filePath("work/work.ics"), calendar("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260105T090000Z\r\nSUMMARY:A\r\nEND:VEVENT\r\n", "Work"));
    write(root.filePath("chores/list.ics"), calendar("BEGIN:VTODO\r\nUID:t\r\nSUMMARY:T\r\nEND:VTODO\r\n", "Chores"));
    // Set to zero before the source is made, because making it is enough to set a listing going.
    parses = 0;
    ICalendarAgendaSource source({root.path()}, kBerlin);
    source.waitForListing();
    const auto events = source.calendars(AgendaSource::Kind::events);
    const auto lists = source.calendars(AgendaSource::Kind::todos);
    EXPECT_EQ(parses, 0);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().title, "Work");
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.first().title, "Chores");
    // Reading the events is what parses, on the agenda's worker.
    EXPECT_EQ(titles(source.events({events.first().id}, at(2026, 1, 5), at(2026, 1, 6))), QStringList{"A"});
    // One file in the calendar asked for, so one parse; the to-do file is not touched by this
    // query.
    EXPECT_EQ(parses, 1);
}

// Feeds raw text in place of the calendar() helper where the shape of the lines matters: folding,
// letter case, bare line feeds, quoting and nesting. In the first case the name breaks off after
// "Work\, " and the next line starts with a space; dropping the break and that one space, then
// unescaping the comma, gives "Work, home".
TEST(ICalendarAgendaSource, NamesAndKindsComeFromTheLinesOfTheFiles)
{
    const struct
    {
        const char *name;
        QByteArray text;
        QString title;  // the folder's name when the files name no calendar
        // Which of the two listings the folder must appear in. A file without components counts as
        // an event calendar and not as a to-do list, as the last case shows.
        bool events;
        bool todos;
    } cases[] = {
        {"folded and escaped name", "BEGIN:VCALENDAR\r\nX-WR-CALNAME:Work\\, \r\n home\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "Work, home", true, false},
        {"parameters, lower case, bare line feeds", "begin:vcalendar\nx-wr-calname;value=text:  Plans \nbegin:vtodo\nend:vtodo\nend:vcalendar\n",
         "Plans", false, true},
        {"a folded BEGIN line", "BEGIN:VCALENDAR\r\nBEGIN:VEV\r\n ENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", "", true, false},
        {"a name inside an event is not the calendar's",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nX-WR-CALNAME:Event\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", "", true, false},
        {"a quoted colon in a parameter", "BEGIN:VCALENDAR\r\nX-WR-CALNAME;X-A=\"a:b\":Quoted\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "Quoted", true, false},
        {"a lone to-do", "BEGIN:VTODO\r\nX-WR-CALNAME:Lone\r\nEND:VTODO\r\n", "Lone", false, true},
        {"both kinds", calendar("BEGIN:VEVENT\r\nEND:VEVENT\r\nBEGIN:VTODO\r\nEND:VTODO\r\n", "Mixed"), "Mixed", true, true},
        {"no components", calendar({}, "Empty"), "Empty", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and a new source for each case, so no title or listing carries over from
        // the one before.
        QTemporaryDir root;
        write(root.filePath("folder/a.ics"), c.text);
        ICalendarAgendaSource source({root.path()}, kBerlin);
        source.waitForListing();
        const QString title = c.title.isEmpty() ? QStringLiteral("folder") : c.title;
        const auto events = source.calendars(AgendaSource::Kind::events);
        const auto lists = source.calendars(AgendaSource::Kind::todos);
        EXPECT_EQ(events.size(), c.events ? 1 : 0);
        EXPECT_EQ(lists.size(), c.todos ? 1 : 0);
        // With both kinds present the folder is in both listings, and it must have the same title
        // in each.
        for (const auto &found : events + lists)
            EXPECT_EQ(found.title, title);
    }
}

TEST(ICalendarAgendaSource, RecurrencesExpandWithTheirExceptions)
{
    // No folders are needed: eventsIn() takes the text and the calendar it belongs to directly.
    ICalendarAgendaSource source({}, kBerlin);
    const AgendaSource::Calendar work{"/cal/work", "Work", ""};
    // Weekly on Mondays at 09:00 Berlin time (floating), one Monday excluded,
    // one moved to the Tuesday; an all-day event of two days; a cancelled one.
    const QByteArray text = calendar(
        "BEGIN:VEVENT\r\nUID:standup\r\nDTSTART:20260105T090000\r\nDTEND:20260105T093000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n"
        "EXDATE:20260112T090000\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:standup\r\nRECURRENCE-ID:20260119T090000\r\nDTSTART:20260120T100000\r\nDTEND:20260120T103000\r\n"
        "SUMMARY:Standup moved\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:trip\r\nDTSTART;VALUE=DATE:20260107\r\nDTEND;VALUE=DATE:20260109\r\nSUMMARY:Trip\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:gone\r\nDTSTART:20260106T120000Z\r\nDTEND:20260106T130000Z\r\nSTATUS:CANCELLED\r\nSUMMARY:Gone\r\nEND:VEVENT\r\n");
    // The weekly rule yields 5, 12, 19 and 26 January and 2 and 9 February. The 12th is excluded,
    // the 19th is replaced by the 20th at 10:00, and the 9th lies past the window's end on 3
    // February, which leaves four standups.
    QList<AgendaSource::Event> events = source.eventsIn(text, work, at(2026, 1, 1), at(2026, 2, 3));
    // The events are compared by position below, so they are put in order of start; no two in this
    // window start together.
    std::sort(events.begin(), events.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    EXPECT_EQ(titles(events), QStringList({"Standup", "Gone", "Trip", "Standup moved", "Standup", "Standup"}));
    EXPECT_EQ(events[0].start, at(2026, 1, 5, 9));
    EXPECT_EQ(events[0].end, at(2026, 1, 5, 9, 30));
    // A cancelled event is returned with its flag set, not dropped, so whoever shows the events
    // must decide what to do with it.
    EXPECT_TRUE(events[1].cancelled);
    EXPECT_TRUE(events[2].allDay);
    EXPECT_EQ(events[2].start, at(2026, 1, 7));
    // The end date of an all-day event is exclusive: the trip covers the 7th and 8th and ends at
    // midnight as the 9th begins.
    EXPECT_EQ(events[2].end, at(2026, 1, 9));
    EXPECT_EQ(events[3].start, at(2026, 1, 20, 10));
    EXPECT_EQ(events[4].start, at(2026, 1, 26, 9));
    EXPECT_EQ(events[5].start, at(2026, 2, 2, 9));
    // A window in the middle keeps what overlaps it; the trip runs into it.
    events = source.eventsIn(text, work, at(2026, 1, 8, 12), at(2026, 1, 13));
    // The window also spans Monday the 12th, so a "Standup" here would mean that the exclusion was
    // lost when the window starts after the rule does.
    EXPECT_EQ(titles(events), QStringList({"Trip"}));
}

// A calendar of many megabytes is parsed a part at a time, and reads as the
// whole: a zone defined once at its top serves events at its end, a moved
// occurrence replaces its rule's one though the two lie megabytes apart, and
// to-dos anywhere in it are found.
TEST(ICalendarAgendaSource, ALargeCalendarReadsAsOneWhole)
{
    ICalendarAgendaSource source({}, kBerlin);
    const AgendaSource::Calendar work{"/cal/work", "Work", ""};
    // The zone has a name no system database would supply, so its times come out right only if the
    // definition in this text reaches the part being parsed.
    QByteArray body = "BEGIN:VTIMEZONE\r\nTZID:Test/Plus5\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                      "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                      "BEGIN:VEVENT\r\nUID:daily\r\nDTSTART;TZID=Test/Plus5:20260105T140000\r\n"
                      "DTEND;TZID=Test/Plus5:20260105T150000\r\nRRULE:FREQ=DAILY;COUNT=5\r\nSUMMARY:Daily\r\nEND:VEVENT\r\n"
                      "BEGIN:VTODO\r\nUID:first\r\nSUMMARY:First to-do\r\nEND:VTODO\r\n";
    const QByteArray note(200, 'x');
    // The filler lies in 2020, outside both windows. Each of these events takes over 300 bytes, so
    // 20,000 of them pass 6 million bytes, above the 5,242,880 asserted below. The alarm puts an
    // inner END line in each event, which must not be taken for the end of the event.
    for (int i = 0; i < 20000; ++i)
        body += "BEGIN:VEVENT\r\nUID:old-" + QByteArray::number(i) + "\r\nDTSTART:20200101T090000Z\r\nDTEND:20200101T100000Z\r\n"
            "DESCRIPTION:" + note + "\r\nSUMMARY:Old\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    // The replacement for the 6 January occurrence stands after the filler, far from the rule it
    // belongs to. Next to it are an event and a to-do that are reached only by reading to the end.
    body += "BEGIN:VEVENT\r\nUID:daily\r\nRECURRENCE-ID;TZID=Test/Plus5:20260106T140000\r\n"
            "DTSTART;TZID=Test/Plus5:20260106T160000\r\nDTEND;TZID=Test/Plus5:20260106T170000\r\nSUMMARY:Daily moved\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:late\r\nDTSTART;TZID=Test/Plus5:20260106T080000\r\nDTEND;TZID=Test/Plus5:20260106T090000\r\n"
            "SUMMARY:Late in the file\r\nEND:VEVENT\r\n"
            "BEGIN:VTODO\r\nUID:last\r\nSUMMARY:Last to-do\r\nEND:VTODO\r\n";
    const QByteArray text = calendar(body);
    ASSERT_GT(text.size(), 5 * 1024 * 1024);
    parses = 0;
    QList<AgendaSource::Event> events = source.eventsIn(text, work, at(2026, 1, 6), at(2026, 1, 7));
    std::sort(events.begin(), events.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    // Had the move been missed, the rule's own occurrence at 14:00, which is 09:00 UTC, would show
    // up as a third event named "Daily".
    EXPECT_EQ(titles(events), QStringList({"Late in the file", "Daily moved"}));
    ASSERT_EQ(events.size(), 2);
    // 08:00 in a zone five hours ahead is 03:00 UTC. Likewise the moved occurrence, from 16:00 to
    // 17:00, runs from 11:00 to 12:00 UTC.
    EXPECT_EQ(events[0].start, at(2026, 1, 6, 3, 0, QTimeZone::utc()));
    EXPECT_EQ(events[1].start, at(2026, 1, 6, 11, 0, QTimeZone::utc()));
    EXPECT_EQ(events[1].end, at(2026, 1, 6, 12, 0, QTimeZone::utc()));
    EXPECT_GT(parses, 2) << "parsed whole";
    // The day after the move has the rule's ordinary occurrence again, so one replacement must not
    // silence the rest of the series.
    events = source.eventsIn(text, work, at(2026, 1, 7), at(2026, 1, 8));
    EXPECT_EQ(titles(events), QStringList({"Daily"}));

    QStringList todos;
    for (const AgendaSource::Todo &t : source.todosIn(text, {"/cal/chores", "Chores", ""}))
        todos << t.title;
    // Not sorted: to-dos must come back in the order of the file, even when they are found in
    // different parts.
    EXPECT_EQ(todos, QStringList({"First to-do", "Last to-do"}));
}

TEST(ICalendarAgendaSource, TodosWithAndWithoutDueDates)
{
    ICalendarAgendaSource source({}, kBerlin);
    const QByteArray text = calendar(
        "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:Pay\r\nDUE;VALUE=DATE:20260110\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:2\r\nSUMMARY:Call\r\nDUE:20260110T080000Z\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:3\r\nSUMMARY:Someday\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:4\r\nSUMMARY:Done\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n");
    const auto todos = source.todosIn(text, {"/l", "List", ""});
    ASSERT_EQ(todos.size(), 4);
    // A due date without a time is midnight in the source's zone, and dueIsDate tells it from a
    // to-do really due at midnight.
    EXPECT_EQ(todos[0].due, at(2026, 1, 10));
    EXPECT_TRUE(todos[0].dueIsDate);
    EXPECT_EQ(todos[1].due, at(2026, 1, 10, 8, 0, QTimeZone::utc()));
    EXPECT_FALSE(todos[1].dueIsDate);
    EXPECT_FALSE(todos[2].due);
    EXPECT_TRUE(todos[3].completed);
}

TEST(ICalendarAgendaSource, ChangesOnDiskAreNoticed)
{
    QTemporaryDir root;
    write(root.filePath("work/a.ics"), calendar("BEGIN:VTODO\r\nUID:1\r\nSUMMARY:One\r\nEND:VTODO\r\n"));
    ICalendarAgendaSource source({root.path()}, kBerlin);
    // Built by hand as the folder's absolute path, which is the list's identifier, so no listing
    // has to be waited for.
    const QString list = QDir(root.filePath("work")).absolutePath();
    EXPECT_EQ(source.openTodos({list}).size(), 1);
    // A spy records only what is emitted after it is made, so it has to be in place before the
    // second file is written.
    QSignalSpy changed(&source, &AgendaSource::changed);
    write(root.filePath("work/b.ics"), calendar("BEGIN:VTODO\r\nUID:2\r\nSUMMARY:Two\r\nEND:VTODO\r\n"));
    EXPECT_TRUE(changed.wait(5000));
    EXPECT_EQ(source.openTodos({list}).size(), 2);
}

TEST(ICalendarAgendaSource, RulesStartedLongAgoStillReachTheWindow)
{
    ICalendarAgendaSource source({}, kBerlin);
    // The week holds the change to summer time on Sunday 29 March. Rules in Berlin time stay at
    // 09:00 across it, while rules in UTC move one hour later on the Berlin clock.
    const double from = at(2026, 3, 25), to = at(2026, 4, 1);
    const struct
    {
        // Holds the start and the rule together, since the start fixes both the zone and the phase
        // of the repetition.
        QByteArray rule;
        QList<double> starts;
    } cases[] = {
        // More daily occurrences before the window than any rule may have.
        {"DTSTART:19000101T090000\r\nRRULE:FREQ=DAILY",
         {at(2026, 3, 25, 9), at(2026, 3, 26, 9), at(2026, 3, 27, 9), at(2026, 3, 28, 9), at(2026, 3, 29, 9),
          at(2026, 3, 30, 9), at(2026, 3, 31, 9)}},
        {"DTSTART;TZID=Europe/Berlin:20100104T090000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE", {at(2026, 3, 25, 9), at(2026, 3, 30, 9)}},
        {"DTSTART:20200101T000000Z\r\nRRULE:FREQ=HOURLY;BYHOUR=6", // 06:00 UTC, 07:00 or 08:00 in Berlin
         {at(2026, 3, 25, 7), at(2026, 3, 26, 7), at(2026, 3, 27, 7), at(2026, 3, 28, 7), at(2026, 3, 29, 8),
          at(2026, 3, 30, 8), at(2026, 3, 31, 8)}},
        // Every 50 hours from 2010-01-01 00:00 UTC keeps its phase.
        {"DTSTART:20100101T000000Z\r\nRRULE:FREQ=HOURLY;INTERVAL=50",
         {at(2026, 3, 25, 3), at(2026, 3, 27, 5), at(2026, 3, 29, 8), at(2026, 3, 31, 10)}},
        // Monthly rules that meet in every month or nearly.
        {"DTSTART:20100129T090000\r\nRRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", {at(2026, 3, 31, 9)}},
        {"DTSTART:20100130T090000\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=30", {at(2026, 3, 30, 9)}},
        {"DTSTART:20100326T090000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", {at(2026, 3, 29, 9)}},
        {"DTSTART:20100329T090000\r\nRRULE:FREQ=MONTHLY;BYDAY=5MO", {at(2026, 3, 30, 9)}},
        {"DTSTART:20100301T090000\r\nRRULE:FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=22,23,24,25,26,27,28;COUNT=1000", {at(2026, 3, 28, 9)}},
        // A counted rule that ended years ago.
        {"DTSTART:20100104T090000\r\nRRULE:FREQ=WEEKLY;COUNT=10", {}},
    };
    // In the 50-hour case, 25 March 2026 00:00 UTC is 142,248 hours after the start. The next
    // multiple of 50 is 142,250, so the first occurrence is at 02:00 UTC, 03:00 in Berlin. The
    // third falls on the 29th at 06:00 UTC, already 08:00 there. A shortcut that skips ahead to
    // the window must land on such a multiple.
    for (const auto &c : cases) {
        const QByteArray text = calendar("BEGIN:VEVENT\r\nUID:r\r\n" + c.rule + "\r\nSUMMARY:R\r\nEND:VEVENT\r\n");
        QList<double> starts;
        for (const auto &e : source.eventsIn(text, {"/c", "C", ""}, from, to))
            starts << e.start;
        std::sort(starts.begin(), starts.end());
        EXPECT_EQ(starts, c.starts) << c.rule.constData();
    }
}

// Thirtieth of February never comes, and a fifth Monday is never the first of a month, so a search
// for the next match has nothing to stop at. The rules by seconds, minutes and hours also take
// huge numbers of steps.
TEST(ICalendarAgendaSource, RulesThatNeverMatchDoNotHang)
{
    // libical walks such rules step by step towards the year 2582 (hours for
    // one event), or searches a second for each monthly one. A good event
    // beside them still shows.
    ICalendarAgendaSource source({}, kBerlin);
    // Made before the first read so that it sees each refusal; it lives through the whole loop and
    // counts across all rules.
    const TestSupport::ExpectWarning refused(QStringLiteral("too costly to expand"));
    // Placed after the bad events in the text, so it shows only if reading gets past them.
    const QByteArray good = "BEGIN:VEVENT\r\nUID:good\r\nDTSTART:20260326T120000Z\r\nSUMMARY:Good\r\nEND:VEVENT\r\n";
    // One start lies inside the window, the other more than a century before it, so both the
    // search within the window and the way up to it are tried.
    for (const QByteArray start : {"20260325T100000Z", "19000101T000000Z"})
        for (const QByteArray rule : {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30",
                                      "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=HOURLY;COUNT=1000000;BYMONTHDAY=30;BYMONTH=2",
                                      "FREQ=SECONDLY;COUNT=100000000", "FREQ=MONTHLY;BYDAY=5MO;BYMONTHDAY=1",
                                      "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30"}) {
            QByteArray events;
            // Twenty copies make any cost per event add up, so a limit that is bearable for one
            // rule is also tried in number.
            for (int i = 0; i < 20; ++i)
                events += "BEGIN:VEVENT\r\nUID:bad" + QByteArray::number(i) + "\r\nDTSTART:" + start + "\r\nRRULE:" + rule
                    + "\r\nSUMMARY:Bad\r\nEND:VEVENT\r\n";
            const QStringList shown = titles(source.eventsIn(calendar(events + good), {"/c", "C", ""}, at(2026, 3, 25), at(2026, 4, 1)));
            // Only the good event is required. The rule with 100,000,000 seconds does have
            // occurrences in this window, so "Bad" events may be shown beside it.
            EXPECT_TRUE(shown.contains("Good")) << start.constData() << " " << rule.constData();
        }
    EXPECT_GT(refused.matches(), 0);
}

TEST(ICalendarAgendaSource, AnAddedFolderIsReadWhetherACalendarOrAFolderOfThem)
{
    QTemporaryDir home;
    write(home.filePath("one/one.ics"), calendar("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260105T090000Z\r\nEND:VEVENT\r\n", "One"));
    write(home.filePath("many/a/a.ics"), calendar("BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20260105T090000Z\r\nEND:VEVENT\r\n", "A"));
    // Starts from a folder that does not exist, so that the access granted below can come only
    // from the folders added.
    ICalendarAgendaSource source({home.filePath("missing")}, kBerlin);
    ASSERT_TRUE(source.addsFolders());
    EXPECT_EQ(source.access(AgendaSource::Kind::events), AgendaSource::Access::notDetermined);
    QSignalSpy changed(&source, &AgendaSource::changed);
    // A folder that does not exist is refused and sends no changed(): the three signals counted
    // below belong to the three additions that succeed.
    EXPECT_FALSE(source.addFolder(home.filePath("nowhere")));
    EXPECT_TRUE(source.addFolder(home.filePath("one")));
    EXPECT_TRUE(source.addFolder(home.filePath("many")));
    EXPECT_TRUE(source.addFolder(home.filePath("many/a"))) << "already read through its parent: still one calendar";
    EXPECT_EQ(changed.size(), 3);
    // Access changes with the addition itself, before the new listing has been waited for.
    EXPECT_EQ(source.access(AgendaSource::Kind::events), AgendaSource::Access::granted);
    source.waitForListing();
    QStringList names;
    for (const auto &c : source.calendars(AgendaSource::Kind::events))
        names << c.title;
    names.sort();
    // "one" holds a calendar file and is a calendar itself; "many" holds only a folder, so that
    // folder is the calendar. "A" appears once although it was added by two ways.
    EXPECT_EQ(names, QStringList({"A", "One"}));
}

// A link to a device never ends and a link to a pipe never answers; a link
// out of the calendar folders reaches data that is no calendar. None is read,
// and the calendar beside them still is.
TEST(ICalendarAgendaSource, OnlyRegularFilesWithinTheFoldersAreRead)
{
    QTemporaryDir root, elsewhere;
    write(root.filePath("work/good.ics"), calendar("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260105T090000Z\r\nSUMMARY:A\r\nEND:VEVENT\r\n", "Work"));
    write(root.filePath("work/inner/kept.ics"), calendar("BEGIN:VEVENT\r\nUID:k\r\nDTSTART:20260105T100000Z\r\nSUMMARY:K\r\nEND:VEVENT\r\n"));
    write(elsewhere.filePath("outside.ics"), calendar("BEGIN:VEVENT\r\nUID:o\r\nDTSTART:20260105T110000Z\r\nSUMMARY:Out\r\nEND:VEVENT\r\n"));
    const QString pipe = root.filePath("pipe");
    // The pipe has no writer, so simply opening it to read would block for good and hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", root.filePath("work/zero.ics")));
    ASSERT_TRUE(QFile::link(pipe, root.filePath("work/pipe.ics")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("outside.ics"), root.filePath("work/outside.ics")));
    // A relative link that stays within the root is the accepted counterpart to the refused ones
    // around it.
    ASSERT_TRUE(QFile::link("inner/kept.ics", root.filePath("work/linked.ics")));
    // The file that names a folder is held to the same rule as the calendars. With it refused, the
    // title falls back on the name in good.ics.
    ASSERT_TRUE(QFile::link("/dev/zero", root.filePath("work/displayname")));
    // Writing any file makes the folder exist, so that the link can be put into it.
    write(root.filePath("devices/x.txt"), "");
    ASSERT_TRUE(QFile::link("/dev/zero", root.filePath("devices/only.ics")));

    TestSupport::ExpectWarning skipped(QStringLiteral("^calendar file .* is skipped: "));
    ICalendarAgendaSource source({root.path()}, kBerlin);
    source.waitForListing();
    const QList<AgendaSource::Calendar> calendars = source.calendars(AgendaSource::Kind::events);
    QStringList names;
    for (const auto &c : calendars)
        names << c.title;
    names.sort();
    // "devices" holds nothing but a link to a device: no calendar.
    EXPECT_EQ(names, QStringList({"Work", "inner"}));
    QSet<QString> ids;
    for (const auto &c : calendars)
        ids.insert(c.id);
    QStringList read = titles(source.events(ids, at(2026, 1, 5), at(2026, 1, 6)));
    read.sort();
    // "K" comes twice: once from "inner", where the file lies, and once from "work", which links
    // to it. The same event in two calendars is not merged.
    EXPECT_EQ(read, QStringList({"A", "K", "K"}));
}

// A calendar file that is not read is named in the log with the reason, once
// however often the calendars are listed and read; one that is read again
// and then fails again is named again.
TEST(ICalendarAgendaSource, SkippedFilesAreLoggedOnceEachWithTheReason)
{
    QTemporaryDir root, elsewhere;
    const QString folder = root.filePath("work");
    write(folder + "/good.ics", calendar("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260105T090000Z\r\nSUMMARY:A\r\nEND:VEVENT\r\n", "Work"));
    write(elsewhere.filePath("outside.ics"), calendar(""));
    // The write of good.ics above has already created the folder that the pipe and links go into.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe.ics").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/zero.ics"));
    ASSERT_TRUE(QFile::link("loop.ics", folder + "/loop.ics"));
    ASSERT_TRUE(QFile::link("missing.ics", folder + "/dangling.ics"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("outside.ics"), folder + "/outside.ics"));
    {
        // The inner block closes the file before the source looks at it. 200 shifted left by 20 is
        // 209,715,200 bytes, the 200 MB named in the expected reason.
        QFile big(folder + "/big.ics");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(200) << 20)); // sparse: takes no room
    }
    const struct
    {
        const char *file;
        // Part of a regular expression, hence the escaped parentheses and the escaped path.
        QString reason;
    } cases[] = {
        {"pipe.ics", "it is a named pipe, not a regular file"},
        {"zero.ics", "it is a link to a device \\(/dev/zero\\), not a regular file"},
        {"loop.ics", "it is a link that leads nowhere"},
        {"dangling.ics", "it is a link that leads nowhere"},
        {"outside.ics", "it is a link leading out of the calendar folders \\(to " + QRegularExpression::escape(elsewhere.path())},
        {"big.ics", "it is larger than 32 MB \\(200 MB\\)"},
    };
    // Held by pointer so that each expectation stays at one address as the vector grows. Their
    // order follows the table, and the checks below rely on it by index.
    std::vector<std::unique_ptr<TestSupport::ExpectWarning>> logged;
    for (const auto &c : cases)
        logged.push_back(std::make_unique<TestSupport::ExpectWarning>(
            QStringLiteral("^calendar file %1 is skipped: %2")
                .arg(QRegularExpression::escape(folder + QLatin1Char('/') + QLatin1String(c.file)), c.reason)));

    ICalendarAgendaSource source({root.path()}, kBerlin);
    source.waitForListing();
    // Lists a second time, and the events are then read as well, so each bad file is met
    // repeatedly before its warning is counted.
    source.waitForListing();
    const QList<AgendaSource::Calendar> calendars = source.calendars(AgendaSource::Kind::events);
    ASSERT_EQ(calendars.size(), 1);
    EXPECT_EQ(titles(source.events({calendars[0].id}, at(2026, 1, 5), at(2026, 1, 6))), QStringList{"A"});
    for (size_t i = 0; i < logged.size(); ++i)
        EXPECT_EQ(logged[i]->matches(), 1) << cases[i].file;

    // Read again, then too large again: named again.
    ASSERT_TRUE(QFile(folder + "/big.ics").resize(10));
    // The listing has to run while the file is small: this is how the source learns that it can be
    // read again. Without it the file would only ever have been seen too large, and no second
    // warning would be due.
    source.waitForListing();
    ASSERT_TRUE(QFile(folder + "/big.ics").resize(qint64(200) << 20));
    source.waitForListing();
    // Index 5 is big.ics, the last row of the table; index 0 is the pipe, which stayed unreadable
    // throughout and so keeps its single warning.
    EXPECT_EQ(logged[5]->matches(), 2);
    EXPECT_EQ(logged[0]->matches(), 1);
}

// A calendar file slow to read (large, on a slow disk) holds up only the
// listing's worker: the main thread keeps running its events and answers with
// the calendars as last listed; the new listing then arrives with changed().
TEST(ICalendarAgendaSource, ASlowListingLeavesTheMainThreadFree)
{
    QTemporaryDir root;
    write(root.filePath("work/work.ics"), calendar("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260105T090000Z\r\nEND:VEVENT\r\n", "Work"));
    QThread *const mainThread = QThread::currentThread();
    std::atomic<int> readHere = 0;
    // The worker signals its arrival at a file through the first semaphore, then waits on the
    // second until the test lets it go.
    QSemaphore reading, release;
    // The order of declaration matters, since locals are destroyed in reverse: letGo first frees
    // the worker, then the source ends, and the semaphores the worker uses go last. The null
    // pointer in letGo is no obstacle, as a shared_ptr still runs its deleter for it.
    ICalendarAgendaSource source({root.path()}, kBerlin);
    // Whatever fails, the worker is let go before the source waits for it.
    const std::shared_ptr<void> letGo(nullptr, [&](void *) { release.release(1000); });
    source.setBeforeReading([&](const QString &) {
        // A read on the main thread is only counted. Waiting here would block the very thread that
        // has to release the semaphore.
        if (QThread::currentThread() == mainThread) {
            ++readHere;
            return;
        }
        reading.release();
        release.acquire();
    });
    QSignalSpy changed(&source, &AgendaSource::changed);
    ASSERT_TRUE(waitUntil([&] { return reading.available() > 0; }, 5000)) << "the listing starts by itself";

    // While the file is being read, timers fire and the list answers at once.
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    EXPECT_TRUE(waitUntil([&] { return fired; }, 5000));
    // Nothing has been listed yet, so the last known answer is an empty list, given without
    // waiting for the worker.
    EXPECT_TRUE(source.calendars(AgendaSource::Kind::events).isEmpty());
    EXPECT_EQ(changed.size(), 0);
    // A change on disk meanwhile waits for the listing under way.
    write(root.filePath("home/home.ics"), calendar("BEGIN:VEVENT\r\nUID:h\r\nDTSTART:20260105T090000Z\r\nEND:VEVENT\r\n", "Home"));

    // Far more permits than there are files, so the reads of the next listing, which includes the
    // new folder, do not stop either.
    release.release(1000);
    ASSERT_TRUE(waitUntil([&] { return source.calendars(AgendaSource::Kind::events).size() == 2; }, 5000));
    // At least one, because the two calendars may arrive with one listing or with two.
    EXPECT_GE(changed.size(), 1);
    EXPECT_EQ(readHere, 0) << "no calendar file is read on the main thread";
}

// A day no one could read through: 3,000 events (latest first in the file)
// and, later that day, 400 rules repeating every minute. One read keeps the
// earliest 100 events of the day and says in one line what it left out.
TEST(ICalendarAgendaSource, ACrowdedDayIsReadWithinBounds)
{
    QTemporaryDir root;
    QByteArray events;
    const QDateTime morning(QDate(2026, 3, 26), QTime(8, 0), kBerlin);
    // Times go into the file in UTC, so the text needs no zone definition.
    const auto stamp = [](const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1(); };
    // The starts are 10 seconds apart, from 08:00 to 16:19:50. With the latest written first,
    // keeping simply the first 100 met would keep the wrong ones.
    for (int i = 2999; i >= 0; --i)
        events += "BEGIN:VEVENT\r\nUID:e" + QByteArray::number(i) + "\r\nDTSTART:" + stamp(morning.addSecs(10 * i))
            + "\r\nSUMMARY:E\r\nEND:VEVENT\r\n";
    // The rules begin at 20:00, so each has 240 occurrences before midnight, 96,000 in all. They
    // come after every single event and must not take a place among the earliest.
    for (int i = 0; i < 400; ++i)
        events += "BEGIN:VEVENT\r\nUID:r" + QByteArray::number(i) + "\r\nDTSTART:" + stamp(morning.addSecs(12 * 3600))
            + "\r\nRRULE:FREQ=MINUTELY\r\nSUMMARY:R\r\nEND:VEVENT\r\n";
    write(root.filePath("busy/busy.ics"), calendar(events, "Busy"));
    ICalendarAgendaSource source({root.path()}, kBerlin);
    source.waitForListing();
    const auto calendars = source.calendars(AgendaSource::Kind::events);
    ASSERT_EQ(calendars.size(), 1);

    // Made once the listing is done, so it counts what reading the events logs.
    const TestSupport::ExpectWarning summary(QStringLiteral("calendar \"Busy\""));
    const QList<AgendaSource::Event> read = source.events({calendars.first().id}, at(2026, 3, 26), at(2026, 3, 27));
    ASSERT_EQ(read.size(), ICalendarReadBudget::kMostEventsPerDay);
    QList<double> starts;
    for (const AgendaSource::Event &e : read)
        starts << e.start;
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts.first(), Clock::referenceSeconds(morning));
    // With 100 events kept, the last is the one 99 steps of 10 seconds after the first, at
    // 08:16:30.
    EXPECT_EQ(starts.last(), Clock::referenceSeconds(morning.addSecs(10 * (ICalendarReadBudget::kMostEventsPerDay - 1))));
    // The next read, saying the same, says nothing.
    source.events({calendars.first().id}, at(2026, 3, 26), at(2026, 3, 27));
    EXPECT_EQ(summary.matches(), 1);
}

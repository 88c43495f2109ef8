#include "platform/Clock.h"
#include "platform/linux/ICalendarAgendaSource.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const QTimeZone kBerlin("Europe/Berlin");

double at(int year, int month, int day, int hour = 0, int minute = 0, const QTimeZone &zone = kBerlin)
{
    return Clock::referenceSeconds(QDateTime(QDate(year, month, day), QTime(hour, minute), zone));
}

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray calendar(const QByteArray &body, const QByteArray &name = {})
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    if (!name.isEmpty())
        text += "X-WR-CALNAME:" + name + "\r\n";
    return text + body + "END:VCALENDAR\r\n";
}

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
    write(root.filePath("work/work.ics"), calendar("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260105T090000Z\r\nSUMMARY:A\r\nEND:VEVENT\r\n", "Work"));
    write(root.filePath("chores/list.ics"), calendar("BEGIN:VTODO\r\nUID:t\r\nSUMMARY:T\r\nEND:VTODO\r\n"));
    write(root.filePath("me@example.org/home/x.ics"), calendar("BEGIN:VEVENT\r\nUID:h\r\nDTSTART:20260105T090000Z\r\nEND:VEVENT\r\n"));
    write(root.filePath("me@example.org/home/displayname"), "Home\n");
    write(root.filePath("broken/bad.ics"), "this is not a calendar");
    ICalendarAgendaSource source({root.path()}, kBerlin);
    EXPECT_EQ(source.access(AgendaSource::Kind::events), AgendaSource::Access::granted);
    const QList<AgendaSource::Calendar> events = source.calendars(AgendaSource::Kind::events);
    QStringList described;
    for (const auto &c : events)
        described << c.title + "/" + c.accountTitle;
    described.sort();
    EXPECT_EQ(described, QStringList({"Home/me@example.org", "Work/", "broken/"}));
    const auto lists = source.calendars(AgendaSource::Kind::todos);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.first().title, "chores");
    EXPECT_EQ(lists.first().id, QDir(root.filePath("chores")).absolutePath());

    ICalendarAgendaSource nowhere({root.filePath("missing")}, kBerlin);
    EXPECT_EQ(nowhere.access(AgendaSource::Kind::todos), AgendaSource::Access::notDetermined);
    EXPECT_TRUE(nowhere.calendars(AgendaSource::Kind::events).isEmpty());
}

TEST(ICalendarAgendaSource, RecurrencesExpandWithTheirExceptions)
{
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
    QList<AgendaSource::Event> events = source.eventsIn(text, work, at(2026, 1, 1), at(2026, 2, 3));
    std::sort(events.begin(), events.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    EXPECT_EQ(titles(events), QStringList({"Standup", "Gone", "Trip", "Standup moved", "Standup", "Standup"}));
    EXPECT_EQ(events[0].start, at(2026, 1, 5, 9));
    EXPECT_EQ(events[0].end, at(2026, 1, 5, 9, 30));
    EXPECT_TRUE(events[1].cancelled);
    EXPECT_TRUE(events[2].allDay);
    EXPECT_EQ(events[2].start, at(2026, 1, 7));
    EXPECT_EQ(events[2].end, at(2026, 1, 9));
    EXPECT_EQ(events[3].start, at(2026, 1, 20, 10));
    EXPECT_EQ(events[4].start, at(2026, 1, 26, 9));
    EXPECT_EQ(events[5].start, at(2026, 2, 2, 9));
    // A window in the middle keeps what overlaps it; the trip runs into it.
    events = source.eventsIn(text, work, at(2026, 1, 8, 12), at(2026, 1, 13));
    EXPECT_EQ(titles(events), QStringList({"Trip"}));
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
    const QString list = QDir(root.filePath("work")).absolutePath();
    EXPECT_EQ(source.openTodos({list}).size(), 1);
    QSignalSpy changed(&source, &AgendaSource::changed);
    write(root.filePath("work/b.ics"), calendar("BEGIN:VTODO\r\nUID:2\r\nSUMMARY:Two\r\nEND:VTODO\r\n"));
    EXPECT_TRUE(changed.wait(5000));
    EXPECT_EQ(source.openTodos({list}).size(), 2);
}

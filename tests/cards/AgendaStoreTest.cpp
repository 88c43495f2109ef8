/*
 * Drives NimboAgendaStore with a fake source and a fake clock, so access, calendars, events and
 * the passing of time are all set by the test. The fixture tests follow one path: preferences
 * choose calendars and lists, setPresentationActive turns reading on, and waitForReads lets the
 * reads finish before the snapshot is checked. Counters in the fake source and the fixture's
 * change count show when the store did nothing. The AgendaRows tests skip the store object and
 * call its static row builders with explicit times.
 */
#include "main/cards/NimboAgendaStore.h"
#include "platform/Clock.h"
#include "platform/fake/FakeAgendaSource.h"
#include "platform/fake/FakeClock.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using Kind = AgendaSource::Kind;
// The fixture gives the store a calendar in this same zone, so at(10, 0) is the start of its day
// whatever zone the machine runs in.
const QTimeZone kZone("Europe/Berlin");

// The day is a day of March 2026; at(10, 16, 30) is 10 March, 16:30 Berlin time, in reference
// seconds.
double at(int day, int hour, int minute = 0)
{
    return Clock::referenceSeconds(QDateTime(QDate(2026, 3, day), QTime(hour, minute), kZone));
}

// The lower-cased title serves as the identifier. The calendar name stays "Work" even for another
// calendar id, so a test that filters on "c2" shows that the id decides, not the name.
AgendaSource::Event event(const QString &title, double start, double end, bool allDay = false, const QString &calendar = "c1")
{
    return {title.toLower(), calendar, "Work", title, start, end, allDay, false};
}

// Comparing title lists checks which rows are present and their order in one expectation.
QStringList titles(const QList<NimboAgendaRow> &rows)
{
    QStringList list;
    for (const NimboAgendaRow &r : rows)
        list << r.title;
    return list;
}

class AgendaStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // At 15:00 the events the tests place at 16:00 and 17:00 are still ahead.
        clock.setWallClock(QDateTime(QDate(2026, 3, 10), QTime(15, 0), kZone));
        source.setAccess(Kind::events, AgendaSource::Access::granted);
        source.setAccess(Kind::todos, AgendaSource::Access::granted);
        source.setCalendars(Kind::events, {{"c1", "Work", ""}, {"c2", "Home", ""}});
        source.setCalendars(Kind::todos, {{"l1", "Errands", ""}});
        store = std::make_unique<NimboAgendaStore>(*defaults, clock, &source);
        store->setCalendar(CalendarMath(QStringLiteral("Europe/Berlin")));
        // Attached last, so nothing the setup itself causes is counted in changes.
        store->onChange = [this] { ++changes; };
    }
    void enable(const QSet<QString> &calendars, const QSet<QString> &lists = {})
    {
        NimboAgendaPreferences p;
        p.enabled = true;
        p.calendarIDs = calendars;
        p.reminderListIDs = lists;
        store->setPreferences(p);
    }

    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    FakeClock clock;
    FakeAgendaSource source;
    // Declared after the defaults, the clock and the source, so it is destroyed before the objects
    // it was built on.
    std::unique_ptr<NimboAgendaStore> store;
    int changes = 0;
};

} // namespace

TEST_F(AgendaStoreTest, ReadsOnlyWhileCardsAreOnScreen)
{
    // Given in the wrong order on purpose of the check below: the store has to sort by start.
    source.setEvents({event("Late", at(10, 17), at(10, 18)), event("Early", at(10, 16), at(10, 17))});
    source.setTodos({{"t1", "l1", "Errands", "Milk", std::nullopt, false, false}});
    enable({"c1"}, {"l1"});
    store->waitForReads();
    // Enabled preferences and a chosen calendar are not enough to read events, though the calendar
    // list is already filled for the settings to offer.
    EXPECT_EQ(source.eventReads, 0);
    EXPECT_EQ(store->snapshot().calendars.size(), 2);
    EXPECT_FALSE(store->isPresentationTimerActive());
    store->setPresentationActive(true, std::nullopt, std::nullopt);
    store->waitForReads();
    EXPECT_EQ(titles(store->snapshot().events), QStringList({"Early", "Late"}));
    EXPECT_EQ(titles(store->snapshot().reminders), QStringList({"Milk"}));
    EXPECT_TRUE(store->isPresentationTimerActive());
    // An event that has ended goes at the next refresh, before the new read returns.
    clock.setWallClock(QDateTime(QDate(2026, 3, 10), QTime(17, 30), kZone));
    store->refresh();
    // At 17:30 Early (16:00 to 17:00) is over and Late (17:00 to 18:00) is still running. The
    // check comes before waitForReads, so the rows already held must have been filtered.
    EXPECT_EQ(titles(store->snapshot().events), QStringList({"Late"}));
    store->waitForReads();
    // Off screen: the rows go at once.
    changes = 0;
    store->setPresentationActive(false, std::nullopt, std::nullopt);
    EXPECT_TRUE(store->snapshot().events.isEmpty());
    EXPECT_TRUE(store->snapshot().reminders.isEmpty());
    // Events and reminders are cleared together, in a single notification.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(store->isPresentationTimerActive());
}

TEST_F(AgendaStoreTest, EmptySelectionsReadNothingAndEqualPreferencesChangeNothing)
{
    enable({}, {});
    store->setPresentationActive(true, true, false);
    store->waitForReads();
    // An empty selection means no calendar, not every calendar, even with the presentation active.
    EXPECT_EQ(source.eventReads, 0);
    EXPECT_FALSE(store->isPresentationTimerActive());
    // Equal preferences, or a range that normalises to the same: no save, no refresh.
    NimboAgendaPreferences p = store->preferences();
    p.eventDays = 14;
    store->setPreferences(p);
    // With the stored value removed, a save by the next setPreferences would put the key back,
    // which the last check would see.
    defaults->remove(QStringLiteral("nimboAgendaPreferences"));
    changes = 0;
    // 30 has to normalise to the same value as the 14 set before, so the store sees equal
    // preferences.
    p.eventDays = 30;
    store->setPreferences(p);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(defaults->contains(QStringLiteral("nimboAgendaPreferences")));
}

TEST_F(AgendaStoreTest, ChangesCoalesceAndLostAccessDropsTheRead)
{
    source.setEvents({event("Talk", at(10, 16), at(10, 17))});
    enable({"c1"});
    store->setPresentationActive(true, std::nullopt, std::nullopt);
    store->waitForReads();
    const int reads = source.eventReads;
    for (int i = 0; i < 5; ++i) {
        // The signals come at 0, 0.1, 0.2, 0.3 and 0.4 s. At 0.5 s no new read has been counted,
        // and by 0.75 s there is exactly one for all five.
        emit source.changed();
        clock.advance(0.1);
    }
    EXPECT_EQ(source.eventReads, reads);
    clock.advance(0.25);
    store->waitForReads();
    EXPECT_EQ(source.eventReads, reads + 1);
    // Access goes while a read is under way: its rows are dropped, the loss is published.
    store->refresh();
    source.setAccess(Kind::events, AgendaSource::Access::denied);
    store->waitForReads();
    // Gives a delayed refresh time to run before the snapshot is checked; the coalesced one above
    // needed less than a second.
    clock.advance(1);
    EXPECT_EQ(store->snapshot().eventAccess, NimboAgendaAccess::denied);
    // Losing access empties the calendar list too, not just the event rows.
    EXPECT_TRUE(store->snapshot().calendars.isEmpty());
    EXPECT_TRUE(store->snapshot().events.isEmpty());
}

TEST_F(AgendaStoreTest, AccessRequests)
{
    source.setAccess(Kind::events, AgendaSource::Access::notDetermined);
    source.setAccess(Kind::todos, AgendaSource::Access::notDetermined);
    // Keeps the first request unanswered until answerRequests, which is what makes the second one
    // overlap it.
    source.holdsRequests = true;
    QList<std::pair<NimboAgendaKind, int>> failures;
    store->onAccessRequestFailed = [&](NimboAgendaKind kind, int code) { failures.append({kind, code}); };
    store->requestAccess(NimboAgendaKind::events);
    // A second request while one is in flight is not sent.
    store->requestAccess(NimboAgendaKind::reminders);
    // The guard covers both kinds: a pending events request also holds back one for reminders.
    EXPECT_EQ(source.requestCount, 1);
    source.answerRequests();
    EXPECT_EQ(store->snapshot().eventAccess, NimboAgendaAccess::authorized);
    // Denied already: nothing is asked; the snapshot says so.
    source.holdsRequests = false;
    source.setAccess(Kind::todos, AgendaSource::Access::denied);
    store->requestAccess(NimboAgendaKind::reminders);
    EXPECT_EQ(source.requestCount, 1);
    EXPECT_EQ(store->snapshot().reminderAccess, NimboAgendaAccess::denied);
    // A failing request is recorded and still refreshes.
    source.setAccess(Kind::todos, AgendaSource::Access::notDetermined);
    source.requestAnswer = FakeAgendaSource::RequestAnswer::fail;
    source.errorCode = 7;
    store->requestAccess(NimboAgendaKind::reminders);
    // The error code arrives unchanged with its kind. Being the only entry, it also shows that the
    // granted, the held-back and the already denied requests reported no failure.
    EXPECT_EQ(failures, (QList<std::pair<NimboAgendaKind, int>>{{NimboAgendaKind::reminders, 7}}));
}

TEST(AgendaRows, EventWindowsFiltersAndOrder)
{
    const QSet<QString> ids{"c1"};
    const double today = at(10, 0), end = at(11, 0);
    auto rows = [&](const QList<AgendaSource::Event> &events, double now) {
        // The window start is now, but never earlier than the start of the day; today and end
        // bound the range itself.
        return titles(NimboAgendaStore::eventRows(events, ids, NimboAgendaEventFilter::all, std::max(now, today), today, end));
    };
    const auto overnight = event("Overnight", at(9, 22), at(10, 2));
    // At 01:00 the event from 22:00 to 02:00 is still running, so it stays although it began the
    // day before, and its earlier start puts it first. At 03:00 it is gone.
    EXPECT_EQ(rows({overnight, event("Later", at(10, 9), at(10, 10))}, at(10, 1)), QStringList({"Overnight", "Later"}));
    EXPECT_EQ(rows({overnight}, at(10, 3)), QStringList());
    // All-day rows count from the start of the day; timed ones from now.
    EXPECT_EQ(rows({event("Holiday", today, end, true), event("Ended", at(10, 16), at(10, 17))}, at(10, 18)),
              QStringList({"Holiday"}));
    // The edges: starting at the range's end, ending at the window start, starting at it.
    EXPECT_EQ(rows({event("AtEnd", end, end + 60), event("EndsAtStart", at(10, 11), at(10, 12)),
                    event("StartsAtStart", at(10, 12), at(10, 13))}, at(10, 12)),
              QStringList({"StartsAtStart"}));
    // At one instant: all-day first, then titles by number, cancelled never.
    auto cancelled = event("Cancelled", at(10, 14), at(10, 15));
    cancelled.cancelled = true;
    // All start at 14:00. A plain text comparison would put "Item 10" before "Item 9"; Elsewhere
    // drops out because "c2" is not among the ids.
    EXPECT_EQ(rows({event("Item 10", at(10, 14), at(10, 15)), event("Item 9", at(10, 14), at(10, 15)),
                    event("Day", at(10, 14), at(10, 15), true), cancelled, event("Elsewhere", at(10, 14), at(10, 15), false, "c2")},
                   at(10, 13)),
              QStringList({"Day", "Item 9", "Item 10"}));
    const auto timedOnly = NimboAgendaStore::eventRows({event("Day", today, end, true)}, ids, NimboAgendaEventFilter::timed,
                                                       at(10, 13), today, end);
    EXPECT_TRUE(timedOnly.isEmpty());
    // A whole number keeps its ".0", and the same first part with another number gives another
    // identifier.
    EXPECT_EQ(NimboAgendaStore::rowIdentifier("u", 3600), "u-3600.0");
    EXPECT_EQ(NimboAgendaStore::rowIdentifier("u", 0.25), "u-0.25");
}

TEST(AgendaRows, RemindersSortDatedFirstAndSkipCompleted)
{
    const CalendarMath calendar(QStringLiteral("Europe/Berlin"));
    const QList<AgendaSource::Todo> todos{{"1", "l1", "L", "b", std::nullopt, false, false},
                                          {"2", "l1", "L", "   ", std::nullopt, false, false},
                                          {"3", "l1", "L", "Late", at(12, 9), false, false},
                                          {"4", "l1", "L", "Day", at(11, 0), true, false},
                                          {"5", "l1", "L", "Done", at(11, 0), false, true}};
    const auto rows = NimboAgendaStore::reminderRows(todos, {"l1"}, NimboAgendaReminderFilter::all, at(10, 12), calendar);
    EXPECT_EQ(titles(rows), QStringList({"Day", "Late", "b", NimboAgendaRow::displayTitle(QString())}));
    EXPECT_TRUE(rows[0].isAllDay);
    EXPECT_FALSE(rows[1].isAllDay);
}

/*
 * Checks how HealthReminderState::plan() turns a reminder list, the current time and the stored
 * exceptions (pause, snooze, skip, postponement) into at most one next date per reminder. Each
 * test builds a state in memory, calls plan() with a fixed now and the Berlin calendar, and then
 * looks at the dates and at the state itself. The second look is needed because plan() also edits
 * the state: it drops spent entries, removes duplicates and switches off one-time reminders.
 * Consecutive calls on one state therefore build on each other. mon() gives times on Monday 5
 * January 2026, at() on a given date.
 */
#include "ReminderTestSupport.h"

#include "main/reminders/HealthReminderState.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

HealthReminderState stateWith(const QList<HealthReminder> &reminders)
{
    HealthReminderState s;
    s.reminders = reminders;
    return s;
}

using Dates = HealthReminderState::Dates;
using Postponed = HealthReminderState::PostponedOccurrence;

} // namespace

// One reminder, one situation, the planned date (or none).
TEST(HealthReminderPlanner, RulesTable)
{
    struct Case
    {
        const char *name;
        HealthReminder reminder;
        double now;
        // Gets the reminder's id because the exception maps are keyed by it, and runs before
        // plan() so that the state already holds the exception.
        std::function<void(HealthReminderState &, const QUuid &)> setUp;
        std::optional<double> expected;
        // Puts the id into the set passed to plan(), which keeps a one-time reminder from being
        // retired at its moment.
        bool retained = false;
    };
    const auto none = [](HealthReminderState &, const QUuid &) {};
    const HealthReminder daily9 = dailyReminder(QStringLiteral("d"), 9, 0);
    const HealthReminder interval30 = intervalReminder(QStringLiteral("i"), 30);
    HealthReminder mondaysOnly = daily9;
    // 2 selects Monday: asked on Monday at 09:30, after the 09:00 time has gone, the plan has to
    // reach Monday 12 January.
    mondaysOnly.storedWeekdays = QSet<int>{2};
    HealthReminder noDays = daily9;
    // A set that is present but empty allows no day, so there is no date. That differs from an
    // absent set, which reset() produces below.
    noDays.storedWeekdays = QSet<int>();
    HealthReminder continuous = HealthReminderState::builtInReminders().at(0);
    continuous.enabled = true;
    continuous.storedWeekdays.reset();
    continuous.storedContinuousUse = true;
    const HealthReminder once = onceReminder(QStringLiteral("o"), mon(12, 0));

    // The interval rows use a 30-minute grid from 09:00 in a window that closes at 18:00. A due
    // time must lie strictly after now, but a pause ending exactly on it lets it through: 09:00
    // seen at 09:00 gives tomorrow, while a pause until 09:00 seen at 08:00 gives 09:00 today.
    const Case cases[] = {
        {"daily exactly at its time goes to tomorrow", daily9, mon(9, 0), none, at(2026, 1, 6, 9, 0)},
        {"daily with a pause ending at its time", daily9, mon(8, 0),
         [](HealthReminderState &s, const QUuid &) { s.pausedUntil = mon(9, 0); }, mon(9, 0)},
        {"daily on one weekday is found a week ahead", mondaysOnly, mon(9, 30), none, at(2026, 1, 12, 9, 0)},
        {"empty weekday set", noDays, mon(8, 0), none, std::nullopt},
        {"interval grid point at now is not taken", interval30, mon(10, 0), none, mon(10, 30)},
        {"interval after a pause starts at the first grid point", interval30, mon(10, 0),
         [](HealthReminderState &s, const QUuid &) { s.pausedUntil = mon(11, 10); }, mon(11, 30)},
        {"interval skipped today starts tomorrow", interval30, mon(10, 0),
         [](HealthReminderState &s, const QUuid &id) { s.suppressedOnDate = Dates{{id, mon(9, 55)}}; },
         at(2026, 1, 6, 9, 0)},
        {"daily skipped today is due tomorrow", daily9, mon(8, 0),
         [](HealthReminderState &s, const QUuid &id) { s.suppressedOnDate = Dates{{id, mon(7, 0)}}; },
         at(2026, 1, 6, 9, 0)},
        {"skip of yesterday is dropped", daily9, mon(8, 0),
         [](HealthReminderState &s, const QUuid &id) { s.suppressedOnDate = Dates{{id, mon(7, 0) - 86400}}; },
         mon(9, 0)},
        {"interval snoozed past the window end is due at the next window start", interval30, mon(17, 50),
         [](HealthReminderState &s, const QUuid &id) { s.snoozedUntil = Dates{{id, mon(18, 5)}}; },
         at(2026, 1, 6, 9, 0)},
        {"interval snoozed inside the window, not aligned", interval30, mon(10, 0),
         [](HealthReminderState &s, const QUuid &id) { s.snoozedUntil = Dates{{id, mon(10, 7)}}; }, mon(10, 7)},
        {"postponed interval occurrence: earlier target wins", interval30, mon(10, 10),
         [](HealthReminderState &s, const QUuid &id) {
             // The first time is the occurrence that is replaced, the second its new moment. From
             // 10:10 the target 10:20 is planned in place of 10:30.
             s.postponedOccurrences = QMap<QUuid, Postponed>{{id, {mon(10, 30), mon(10, 20)}}};
         }, mon(10, 20)},
        {"postponed interval occurrence: the moved grid point is skipped", interval30, mon(10, 10),
         [](HealthReminderState &s, const QUuid &id) {
             // Without the entry the plan would give 10:30. That point is taken out, and 10:45
             // comes before the next one at 11:00.
             s.postponedOccurrences = QMap<QUuid, Postponed>{{id, {mon(10, 30), mon(10, 45)}}};
         }, mon(10, 45)},
        {"postponed daily occurrence moves exactly that one", daily9, mon(8, 0),
         [](HealthReminderState &s, const QUuid &id) {
             s.postponedOccurrences = QMap<QUuid, Postponed>{{id, {mon(9, 0), mon(11, 0)}}};
         }, mon(11, 0)},
        {"one-time at now is retired", once, mon(12, 0), none, std::nullopt},
        {"one-time at now retained keeps its moment", once, mon(12, 0), none, mon(12, 0), true},
        {"one-time inside the pause waits", once, mon(11, 0),
         [](HealthReminderState &s, const QUuid &) { s.pausedUntil = mon(13, 0); }, std::nullopt},
        {"one-time snoozed into the pause gets no date", once, mon(12, 30),
         [](HealthReminderState &s, const QUuid &id) {
             // The snooze to 13:00 falls inside the pause until 14:00. A one-time reminder has no
             // later occurrence to fall back on, so it gets no date.
             s.pausedUntil = mon(14, 0);
             s.snoozedUntil = Dates{{id, mon(13, 0)}};
         }, std::nullopt},
        {"continuous use without postponement", continuous, mon(10, 0), none, std::nullopt},
        {"continuous use with a postponed target", continuous, mon(10, 0),
         [](HealthReminderState &s, const QUuid &id) {
             s.postponedOccurrences = QMap<QUuid, Postponed>{{id, {mon(10, 5), mon(10, 5)}}};
         }, mon(10, 5)},
    };
    for (const Case &c : cases) {
        HealthReminderState s = stateWith({c.reminder});
        c.setUp(s, c.reminder.id);
        const QSet<QUuid> retain = c.retained ? QSet<QUuid>{c.reminder.id} : QSet<QUuid>();
        const Dates result = s.plan(c.now, berlin(), retain);
        if (c.expected) {
            ASSERT_TRUE(result.contains(c.reminder.id)) << c.name;
            EXPECT_EQ(result.value(c.reminder.id), *c.expected) << c.name;
        } else {
            EXPECT_FALSE(result.contains(c.reminder.id)) << c.name;
        }
        // The returned map is also stored in the state, so callers may use either.
        EXPECT_EQ(s.nextDates, result) << c.name;
    }
}

// A pause is over at the very second it ends: until 10:00 is cleared at 10:00, until 10:00:01 is
// kept. Of two reminders with one id the first in the list stays.
TEST(HealthReminderPlanner, PauseAndDuplicates)
{
    HealthReminder a = intervalReminder(QStringLiteral("a"), 30);
    HealthReminder duplicate = a;
    duplicate.title = QStringLiteral("second");
    HealthReminderState s = stateWith({a, duplicate});
    s.pausedUntil = mon(10, 0);
    s.plan(mon(10, 0), berlin(), {});
    EXPECT_FALSE(s.pausedUntil.has_value());
    ASSERT_EQ(s.reminders.size(), 1);
    EXPECT_EQ(s.reminders.first().title, QStringLiteral("a"));

    s.pausedUntil = mon(10, 0, 1);
    s.plan(mon(10, 0), berlin(), {});
    EXPECT_EQ(s.pausedUntil, mon(10, 0, 1));
    EXPECT_EQ(s.nextDates.value(a.id), mon(10, 30));
}

TEST(HealthReminderPlanner, MapsAreFilteredAndStoredAbsentWhenEmpty)
{
    HealthReminder a = intervalReminder(QStringLiteral("a"), 30);
    const QUuid gone = QUuid::createUuid();
    HealthReminderState s = stateWith({a});
    s.snoozedUntil = Dates{{gone, mon(11, 0)}};
    s.suppressedOnDate = Dates{{gone, mon(9, 0)}};
    s.postponedOccurrences = QMap<QUuid, Postponed>{{gone, {mon(11, 0), mon(11, 0)}}};
    s.plan(mon(10, 0), berlin(), {});
    // The entries belong to an id that is not in the list. The optionals themselves must end up
    // empty; one that held an empty map would convert to true and fail here.
    EXPECT_FALSE(s.snoozedUntil || s.suppressedOnDate || s.postponedOccurrences);

    // A postponement outlives its target by less than 8 seconds.
    s.postponedOccurrences = QMap<QUuid, Postponed>{{a.id, {mon(9, 30), mon(9, 59, 53)}}};
    // The target was 09:59:53. At 10:00:00 it is 7 seconds old and kept; one second later it is 8
    // seconds old and dropped.
    s.plan(mon(10, 0), berlin(), {});
    EXPECT_TRUE(s.postponedOccurrences.has_value());
    s.plan(mon(10, 0, 1), berlin(), {});
    EXPECT_FALSE(s.postponedOccurrences.has_value());
}

TEST(HealthReminderPlanner, SnoozeBookkeeping)
{
    // A daily reminder switched off keeps running out its snooze; an
    // interval one loses its snooze at the next plan.
    HealthReminder daily = dailyReminder(QStringLiteral("d"), 9, 0);
    daily.enabled = false;
    HealthReminder interval = intervalReminder(QStringLiteral("i"), 30);
    interval.enabled = false;
    HealthReminderState s = stateWith({daily, interval});
    s.snoozedUntil = Dates{{daily.id, mon(10, 5)}, {interval.id, mon(10, 5)}};
    Dates r = s.plan(mon(10, 0), berlin(), {});
    EXPECT_EQ(r.value(daily.id), mon(10, 5));
    EXPECT_FALSE(r.contains(interval.id));
    EXPECT_EQ(s.snoozedUntil, (Dates{{daily.id, mon(10, 5)}}));

    // An interval snooze is rewritten to the moment it falls due.
    HealthReminder on = intervalReminder(QStringLiteral("on"), 30);
    HealthReminderState t = stateWith({on});
    t.snoozedUntil = Dates{{on.id, mon(7, 0)}};
    t.plan(mon(6, 0), berlin(), {});
    // 07:00 lies before the window opens, so the snooze moves to its start at 09:00.
    EXPECT_EQ(t.snoozedUntil, (Dates{{on.id, mon(9, 0)}}));

    // A one-time reminder whose snooze ran out is retired.
    HealthReminder once = onceReminder(QStringLiteral("o"), mon(8, 0));
    HealthReminderState u = stateWith({once});
    u.snoozedUntil = Dates{{once.id, mon(9, 0)}};
    // The snooze is 30 minutes past and the id is not in the retain set, so the plan switches the
    // reminder off and clears the snooze with it.
    u.plan(mon(9, 30), berlin(), {});
    EXPECT_FALSE(u.reminders.first().enabled);
    EXPECT_FALSE(u.snoozedUntil.has_value());

    // Retained, it stays on with its past snooze.
    HealthReminderState v = stateWith({once});
    v.snoozedUntil = Dates{{once.id, mon(9, 0)}};
    EXPECT_EQ(v.plan(mon(9, 30), berlin(), {once.id}).value(once.id), mon(9, 0));
    EXPECT_TRUE(v.reminders.first().enabled);
    EXPECT_TRUE(v.snoozedUntil.has_value());
}

TEST(HealthReminderPlanner, DailyAcrossSpringForward)
{
    // 02:30 does not exist on 2026-03-29: the first existing moment after the gap.
    HealthReminder early = dailyReminder(QStringLiteral("e"), 2, 30);
    HealthReminderState s = stateWith({early});
    // The clocks go from 02:00 to 03:00, and the result is 03:00, not 03:30: the minutes are not
    // carried over the gap.
    EXPECT_EQ(s.plan(at(2026, 3, 28, 12, 0), berlin(), {}).value(early.id), at(2026, 3, 29, 3, 0));
}

/*
 * Checks when rules of a schedule snapshot fire, using fixed instants in 2026 and the Berlin
 * calendar. Most tests build a snapshot by hand, set its per-rule state (processedThrough,
 * eligibleAfter, delayed) and compare the next and latest occurrences with expected times. The
 * last test follows an occurrence from being consumed to its one-time rule being retired. The
 * order of events is tested through a store, and Wi-Fi conflicts on plain rule lists without a
 * snapshot.
 */
#include "SystemScheduleTestSupport.h"

#include <gtest/gtest.h>

namespace {

NimboSystemScheduleSnapshot snapshotWith(const QList<NimboSystemRule> &rules)
{
    NimboSystemScheduleSnapshot s;
    s.paused = false;
    s.rules = rules;
    s.calendarOverride = berlin();
    return s;
}

// Reduces an occurrence to its date, so "none" compares as nullopt and a test can state an instant
// directly.
std::optional<double> nextDate(const NimboSystemScheduleSnapshot &s, const NimboSystemRule &rule, double after)
{
    const auto o = s.nextOccurrence(rule, after);
    return o ? std::optional(o->date) : std::nullopt;
}

std::optional<double> latestDate(const NimboSystemScheduleSnapshot &s, const NimboSystemRule &rule, double through)
{
    const auto o = s.latestOccurrence(rule, through);
    return o ? std::optional(o->date) : std::nullopt;
}

} // namespace

// Berlin moves its clocks forward on 29 March 2026 (02:00 → 03:00) and back
// on 25 October 2026 (03:00 → 02:00); both days are Sundays (weekday 1).
TEST(SystemOccurrence, WallTimesAcrossBerlinClockChanges)
{
    struct Case
    {
        const char *name;
        int hour, minute;
        QSet<int> days;
        double after;
        std::optional<double> expected;
    };
    const Case cases[] = {
        // 02:30 does not exist on 29 March: that Sunday has none, the next is a week later.
        {"skipped Sunday", 2, 30, {1}, at(2026, 3, 28, 12, 0), at(2026, 4, 5, 2, 30)},
        {"skipped day, daily", 2, 30, {1, 2, 3, 4, 5, 6, 7}, at(2026, 3, 29, 0, 0), at(2026, 3, 30, 2, 30)},
        {"03:00 after the gap", 3, 0, {1}, at(2026, 3, 29, 0, 0), at(2026, 3, 29, 3, 0)},
        // 02:30 happens twice on 25 October: only the first counts.
        {"repeated, first", 2, 30, {1}, at(2026, 10, 25, 0, 0), at(2026, 10, 25, 2, 30)},
        {"repeated, second never", 2, 30, {1}, at(2026, 10, 25, 2, 30), at(2026, 11, 1, 2, 30)},
    };
    for (const Case &c : cases) {
        const NimboSystemRule rule = weeklyRule(NimboSystemAction::lockScreen, c.hour, c.minute, c.days);
        // The search starts strictly after c.after: starting at the first 02:30 on 25 October
        // gives 1 November, not the same instant again.
        EXPECT_EQ(snapshotWith({rule}).nextOccurrence(rule, c.after).value_or(NimboSystemOccurrence{}).date,
                  c.expected.value_or(0))
            << c.name;
    }
    // The repeated 02:30 is an hour after the first; a weekly rule does not fire at it.
    const NimboSystemRule repeated = weeklyRule(NimboSystemAction::lockScreen, 2, 30, {1});
    const double first = at(2026, 10, 25, 2, 30);
    // The limit is 3660 seconds after the first 02:30, one minute past the second. If the second
    // counted, the result would be first + 3600.
    EXPECT_EQ(latestDate(snapshotWith({repeated}), repeated, first + 3600 + 60), first);
    // A one-time rule on the skipped wall time has no instant.
    EXPECT_FALSE(oneTimeRule(NimboSystemAction::lockScreen, at(2026, 3, 29, 12, 0), 2, 30).oneTimeOccurrence(berlin()));
}

TEST(SystemOccurrence, NextIsStrictlyAfterAndLatestIsAtOrBefore)
{
    // 1 June 2026 is a Monday (weekday 2).
    const NimboSystemRule monday = weeklyRule(NimboSystemAction::displaySleep, 9, 0, {2});
    auto s = snapshotWith({monday});
    const double nine = at(2026, 6, 1, 9, 0);
    // Asked at exactly 09:00, the next is a week later, while the latest is 09:00 itself.
    EXPECT_EQ(nextDate(s, monday, nine), at(2026, 6, 8, 9, 0));
    EXPECT_EQ(latestDate(s, monday, nine), nine);

    // Processed through that instant: never again, either way.
    s.processedThrough[monday.id] = nine;
    // From 08:59 the next would be 09:00 on 1 June, but processedThrough includes its own instant,
    // so 8 June is the answer.
    EXPECT_EQ(nextDate(s, monday, nine - 60), at(2026, 6, 8, 9, 0));
    EXPECT_FALSE(latestDate(s, monday, nine + 60));

    NimboSystemRule noDays = weeklyRule(NimboSystemAction::displaySleep, 9, 0, {});
    NimboSystemRule disabled = monday;
    disabled.enabled = false;
    NimboSystemRule imported = monday;
    imported.importedFromMorvit = true;
    // An hour either side of 09:00, the plain Monday rule would give a result both ways. Having no
    // days, being disabled or being imported each suppresses it.
    for (const NimboSystemRule &rule : {noDays, disabled, imported}) {
        EXPECT_FALSE(nextDate(snapshotWith({rule}), rule, nine - 3600));
        EXPECT_FALSE(latestDate(snapshotWith({rule}), rule, nine + 3600));
    }

    // A one-time rule in the past: no next one; its latest only after the boundary.
    const NimboSystemRule once = oneTimeRule(NimboSystemAction::shutdown, nine, 9, 0);
    auto o = snapshotWith({once});
    EXPECT_FALSE(nextDate(o, once, nine + 60));
    EXPECT_EQ(latestDate(o, once, nine + 60), nine);
    // The boundary excludes its own instant: eligible after 09:00 rules out the occurrence at
    // 09:00.
    o.eligibleAfter[once.id] = nine;
    EXPECT_FALSE(latestDate(o, once, nine + 60));
}

TEST(SystemOccurrence, DelaysAndAdvanceNotices)
{
    NimboSystemRule rule = weeklyRule(NimboSystemAction::displaySleep, 10, 0);
    rule.advanceNoticeMinutes = 15;
    auto s = snapshotWith({rule});
    const double ten = at(2026, 6, 1, 10, 0);
    // Fifteen minutes before 10:00, so the notice is due at 09:45.
    EXPECT_EQ(s.nextOccurrence(rule, ten - 3600)->noticeAt, ten - 15 * 60);

    // The pair holds the original instant and the new one: 10:00 moved to 10:15. Asked at 10:05,
    // the rule therefore still has an occurrence today, and it carries no notice although the rule
    // sets one.
    s.delayed[rule.id] = {ten, ten + 15 * 60};
    const auto delayed = s.nextOccurrence(rule, ten + 5 * 60);
    ASSERT_TRUE(delayed);
    EXPECT_EQ(delayed->date, ten + 15 * 60);
    EXPECT_EQ(delayed->originalDate, ten);
    EXPECT_FALSE(delayed->noticeAt);
    // Past the delayed instant: the next regular one, never 10:00 itself.
    EXPECT_EQ(nextDate(s, rule, ten + 20 * 60), at(2026, 6, 2, 10, 0));
    EXPECT_EQ(latestDate(s, rule, ten + 20 * 60), ten + 15 * 60);

    // A delay past the next regular occurrence comes second; consuming the regular one drops it.
    s.delayed[rule.id] = {ten, at(2026, 6, 2, 11, 0)};
    const auto first = s.nextOccurrence(rule, ten + 60);
    EXPECT_EQ(first->date, at(2026, 6, 2, 10, 0));
    // The consumed occurrence, 10:00 on 2 June, lies after the delay's original 10:00 on 1 June,
    // so the delay goes even though its own 11:00 has not come.
    s.consume(*first);
    EXPECT_FALSE(s.delayed.contains(rule.id));
}

TEST(SystemOccurrence, NextEventsKeepRuleOrderAndStopWhilePaused)
{
    StoreFixture f;
    const auto a = weeklyRule(NimboSystemAction::lockScreen, 23, 0), b = weeklyRule(NimboSystemAction::displaySleep, 23, 0),
               c = weeklyRule(NimboSystemAction::shutdown, 22, 0);
    f.add(a);
    f.add(b);
    f.add(c);
    // The 22:00 rule comes first although it was added last; the two at 23:00 tie and keep the
    // order in which they were added.
    const auto events = f.store.nextEvents(f.now);
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].rule.id, c.id);
    EXPECT_EQ(events[1].rule.id, a.id);
    EXPECT_EQ(events[2].rule.id, b.id);
    f.store.setPaused(true);
    EXPECT_TRUE(f.store.nextEvents(f.now).isEmpty());
}

TEST(SystemOccurrence, WifiConflicts)
{
    // 1 June 2026 is a Monday (2); Wednesday is 4.
    const auto off = weeklyRule(NimboSystemAction::disconnectWifi, 23, 0, {2, 4});
    const auto onWednesday = weeklyRule(NimboSystemAction::connectWifi, 23, 0, {4});
    const auto onTuesday = weeklyRule(NimboSystemAction::connectWifi, 23, 0, {3});
    const auto onMonday = oneTimeRule(NimboSystemAction::connectWifi, at(2026, 6, 1, 8, 0), 23, 0);
    const auto sameAction = weeklyRule(NimboSystemAction::disconnectWifi, 23, 0, {2});
    const auto other = weeklyRule(NimboSystemAction::displaySleep, 23, 0, {2});
    // Both rules of a clashing pair are reported, not only the later one. They share Wednesday at
    // 23:00.
    EXPECT_EQ(NimboSystemConflicts::conflicts({off, onWednesday}, berlin()), (QSet<QUuid>{off.id, onWednesday.id}));
    // None of these clash with the disconnect rule: one connects on another day, one has the same
    // action and one does not touch Wi-Fi.
    EXPECT_TRUE(NimboSystemConflicts::conflicts({off, onTuesday, sameAction, other}, berlin()).isEmpty());
    // A one-time rule is compared by its day and wall time: 1 June is a Monday, and 23:00 counts
    // rather than the 08:00 in its date.
    EXPECT_EQ(NimboSystemConflicts::conflicts({off, onMonday}, berlin()), (QSet<QUuid>{off.id, onMonday.id}));
    NimboSystemRule disabled = onWednesday;
    disabled.enabled = false;
    EXPECT_TRUE(NimboSystemConflicts::conflicts({off, disabled}, berlin()).isEmpty());
}

TEST(SystemOccurrence, ConsumptionAndRetirement)
{
    // Ten in the evening, 22:00, not the 10:00 of the delay test.
    const double ten = at(2026, 6, 1, 22, 0);
    const auto rule = weeklyRule(NimboSystemAction::displaySleep, 22, 0);
    auto s = snapshotWith({rule});
    s.processedThrough[rule.id] = ten;
    s.delayed[rule.id] = {ten, ten + 900};
    // Never backwards; an earlier occurrence leaves the delay.
    s.consume({rule, ten - 86400, std::nullopt, ten - 86400});
    EXPECT_EQ(s.processedThrough.value(rule.id), ten);
    EXPECT_TRUE(s.delayed.contains(rule.id));
    // The delay is matched by the original instant, the last value here, not by the 22:15 at which
    // it fires.
    s.consume({rule, ten + 900, std::nullopt, ten});
    EXPECT_FALSE(s.delayed.contains(rule.id));

    const auto once = oneTimeRule(NimboSystemAction::shutdown, ten, 22, 0);
    auto o = snapshotWith({once});
    o.consume({once, ten, std::nullopt, ten});
    ASSERT_EQ(o.rules.size(), 1);
    // Consuming a one-time rule only disables it; it stays in the list until a claim retires it.
    EXPECT_FALSE(o.rules[0].enabled);
    NimboSystemClaim byHand;
    byHand.id = QUuid::createUuid();
    byHand.ruleID = once.id;
    byHand.action = once.action;
    byHand.claimedAt = ten;
    // Without scheduledAt the claim does not come from the schedule, so it must not remove the
    // rule.
    o.retireOneTimeRule(byHand);
    EXPECT_EQ(o.rules.size(), 1);
    NimboSystemClaim scheduled = byHand;
    scheduled.scheduledAt = ten;
    // Saved again after the claim: kept. Action changed: kept.
    o.eligibleAfter[once.id] = ten + 1;
    o.retireOneTimeRule(scheduled);
    EXPECT_EQ(o.rules.size(), 1);
    o.eligibleAfter[once.id] = ten - 1;
    scheduled.action = NimboSystemAction::lockScreen;
    o.retireOneTimeRule(scheduled);
    EXPECT_EQ(o.rules.size(), 1);
    scheduled.action = once.action;
    // Now all conditions hold: the claim is scheduled, the rule became eligible one second before
    // it, and the actions match. The rule goes, and its eligibleAfter entry with it.
    o.retireOneTimeRule(scheduled);
    EXPECT_TRUE(o.rules.isEmpty());
    EXPECT_FALSE(o.eligibleAfter.contains(once.id));
}

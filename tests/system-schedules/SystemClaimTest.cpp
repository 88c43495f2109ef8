/*
 * Checks how the schedule store hands out, settles and records the runs of rules, on a clock that
 * the tests set by hand. A test adds rules, moves `now`, calls the store and compares the snapshot
 * read back. A claim comes from claimScheduled() or claimManual(), is checked with canPerform()
 * and becomes a history record through finish(); recordMissedActions() and a resume settle what
 * nobody ran. These steps share the snapshot's eligibleAfter, processedThrough and delayed
 * entries. Rules have to be added before their due instant, because saving makes them eligible
 * only from that moment on.
 */
#include "SystemScheduleTestSupport.h"

#include <gtest/gtest.h>

using Outcome = NimboMorvitExecutionOutcome;

namespace {

// Keeps the order of the records, which is newest first.
QList<Outcome> outcomes(const NimboSystemScheduleSnapshot &s)
{
    QList<Outcome> list;
    for (const NimboSystemHistory &h : s.records)
        list.append(h.outcome);
    return list;
}

// Rules saved the evening before; the clock then goes to the due instant.
struct ClaimFixture : StoreFixture
{
    const double due = at(2026, 6, 1, 23, 0);
    // Three hours before `due`. A rule added at or after 23:00 would not be eligible for that
    // evening's occurrence.
    ClaimFixture() { now = at(2026, 6, 1, 20, 0); }
};

} // namespace

TEST(SystemClaims, LatenessEarlyFiringAndOneTimeRules)
{
    ClaimFixture f;
    const auto rule = oneTimeRule(NimboSystemAction::displaySleep, f.due, 23, 0);
    f.add(rule);
    const QByteArray before = f.read().encoded();
    // One second early, nothing is claimed and the schedule does not change by a byte.
    EXPECT_TRUE(f.store.claimScheduled(f.due, f.due - 1, std::nullopt).isEmpty());
    EXPECT_EQ(f.read().encoded(), before);

    // Exactly five seconds late still counts as on time; the 5.1 seconds further down do not.
    f.now = f.due + 5.0;
    const auto claims = f.store.claimScheduled(f.due, f.now, std::nullopt);
    ASSERT_EQ(claims.size(), 1);
    EXPECT_EQ(claims[0].scheduledAt, f.due);
    EXPECT_FALSE(f.read().rules[0].enabled); // disabled until its claim ends
    EXPECT_TRUE(f.store.canPerform(claims[0]));
    f.store.finish(claims[0], Outcome::success, std::nullopt, f.now);
    // Finishing the same claim again adds no second record. The first finish has also removed the
    // one-time rule.
    f.store.finish(claims[0], Outcome::success, std::nullopt, f.now);
    EXPECT_EQ(outcomes(f.read()), QList<Outcome>{Outcome::success});
    EXPECT_TRUE(f.read().rules.isEmpty());

    // 5.1 seconds late: nothing runs, the occurrence is missed.
    ClaimFixture late;
    const auto weekly = weeklyRule(NimboSystemAction::lockScreen, 23, 0);
    late.add(weekly);
    late.now = late.due + 5.1;
    EXPECT_TRUE(late.store.claimScheduled(late.due, late.now, std::nullopt).isEmpty());
    EXPECT_EQ(outcomes(late.read()), QList<Outcome>{Outcome::missed});
    // claimScheduled() records the miss itself and moves the mark to the due instant, so a later
    // reconciliation does not find the occurrence again.
    EXPECT_EQ(late.read().processedThrough.value(weekly.id), late.due);
}

TEST(SystemClaims, WifiConflictsAndSuppression)
{
    ClaimFixture f;
    const auto off = oneTimeRule(NimboSystemAction::disconnectWifi, f.due, 23, 0);
    const auto on = weeklyRule(NimboSystemAction::connectWifi, 23, 0);
    const auto dim = weeklyRule(NimboSystemAction::displaySleep, 23, 0);
    f.add(off);
    f.add(on);
    f.add(dim);
    f.now = f.due;
    const auto claims = f.store.claimScheduled(f.due, f.now, std::nullopt);
    ASSERT_EQ(claims.size(), 1);
    // Both Wi-Fi rules fail, whichever of them comes first in the list, while the unrelated
    // display rule due at the same instant is claimed as usual.
    EXPECT_EQ(claims[0].ruleID, dim.id);
    const auto s = f.read();
    EXPECT_EQ(outcomes(s), (QList<Outcome>{Outcome::failed, Outcome::failed}));
    EXPECT_EQ(s.records[0].detail, L("同一时间的 Wi‑Fi 动作冲突。"));
    EXPECT_FALSE(s.rule(off.id)); // the one-time rule is gone

    // A claim of the opposite action made by hand blocks a scheduled one.
    ClaimFixture g;
    const auto wifiOn = weeklyRule(NimboSystemAction::connectWifi, 9, 0);
    const auto wifiOff = weeklyRule(NimboSystemAction::disconnectWifi, 23, 0);
    g.add(wifiOn);
    g.add(wifiOff);
    g.now = g.due - 120;
    // Claimed at 22:58 and never finished, so the claim is still open when the opposite action
    // falls due at 23:00. The rule's own time, 09:00, plays no part.
    ASSERT_TRUE(g.store.claimManual(wifiOn.id, wifiOn.action, g.now));
    g.now = g.due;
    EXPECT_TRUE(g.store.claimScheduled(g.due, g.now, std::nullopt).isEmpty());
    EXPECT_EQ(outcomes(g.read()), QList<Outcome>{Outcome::failed});

    // Under suppression both are skipped, and an older leftover is missed.
    ClaimFixture h;
    const auto early = weeklyRule(NimboSystemAction::lockScreen, 22, 40);
    h.add(early);
    h.add(weeklyRule(NimboSystemAction::disconnectWifi, 23, 0));
    h.add(weeklyRule(NimboSystemAction::connectWifi, 23, 0));
    h.now = h.due;
    // Suppression began at 22:50. The 22:40 rule was due before it and is missed; the two Wi-Fi
    // rules at 23:00 fall under it and are skipped, not failed as a conflict. The oldest
    // occurrence ends up last, at index 2.
    EXPECT_TRUE(h.store.claimScheduled(h.due, h.now, at(2026, 6, 1, 22, 50)).isEmpty());
    const auto r = h.read().records;
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[2].outcome, Outcome::missed);
    EXPECT_EQ(r[2].ruleID, early.id);
    EXPECT_EQ(r[0].outcome, Outcome::skipped);
    EXPECT_EQ(r[0].detail, L("当前模式中暂停"));
    EXPECT_EQ(r[1].outcome, Outcome::skipped);
}

TEST(SystemClaims, ChecksBeforeRunning)
{
    ClaimFixture f;
    const auto rule = weeklyRule(NimboSystemAction::lockScreen, 23, 0);
    f.add(rule);
    f.now = f.due;
    const auto claims = f.store.claimScheduled(f.due, f.now, std::nullopt);
    ASSERT_EQ(claims.size(), 1);
    // An open claim on the same rule gives an empty result here, not an exception.
    const auto manual = f.store.claimManual(rule.id, rule.action, f.now);
    EXPECT_FALSE(manual); // the rule has an open claim
    f.store.setPaused(true);
    EXPECT_FALSE(f.store.canPerform(claims[0]));
    // The clock has to move on so that the resume is later than the claim. The claim then stays
    // void, although the schedule is no longer paused.
    f.now += 1;
    f.store.setPaused(false);
    EXPECT_FALSE(f.store.canPerform(claims[0])); // resumed after the claim

    // A run by hand works while paused, and not once the rule's action changed.
    ClaimFixture g;
    auto byHand = weeklyRule(NimboSystemAction::lockScreen, 9, 0);
    g.add(byHand);
    g.store.setPaused(true);
    const auto claim = g.store.claimManual(byHand.id, byHand.action, g.now);
    ASSERT_TRUE(claim);
    EXPECT_TRUE(g.store.canPerform(*claim));
    byHand.action = NimboSystemAction::displaySleep;
    // The claim carries the action it was made for, so changing the rule's action voids it.
    g.store.save(byHand, true);
    EXPECT_FALSE(g.store.canPerform(*claim));
    // A request with an outdated action throws, whereas the unknown rule below just gives an empty
    // result. Callers have to handle both.
    EXPECT_EQ(errorOf([&] { g.store.claimManual(byHand.id, NimboSystemAction::lockScreen, g.now); }),
              NimboSystemScheduleError::Kind::staleOccurrence);
    EXPECT_FALSE(g.store.claimManual(QUuid::createUuid(), NimboSystemAction::lockScreen, g.now));
}

TEST(SystemClaims, SkipAndDelay)
{
    ClaimFixture f;
    auto rule = weeklyRule(NimboSystemAction::displaySleep, 23, 0);
    rule.advanceNoticeMinutes = 10;
    f.add(rule);
    f.now = f.due - 5 * 60;
    // A delay of 20 minutes is not accepted for this rule, whereas 15 is.
    EXPECT_EQ(errorOf([&] { f.store.snooze(rule.id, f.due, 20); }), NimboSystemScheduleError::Kind::invalidDelay);
    f.store.snooze(rule.id, f.due, 15);
    const auto next = f.store.nextEvents(f.now);
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].date, f.due + 15 * 60);
    // A delayed run has no advance notice, even though the rule asks for one of ten minutes.
    EXPECT_FALSE(next[0].noticeAt);
    // The regular instant is no longer the rule's next one.
    EXPECT_EQ(errorOf([&] { f.store.skip(rule.id, f.due); }), NimboSystemScheduleError::Kind::staleOccurrence);

    f.now = f.due + 15 * 60;
    const auto claims = f.store.claimScheduled(f.due + 15 * 60, f.now, std::nullopt);
    ASSERT_EQ(claims.size(), 1);
    EXPECT_EQ(claims[0].scheduledAt, f.due + 15 * 60);
    // The claim carries the delayed time, 23:15, but the mark moves to the regular 23:00
    // occurrence that it stands for. The delay is used up with it.
    EXPECT_EQ(f.read().processedThrough.value(rule.id), f.due);
    EXPECT_FALSE(f.read().delayed.contains(rule.id));

    // A skip records and consumes; a one-time rule goes.
    ClaimFixture g;
    const auto weekly = weeklyRule(NimboSystemAction::lockScreen, 23, 0);
    const auto once = oneTimeRule(NimboSystemAction::shutdown, g.due, 23, 0);
    g.add(weekly);
    g.add(once);
    g.now = g.due - 5 * 60;
    g.store.skip(weekly.id, g.due);
    g.store.skip(once.id, g.due);
    const auto s = g.read();
    EXPECT_EQ(outcomes(s), (QList<Outcome>{Outcome::skipped, Outcome::skipped}));
    EXPECT_EQ(s.records[1].scheduledAt, g.due);
    // A skip asked for by the user has no detail text, unlike one caused by suppression.
    EXPECT_FALSE(s.records[1].detail);
    EXPECT_FALSE(s.rule(once.id));
    EXPECT_EQ(g.store.nextEvents(g.now).first().date, at(2026, 6, 2, 23, 0));
    // Too late, or after the rule was edited.
    g.now = g.due + 2;
    // 23:00 on the next day less 86400 seconds is `due` again, which has already been skipped.
    EXPECT_EQ(errorOf([&] { g.store.skip(weekly.id, at(2026, 6, 2, 23, 0) - 86400); }), NimboSystemScheduleError::Kind::staleOccurrence);
}

TEST(SystemMissedActions, DowntimeRecordsAtMostFiftyNewestFirst)
{
    StoreFixture f;
    f.now = at(2026, 1, 1, 7, 0);
    const auto daily = weeklyRule(NimboSystemAction::lockScreen, 8, 0);
    f.add(daily);
    f.now = at(2026, 3, 12, 7, 0); // 70 days later
    f.store.recordMissedActions(f.now, false, std::nullopt);
    const auto s = f.read();
    // From 1 January to 11 March there are 31 + 28 + 11 = 70 occurrences. The newest 50 are kept,
    // so the oldest record is that of 21 January; the mark still covers all of them.
    ASSERT_EQ(s.records.size(), 50);
    EXPECT_EQ(s.records.first().scheduledAt, at(2026, 3, 11, 8, 0));
    EXPECT_EQ(s.records.last().scheduledAt, at(2026, 1, 21, 8, 0));
    EXPECT_EQ(s.processedThrough.value(daily.id), at(2026, 3, 11, 8, 0));
    for (const NimboSystemHistory &h : s.records)
        EXPECT_EQ(h.outcome, Outcome::missed);
    // Nothing further to record.
    const QByteArray after = s.encoded();
    // The 20 occurrences that got no record must not turn up on a second pass either.
    f.store.recordMissedActions(f.now, false, std::nullopt);
    EXPECT_EQ(f.read().encoded(), after);
}

TEST(SystemMissedActions, LeavesTheLastFiveSecondsToTheirClaim)
{
    ClaimFixture f;
    f.add(weeklyRule(NimboSystemAction::lockScreen, 23, 0));
    // Another copy reconciles just after the due instant: the running copy's
    // due timer still claims and runs it.
    f.store.recordMissedActions(f.due + 2, false, std::nullopt);
    EXPECT_TRUE(f.read().records.isEmpty());
    EXPECT_EQ(f.store.claimScheduled(f.due, f.due + 2.5, std::nullopt).size(), 1);

    ClaimFixture g;
    g.add(weeklyRule(NimboSystemAction::lockScreen, 23, 0));
    // Past the five seconds no claim can run it any more, so the reconciliation records the miss.
    g.store.recordMissedActions(g.due + 5.5, false, std::nullopt);
    EXPECT_EQ(outcomes(g.read()), QList<Outcome>{Outcome::missed});
}

TEST(SystemMissedActions, SleepOverRulesDelaysAndMeetings)
{
    ClaimFixture f;
    f.now = at(2026, 6, 1, 21, 0);
    const auto weekly = weeklyRule(NimboSystemAction::lockScreen, 23, 0);
    const auto sameInstant = weeklyRule(NimboSystemAction::displaySleep, 23, 0);
    // The date is midnight of 2 June and the time is added to it, so the rule falls due at 06:00,
    // during the sleep.
    const auto once = oneTimeRule(NimboSystemAction::shutdown, at(2026, 6, 2, 0, 0), 6, 0);
    auto delayed = weeklyRule(NimboSystemAction::systemSleep, 22, 0);
    f.add(weekly);
    f.add(sameInstant);
    f.add(once);
    f.add(delayed);
    f.now = at(2026, 6, 1, 21, 55);
    f.store.snooze(delayed.id, at(2026, 6, 1, 22, 0), 15);
    // Asleep from 21:52 until 07:00; a meeting began at 22:50.
    f.now = at(2026, 6, 2, 7, 0);
    // The delayed run at 22:15 comes before the meeting and is missed; the weekly one at 23:00
    // comes after its start and is skipped.
    f.store.recordMissedActions(f.now, false, at(2026, 6, 1, 22, 50));
    const auto s = f.read();
    // One record for each rule: the delayed rule is recorded at 22:15 and not at its regular 22:00
    // as well.
    ASSERT_EQ(s.records.size(), 4);
    EXPECT_EQ(s.records[0].ruleID, once.id);
    EXPECT_EQ(s.records[1].ruleID, sameInstant.id); // the later rule in the list ends in front
    EXPECT_EQ(s.records[2].ruleID, weekly.id);
    EXPECT_EQ(s.records[3].ruleID, delayed.id);
    EXPECT_EQ(s.records[3].scheduledAt, at(2026, 6, 1, 22, 15));
    EXPECT_EQ(s.records[3].outcome, Outcome::missed);
    EXPECT_EQ(s.records[2].outcome, Outcome::skipped);
    EXPECT_EQ(s.records[2].detail, L("当前模式中暂停"));
    EXPECT_FALSE(s.rule(once.id));
    EXPECT_FALSE(s.delayed.contains(delayed.id));
}

TEST(SystemMissedActions, InterruptedClaimsAndTheirOwners)
{
    ClaimFixture f;
    const auto rule = weeklyRule(NimboSystemAction::lockScreen, 23, 0);
    const auto sleep = weeklyRule(NimboSystemAction::systemSleep, 23, 0);
    f.add(rule);
    f.add(sleep);
    f.now = f.due;
    qint64 pid = 4242;
    QString boot = QStringLiteral("boot-a");
    QSet<qint64> alive{4242};
    // These lambdas read the local variables on each call, so changing `pid` or `boot` makes the
    // same store act as another process or after a restart.
    f.store.ownerPID = [&] { return pid; };
    f.store.bootID = [&] { return boot; };
    f.store.processAlive = [&](qint64 p) { return alive.contains(p); };
    const auto claims = f.store.claimScheduled(f.due, f.now, std::nullopt);
    ASSERT_EQ(claims.size(), 2);
    // The sleep was started, then the process did not come back to finish it.
    f.store.markStarted(claims[1], f.now);

    // A second copy launching in the same boot leaves a living owner's claims alone.
    pid = 5000;
    f.now += 10;
    // `true` stands for a launch. The caller is now 5000, but the claims belong to 4242, which is
    // still alive in the same boot.
    f.store.recordMissedActions(f.now, true, std::nullopt);
    EXPECT_EQ(f.read().claims.size(), 2);
    // After a wake, claims stay until they are 300 seconds old.
    f.store.recordMissedActions(f.due + 300, false, std::nullopt);
    EXPECT_EQ(f.read().claims.size(), 2);

    // A new boot closes them: the started sleep as done, the other as failed.
    boot = QStringLiteral("boot-b");
    f.store.recordMissedActions(f.now, true, std::nullopt);
    const auto s = f.read();
    EXPECT_TRUE(s.claims.isEmpty());
    ASSERT_EQ(s.records.size(), 2);
    // Looked up by rule so that the check does not depend on the order in which the claims are
    // closed.
    QHash<QUuid, NimboSystemHistory> byRule;
    for (const auto &h : s.records)
        byRule.insert(*h.ruleID, h);
    EXPECT_EQ(byRule.value(sleep.id).outcome, Outcome::success);
    EXPECT_EQ(byRule.value(rule.id).outcome, Outcome::failed);
    EXPECT_EQ(byRule.value(rule.id).detail, L("未收到系统动作的完成结果。"));
    // A late finish writes nothing more.
    f.store.finish(claims[0], Outcome::success, std::nullopt, f.now);
    EXPECT_EQ(f.read().records.size(), 2);

    // An owner that is gone, in the same boot: closed at launch; while paused too.
    ClaimFixture g;
    g.add(rule);
    g.now = g.due;
    g.store.processAlive = [](qint64) { return false; };
    ASSERT_EQ(g.store.claimScheduled(g.due, g.now, std::nullopt).size(), 1);
    g.store.setPaused(true);
    // The claim is just one second old: at launch a dead owner is reason enough, and the pause
    // does not hold the closing back.
    g.store.recordMissedActions(g.now + 1, true, std::nullopt);
    EXPECT_TRUE(g.read().claims.isEmpty());
    EXPECT_EQ(outcomes(g.read()), QList<Outcome>{Outcome::failed});
}

TEST(SystemScheduleOperations, SavingKeepsOrDropsTheBookkeeping)
{
    StoreFixture f;
    f.now = at(2026, 6, 1, 9, 0, 30); // a Monday, just after 09:00
    auto rule = weeklyRule(NimboSystemAction::connectWifi, 9, 0);
    f.add(rule);
    EXPECT_EQ(f.read().eligibleAfter.value(rule.id), f.now);
    // The question starts at 08:59:30, before that day's 09:00, yet the answer is the next day:
    // the rule became eligible at 09:00:30.
    EXPECT_EQ(f.store.nextEvents(f.now - 60).first().date, at(2026, 6, 2, 9, 0));

    auto s = f.read();
    // Written straight into the snapshot, so that the saves below have bookkeeping to keep or
    // drop.
    s.processedThrough[rule.id] = at(2026, 5, 31, 9, 0);
    s.delayed[rule.id] = {at(2026, 6, 2, 9, 0), at(2026, 6, 2, 9, 15)};
    f.put(s);
    f.now += 60;
    rule.advanceNoticeMinutes = 10;
    // `true` preserves the bookkeeping: a minute has passed, but eligibility does not move and the
    // delay stays.
    f.store.save(rule, true);
    EXPECT_EQ(f.read().eligibleAfter, s.eligibleAfter);
    EXPECT_EQ(f.read().delayed, s.delayed);
    // Off and on: eligibility moves, the delay goes, processed stays.
    rule.enabled = false;
    f.store.save(rule, false);
    EXPECT_EQ(f.read().eligibleAfter.value(rule.id), f.now);
    EXPECT_FALSE(f.read().delayed.contains(rule.id));
    EXPECT_TRUE(f.read().processedThrough.contains(rule.id));
    // A preserving save of a disabled rule sent as enabled stays disabled.
    rule.enabled = true;
    f.store.save(rule, true);
    EXPECT_FALSE(f.read().rules[0].enabled);
    f.store.save(rule, false);
    rule.action = NimboSystemAction::disconnectWifi;
    f.store.save(rule, false);
    // Turning the rule off kept this mark; a different action drops it, since past runs of the old
    // action say nothing about the new one.
    EXPECT_FALSE(f.read().processedThrough.contains(rule.id));

    f.store.remove(rule.id);
    EXPECT_EQ(errorOf([&] { f.store.save(rule, true); }), NimboSystemScheduleError::Kind::ruleNotFound);
    // 08:00 on that day is already past, as the clock stands at 09:01:30. An enabled one-time rule
    // is refused for that; the disabled one below is accepted.
    EXPECT_EQ(errorOf([&] { f.add(oneTimeRule(NimboSystemAction::shutdown, f.now, 8, 0)); }), NimboSystemScheduleError::Kind::invalidRule);
    auto past = oneTimeRule(NimboSystemAction::shutdown, f.now, 8, 0);
    past.enabled = false;
    EXPECT_NO_THROW(f.add(past));

    auto imported = weeklyRule(NimboSystemAction::lockScreen, 7, 0);
    imported.importedFromMorvit = true;
    EXPECT_EQ(errorOf([&] { f.add(imported); }), NimboSystemScheduleError::Kind::requiresMorvitHandoff);
    imported.enabled = false;
    f.add(imported);
    // Saving the rule without the mark does not clear it. The mark goes through takeOver(), as the
    // last test shows.
    imported.importedFromMorvit = false;
    f.add(imported);
    EXPECT_TRUE(f.read().rule(imported.id)->importedFromMorvit);

    while (f.read().rules.size() < NimboSystemScheduleStore::kRuleLimit)
        f.add(weeklyRule(NimboSystemAction::lockScreen, 7, 0));
    EXPECT_EQ(errorOf([&] { f.add(weeklyRule(NimboSystemAction::lockScreen, 7, 0)); }), NimboSystemScheduleError::Kind::tooManyRules);
    // The limit holds for new rules; one already in the list can still be saved when it is full.
    EXPECT_NO_THROW(f.store.save(imported, false));
}

TEST(SystemScheduleOperations, ResumingPassesOverWhatFellDue)
{
    StoreFixture f;
    f.now = at(2026, 6, 1, 8, 0);
    const auto once = oneTimeRule(NimboSystemAction::shutdown, f.now, 11, 0);
    const auto weekly = weeklyRule(NimboSystemAction::lockScreen, 11, 0);
    const auto later = weeklyRule(NimboSystemAction::displaySleep, 10, 0);
    f.add(once);
    f.add(weekly);
    f.add(later);
    f.now = at(2026, 6, 1, 9, 0);
    f.store.snooze(later.id, at(2026, 6, 1, 10, 0), 30); // to 10:30
    auto s = f.read();
    // Eligibility later than the resume at 12:00 must survive it: the resume moves the time
    // forward, not back.
    s.eligibleAfter[later.id] = at(2026, 6, 1, 13, 0);
    // This delay belongs to the next day, so it outlasts the resume, while the one to 10:30 ran
    // out during the pause and is dropped.
    s.delayed[weekly.id] = {at(2026, 6, 2, 11, 0), at(2026, 6, 2, 11, 30)};
    f.put(s);
    f.store.setPaused(true);
    f.store.setPaused(true);
    f.now = at(2026, 6, 1, 12, 0);
    f.store.setPaused(false);
    const auto r = f.read();
    // Only the one-time rule gets a record for 11:00. The weekly rule passes over its own 11:00
    // without one, by becoming eligible from noon.
    ASSERT_EQ(r.records.size(), 1);
    EXPECT_EQ(r.records[0].outcome, Outcome::skipped);
    EXPECT_EQ(r.records[0].scheduledAt, at(2026, 6, 1, 11, 0));
    EXPECT_EQ(r.records[0].executedAt, f.now);
    EXPECT_FALSE(r.rule(once.id));
    EXPECT_EQ(r.eligibleAfter.value(weekly.id), f.now);
    EXPECT_EQ(r.eligibleAfter.value(later.id), at(2026, 6, 1, 13, 0));
    EXPECT_FALSE(r.delayed.contains(later.id));
    EXPECT_TRUE(r.delayed.contains(weekly.id));

    // The reset leaves the schedule paused and the wake setting off, but does not touch the rules'
    // delays.
    f.store.resetExecutionPreferences();
    EXPECT_TRUE(f.read().paused);
    EXPECT_EQ(f.read().storedWakeBeforeExecution, false);
    EXPECT_TRUE(f.read().delayed.contains(weekly.id));
}

TEST(SystemScheduleOperations, TakeOverClearsTheMark)
{
    StoreFixture f;
    auto weekly = weeklyRule(NimboSystemAction::lockScreen, 7, 0);
    auto once = oneTimeRule(NimboSystemAction::shutdown, f.now - 86400, 7, 0);
    auto s = f.read();
    for (NimboSystemRule *r : {&weekly, &once}) {
        r->importedFromMorvit = true;
        s.rules.append(*r);
    }
    // put() goes round the checks of save(), which would refuse imported rules that are enabled.
    f.put(s);
    f.store.takeOver(weekly.id, true);
    f.store.takeOver(once.id, true);
    const auto r = f.read();
    EXPECT_FALSE(r.rule(weekly.id)->importedFromMorvit);
    EXPECT_TRUE(r.rule(weekly.id)->enabled);
    EXPECT_FALSE(r.rule(once.id)->enabled); // its date has passed
    // Eligible from the take-over on, so occurrences from before it are not made up.
    EXPECT_EQ(r.eligibleAfter.value(weekly.id), f.now);
    EXPECT_EQ(errorOf([&] { f.store.takeOver(QUuid::createUuid(), false); }), NimboSystemScheduleError::Kind::ruleNotFound);
}

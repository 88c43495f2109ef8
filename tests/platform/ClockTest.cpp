/*
 * Pins down how timers behave on two clocks: a fake one whose time stands still until a test moves
 * it, and the system one, which runs in real time. The fake-clock tests take timers from the
 * clock, connect a handler, start them and call advance, which runs the due handlers before it
 * returns, so results are checked right after it. The system-clock test has to wait for the event
 * loop instead and checks the timers' states between two waits. The conversion to seconds since
 * 2001 is tested without a timer.
 */
#include "platform/fake/FakeClock.h"
#include "platform/linux/SystemClock.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

TEST(FakeClock, AdvanceFiresTimersInDeadlineOrderAtTheirOwnTime)
{
    FakeClock clock;
    const QDateTime start = clock.now();
    auto late = clock.createTimer();
    auto early = clock.createTimer();
    QStringList fired;
    QList<qint64> firedAt;
    QObject::connect(late.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("late"); firedAt << start.secsTo(clock.now()); });
    QObject::connect(early.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("early"); firedAt << start.secsTo(clock.now()); });
    late->start(5000);
    early->start(2000);
    // One step passes both deadlines. The clock has to stop at 2 s and 5 s on its way, since each
    // handler reads now() and would otherwise record 10 twice. The late timer was created and
    // started first, so neither of those orders decides.
    clock.advance(10);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("early"), QStringLiteral("late")}));
    EXPECT_EQ(firedAt, (QList<qint64>{2, 5}));
    EXPECT_FALSE(late->isActive());
    EXPECT_EQ(start.secsTo(clock.now()), 10);
}

TEST(FakeClock, RepeatingTimerAndRestartFromHandler)
{
    FakeClock clock;
    auto repeating = clock.createTimer();
    repeating->setSingleShot(false);
    int ticks = 0;
    QObject::connect(repeating.get(), &ClockTimer::timeout, [&] { ++ticks; });
    repeating->start(1000);
    clock.advance(3.5);
    EXPECT_EQ(ticks, 3);
    // Ticks fall at 1, 2 and 3 s; the next is due at 4 s, which leaves 500 ms.
    EXPECT_EQ(repeating->remainingTime(), 500);

    auto rearming = clock.createTimer();
    int rearms = 0;
    // The handler restarts its own timer while that timer is firing. Runs 1 and 2 restart it and
    // run 3 does not, so one advance must also pick up timers started during it, and the last 7 s
    // stay quiet.
    QObject::connect(rearming.get(), &ClockTimer::timeout, [&] { if (++rearms < 3) rearming->start(1000); });
    rearming->start(1000);
    clock.advance(10);
    EXPECT_EQ(rearms, 3);
}

TEST(FakeClock, SleepMovesWallAndBootTimeButNotUptime)
{
    FakeClock clock;
    const double uptime = clock.uptime();
    const double boot = clock.bootTime();
    const QDateTime wall = clock.now();
    clock.sleep(600);
    // Compared for exact equality: time asleep must not add even a fraction to the uptime.
    EXPECT_EQ(clock.uptime(), uptime);
    EXPECT_EQ(clock.bootTime(), boot + 600);
    EXPECT_EQ(wall.secsTo(clock.now()), 600);
}

TEST(Clock, ReferenceSecondsCountFrom2001)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(Clock::referenceSeconds(reference), 0.0);
    // The half second must survive the conversion: 86400.5 s is one day and 500 ms.
    EXPECT_EQ(Clock::fromReferenceSeconds(86400.5), reference.addMSecs(86400500));
    EXPECT_FALSE(Clock::fromReferenceSeconds(std::nan("")).isValid());
}

TEST(FakeClock, DestroyedTimersAreForgotten)
{
    FakeClock clock;
    auto t = clock.createTimer();
    t->start(1000);
    EXPECT_EQ(clock.activeTimerCount(), 1);
    // Destroys a timer that is still running. The advance below passes its 1 s deadline, so a
    // clock that kept it would reach for a deleted object.
    t.reset();
    clock.advance(2);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

// Timers started for one instant of the wall clock fire from one wake-up, in
// the order they were started, before anything they post runs (so what they
// change is painted once), and not before the instant; one stopped or started
// again by an earlier handler keeps its new state.
TEST(SystemClock, TimersStartedForOneInstantFireTogether)
{
    SystemClock clock;
    const QDateTime instant = clock.now().addMSecs(300);
    auto first = clock.createTimer(), stopped = clock.createTimer(), moved = clock.createTimer(),
         second = clock.createTimer(), later = clock.createTimer();
    QStringList fired;
    bool posted = false;
    QObject::connect(first.get(), &ClockTimer::timeout, [&] {
        fired << QStringLiteral("first");
        EXPECT_GE(clock.now(), instant);
        // Queued, so it runs only once control is back in the event loop. If second needed a
        // wake-up of its own, posted could be true by then and the longer text would fail the
        // comparison below.
        QMetaObject::invokeMethod(qApp, [&] { posted = true; }, Qt::QueuedConnection);
        // This timer and moved are due at the very instant being handled: one must not fire at
        // all, the other only at its new instant.
        stopped->stop();
        moved->startAt(instant.addMSecs(200));
    });
    QObject::connect(stopped.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("stopped"); });
    QObject::connect(moved.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("moved"); });
    QObject::connect(second.get(), &ClockTimer::timeout, [&] { fired << (posted ? QStringLiteral("second, woken again") : QStringLiteral("second")); });
    QObject::connect(later.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("later"); });
    first->startAt(instant);
    stopped->startAt(instant);
    moved->startAt(instant);
    // Started before second but due 400 ms after it, so the deadline must count before the order
    // of starting.
    later->startAt(instant.addMSecs(400));
    second->startAt(instant);
    EXPECT_TRUE(second->isActive());

    ASSERT_TRUE(waitUntil([&] { return fired.size() >= 2; }));
    EXPECT_EQ(fired, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_FALSE(first->isActive());
    EXPECT_FALSE(stopped->isActive());
    EXPECT_TRUE(moved->isActive());
    // The moved timer is due 200 ms after the instant and later 400 ms after, hence their order. A
    // stray "stopped" would take one of the two places.
    ASSERT_TRUE(waitUntil([&] { return fired.size() >= 4; }));
    EXPECT_EQ(fired.mid(2), (QStringList{QStringLiteral("moved"), QStringLiteral("later")}));
    EXPECT_FALSE(later->isActive());
}

// A fake clock fires a timer started for an instant once, at that instant.
TEST(FakeClock, StartAtFiresOnceAtTheInstant)
{
    FakeClock clock;
    auto timer = clock.createTimer();
    // Set to repeat on purpose: startAt names a single instant, so the timer must still end
    // inactive after one firing, though 5 s would hold three rounds of 1500 ms.
    timer->setSingleShot(false);
    QList<QDateTime> firedAt;
    QObject::connect(timer.get(), &ClockTimer::timeout, [&] { firedAt << clock.now(); });
    const QDateTime instant = clock.now().addMSecs(1500);
    timer->startAt(instant);
    EXPECT_EQ(timer->remainingTime(), 1500);
    clock.advance(5);
    EXPECT_EQ(firedAt, QList<QDateTime>{instant});
    EXPECT_FALSE(timer->isActive());
}

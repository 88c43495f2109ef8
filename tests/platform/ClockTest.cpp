#include "platform/fake/FakeClock.h"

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
    EXPECT_EQ(repeating->remainingTime(), 500);

    auto rearming = clock.createTimer();
    int rearms = 0;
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
    EXPECT_EQ(clock.uptime(), uptime);
    EXPECT_EQ(clock.bootTime(), boot + 600);
    EXPECT_EQ(wall.secsTo(clock.now()), 600);
}

TEST(Clock, ReferenceSecondsCountFrom2001)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(Clock::referenceSeconds(reference), 0.0);
    EXPECT_EQ(Clock::fromReferenceSeconds(86400.5), reference.addMSecs(86400500));
    EXPECT_FALSE(Clock::fromReferenceSeconds(std::nan("")).isValid());
}

TEST(FakeClock, DestroyedTimersAreForgotten)
{
    FakeClock clock;
    auto t = clock.createTimer();
    t->start(1000);
    EXPECT_EQ(clock.activeTimerCount(), 1);
    t.reset();
    clock.advance(2);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

#include "ReminderTestSupport.h"

#include <gtest/gtest.h>

// Europe/Berlin: clocks go forward 2026-03-29 02:00 -> 03:00, back 2026-10-25 03:00 -> 02:00.

TEST(CalendarMath, SkippedWallTimePolicies)
{
    const CalendarMath &c = berlin();
    const double nextValid = c.date(2026, 3, 29, 2, 30, 0, CalendarMath::SkippedTime::nextValid).value();
    const double forward = c.date(2026, 3, 29, 2, 30, 0, CalendarMath::SkippedTime::forward).value();
    const double backward = c.date(2026, 3, 29, 2, 30, 0, CalendarMath::SkippedTime::backward).value();
    EXPECT_EQ(c.components(nextValid).hour, 3);
    EXPECT_EQ(c.components(nextValid).minute, 0);
    EXPECT_EQ(c.components(forward).hour, 3);
    EXPECT_EQ(c.components(forward).minute, 30);
    EXPECT_EQ(c.components(backward).hour, 1);
    EXPECT_EQ(c.components(backward).minute, 30);
}

TEST(CalendarMath, RepeatedWallTimePolicies)
{
    const CalendarMath &c = berlin();
    const double first = c.date(2026, 10, 25, 2, 30, 0, CalendarMath::SkippedTime::nextValid,
                                CalendarMath::RepeatedTime::first).value();
    const double last = c.date(2026, 10, 25, 2, 30, 0, CalendarMath::SkippedTime::nextValid,
                               CalendarMath::RepeatedTime::last).value();
    EXPECT_EQ(last - first, 3600.0);
    // A day of 25 hours and one of 23.
    EXPECT_EQ(c.addingDays(c.startOfDay(first), 1).value() - c.startOfDay(first), 25 * 3600.0);
    const double spring = c.startOfDay(at(2026, 3, 29, 12, 0));
    EXPECT_EQ(c.addingDays(spring, 1).value() - spring, 23 * 3600.0);
}

TEST(CalendarMath, NextDateIsStrictlyAfterAndHonoursWeekdays)
{
    const CalendarMath &c = berlin();
    EXPECT_EQ(c.nextDate(mon(9, 0), 9, 0, 0), at(2026, 1, 6, 9, 0));
    EXPECT_EQ(c.nextDate(mon(8, 59, 59), 9, 0, 0), mon(9, 0));
    // Only Sundays: from Monday the search runs six days ahead.
    EXPECT_EQ(c.nextDate(mon(10, 0), 9, 0, 0, QSet<int>{1}), at(2026, 1, 11, 9, 0));
    // A wall time inside the spring gap gives the first moment after it.
    EXPECT_EQ(c.nextDate(at(2026, 3, 29, 0, 0), 2, 30, 0), at(2026, 3, 29, 3, 0));
    // The repeated 02:30 is taken once, the first time.
    const double firstHalfPast = c.date(2026, 10, 25, 2, 30, 0).value();
    EXPECT_EQ(c.nextDate(firstHalfPast - 1, 2, 30, 0), firstHalfPast);
    EXPECT_EQ(c.nextDate(firstHalfPast, 2, 30, 0), at(2026, 10, 26, 2, 30));
}

TEST(CalendarMath, DayBoundariesAndWeekdays)
{
    const CalendarMath &c = berlin();
    EXPECT_EQ(c.weekday(mon(12, 0)), 2);
    EXPECT_EQ(c.weekday(at(2026, 1, 11, 12, 0)), 1);
    EXPECT_EQ(c.startOfDay(mon(23, 59, 59)), mon(0, 0));
    EXPECT_TRUE(c.isSameDay(mon(0, 0), mon(23, 59, 59)));
    EXPECT_FALSE(c.isSameDay(mon(23, 59, 59), mon(23, 59, 59) + 1));
    EXPECT_FALSE(c.date(2026, 2, 30, 9, 0, 0).has_value());
    EXPECT_EQ(c.addingDays(at(2026, 1, 31, 9, 0), 1), at(2026, 2, 1, 9, 0));
    // Fractions of a second survive a day move.
    EXPECT_EQ(c.addingDays(mon(9, 0) + 0.25, 1).value(), at(2026, 1, 6, 9, 0) + 0.25);
}

/*
 * Checks how CalendarMath turns calendar fields into instants, counted in seconds, and back again,
 * above all around clock changes, skipped days and extreme years. The early tests work in Berlin
 * time with helpers from the support header; the later ones build calendars for other zones and
 * compare mostly against instants written in UTC. A date that cannot exist comes back as an empty
 * optional, so a test either checks for a value or unwraps one it relies on.
 */
#include "ReminderTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

// Europe/Berlin: clocks go forward 2026-03-29 02:00 -> 03:00, back 2026-10-25 03:00 -> 02:00.

TEST(CalendarMath, SkippedWallTimePolicies)
{
    const CalendarMath &c = berlin();
    // The clocks jump over 02:30. nextValid gives the end of the gap, 03:00; forward adds the
    // length of the gap, 03:30; backward takes it away, 01:30. Minutes are checked too because
    // nextValid and forward land in the same hour.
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
    // The first 02:30 is still summer time (00:30 UTC), the last is standard time (01:30 UTC). The
    // skipped-time policy has no bearing here, as 02:30 does exist on this day.
    const double first = c.date(2026, 10, 25, 2, 30, 0, CalendarMath::SkippedTime::nextValid,
                                CalendarMath::RepeatedTime::first).value();
    const double last = c.date(2026, 10, 25, 2, 30, 0, CalendarMath::SkippedTime::nextValid,
                               CalendarMath::RepeatedTime::last).value();
    EXPECT_EQ(last - first, 3600.0);
    // A day of 25 hours and one of 23.
    EXPECT_EQ(c.addingDays(c.startOfDay(first), 1).value() - c.startOfDay(first), 25 * 3600.0);
    // This midnight is at UTC+1 and the next at UTC+2, so one calendar day covers 23 hours. Adding
    // a fixed 86400 seconds would end at 01:00 on the 30th.
    const double spring = c.startOfDay(at(2026, 3, 29, 12, 0));
    EXPECT_EQ(c.addingDays(spring, 1).value() - spring, 23 * 3600.0);
}

TEST(CalendarMath, NextDateIsStrictlyAfterAndHonoursWeekdays)
{
    const CalendarMath &c = berlin();
    // Starting exactly at 09:00 must give Tuesday's 09:00, not the same instant again.
    EXPECT_EQ(c.nextDate(mon(9, 0), 9, 0, 0), at(2026, 1, 6, 9, 0));
    EXPECT_EQ(c.nextDate(mon(8, 59, 59), 9, 0, 0), mon(9, 0));
    // Only Sundays: from Monday the search runs six days ahead.
    EXPECT_EQ(c.nextDate(mon(10, 0), 9, 0, 0, QSet<int>{1}), at(2026, 1, 11, 9, 0));
    // A wall time inside the spring gap gives the first moment after it.
    EXPECT_EQ(c.nextDate(at(2026, 3, 29, 0, 0), 2, 30, 0), at(2026, 3, 29, 3, 0));
    // The repeated 02:30 is taken once, the first time.
    const double firstHalfPast = c.date(2026, 10, 25, 2, 30, 0).value();
    EXPECT_EQ(c.nextDate(firstHalfPast - 1, 2, 30, 0), firstHalfPast);
    // From the first 02:30, the second one an hour later is passed over and the next day's is
    // found.
    EXPECT_EQ(c.nextDate(firstHalfPast, 2, 30, 0), at(2026, 10, 26, 2, 30));
}

TEST(CalendarMath, DayBoundariesAndWeekdays)
{
    const CalendarMath &c = berlin();
    // Weekdays count from Sunday as 1, so Monday is 2 and Saturday 7.
    EXPECT_EQ(c.weekday(mon(12, 0)), 2);
    EXPECT_EQ(c.weekday(at(2026, 1, 11, 12, 0)), 1);
    EXPECT_EQ(c.startOfDay(mon(23, 59, 59)), mon(0, 0));
    EXPECT_TRUE(c.isSameDay(mon(0, 0), mon(23, 59, 59)));
    EXPECT_FALSE(c.isSameDay(mon(23, 59, 59), mon(23, 59, 59) + 1));
    // A day the month does not have gives no value; it does not roll over into March.
    EXPECT_FALSE(c.date(2026, 2, 30, 9, 0, 0).has_value());
    EXPECT_EQ(c.addingDays(at(2026, 1, 31, 9, 0), 1), at(2026, 2, 1, 9, 0));
    // Fractions of a second survive a day move.
    EXPECT_EQ(c.addingDays(mon(9, 0) + 0.25, 1).value(), at(2026, 1, 6, 9, 0) + 0.25);
}

namespace {

using Skipped = CalendarMath::SkippedTime;
using Repeated = CalendarMath::RepeatedTime;

// An instant written as UTC ("2026-03-29T01:00:00Z"), in reference seconds.
double utc(const char *iso)
{
    // The Z suffix makes Qt read the text as UTC, so the result does not depend on the machine's
    // time zone.
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    EXPECT_TRUE(t.isValid()) << iso;
    return CalendarMath::toSeconds(t);
}

// One row of the table below. Both policies are filled in even where the wall time is neither
// skipped nor repeated; the result must then not depend on them.
struct WallTimeCase
{
    const char *zone;
    int year, month, day, hour, minute;
    Skipped skipped;
    Repeated repeated;
    const char *expected; // UTC, or nullptr when the wall time gives no instant
};

} // namespace

TEST(CalendarMath, WallTimesAcrossGapsAndFoldsInManyZones)
{
    // Expected instants follow from the offsets on either side of a change. At Lord Howe 02:15
    // falls in a gap from 02:00 to 02:30, where +10:30 becomes +11:00: nextValid is 02:30 at
    // +11:00, or 15:30 UTC the day before; forward is 02:45 at +11:00, or 15:45; backward is 01:45
    // at +10:30, or 15:15.
    const WallTimeCase cases[] = {
        // Berlin, spring gap 02:00-03:00 and autumn fold 02:00-03:00.
        {"Europe/Berlin", 2026, 3, 29, 2, 30, Skipped::nextValid, Repeated::first, "2026-03-29T01:00:00Z"},
        {"Europe/Berlin", 2026, 3, 29, 2, 30, Skipped::forward, Repeated::last, "2026-03-29T01:30:00Z"},
        {"Europe/Berlin", 2026, 3, 29, 2, 30, Skipped::backward, Repeated::first, "2026-03-29T00:30:00Z"},
        {"Europe/Berlin", 2026, 3, 29, 3, 0, Skipped::backward, Repeated::first, "2026-03-29T01:00:00Z"},
        {"Europe/Berlin", 2026, 3, 29, 1, 59, Skipped::forward, Repeated::first, "2026-03-29T00:59:00Z"},
        {"Europe/Berlin", 2026, 10, 25, 2, 30, Skipped::nextValid, Repeated::first, "2026-10-25T00:30:00Z"},
        {"Europe/Berlin", 2026, 10, 25, 2, 30, Skipped::backward, Repeated::last, "2026-10-25T01:30:00Z"},
        {"Europe/Berlin", 2026, 10, 25, 2, 0, Skipped::forward, Repeated::last, "2026-10-25T01:00:00Z"},
        {"Europe/Berlin", 2026, 10, 25, 3, 0, Skipped::nextValid, Repeated::first, "2026-10-25T02:00:00Z"},
        // Lord Howe moves its clocks by half an hour.
        {"Australia/Lord_Howe", 2026, 10, 4, 2, 15, Skipped::nextValid, Repeated::first, "2026-10-03T15:30:00Z"},
        {"Australia/Lord_Howe", 2026, 10, 4, 2, 15, Skipped::forward, Repeated::first, "2026-10-03T15:45:00Z"},
        {"Australia/Lord_Howe", 2026, 10, 4, 2, 15, Skipped::backward, Repeated::first, "2026-10-03T15:15:00Z"},
        {"Australia/Lord_Howe", 2026, 4, 5, 1, 45, Skipped::nextValid, Repeated::first, "2026-04-04T14:45:00Z"},
        {"Australia/Lord_Howe", 2026, 4, 5, 1, 45, Skipped::nextValid, Repeated::last, "2026-04-04T15:15:00Z"},
        // Chile skips the first hour of a day: midnight does not exist.
        {"America/Santiago", 2026, 9, 6, 0, 0, Skipped::nextValid, Repeated::first, "2026-09-06T04:00:00Z"},
        {"America/Santiago", 2026, 9, 6, 0, 30, Skipped::forward, Repeated::first, "2026-09-06T04:30:00Z"},
        // ... and moving back by the gap lands on the day before: no such wall time that day.
        {"America/Santiago", 2026, 9, 6, 0, 30, Skipped::backward, Repeated::first, nullptr},
        {"America/Santiago", 2026, 4, 4, 23, 30, Skipped::nextValid, Repeated::last, "2026-04-05T03:30:00Z"},
        // Offsets of a quarter and half an hour, no transitions.
        {"Asia/Kathmandu", 2026, 6, 1, 0, 0, Skipped::nextValid, Repeated::first, "2026-05-31T18:15:00Z"},
        {"Asia/Kolkata", 2026, 6, 1, 12, 0, Skipped::backward, Repeated::last, "2026-06-01T06:30:00Z"},
        // Samoa skipped 30 December 2011 as a whole, under every policy.
        {"Pacific/Apia", 2011, 12, 29, 23, 59, Skipped::nextValid, Repeated::first, "2011-12-30T09:59:00Z"},
        {"Pacific/Apia", 2011, 12, 30, 0, 0, Skipped::nextValid, Repeated::first, nullptr},
        {"Pacific/Apia", 2011, 12, 30, 12, 0, Skipped::forward, Repeated::first, nullptr},
        {"Pacific/Apia", 2011, 12, 30, 23, 59, Skipped::backward, Repeated::last, nullptr},
        {"Pacific/Apia", 2011, 12, 31, 0, 0, Skipped::nextValid, Repeated::first, "2011-12-30T10:00:00Z"},
        // Far past (local mean time before the zone's first transition) and far future (its rule).
        {"Europe/Berlin", 1800, 1, 1, 12, 0, Skipped::nextValid, Repeated::first, "1800-01-01T11:06:32Z"},
        {"Europe/Berlin", 2400, 7, 1, 12, 0, Skipped::nextValid, Repeated::first, "2400-07-01T10:00:00Z"},
        {"Europe/Berlin", 9999, 3, 28, 2, 30, Skipped::nextValid, Repeated::first, "9999-03-28T01:00:00Z"},
        {"America/New_York", 9999, 11, 7, 1, 30, Skipped::nextValid, Repeated::last, "9999-11-07T06:30:00Z"},
    };
    for (const WallTimeCase &c : cases) {
        const CalendarMath calendar{QString::fromLatin1(c.zone)};
        const auto result = calendar.date(c.year, c.month, c.day, c.hour, c.minute, 0, c.skipped, c.repeated);
        const QString what = QStringLiteral("%1 %2-%3-%4 %5:%6 skipped %7 repeated %8")
                                 .arg(QLatin1String(c.zone))
                                 .arg(c.year)
                                 .arg(c.month)
                                 .arg(c.day)
                                 .arg(c.hour)
                                 .arg(c.minute)
                                 .arg(int(c.skipped))
                                 .arg(int(c.repeated));
        // A row without an expected instant ends here, as there is neither a result to unwrap nor
        // a text for utc() to parse.
        if (!c.expected) {
            EXPECT_FALSE(result.has_value()) << qPrintable(what);
            continue;
        }
        // An empty result ends the whole test, because the next line dereferences it; later rows
        // then go unchecked.
        ASSERT_TRUE(result.has_value()) << qPrintable(what);
        EXPECT_EQ(*result, utc(c.expected)) << qPrintable(what);
    }
}

TEST(CalendarMath, DayMovesStepOverADayTheZoneSkips)
{
    const CalendarMath apia(QStringLiteral("Pacific/Apia"));
    const double before = apia.date(2011, 12, 29, 12, 0, 0).value();
    const double after = apia.date(2011, 12, 31, 12, 0, 0).value();
    // One day after the 29th would be the missing 30th, so the move goes on to the 31st, and the
    // way back passes over it likewise. The two noons are still just 24 hours apart, as the offset
    // went from UTC-10 to UTC+14.
    EXPECT_EQ(apia.addingDays(before, 1), after);
    EXPECT_EQ(apia.addingDays(after, -1), before);
    EXPECT_EQ(apia.nextDate(before + 3600, 9, 0, 0), apia.date(2011, 12, 31, 9, 0, 0));
    EXPECT_EQ(apia.startOfDay(after), utc("2011-12-30T10:00:00Z"));
    EXPECT_EQ(apia.components(after).weekday, 7);

    // A day whose midnight is skipped starts when its clocks resume.
    const CalendarMath santiago(QStringLiteral("America/Santiago"));
    // 16:00 UTC is 13:00 in Santiago. The day began at 04:00 UTC, when the clocks went from 00:00
    // straight to 01:00.
    EXPECT_EQ(santiago.startOfDay(utc("2026-09-06T16:00:00Z")), utc("2026-09-06T04:00:00Z"));
    const double saturday = santiago.date(2026, 9, 5, 0, 30, 0).value();
    // Sunday has no 00:30. Without a policy the move ends at the first moment after the gap,
    // 01:00; forward keeps the half hour and gives 01:30.
    EXPECT_EQ(santiago.addingDays(saturday, 1), utc("2026-09-06T04:00:00Z"));
    EXPECT_EQ(santiago.addingDays(saturday, 1, Skipped::forward), utc("2026-09-06T04:30:00Z"));
}

TEST(CalendarMath, YearsFarFromNow)
{
    const CalendarMath c = berlin();
    // Astronomical years: year 0 is a leap year, year -1 is not.
    ASSERT_TRUE(c.date(0, 2, 29, 12, 0, 0).has_value());
    EXPECT_FALSE(c.date(-1, 2, 29, 12, 0, 0).has_value());
    // This date is day 0 of the Julian day count, a Monday in the Gregorian calendar extended
    // backwards, hence weekday 2.
    const auto ancient = c.components(c.date(-4713, 11, 24, 12, 0, 0).value());
    EXPECT_EQ(ancient.year, -4713);
    EXPECT_EQ(ancient.weekday, 2);
    // The zone's summer time rule keeps repeating.
    const double summer = c.date(1000000, 7, 1, 12, 0, 0).value();
    const double winter = c.date(1000000, 1, 1, 12, 0, 0).value();
    // January to June of a leap year have 31 + 29 + 31 + 30 + 31 + 30 = 182 days; summer time
    // takes one hour off the elapsed time.
    EXPECT_EQ(summer - winter, 182 * 86400.0 - 3600.0); // a leap year
    EXPECT_EQ(c.components(summer).hour, 12);
    EXPECT_EQ(c.addingDays(winter, 366).value() - winter, 366 * 86400.0);
    // Beyond about 5.8 million years there are no dates.
    EXPECT_FALSE(c.date(6000000, 1, 1, 0, 0, 0).has_value());
    EXPECT_FALSE(c.date(-6000000, 1, 1, 0, 0, 0).has_value());
    EXPECT_FALSE(c.addingDays(std::numeric_limits<double>::infinity(), 1).has_value());
}

TEST(CalendarMath, UnknownZonesAreUtc)
{
    for (const char *name : {"Nowhere/Bogus", "", "../../../usr/share/zoneinfo/Asia/Tokyo", "/etc/localtime"}) {
        const CalendarMath c{QString::fromLatin1(name)};
        // The id shows that the zone was not recognised; the given name is not kept. Names shaped
        // like file paths count as unknown too, even where such a file exists.
        EXPECT_EQ(c.timeZoneId(), QStringLiteral("Etc/Unknown")) << name;
        EXPECT_EQ(c.date(2026, 7, 1, 12, 0, 0), utc("2026-07-01T12:00:00Z")) << name;
    }
    EXPECT_EQ(CalendarMath(QStringLiteral("Asia/Tokyo")).timeZoneId(), QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(CalendarMath(QStringLiteral("UTC")).date(2026, 7, 1, 12, 0, 0), utc("2026-07-01T12:00:00Z"));
}

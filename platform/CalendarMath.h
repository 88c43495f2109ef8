#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <cmath>
#include <optional>

// Proleptic Gregorian calendar arithmetic in one time zone, read from the
// system's time zone database. Instants are seconds since 2001-01-01T00:00:00Z
// (Clock::referenceSeconds), kept as doubles so that fractions below a
// millisecond survive. Weekdays are numbered 1 = Sunday ... 7 = Saturday.
// Years count astronomically (the year before 1 is 0) and reach about
// 5.8 million years either side of 1970.
class CalendarMath
{
public:
    // How a wall time that does not exist on a day (clocks going forward) is read.
    enum class SkippedTime {
        nextValid, // the first moment after the gap (02:30 in a 02:00-03:00 gap gives 03:00)
        forward,   // moved forward by the gap's length (02:30 gives 03:30)
        backward,  // moved back by the gap's length (02:30 gives 01:30)
    };
    // Which of two equal wall times (clocks going back) is meant.
    enum class RepeatedTime { first, last };

    struct Components
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        int weekday = 0;
    };

    // The system time zone as it is now (detected at construction: build a
    // new helper when the zone changes).
    CalendarMath();
    // A named zone ("Europe/Berlin", "UTC"); an unknown name gives UTC.
    explicit CalendarMath(const QString &timeZoneId);
    CalendarMath(const CalendarMath &);
    CalendarMath &operator=(const CalendarMath &);
    ~CalendarMath();

    QString timeZoneId() const;

    Components components(double t) const;
    int weekday(double t) const;
    double startOfDay(double t) const;
    bool isSameDay(double a, double b) const;

    // The same wall-clock time `days` calendar days later (or earlier).
    std::optional<double> addingDays(double t, int days, SkippedTime skipped = SkippedTime::nextValid,
                                     RepeatedTime repeated = RepeatedTime::first) const;
    // Elapsed minutes: wall times move by the offset change across a transition.
    static double addingMinutes(double t, double minutes) { return t + minutes * 60.0; }

    // The wall time hour:minute:second on the calendar day that contains `day`.
    std::optional<double> dateOnDay(double day, int hour, int minute, int second,
                                    SkippedTime skipped = SkippedTime::nextValid,
                                    RepeatedTime repeated = RepeatedTime::first) const;
    // An instant from explicit components; nullopt when they are out of range.
    std::optional<double> date(int year, int month, int day, int hour, int minute, int second,
                               SkippedTime skipped = SkippedTime::nextValid,
                               RepeatedTime repeated = RepeatedTime::first) const;

    // The first moment strictly after `after` whose wall time is hour:minute:second,
    // optionally only on the given weekdays (searching at most `maxDays` days).
    // A skipped wall time gives the first moment after the gap.
    std::optional<double> nextDate(double after, int hour, int minute, int second,
                                   RepeatedTime repeated = RepeatedTime::first) const;
    std::optional<double> nextDate(double after, int hour, int minute, int second, const QSet<int> &weekdays,
                                   int maxDays = 8, RepeatedTime repeated = RepeatedTime::first) const;

    // Conveniences for callers holding QDateTime values (millisecond precision).
    static double toSeconds(const QDateTime &t);
    static QDateTime toDateTime(double seconds);

private:
    struct Transition
    {
        double at; // milliseconds since 1970
        int before, after; // offsets from UTC in seconds
    };

    // Offsets and transitions of the zone; instants are milliseconds since 1970.
    int offsetAt(double ms) const;
    std::optional<Transition> transitionBefore(qint64 ms) const;
    std::optional<Transition> transitionAtOrBefore(double ms) const
    {
        return transitionBefore(qint64(std::floor(ms)) + 1);
    }
    // The offset that reads the local wall time `wallMs` under the policies.
    int offsetFromLocal(double wallMs, SkippedTime skipped, RepeatedTime repeated) const;
    double fromLocal(double wallMs, SkippedTime skipped, RepeatedTime repeated) const;

    QTimeZone m_zone;
    QString m_id;
    std::optional<int> m_fixedOffset; // zones without transitions
};

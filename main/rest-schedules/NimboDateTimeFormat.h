#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// The typed form of times ("07:30") and dates with times ("2025/03/14  07:30")
// in schedule and reminder editors: the text of a date, the date a typed text
// names, and the one way fixed-pattern dates are written elsewhere.
struct NimboDateTimeFormat
{
    struct Fields
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    };

    bool includesDate = true;
    // The Gregorian calendar's zone in which dates are split and built.
    QTimeZone timeZone = QTimeZone::systemTimeZone();

    QString string(const QDateTime &date) const;
    std::optional<QDateTime> parse(const QString &text) const;
    // The date with exactly these fields in `timeZone`; none when a field is
    // out of range or the local time does not exist there.
    std::optional<QDateTime> date(const Fields &fields) const;

    // The fixed zero-offset zone in which times of day without a date are kept.
    static QTimeZone timeOfDayZone();
    // A fixed pattern ("yyyy/MM/dd  HH:mm", "HH:mm", "MM/dd", "yyyy-MM-dd HH:mm:ss")
    // written with POSIX digits in the given zone.
    static QString formatted(const QDateTime &date, const QString &pattern, const QTimeZone &zone);
};

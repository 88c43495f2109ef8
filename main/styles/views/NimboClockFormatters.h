#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

// The clock's date formatters: the localised time ("jms" or "jm", hours
// always two digits), the date line ("EEEdMMM", two-digit day, in the
// interface language when one is chosen), the AM/PM marker and two-digit
// groups for the flip cards.
class NimboClockFormatters
{
public:
    NimboClockFormatters();
    ~NimboClockFormatters();

    // Rebuilds everything from the current locale, time zone and interface language.
    void configure(bool showsSeconds);

    bool usesTwelveHourTime() const { return m_twelveHour; }
    QString timePattern() const { return m_timePattern; }
    QString datePattern() const { return m_datePattern; }

    QString time(const QDateTime &date) const;
    QString date(const QDateTime &date) const;
    QString period(const QDateTime &date) const;
    // At least two digits, no grouping; empty when the locale gives nothing.
    QString number(int value) const;

    // Exposed for tests: the hour doubling and two-digit day rules.
    static QString doubledHours(const QString &pattern);
    static QString twoDigitDay(const QString &pattern);

private:
    struct Icu;
    std::unique_ptr<Icu> m_icu;
    bool m_twelveHour = false;
    QString m_timePattern;
    QString m_datePattern;
};

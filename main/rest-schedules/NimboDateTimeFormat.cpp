/*
 * Converts between moments and the text of a date and time field, in the format's own time zone.
 * Parsing checks the shape of the text first, splits it into numbers and leaves it to the field
 * conversion to decide whether they name a real moment. Text that doesn't yields no value and is
 * not adjusted to a nearby one.
 */
#include "main/rest-schedules/NimboDateTimeFormat.h"

#include <QLocale>
#include <QRegularExpression>

QString NimboDateTimeFormat::string(const QDateTime &date) const
{
    const QDateTime local = date.toTimeZone(timeZone);
    const QString time = QString::asprintf("%02d:%02d", local.time().hour(), local.time().minute());
    if (!includesDate)
        return time;
    const QDate day = local.date();
    // The two spaces before the time still parse, since the pattern accepts a run of spaces or
    // tabs there.
    return QString::asprintf("%04d/%02d/%02d  ", day.year(), day.month(), day.day()) + time;
}

std::optional<QDateTime> NimboDateTimeFormat::parse(const QString &text) const
{
    static const QRegularExpression timeOnly(QStringLiteral("^[0-9]{1,2}:[0-9]{1,2}$"));
    static const QRegularExpression withDate(
        QStringLiteral("^[0-9]{4}/[0-9]{1,2}/[0-9]{1,2}[ \\t]+[0-9]{1,2}:[0-9]{1,2}$"));
    const QString trimmed = text.trimmed();
    if (!(includesDate ? withDate : timeOnly).match(trimmed).hasMatch())
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[/:\\s]"));
    QList<int> numbers;
    // Skipping empty parts absorbs the repeated spaces: "2024/3/5  9:07" gives 2024, 3, 5, 9 and
    // 7.
    for (const QString &piece : trimmed.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (ok)
            numbers.append(n);
    }
    Fields fields;
    if (includesDate) {
        if (numbers.size() < 5)
            return std::nullopt;
        fields = {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]};
    } else {
        if (numbers.size() < 2)
            return std::nullopt;
        // A time alone still needs a day to form a QDateTime, so a fixed one is used.
        fields = {2001, 1, 1, numbers[0], numbers[1]};
    }
    return date(fields);
}

std::optional<QDateTime> NimboDateTimeFormat::date(const Fields &fields) const
{
    const QDate day(fields.year, fields.month, fields.day);
    const QTime time(fields.hour, fields.minute);
    // Rejects what the patterns let through, such as 2024/02/31 or 24:00.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime date(day, time, timeZone);
    if (!date.isValid())
        return std::nullopt;
    // A local time skipped by a clock change reads back as another time.
    const QDateTime back = date.toTimeZone(timeZone);
    // If clocks jump from 02:00 to 03:00, an entered 02:30 could come back as 03:30; the mismatch
    // makes it invalid instead of silently moving it.
    if (back.date() != day || back.time().hour() != fields.hour || back.time().minute() != fields.minute)
        return std::nullopt;
    return date;
}

QTimeZone NimboDateTimeFormat::timeOfDayZone()
{
    // UTC has no clock changes, so no time of day is skipped or repeated in it.
    return QTimeZone::utc();
}

QString NimboDateTimeFormat::formatted(const QDateTime &date, const QString &pattern, const QTimeZone &zone)
{
    // The C locale keeps month and day names in English whatever the user's locale is.
    return QLocale::c().toString(date.toTimeZone(zone), pattern);
}

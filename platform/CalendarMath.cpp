#include "platform/CalendarMath.h"

#include "platform/Clock.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>

namespace {


UDate toUDate(double t) { return (t + double(kUnixOffset)) * 1000.0; }
double fromUDate(UDate d) { return d / 1000.0 - double(kUnixOffset); }

} // namespace

CalendarMath::CalendarMath() : m_zone(icu::TimeZone::detectHostTimeZone()) {}

CalendarMath::CalendarMath(const QString &timeZoneId)
{
    const std::u16string id = timeZoneId.toStdU16String();
    icu::TimeZone *zone = icu::TimeZone::createTimeZone(icu::UnicodeString(id.data(), int32_t(id.size())));
    m_zone.reset(zone); // unknown ids give ICU's "Etc/Unknown", which behaves as UTC
}

CalendarMath::CalendarMath(const CalendarMath &other) : m_zone(other.m_zone) {}

CalendarMath &CalendarMath::operator=(const CalendarMath &other)
{
    if (this != &other && m_zone != other.m_zone) {
        m_zone = other.m_zone;
        for (auto &calendar : m_calendars)
            calendar.reset();
    }
    return *this;
}

CalendarMath::~CalendarMath() = default;

QString CalendarMath::timeZoneId() const
{
    icu::UnicodeString id;
    m_zone->getID(id);
    return QString(reinterpret_cast<const QChar *>(id.getBuffer()), id.length());
}

icu::Calendar *CalendarMath::calendar(SkippedTime skipped, RepeatedTime repeated) const
{
    std::unique_ptr<icu::Calendar> &slot = m_calendars[std::size_t(skipped) * 2 + std::size_t(repeated)];
    if (slot)
        return slot.get();
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(*m_zone, status);
    if (U_FAILURE(status))
        return nullptr;
    // Day-by-day moves must not snap to the proleptic Julian calendar.
    calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    switch (skipped) {
    case SkippedTime::nextValid: calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID); break;
    case SkippedTime::forward: calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST); break;
    case SkippedTime::backward: calendar->setSkippedWallTimeOption(UCAL_WALLTIME_FIRST); break;
    }
    calendar->setRepeatedWallTimeOption(repeated == RepeatedTime::first ? UCAL_WALLTIME_FIRST : UCAL_WALLTIME_LAST);
    // The wall-time options only act on a lenient calendar; date() checks the day itself.
    calendar->setLenient(true);
    slot = std::move(calendar);
    return slot.get();
}

CalendarMath::Components CalendarMath::components(double t) const
{
    Components c;
    icu::Calendar *cal = calendar(SkippedTime::nextValid, RepeatedTime::first);
    if (!cal || !std::isfinite(t))
        return c;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(t), status);
    c.year = cal->get(UCAL_EXTENDED_YEAR, status);
    c.month = cal->get(UCAL_MONTH, status) + 1;
    c.day = cal->get(UCAL_DATE, status);
    c.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    c.minute = cal->get(UCAL_MINUTE, status);
    c.second = cal->get(UCAL_SECOND, status);
    c.weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    return c;
}

int CalendarMath::weekday(double t) const { return components(t).weekday; }

std::optional<double> CalendarMath::date(int year, int month, int day, int hour, int minute, int second,
                                         SkippedTime skipped, RepeatedTime repeated) const
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return std::nullopt;
    icu::Calendar *cal = calendar(skipped, repeated);
    if (!cal)
        return std::nullopt;
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, year);
    cal->set(UCAL_MONTH, month - 1);
    cal->set(UCAL_DATE, day);
    cal->set(UCAL_HOUR_OF_DAY, hour);
    cal->set(UCAL_MINUTE, minute);
    cal->set(UCAL_SECOND, second);
    cal->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate d = cal->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    const double result = fromUDate(d);
    const Components c = components(result);
    if (c.year != year || c.month != month || c.day != day)
        return std::nullopt; // 30 February and the like
    return result;
}

double CalendarMath::startOfDay(double t) const
{
    const Components c = components(t);
    // A day that starts inside a gap starts at the gap's end.
    return date(c.year, c.month, c.day, 0, 0, 0, SkippedTime::nextValid, RepeatedTime::first).value_or(t);
}

bool CalendarMath::isSameDay(double a, double b) const
{
    const Components x = components(a), y = components(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

std::optional<double> CalendarMath::dateOnDay(double day, int hour, int minute, int second, SkippedTime skipped,
                                              RepeatedTime repeated) const
{
    if (!std::isfinite(day))
        return std::nullopt;
    const Components c = components(day);
    return date(c.year, c.month, c.day, hour, minute, second, skipped, repeated);
}

std::optional<double> CalendarMath::addingDays(double t, int days, SkippedTime skipped, RepeatedTime repeated) const
{
    if (!std::isfinite(t))
        return std::nullopt;
    const double fraction = t - std::floor(t);
    const Components c = components(t);
    // components() may share this calendar: it is set up only after.
    icu::Calendar *cal = calendar(skipped, repeated);
    if (!cal)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(t), status);
    // Move the date only, then rebuild the wall time under the policies.
    cal->add(UCAL_DATE, days, status);
    if (U_FAILURE(status))
        return std::nullopt;
    const int y = cal->get(UCAL_EXTENDED_YEAR, status), m = cal->get(UCAL_MONTH, status) + 1,
              d = cal->get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    auto result = date(y, m, d, c.hour, c.minute, c.second, skipped, repeated);
    if (!result)
        return std::nullopt;
    return *result + fraction;
}

std::optional<double> CalendarMath::nextDate(double after, int hour, int minute, int second,
                                             RepeatedTime repeated) const
{
    if (!std::isfinite(after))
        return std::nullopt;
    const double day = startOfDay(after);
    for (int offset = 0; offset <= 2; ++offset) {
        const auto d = offset == 0 ? std::optional<double>(day) : addingDays(day, offset);
        if (!d)
            return std::nullopt;
        const auto candidate = dateOnDay(*d, hour, minute, second, SkippedTime::nextValid, repeated);
        if (candidate && *candidate > after)
            return candidate;
    }
    return std::nullopt;
}

std::optional<double> CalendarMath::nextDate(double after, int hour, int minute, int second,
                                             const QSet<int> &weekdays, int maxDays, RepeatedTime repeated) const
{
    double cursor = after;
    for (int i = 0; i < maxDays; ++i) {
        const auto candidate = nextDate(cursor, hour, minute, second, repeated);
        if (!candidate)
            return std::nullopt;
        if (weekdays.contains(weekday(*candidate)))
            return candidate;
        cursor = *candidate;
    }
    return std::nullopt;
}

double CalendarMath::toSeconds(const QDateTime &t) { return Clock::referenceSeconds(t); }

QDateTime CalendarMath::toDateTime(double seconds) { return Clock::fromReferenceSeconds(seconds); }

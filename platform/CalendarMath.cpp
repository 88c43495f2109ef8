#include "platform/CalendarMath.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMillisPerDay = 86400000.0;
// The span of instants the calendar covers (Julian days -0x7F000000 ... +0x7F000000):
// later instants read as the last one, and dates beyond it do not exist.
constexpr double kMinMillis = -184303902528000000.0;
constexpr double kMaxMillis = 183882168921600000.0;
// The widest offset from UTC a zone can have: a wall time can only be
// affected by transitions up to this far after it.
constexpr qint64 kMaxOffsetSeconds = 86400;

// Past the zone's last listed transition its rule repeats every 400 Gregorian
// years (a whole number of weeks); the zone is asked about an equal instant
// in a nearer cycle, as its answers for years far ahead are unreliable.
constexpr qint64 kCycleSeconds = 146097LL * 86400;
constexpr qint64 kRepeatingFrom = 26192246400LL; // 2800-01-01

qint64 cycleShift(qint64 seconds)
{
    return seconds < kRepeatingFrom ? 0 : ((seconds - kRepeatingFrom) / kCycleSeconds + 1) * kCycleSeconds;
}

double toMillis(double t) { return (t + double(kUnixOffset)) * 1000.0; }
double fromMillis(double ms) { return ms / 1000.0 - double(kUnixOffset); }

// Days since 1970-01-01 of a proleptic Gregorian date (year 0 = 1 BC).
qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(qint64 days, qint64 *year, int *month, int *day)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    *day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = yearOfEra + era * 400 + (*month <= 2);
}

// Only names as the time zone database spells them: never a path.
bool isZoneName(const QString &id)
{
    if (id.isEmpty())
        return false;
    bool componentStart = true;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (componentStart) {
            if (!letter)
                return false;
            componentStart = false;
        } else if (u == '/') {
            componentStart = true;
        } else if (!letter && !(u >= '0' && u <= '9') && u != '_' && u != '-' && u != '+' && u != '.') {
            return false;
        }
    }
    return !componentStart;
}

QString unknownZoneId() { return QStringLiteral("Etc/Unknown"); }

} // namespace

CalendarMath::CalendarMath() : m_zone(QTimeZone::systemTimeZone())
{
    if (m_zone.isValid()) {
        m_id = QString::fromUtf8(m_zone.id());
    } else {
        m_zone = QTimeZone::utc();
        m_id = unknownZoneId();
    }
    if (!m_zone.hasTransitions())
        m_fixedOffset = m_zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

CalendarMath::CalendarMath(const QString &timeZoneId)
{
    if (isZoneName(timeZoneId))
        m_zone = QTimeZone(timeZoneId.toUtf8());
    if (m_zone.isValid()) {
        m_id = timeZoneId;
    } else {
        // Unknown names behave as UTC.
        m_zone = QTimeZone::utc();
        m_id = unknownZoneId();
    }
    if (!m_zone.hasTransitions())
        m_fixedOffset = m_zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

CalendarMath::CalendarMath(const CalendarMath &) = default;
CalendarMath &CalendarMath::operator=(const CalendarMath &) = default;
CalendarMath::~CalendarMath() = default;

QString CalendarMath::timeZoneId() const { return m_id; }

int CalendarMath::offsetAt(double ms) const
{
    if (m_fixedOffset)
        return *m_fixedOffset;
    qint64 seconds = qint64(std::floor(ms / 1000.0));
    seconds -= cycleShift(seconds);
    return m_zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::UTC));
}

std::optional<CalendarMath::Transition> CalendarMath::transitionBefore(qint64 before) const
{
    if (m_fixedOffset)
        return std::nullopt;
    const qint64 shift = cycleShift(before / 1000) * 1000;
    const QTimeZone::OffsetData data =
        m_zone.previousTransition(QDateTime::fromMSecsSinceEpoch(before - shift, Qt::UTC));
    if (!data.atUtc.isValid())
        return std::nullopt;
    const double at = double(data.atUtc.toMSecsSinceEpoch() + shift);
    return Transition{at, offsetAt(at - 1000.0), data.offsetFromUtc};
}

int CalendarMath::offsetFromLocal(double wallMs, SkippedTime skipped, RepeatedTime repeated) const
{
    if (m_fixedOffset)
        return *m_fixedOffset;
    // A wall time reads with the offset after the latest transition whose wall
    // time it has reached. A gap is reached at its end, or at its start when a
    // skipped time is read backward; a fold at its end while the first reading
    // of a repeated time is meant, else at its start.
    const qint64 seconds = qint64(std::floor(wallMs / 1000.0));
    const bool gapReachedAtStart = skipped == SkippedTime::backward;
    const bool foldReachedAtEnd = repeated == RepeatedTime::first;
    std::optional<Transition> transition = transitionAtOrBefore(double(seconds + kMaxOffsetSeconds) * 1000.0);
    if (!transition)
        return offsetAt(wallMs);
    for (;;) {
        const int start = std::min(transition->before, transition->after);
        const int end = std::max(transition->before, transition->after);
        const bool gap = transition->after >= transition->before;
        const int reachedAt = (gap ? !gapReachedAtStart : foldReachedAtEnd) ? end : start;
        if (double(seconds) >= transition->at / 1000.0 + reachedAt)
            return transition->after;
        const std::optional<Transition> previous = transitionBefore(qint64(transition->at));
        if (!previous)
            return transition->before;
        transition = previous;
    }
}

double CalendarMath::fromLocal(double wallMs, SkippedTime skipped, RepeatedTime repeated) const
{
    const int offset = offsetFromLocal(wallMs, skipped, repeated);
    const double t = wallMs - offset * 1000.0;
    // Read with the offset before a gap, a skipped wall time lands past the
    // transition, where the offset no longer matches: the gap ends at that transition.
    if (skipped == SkippedTime::nextValid && offsetAt(t) != offset) {
        if (const auto transition = transitionAtOrBefore(t))
            return transition->at;
    }
    return t;
}

CalendarMath::Components CalendarMath::components(double t) const
{
    Components c;
    if (!std::isfinite(t))
        return c;
    const double ms = std::clamp(toMillis(t), kMinMillis, kMaxMillis);
    const double local = ms + offsetAt(ms) * 1000.0;
    const double days = std::floor(local / kMillisPerDay);
    const int millisInDay = int(local - days * kMillisPerDay);
    qint64 year = 0;
    civilFromDays(qint64(days), &year, &c.month, &c.day);
    c.year = int(year);
    c.hour = millisInDay / 3600000;
    c.minute = millisInDay / 60000 % 60;
    c.second = millisInDay / 1000 % 60;
    // 1970-01-01 was a Thursday.
    c.weekday = int(((qint64(days) + 4) % 7 + 7) % 7) + 1;
    return c;
}

int CalendarMath::weekday(double t) const { return components(t).weekday; }

std::optional<double> CalendarMath::date(int year, int month, int day, int hour, int minute, int second,
                                         SkippedTime skipped, RepeatedTime repeated) const
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return std::nullopt;
    const double wall = double(daysFromCivil(year, month, day)) * kMillisPerDay
                      + ((hour * 60.0 + minute) * 60.0 + second) * 1000.0;
    if (wall < kMinMillis - kMillisPerDay || wall > kMaxMillis + kMillisPerDay)
        return std::nullopt;
    const double result = fromMillis(fromLocal(wall, skipped, repeated));
    const Components c = components(result);
    if (c.year != year || c.month != month || c.day != day)
        return std::nullopt; // 30 February, a day the zone skips, and the like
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
    // Find the day: move by whole days of 24 hours, then by the change of
    // offset, so that the wall time stays; a day the zone skips is stepped
    // over that way.
    const auto wallTimeOf = [this](double ms) { // whole milliseconds into the day
        const double local = ms + offsetAt(ms) * 1000.0;
        return int(local - std::floor(local / kMillisPerDay) * kMillisPerDay);
    };
    const auto clamped = [](double ms) { return std::clamp(ms, kMinMillis, kMaxMillis); };
    double moved = clamped(toMillis(t));
    if (days != 0) {
        const int offset = offsetAt(moved);
        const int wallTime = wallTimeOf(moved);
        const double shifted = clamped(moved + days * kMillisPerDay);
        moved = shifted;
        if (wallTimeOf(shifted) != wallTime) {
            const int shiftedOffset = offsetAt(shifted);
            if (shiftedOffset != offset) {
                const double adjustment = std::fmod((offset - shiftedOffset) * 1000.0, kMillisPerDay);
                if (adjustment != 0)
                    moved = clamped(shifted + adjustment);
                // The wall time does not exist on the new day.
                if (wallTimeOf(moved) != wallTime) {
                    switch (skipped) {
                    case SkippedTime::backward:
                        if (adjustment > 0)
                            moved = shifted;
                        break;
                    case SkippedTime::forward:
                        if (adjustment < 0)
                            moved = shifted;
                        break;
                    case SkippedTime::nextValid:
                        if (const auto transition = transitionAtOrBefore(adjustment > 0 ? moved : shifted))
                            moved = transition->at;
                        break;
                    }
                }
            }
        }
    }
    const Components target = components(fromMillis(moved));
    auto result = date(target.year, target.month, target.day, c.hour, c.minute, c.second, skipped, repeated);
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

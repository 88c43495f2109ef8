// The iCalendar module: the events and to-dos of a calendar file's text,
// read with libical, so that libical loads with the first calendar file read.
#include "platform/linux/ICalendarReading.h"

#include "platform/Clock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QSet>

#include <libical/ical.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Enough for a daily event over a century; stops runaway rules.
constexpr int kMaxOccurrences = 40000;
// libical walks a rule one step of its frequency at a time (a day at most)
// until its parts match, so a rule whose parts never meet ("hourly, on
// February 30th") walks on to the year 2582 inside one call. The walk is
// bounded beforehand: its span in steps, per rule and per file, at a few
// microseconds a step. Real rules stay far below: the walk starts near the
// window unless the rule counts its occurrences.
constexpr double kMaxRuleSteps = 100000;
constexpr double kMaxFileRuleSteps = 300000;
constexpr double kDaySeconds = 86400;
// Covers any zone offset between a rule's own clock and the window's.
constexpr double kWalkMargin = 2 * kDaySeconds;

struct ComponentFree
{
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

Component parse(const QByteArray &text)
{
    icalerror_set_errors_are_fatal(0);
    return Component(icalparser_parse_string(text.constData()));
}

// libical's tree of a whole calendar takes many times the file's size, so a
// calendar is parsed a batch of its components at a time: each batch a
// calendar of its own, with every zone definition of the file, whose TZIDs
// its times may name. Text that is not one or more calendars (a bare
// component) is parsed whole.
class ComponentBatches
{
public:
    // The calendar's components of `kind` ("VEVENT", "VTODO").
    ComponentBatches(const QByteArray &source, QByteArrayView kind) : m_source(source)
    {
        int depth = 0;
        qsizetype blockStart = -1;
        bool zone = false;
        bool wanted = false;
        for (qsizetype at = 0; at < source.size();) {
            const qsizetype newline = source.indexOf('\n', at);
            const qsizetype next = newline < 0 ? source.size() : newline + 1;
            const QByteArrayView line = QByteArrayView(source).sliced(at, next - at).trimmed();
            if (startsWith(line, "RECURRENCE-ID")) {
                m_recurrenceIDs = true;
            } else if (startsWith(line, "BEGIN:")) {
                const QByteArrayView name = line.sliced(6);
                if (depth == 0 && same(name, "VCALENDAR")) {
                    m_calendars = true;
                } else if (depth == 1 && m_calendars) {
                    blockStart = at;
                    zone = same(name, "VTIMEZONE");
                    wanted = same(name, kind);
                }
                ++depth;
            } else if (startsWith(line, "END:") && depth > 0) {
                if (--depth == 1 && blockStart >= 0) {
                    keep(blockStart, next, zone, wanted);
                    blockStart = -1;
                }
            }
            at = next;
        }
        if (blockStart >= 0)
            keep(blockStart, source.size(), zone, wanted);
    }

    // Whether the text is parsed in one piece.
    bool single() const { return !m_calendars || m_blocks.size() <= 1 || m_bytes < kBatchBytes; }
    // Whether any component names an occurrence of a rule it replaces.
    bool mayReplaceOccurrences() const { return m_recurrenceIDs; }

    // Calls `f` with the root of each batch, parsed, in the file's order,
    // until `stop` says so.
    template<typename F, typename Stop = bool (*)()>
    void forEachRoot(F &&f, Stop &&stop = [] { return false; }) const
    {
        if (!m_calendars) {
            const Component root = parse(m_source);
            f(root.get());
            return;
        }
        for (qsizetype first = 0; first < m_blocks.size() && !stop();) {
            QByteArray text = QByteArrayLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n");
            text += m_zones;
            qsizetype last = first;
            qsizetype bytes = 0;
            do {
                const auto [from, to] = m_blocks.at(last++);
                text += QByteArrayView(m_source).sliced(from, to - from);
                if (!text.endsWith('\n'))
                    text += "\r\n";
                bytes += to - from;
            } while (last < m_blocks.size() && bytes < kBatchBytes);
            text += "END:VCALENDAR\r\n";
            first = last;
            const Component root = parse(text);
            text.clear();
            f(root.get());
        }
    }

private:
    // About a quarter of a megabyte of components at a time.
    static constexpr qsizetype kBatchBytes = 256 * 1024;

    static bool startsWith(QByteArrayView line, QByteArrayView prefix)
    {
        return line.size() >= prefix.size() && same(line.first(prefix.size()), prefix);
    }
    // Names are case-insensitive.
    static bool same(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

    void keep(qsizetype from, qsizetype to, bool zone, bool wanted)
    {
        if (zone) {
            m_zones += QByteArrayView(m_source).sliced(from, to - from);
            if (!m_zones.endsWith('\n'))
                m_zones += "\r\n";
        } else if (wanted) {
            m_blocks.append({from, to});
            m_bytes += to - from;
        }
    }

    const QByteArray &m_source;
    bool m_calendars = false;
    bool m_recurrenceIDs = false;
    qsizetype m_bytes = 0;
    QByteArray m_zones;
    QList<std::pair<qsizetype, qsizetype>> m_blocks;
};

// Every component of a kind, whether the text holds a calendar or a bare component.
template<typename F>
void forEach(icalcomponent *root, icalcomponent_kind kind, F &&f)
{
    if (!root)
        return;
    if (icalcomponent_isa(root) == kind) {
        f(root);
        return;
    }
    for (icalcomponent *c = icalcomponent_get_first_component(root, kind); c;
         c = icalcomponent_get_next_component(root, kind))
        f(c);
}

QString text(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

// A time of the component's property with the zone its TZID names, from the
// calendar's own definitions or libical's: libical attaches the zone to the
// start and end only, so a moved occurrence's zoned RECURRENCE-ID read as a
// floating time and replaced nothing.
icaltimetype withZone(icalcomponent *c, icalproperty_kind kind, icaltimetype t)
{
    icalproperty *p = icalcomponent_get_first_property(c, kind);
    icalparameter *tzid = p ? icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) : nullptr;
    if (!tzid || t.zone || t.is_date || icaltime_is_utc(t))
        return t;
    icalcomponent *root = c;
    while (icalcomponent_get_parent(root))
        root = icalcomponent_get_parent(root);
    const char *name = icalparameter_get_tzid(tzid);
    icaltimezone *zone = name ? icalcomponent_get_timezone(root, name) : nullptr;
    t.zone = zone ? zone : (name ? icaltimezone_get_builtin_timezone(name) : nullptr);
    return t;
}

icaltimetype recurrenceID(icalcomponent *c) { return withZone(c, ICAL_RECURRENCEID_PROPERTY, icalcomponent_get_recurrenceid(c)); }

bool startsLater(const AgendaSource::Event &a, const AgendaSource::Event &b) { return a.start < b.start; }

class Times
{
public:
    explicit Times(const QTimeZone &local) : m_local(local) {}

    // Zoned and UTC times by their zone; floating times and dates on the local clock.
    double seconds(icaltimetype t) const
    {
        if (!t.is_date && (icaltime_is_utc(t) || t.zone))
            return double(icaltime_as_timet_with_zone(t, t.zone ? t.zone : icaltimezone_get_utc_timezone()))
                - double(kUnixOffset);
        const QDate date(t.year, t.month, t.day);
        const QTime time = t.is_date ? QTime(0, 0) : QTime(t.hour, t.minute, t.second);
        return Clock::referenceSeconds(QDateTime(date, time, m_local));
    }
    double dayStart(const QDate &date) const { return Clock::referenceSeconds(QDateTime(date, QTime(0, 0), m_local)); }

    // The instant in the form of `like`: zoned, UTC, floating or a date.
    icaltimetype at(double seconds, const icaltimetype &like) const
    {
        const auto epochSeconds = time_t(seconds + double(kUnixOffset));
        if (!like.is_date && (icaltime_is_utc(like) || like.zone))
            return icaltime_from_timet_with_zone(epochSeconds, 0, like.zone ? like.zone : icaltimezone_get_utc_timezone());
        const QDateTime local = Clock::fromReferenceSeconds(seconds).toTimeZone(m_local);
        icaltimetype t = icaltime_null_time();
        t.year = local.date().year();
        t.month = local.date().month();
        t.day = local.date().day();
        t.is_date = like.is_date;
        if (!like.is_date) {
            t.hour = local.time().hour();
            t.minute = local.time().minute();
            t.second = local.time().second();
        }
        return t;
    }

private:
    QTimeZone m_local;
};

QDate dateOf(icaltimetype t) { return QDate(t.year, t.month, t.day); }

bool hasParts(const icalrecurrencetype &rule)
{
    for (const short *part : {rule.by_second, rule.by_minute, rule.by_hour, rule.by_day, rule.by_month_day,
                              rule.by_year_day, rule.by_week_no, rule.by_month, rule.by_set_pos})
        if (part[0] != ICAL_RECURRENCE_ARRAY_MAX)
            return true;
    return false;
}

int daysInMonth(int month) { return month == 2 ? 29 : QDate(2001, month, 1).daysInMonth(); }

// Whether libical may search long for a monthly or yearly rule's next
// occurrence: when its parts may leave every period empty ("the 30th of
// February", "a fifth Monday that is the 1st") it gives up only after a
// search of about a second, which no bound on the walk shortens. Such rules
// are not expanded; the common ones, which meet in every period or nearly
// (all examples of RFC 5545 among them), are told apart here.
bool maySearchLong(const icalrecurrencetype &rule)
{
    if (rule.freq != ICAL_MONTHLY_RECURRENCE && rule.freq != ICAL_YEARLY_RECURRENCE)
        return false;
    const auto values = [](const short *part, int size) {
        QList<int> list;
        for (int i = 0; i < size && part[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
            list << part[i];
        return list;
    };
    const QList<int> months = values(rule.by_month, ICAL_BY_MONTH_SIZE);
    const QList<int> monthDays = values(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    const QList<int> days = values(rule.by_day, ICAL_BY_DAY_SIZE);
    const QList<int> positions = values(rule.by_set_pos, ICAL_BY_SETPOS_SIZE);
    const bool yearly = rule.freq == ICAL_YEARLY_RECURRENCE;
    if (rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX) {
        // Alone (with weekdays for week numbers) they meet every year.
        const bool alone = yearly && months.isEmpty() && monthDays.isEmpty() && positions.isEmpty()
            && (rule.by_year_day[0] == ICAL_RECURRENCE_ARRAY_MAX || rule.by_week_no[0] == ICAL_RECURRENCE_ARRAY_MAX);
        const bool plain = std::ranges::all_of(values(rule.by_year_day, ICAL_BY_YEARDAY_SIZE), [](int d) { return std::abs(d) <= 365; })
            && std::ranges::all_of(values(rule.by_week_no, ICAL_BY_WEEKNO_SIZE), [](int w) { return std::abs(w) <= 52; })
            && (days.isEmpty() || rule.by_year_day[0] == ICAL_RECURRENCE_ARRAY_MAX);
        return !(alone && plain);
    }
    for (int month : months)
        if (month < 1 || month > 12 || icalrecurrencetype_month_is_leap(short(month)))
            return true;
    // A month day that some chosen month has.
    if (!monthDays.isEmpty()) {
        const bool someFit = std::ranges::any_of(monthDays, [&](int d) {
            if (d == 0)
                return false;
            if (months.isEmpty())
                return std::abs(d) <= 31;
            return std::ranges::any_of(months, [&](int m) { return std::abs(d) <= daysInMonth(m); });
        });
        if (!someFit)
            return true;
    }
    int weekdays = 0;
    for (int day : days) {
        const int position = icalrecurrencetype_day_position(short(day));
        // Numbered weekdays meet in every period up to the fourth (the 52nd of
        // a year); a fifth one within a few months of any.
        const int most = yearly ? (months.isEmpty() ? 52 : 4) : (months.isEmpty() ? 5 : 4);
        if (position != 0 && (!monthDays.isEmpty() || std::abs(position) > most))
            return true;
        ++weekdays;
    }
    // Weekdays with month days meet every few years if a month day is in every month.
    if (!days.isEmpty() && !monthDays.isEmpty() && !std::ranges::any_of(monthDays, [](int d) { return d != 0 && std::abs(d) <= 28; }))
        return true;
    // A position within what each period surely has.
    if (!positions.isEmpty()) {
        int least = 1;
        if (!monthDays.isEmpty() && days.isEmpty())
            least = int(std::ranges::count_if(monthDays, [](int d) { return d != 0 && std::abs(d) <= 28; }));
        else if (!days.isEmpty() && monthDays.isEmpty())
            least = weekdays * (yearly && months.isEmpty() ? 52 : 4);
        if (std::ranges::any_of(positions, [&](int p) { return p == 0 || std::abs(p) > least; }))
            return true;
    }
    return false;
}

// The seconds one step of the rule's walk covers.
double stepSeconds(const icalrecurrencetype &rule)
{
    double unit = kDaySeconds;
    if (rule.freq == ICAL_SECONDLY_RECURRENCE)
        unit = 1;
    else if (rule.freq == ICAL_MINUTELY_RECURRENCE)
        unit = 60;
    else if (rule.freq == ICAL_HOURLY_RECURRENCE)
        unit = 3600;
    return unit * std::max<short>(1, rule.interval);
}

// An iterator over the rule's occurrences that may matter for [from, to),
// `length` being how long one lasts; none when the walk would cost more than
// a rule may or than is left of the file's steps (`stepsLeft`).
icalrecur_iterator *walk(icalrecurrencetype rule, const icaltimetype &start, double from, double to, double length,
                         double &stepsLeft, const Times &times, const QString &uid, ICalendarReadBudget &budget)
{
    const double first = times.seconds(start);
    const double end = to + kWalkMargin;
    if (icaltime_is_null_time(rule.until) || times.seconds(rule.until) > end)
        rule.until = times.at(end, start);
    const double until = times.seconds(rule.until);
    // libical searches already when it makes the iterator, so the cost is
    // weighed first. Occurrences starting before `earliest` end before the
    // window. A counted rule must be walked from its start; libical 3.0 also
    // loses the phase of sub-daily rules with an interval when it jumps.
    const double earliest = from - length - kWalkMargin;
    const bool jumps = rule.count == 0 && (rule.freq >= ICAL_DAILY_RECURRENCE || rule.interval <= 1) && first < earliest;
    const auto stepsFrom = [&](double walkFrom) {
        const double steps = std::max(0.0, until - walkFrom) / stepSeconds(rule);
        // Without parts every step is an occurrence, and the count ends them.
        return rule.count > 0 && !hasParts(rule) ? std::min(steps, double(rule.count)) : steps;
    };
    const double steps = stepsFrom(jumps ? earliest : first);
    if (steps > kMaxRuleSteps || steps > stepsLeft || maySearchLong(rule)) {
        if (budget.costlyRules++ == 0)
            budget.firstCostlyRule = uid;
        return nullptr;
    }
    stepsLeft -= steps;
    icalrecur_iterator *it = icalrecur_iterator_new(rule, start);
    if (it && jumps && !icalrecur_iterator_set_start(it, times.at(earliest, start))) {
        // From its start after all, if that is affordable too.
        icalrecur_iterator_free(it);
        const double more = stepsFrom(first) - steps;
        if (steps + more > kMaxRuleSteps || more > stepsLeft)
            return nullptr;
        stepsLeft -= more;
        it = icalrecur_iterator_new(rule, start);
    }
    return it;
}

void eventsIn(const QByteArray &source, const AgendaSource::Calendar &calendar, double from, double to, const QTimeZone &local,
              ICalendarReadBudget &budget)
{
    const QDeadlineTimer deadline(budget.deadline - QDeadlineTimer::current().deadline());
    if (deadline.hasExpired()) {
        budget.outOfTime = true;
        return;
    }
    const ComponentBatches batches(source, "VEVENT");
    const Times times(local);
    // Days are counted on the local clock as it is at the window's start.
    const int offset = local.offsetFromUtc(Clock::fromReferenceSeconds(from));
    const auto dayOf = [offset](double seconds) { return qint64(std::floor((seconds + offset) / kDaySeconds)); };
    // Occurrences moved or changed by their own component replace the rule's.
    QSet<QString> replaced;
    double stepsLeft = kMaxFileRuleSteps;
    const auto noteReplaced = [&](icalcomponent *root) {
        forEach(root, ICAL_VEVENT_COMPONENT, [&](icalcomponent *c) {
            const icaltimetype id = recurrenceID(c);
            if (!icaltime_is_null_time(id))
                replaced.insert(text(icalcomponent_get_uid(c)) + QLatin1Char('@') + QString::number(times.seconds(id), 'f', 0));
        });
    };
    int sinceCheck = 0;
    const auto expand = [&](icalcomponent *root) {
        forEach(root, ICAL_VEVENT_COMPONENT, [&](icalcomponent *c) {
            if (budget.outOfTime || (++sinceCheck % 256 == 0 && deadline.hasExpired())) {
                budget.outOfTime = true;
                return;
            }
            const icaltimetype start = icalcomponent_get_dtstart(c);
            if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start))
                return;
            icaltimetype end = icalcomponent_get_dtend(c);
            if (icaltime_is_null_time(end))
                end = start;
            AgendaSource::Event base;
            base.uid = text(icalcomponent_get_uid(c));
            base.calendarID = calendar.id;
            base.calendarTitle = calendar.title;
            base.title = text(icalcomponent_get_summary(c));
            base.allDay = start.is_date;
            base.cancelled = icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED;
            // All-day events last whole days (at least one); timed ones a fixed time.
            const qint64 days = base.allDay ? std::max<qint64>(1, dateOf(start).daysTo(dateOf(end))) : 0;
            const double duration = base.allDay ? 0 : std::max(0.0, times.seconds(end) - times.seconds(start));
            const bool isException = !icaltime_is_null_time(icalcomponent_get_recurrenceid(c));
            auto add = [&](icaltimetype occurrence, bool fromRule) {
                AgendaSource::Event e = base;
                e.start = times.seconds(occurrence);
                e.end = base.allDay ? times.dayStart(dateOf(occurrence).addDays(days)) : e.start + duration;
                if (fromRule && replaced.contains(e.uid + QLatin1Char('@') + QString::number(e.start, 'f', 0)))
                    return;
                if (e.start < to && (e.end > from || e.start >= from))
                    budget.keep(e, dayOf(e.start));
            };
            icalproperty *rule = isException ? nullptr : icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
            if (!rule) {
                add(start, false);
                return;
            }
            QSet<qint64> excluded;
            for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
                 p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
                icaltimetype ex = icalproperty_get_exdate(p);
                if (!ex.zone && !icaltime_is_utc(ex))
                    ex.zone = start.zone;
                excluded.insert(qint64(times.seconds(ex)));
            }
            icalrecur_iterator *it = walk(icalproperty_get_rrule(rule), start, from, to,
                                          base.allDay ? double(days) * kDaySeconds : duration, stepsLeft, times, base.uid, budget);
            if (!it) {
                add(start, false);
                return;
            }
            int count = 0;
            for (icaltimetype occurrence = icalrecur_iterator_next(it);
                 !icaltime_is_null_time(occurrence) && count < kMaxOccurrences; occurrence = icalrecur_iterator_next(it), ++count) {
                if (count % 256 == 255 && deadline.hasExpired()) {
                    budget.outOfTime = true;
                    break;
                }
                occurrence.zone = start.zone;
                occurrence.is_date = start.is_date;
                const double at = times.seconds(occurrence);
                if (at >= to)
                    break;
                if (!excluded.contains(qint64(at)))
                    add(occurrence, true);
            }
            icalrecur_iterator_free(it);
            for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
                 p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
                const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
                icaltimetype extra = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
                if (!extra.zone && !icaltime_is_utc(extra))
                    extra.zone = start.zone;
                if (!icaltime_is_null_time(extra))
                    add(extra, true);
            }
        });
    };
    const auto stopped = [&] { return budget.outOfTime; };
    if (batches.single()) {
        batches.forEachRoot([&](icalcomponent *root) {
            noteReplaced(root);
            expand(root);
        });
        return;
    }
    // They may stand anywhere in the file: a first pass over every batch.
    if (batches.mayReplaceOccurrences())
        batches.forEachRoot(noteReplaced, stopped);
    batches.forEachRoot(expand, stopped);
}

QList<AgendaSource::Todo> todosIn(const QByteArray &source, const AgendaSource::Calendar &list, const QTimeZone &local)
{
    QList<AgendaSource::Todo> found;
    const Times times(local);
    ComponentBatches(source, "VTODO").forEachRoot([&](icalcomponent *root) {
        forEach(root, ICAL_VTODO_COMPONENT, [&](icalcomponent *c) {
            AgendaSource::Todo t;
            t.uid = text(icalcomponent_get_uid(c));
            t.listID = list.id;
            t.listTitle = list.title;
            t.title = text(icalcomponent_get_summary(c));
            t.completed = icalcomponent_get_status(c) == ICAL_STATUS_COMPLETED
                || icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY) != nullptr;
            const icaltimetype due = icalcomponent_get_due(c);
            if (!icaltime_is_null_time(due) && icaltime_is_valid_time(due)) {
                t.due = times.seconds(due);
                t.dueIsDate = due.is_date;
            }
            found.append(t);
        });
    });
    return found;
}

const ICalendarReadingFunctions functions{eventsIn, todosIn};

} // namespace

void ICalendarReadBudget::keep(const AgendaSource::Event &event, qint64 day)
{
    // Each day's events form a heap with its latest on top.
    QList<AgendaSource::Event> &kept = days[day];
    if (kept.size() < kMostEventsPerDay) {
        kept.append(event);
        std::push_heap(kept.begin(), kept.end(), startsLater);
        return;
    }
    ++eventsLeftOut;
    if (!(event.start < kept.front().start))
        return;
    std::pop_heap(kept.begin(), kept.end(), startsLater);
    kept.back() = event;
    std::push_heap(kept.begin(), kept.end(), startsLater);
}

extern "C" __attribute__((visibility("default"))) const ICalendarReadingFunctions *nimbrella_icalendar_reading()
{
    return &functions;
}

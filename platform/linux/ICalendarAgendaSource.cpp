#include "platform/linux/ICalendarAgendaSource.h"

#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>

#include <libical/ical.h>

#include <memory>

namespace {

// Larger files are not calendars anyone keeps by hand or by synchroniser.
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
// Enough for a daily event over a century; stops runaway rules.
constexpr int kMaxOccurrences = 40000;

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

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (file.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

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

QString calendarName(icalcomponent *root)
{
    if (!root)
        return {};
    for (icalproperty *p = icalcomponent_get_first_property(root, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(root, ICAL_X_PROPERTY))
        if (qstrcmp(icalproperty_get_x_name(p), "X-WR-CALNAME") == 0)
            return text(icalproperty_get_x(p)).trimmed();
    return {};
}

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

private:
    QTimeZone m_local;
};

QDate dateOf(icaltimetype t) { return QDate(t.year, t.month, t.day); }

} // namespace

ICalendarAgendaSource::ICalendarAgendaSource(QStringList roots, QTimeZone localZone, QObject *parent)
    : AgendaSource(parent), m_roots(std::move(roots)), m_localZone(localZone.isValid() ? localZone : QTimeZone::utc())
{
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        watch();
        emit changed();
    });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        watch();
        emit changed();
    });
    watch();
}

ICalendarAgendaSource::~ICalendarAgendaSource() = default;

QStringList ICalendarAgendaSource::standardRoots()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString home = QDir::homePath();
    return {data + QStringLiteral("/evolution/calendar"), data + QStringLiteral("/evolution/tasks"),
            data + QStringLiteral("/calendars"), home + QStringLiteral("/.calendars")};
}

void ICalendarAgendaSource::watch()
{
    // Files replaced by an atomic rename drop out of the watch; add them again.
    QStringList paths;
    for (const QString &root : m_roots) {
        const QFileInfo info(root);
        if (info.isDir())
            paths << root;
        else if (info.dir().exists())
            paths << info.dir().path(); // notices the root appearing
    }
    for (const Collection &c : collections())
        paths << c.calendar.id << c.files;
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    QStringList added;
    for (const QString &path : std::as_const(paths))
        if (!watched.contains(path) && !added.contains(path))
            added << path;
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

QList<ICalendarAgendaSource::Collection> ICalendarAgendaSource::collections() const
{
    QList<Collection> found;
    auto addFolder = [&](const QString &folder, const QString &account) {
        const QDir dir(folder);
        const QStringList files = dir.entryList({QStringLiteral("*.ics")}, QDir::Files | QDir::Readable, QDir::Name);
        if (files.isEmpty())
            return;
        Collection c;
        c.calendar.id = dir.absolutePath();
        c.calendar.accountTitle = account;
        QString name;
        QFile displayName(dir.filePath(QStringLiteral("displayname")));
        if (displayName.size() < 4096 && displayName.open(QIODevice::ReadOnly))
            name = QString::fromUtf8(displayName.readAll()).trimmed();
        for (const QString &file : files) {
            c.files << dir.filePath(file);
            const Component root = parse(readFile(c.files.last()));
            if (name.isEmpty())
                name = calendarName(root.get());
            forEach(root.get(), ICAL_VEVENT_COMPONENT, [&](icalcomponent *) { c.hasEvents = true; });
            forEach(root.get(), ICAL_VTODO_COMPONENT, [&](icalcomponent *) { c.hasTodos = true; });
        }
        // An empty calendar of a to-do folder is a list, any other a calendar.
        if (!c.hasEvents && !c.hasTodos)
            (dir.absolutePath().contains(QStringLiteral("/tasks/")) ? c.hasTodos : c.hasEvents) = true;
        c.calendar.title = name.isEmpty() ? dir.dirName() : name;
        found.append(c);
    };
    for (const QString &root : m_roots) {
        const QDir dir(root);
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name)) {
            const QString folder = dir.filePath(sub);
            addFolder(folder, QString());
            // Synchronisers keep an account's calendars one level further down.
            for (const QString &inner : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name))
                addFolder(QDir(folder).filePath(inner), sub);
        }
    }
    return found;
}

AgendaSource::Access ICalendarAgendaSource::access(Kind) const
{
    for (const QString &root : m_roots) {
        const QFileInfo info(root);
        if (info.isDir() && info.isReadable())
            return Access::granted;
    }
    return Access::notDetermined;
}

void ICalendarAgendaSource::requestAccess(Kind, std::function<void(std::optional<int> errorCode)> done)
{
    // Files need no permission: the next read sees what is there.
    if (done)
        done(std::nullopt);
}

QList<AgendaSource::Calendar> ICalendarAgendaSource::calendars(Kind kind) const
{
    QList<Calendar> list;
    if (access(kind) != Access::granted)
        return list;
    for (const Collection &c : collections())
        if (kind == Kind::events ? c.hasEvents : c.hasTodos)
            list.append(c.calendar);
    return list;
}

QList<AgendaSource::Event> ICalendarAgendaSource::events(const QSet<QString> &calendarIDs, double from, double to) const
{
    QList<Event> found;
    if (calendarIDs.isEmpty())
        return found;
    for (const Collection &c : collections())
        if (c.hasEvents && calendarIDs.contains(c.calendar.id))
            for (const QString &file : c.files)
                found += eventsIn(readFile(file), c.calendar, from, to);
    return found;
}

QList<AgendaSource::Todo> ICalendarAgendaSource::openTodos(const QSet<QString> &listIDs) const
{
    QList<Todo> found;
    if (listIDs.isEmpty())
        return found;
    for (const Collection &c : collections())
        if (c.hasTodos && listIDs.contains(c.calendar.id))
            for (const QString &file : c.files)
                for (const Todo &t : todosIn(readFile(file), c.calendar))
                    if (!t.completed)
                        found.append(t);
    return found;
}

QList<AgendaSource::Event> ICalendarAgendaSource::eventsIn(const QByteArray &source, const Calendar &calendar,
                                                          double from, double to) const
{
    QList<Event> found;
    const Component root = parse(source);
    const Times times(m_localZone);
    // Occurrences moved or changed by their own component replace the rule's.
    QSet<QString> replaced;
    forEach(root.get(), ICAL_VEVENT_COMPONENT, [&](icalcomponent *c) {
        const icaltimetype id = icalcomponent_get_recurrenceid(c);
        if (!icaltime_is_null_time(id))
            replaced.insert(text(icalcomponent_get_uid(c)) + QLatin1Char('@') + QString::number(times.seconds(id), 'f', 0));
    });
    forEach(root.get(), ICAL_VEVENT_COMPONENT, [&](icalcomponent *c) {
        const icaltimetype start = icalcomponent_get_dtstart(c);
        if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start))
            return;
        icaltimetype end = icalcomponent_get_dtend(c);
        if (icaltime_is_null_time(end))
            end = start;
        Event base;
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
            Event e = base;
            e.start = times.seconds(occurrence);
            e.end = base.allDay ? times.dayStart(dateOf(occurrence).addDays(days)) : e.start + duration;
            if (fromRule && replaced.contains(e.uid + QLatin1Char('@') + QString::number(e.start, 'f', 0)))
                return;
            if (e.start < to && (e.end > from || e.start >= from))
                found.append(e);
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
        icalrecur_iterator *it = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
        if (!it) {
            add(start, false);
            return;
        }
        int count = 0;
        for (icaltimetype occurrence = icalrecur_iterator_next(it);
             !icaltime_is_null_time(occurrence) && count < kMaxOccurrences; occurrence = icalrecur_iterator_next(it), ++count) {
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
    return found;
}

QList<AgendaSource::Todo> ICalendarAgendaSource::todosIn(const QByteArray &source, const Calendar &list) const
{
    QList<Todo> found;
    const Component root = parse(source);
    const Times times(m_localZone);
    forEach(root.get(), ICAL_VTODO_COMPONENT, [&](icalcomponent *c) {
        Todo t;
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
    return found;
}

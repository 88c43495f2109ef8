/*
 * Keeps a snapshot of access states, sources, events and reminders, and reports through onChange
 * when it differs. Changes of preferences or presentation, notices from the source and the
 * presentation timer all lead to refresh(), which rebuilds the snapshot, keeps the old rows that
 * still qualify and starts reads on a worker pool. Each read returns as a queued call to the
 * store, where its generation number decides whether it may replace the rows. eventRows() and
 * reminderRows() filter and sort on the worker, using only their arguments.
 */
#include "main/cards/NimboAgendaStore.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QCoreApplication>
#include <QPointer>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

// Rows without a date count as infinitely late and so come last, ordered among themselves by title
// and then identifier. The all-day rule applies only between rows with the same instant: an
// all-day event at midnight precedes a timed one at midnight, but not a timed one from an earlier
// day.
void sortRows(QList<NimboAgendaRow> &rows, bool allDayFirst)
{
    const QCollator collator = agendaTitleCollator();
    constexpr double kDistantFuture = std::numeric_limits<double>::infinity();
    std::stable_sort(rows.begin(), rows.end(), [&](const NimboAgendaRow &a, const NimboAgendaRow &b) {
        const double da = a.date.value_or(kDistantFuture), db = b.date.value_or(kDistantFuture);
        if (da != db)
            return da < db;
        if (allDayFirst && a.isAllDay != b.isAllDay)
            return a.isAllDay;
        if (const int c = collator.compare(a.title, b.title))
            return c < 0;
        return a.id < b.id;
    });
}

// An event row still qualifies at a refresh: it ends after the window starts
// (or starts inside it) and starts before the range ends.
bool inWindow(double start, double end, bool allDay, double now, double today, double rangeEnd)
{
    // Timed events are measured from now, all-day ones from the start of the range. At 10:00 an
    // event from 8:00 to 9:00 is out, one from 9:30 to 10:30 is in, and today's all-day event
    // stays. The test on the start admits an event of zero length at exactly 10:00, whose end is
    // not later than the window start. When the range begins tomorrow, the maximum picks that
    // later instant.
    const double windowStart = allDay ? today : std::max(now, today);
    return start < rangeEnd && (end > windowStart || start >= windowStart);
}

} // namespace

NimboAgendaStore::NimboAgendaStore(UserDefaults &defaults, Clock &clock, AgendaSource *source, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_source(source),
      m_preferences(NimboAgendaPreferences::load(defaults))
{
    // One worker thread makes the reads run one after another, so the event read and the reminder
    // read never use the source at the same time.
    m_reader.setMaxThreadCount(1);
    m_pendingRefresh = m_clock.createTimer();
    m_pendingRefresh->setSingleShot(true);
    connect(m_pendingRefresh.get(), &ClockTimer::timeout, this, [this] { refresh(false); });
    if (m_source)
        connect(m_source, &AgendaSource::changed, this, &NimboAgendaStore::scheduleRefresh);
}

NimboAgendaStore::~NimboAgendaStore()
{
    // Reads under way finish against the source; their results are dropped.
    ++m_eventGeneration;
    ++m_reminderGeneration;
    // The wait keeps the store alive until the workers are done with it. Results they have queued
    // by then are discarded by Qt together with their receiver.
    m_reader.waitForDone();
}

NimboAgendaAccess NimboAgendaStore::access(AgendaSource::Access access)
{
    switch (access) {
    case AgendaSource::Access::notDetermined: return NimboAgendaAccess::notDetermined;
    case AgendaSource::Access::restricted: return NimboAgendaAccess::restricted;
    case AgendaSource::Access::granted: return NimboAgendaAccess::authorized;
    case AgendaSource::Access::denied: break;
    }
    return NimboAgendaAccess::denied;
}

void NimboAgendaStore::setPreferences(const NimboAgendaPreferences &preferences)
{
    const NimboAgendaPreferences normalized = preferences.normalized();
    // Compared after normalizing, so asking for 20 days when 14 are already set neither saves nor
    // starts a read.
    if (normalized == m_preferences)
        return;
    m_preferences = normalized;
    m_preferences.save(m_defaults);
    updatePresentationTimer();
    refresh(true);
}

void NimboAgendaStore::reloadPreferences()
{
    const NimboAgendaPreferences stored = NimboAgendaPreferences::load(m_defaults);
    // Nothing is saved on this path, since the values have just come from the defaults.
    if (stored == m_preferences)
        return;
    m_preferences = stored;
    updatePresentationTimer();
    refresh(true);
}

void NimboAgendaStore::setPresentationActive(bool active, std::optional<bool> events, std::optional<bool> reminders)
{
    // Repeating the current state returns here, so callers may report it as often as they like
    // without restarting the timer or the reads.
    if (active == m_presentationActive && events == m_eventsOverride && reminders == m_remindersOverride)
        return;
    m_presentationActive = active;
    m_eventsOverride = events;
    m_remindersOverride = reminders;
    updatePresentationTimer();
    refresh(false);
}

void NimboAgendaStore::scheduleRefresh()
{
    // A burst of notices shares this one single-shot timer. refresh() stops it, so a refresh from
    // elsewhere also settles a notice that was still waiting.
    m_pendingRefresh->start(300);
}

bool NimboAgendaStore::isRefreshScheduled() const { return m_pendingRefresh->isActive(); }

bool NimboAgendaStore::isPresentationTimerActive() const { return m_presentationTimer && m_presentationTimer->isActive(); }

void NimboAgendaStore::updatePresentationTimer()
{
    // The old timer goes first, so each call ends with either no timer or a newly started one.
    m_presentationTimer.reset();
    // An absent selection means every calendar and counts as open; only an explicitly empty set
    // closes it. With both kinds closed there are no rows to keep current, and no timer runs.
    const bool openEvents = eventsWanted() && (!m_preferences.calendarIDs || !m_preferences.calendarIDs->isEmpty());
    const bool openReminders = remindersWanted() && (!m_preferences.reminderListIDs || !m_preferences.reminderListIDs->isEmpty());
    if (!m_preferences.enabled || !m_presentationActive || !(openEvents || openReminders))
        return;
    m_presentationTimer = m_clock.createTimer();
    connect(m_presentationTimer.get(), &ClockTimer::timeout, this, [this] { refresh(false); });
    m_presentationTimer->start(60'000);
}

void NimboAgendaStore::waitForReads()
{
    m_reader.waitForDone();
    // A finished worker has only queued its result; the events must be processed before the
    // snapshot shows it.
    QCoreApplication::processEvents();
}

void NimboAgendaStore::requestAccess(NimboAgendaKind kind, std::function<void()> done)
{
    const AgendaSource::Kind sourceKind = kind == NimboAgendaKind::events ? AgendaSource::Kind::events : AgendaSource::Kind::todos;
    // 1, 2. Nothing to ask, or a request already in flight: a refresh instead.
    if (!m_source || m_source->access(sourceKind) != AgendaSource::Access::notDetermined || !m_pendingAccess.isEmpty()) {
        // A pending request of either kind leads here, so while one for events is open, asking for
        // reminders only refreshes. The caller's callback still runs.
        refresh(false);
        if (done)
            done();
        return;
    }
    // 3.
    m_pendingAccess.insert(kind);
    // The answer may arrive after the store is gone. The guarded pointer is then null, and neither
    // the refresh nor the callback runs.
    QPointer<NimboAgendaStore> self(this);
    m_source->requestAccess(sourceKind, [self, kind, done](std::optional<int> errorCode) {
        if (!self)
            return;
        // 5. Whether access was granted is read back by the refresh.
        if (errorCode && self->onAccessRequestFailed)
            self->onAccessRequestFailed(kind, *errorCode);
        // The kind is still marked pending during this refresh, so a requestAccess() made from
        // onChange takes the refresh branch instead of asking again.
        self->refresh(false);
        self->m_pendingAccess.remove(kind);
        if (done)
            done();
    });
}

// Publishes in two stages: first a snapshot built at once from current access, sources and the old
// rows, then the rows of each read as it returns. With preferencesChanged set, onChange runs even
// if the snapshot is equal, because the preferences themselves are news to the listener.
void NimboAgendaStore::refresh(bool preferencesChanged)
{
    // 1, 2.
    m_pendingRefresh->stop();
    // Raising the numbers makes results under way stale: a read started under 5 that returns when
    // the counter is at 6 is dropped, so an old selection cannot overwrite a newer one.
    ++m_eventGeneration;
    ++m_reminderGeneration;
    // Cleared here because a dropped result returns before it reaches its own flag; the flags are
    // set again below for the reads that start.
    m_eventFetch = m_reminderFetch = false;
    // 3.
    const auto status = [this](AgendaSource::Kind kind) {
        // Without a source nothing becomes readable, so the calls through m_source further down
        // are not reached.
        return m_source ? access(m_source->access(kind)) : NimboAgendaAccess::notDetermined;
    };
    NimboAgendaSnapshot next;
    next.eventAccess = status(AgendaSource::Kind::events);
    next.reminderAccess = status(AgendaSource::Kind::todos);
    const bool eventsReadable = next.eventAccess == NimboAgendaAccess::authorized;
    const bool remindersReadable = next.reminderAccess == NimboAgendaAccess::authorized;
    // 4.
    auto sources = [this](AgendaSource::Kind kind) {
        QList<NimboAgendaSource> list;
        for (const AgendaSource::Calendar &c : m_source->calendars(kind))
            list.append({c.id, c.title, c.accountTitle});
        return NimboAgendaSource::sorted(list);
    };
    if (eventsReadable)
        next.calendars = sources(AgendaSource::Kind::events);
    if (remindersReadable)
        next.reminderLists = sources(AgendaSource::Kind::todos);
    // 5, 6. The selection by identifier; none selected when nothing is shown.
    auto selected = [](const QList<NimboAgendaSource> &offered, const std::optional<QSet<QString>> &ids) {
        // Only sources on offer can be chosen. With a and b stored but b and c offered, the result
        // is b alone; with no stored selection it is b and c.
        QSet<QString> chosen;
        for (const NimboAgendaSource &s : offered)
            if (!ids || ids->contains(s.id))
                chosen.insert(s.id);
        return chosen;
    };
    // When this is false both identifier sets stay empty, which drops the old rows and starts no
    // reads. Access states and source lists are still brought up to date.
    const bool presenting = m_preferences.enabled && m_presentationActive;
    const QSet<QString> eventIDs =
        presenting && eventsWanted() ? selected(next.calendars, m_preferences.calendarIDs) : QSet<QString>();
    const QSet<QString> reminderIDs =
        presenting && remindersWanted() ? selected(next.reminderLists, m_preferences.reminderListIDs) : QSet<QString>();
    // 7.
    const double now = Clock::referenceSeconds(m_clock.now());
    const auto range = m_preferences.eventRange(now, m_calendar);
    // 8, 9. What still qualifies stays until the new reads come back.
    for (const NimboAgendaRow &row : std::as_const(m_snapshot.events))
        if (row.date && range && eventIDs.contains(row.sourceID)
            && inWindow(*row.date, row.endDate.value_or(*row.date), row.isAllDay, now, range->first, range->second)
            && NimboAgendaFilters::includesEvent(m_preferences.eventFilter, row.isAllDay))
            next.events.append(row);
    // Reminders do not depend on the event range, so they are kept and read even when no range
    // could be worked out.
    for (const NimboAgendaRow &row : std::as_const(m_snapshot.reminders))
        if (reminderIDs.contains(row.sourceID)
            && NimboAgendaFilters::includesReminder(m_preferences.reminderFilter, row.date, now, m_calendar))
            next.reminders.append(row);
    // 10.
    const bool changed = next != m_snapshot;
    // The comparison has to come before this assignment, which replaces the snapshot it is
    // compared with.
    m_snapshot = next;
    QPointer<NimboAgendaStore> self(this);
    // 11.
    if (!eventIDs.isEmpty() && range) {
        m_eventFetch = true;
        // The worker receives copies of the generation, filter and bounds, so a later change to
        // the store's members cannot alter a read that has started.
        const quint64 generation = m_eventGeneration;
        const NimboAgendaEventFilter filter = m_preferences.eventFilter;
        AgendaSource *source = m_source;
        // The query covers the whole range from its first midnight, because all-day events count
        // from there; windowStart then removes the timed events that have already ended.
        const double from = range->first, to = range->second, windowStart = std::max(now, range->first);
        m_reader.start([self, source, generation, eventIDs, filter, from, to, windowStart] {
            const QList<NimboAgendaRow> rows = eventRows(source->events(eventIDs, from, to), eventIDs, filter, windowStart, from, to);
            // Queued to the store, so the snapshot and onChange are touched on the store's thread
            // and not on the worker.
            QMetaObject::invokeMethod(self.data(), [self, generation, rows] {
                if (!self || generation != self->m_eventGeneration)
                    return;
                self->m_eventFetch = false;
                // Access may have been withdrawn while the read ran. The rows are then left
                // unused, and a new refresh rebuilds the snapshot from the current state.
                if (self->m_source->access(AgendaSource::Kind::events) != AgendaSource::Access::granted) {
                    self->refresh(false);
                    return;
                }
                // Equal rows end here, so a periodic refresh that finds nothing new does not
                // notify the listener.
                if (rows == self->m_snapshot.events)
                    return;
                self->m_snapshot.events = rows;
                if (self->onChange)
                    self->onChange();
            }, Qt::QueuedConnection);
        });
    }
    // 12.
    if (!reminderIDs.isEmpty()) {
        m_reminderFetch = true;
        const quint64 generation = m_reminderGeneration;
        const NimboAgendaReminderFilter filter = m_preferences.reminderFilter;
        AgendaSource *source = m_source;
        // Copied for the worker, which judges due dates by the same instant and calendar as the
        // rows kept above.
        const CalendarMath calendar = m_calendar;
        m_reader.start([self, source, generation, reminderIDs, filter, now, calendar] {
            const QList<NimboAgendaRow> rows = reminderRows(source->openTodos(reminderIDs), reminderIDs, filter, now, calendar);
            QMetaObject::invokeMethod(self.data(), [self, generation, rows] {
                if (!self || generation != self->m_reminderGeneration)
                    return;
                self->m_reminderFetch = false;
                if (self->m_source->access(AgendaSource::Kind::todos) != AgendaSource::Access::granted) {
                    self->refresh(false);
                    return;
                }
                // Compared only with the reminders, since the event read publishes its rows
                // separately and either may come back without the other having changed.
                if (rows == self->m_snapshot.reminders)
                    return;
                self->m_snapshot.reminders = rows;
                if (self->onChange)
                    self->onChange();
            }, Qt::QueuedConnection);
        });
    }
    // 13.
    if ((changed || preferencesChanged) && onChange)
        onChange();
}

QString NimboAgendaStore::rowIdentifier(const QString &uid, double start)
{
    // The start is part of the identifier so that occurrences sharing a uid stay distinct rows.
    // The shortest form that reads back exactly is used, and a whole number gets ".0": uid "a1" at
    // 722433617 gives "a1-722433617.0", while 722433600.5 is left as it is.
    QString seconds = QString::number(start, 'g', QLocale::FloatingPointShortest);
    if (!seconds.contains(QLatin1Char('.')) && !seconds.contains(QLatin1Char('e')))
        seconds += QStringLiteral(".0");
    return uid + QLatin1Char('-') + seconds;
}

QList<NimboAgendaRow> NimboAgendaStore::eventRows(const QList<AgendaSource::Event> &events, const QSet<QString> &sourceIDs,
                                                  NimboAgendaEventFilter filter, double now, double today, double end)
{
    QList<NimboAgendaRow> rows;
    for (const AgendaSource::Event &e : events) {
        // Checked against the selection even though the query was given the same identifiers, so
        // the result does not depend on how strictly a source applies them.
        if (e.cancelled || e.calendarID.isEmpty() || !sourceIDs.contains(e.calendarID))
            continue;
        if (!inWindow(e.start, e.end, e.allDay, now, today, end) || !NimboAgendaFilters::includesEvent(filter, e.allDay))
            continue;
        // The title is replaced by its display form before sorting, so untitled events are ordered
        // by the text that is shown.
        rows.append({rowIdentifier(e.uid, e.start), NimboAgendaRow::displayTitle(e.title), e.start, e.end, e.allDay,
                     e.calendarTitle, e.calendarID});
    }
    sortRows(rows, true);
    return rows;
}

QList<NimboAgendaRow> NimboAgendaStore::reminderRows(const QList<AgendaSource::Todo> &todos, const QSet<QString> &sourceIDs,
                                                     NimboAgendaReminderFilter filter, double now, const CalendarMath &calendar)
{
    QList<NimboAgendaRow> rows;
    for (const AgendaSource::Todo &t : todos) {
        if (t.completed || t.listID.isEmpty() || !sourceIDs.contains(t.listID))
            continue;
        if (!NimboAgendaFilters::includesReminder(filter, t.due, now, calendar))
            continue;
        // The uid alone identifies a reminder, so moving its due date keeps the row's identifier.
        // A reminder has no end, and it counts as all-day only when it has a due value that is a
        // plain date.
        rows.append({t.uid, NimboAgendaRow::displayTitle(t.title), t.due, std::nullopt, t.due && t.dueIsDate, t.listTitle,
                     t.listID});
    }
    // All-day rows get no precedence here: reminders due at the same instant are ordered by title,
    // then identifier.
    sortRows(rows, false);
    return rows;
}

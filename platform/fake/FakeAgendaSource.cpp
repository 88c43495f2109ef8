#include "platform/fake/FakeAgendaSource.h"

AgendaSource::Access FakeAgendaSource::access(Kind kind) const
{
    QMutexLocker lock(&m_mutex);
    return m_access[int(kind)];
}

void FakeAgendaSource::requestAccess(Kind kind, std::function<void(std::optional<int> errorCode)> done)
{
    ++requestCount;
    if (holdsRequests) {
        m_held.append({kind, std::move(done)});
        return;
    }
    answer(kind, done);
}

void FakeAgendaSource::answerRequests()
{
    // Empties the list before a callback runs, so a request held from inside one waits for the
    // next call instead of changing the list being walked.
    const auto held = std::exchange(m_held, {});
    for (const auto &[kind, done] : held)
        answer(kind, done);
}

void FakeAgendaSource::answer(Kind kind, const std::function<void(std::optional<int>)> &done)
{
    if (requestAnswer == RequestAnswer::fail) {
        if (done)
            done(errorCode);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        // Only undetermined access is decided here; a request after that leaves it as it is and
        // still reports no error.
        if (m_access[int(kind)] == Access::notDetermined)
            m_access[int(kind)] = requestAnswer == RequestAnswer::grant ? Access::granted : Access::denied;
    }
    if (done)
        done(std::nullopt);
}

QList<AgendaSource::Calendar> FakeAgendaSource::calendars(Kind kind) const
{
    QMutexLocker lock(&m_mutex);
    return m_access[int(kind)] == Access::granted ? m_calendars[int(kind)] : QList<Calendar>();
}

QList<AgendaSource::Event> FakeAgendaSource::events(const QSet<QString> &calendarIDs, double from, double to) const
{
    QMutexLocker lock(&m_mutex);
    ++eventReads;
    QList<Event> found;
    if (m_access[int(Kind::events)] != Access::granted)
        return found;
    // Takes events that overlap the range, and those of zero length at its start: for 100 to 200,
    // an event at 100 with no length counts, one from 50 to 100 does not, nor does one starting at
    // 200.
    for (const Event &e : m_events)
        if (calendarIDs.contains(e.calendarID) && e.start < to && (e.end > from || e.start >= from))
            found.append(e);
    return found;
}

QList<AgendaSource::Todo> FakeAgendaSource::openTodos(const QSet<QString> &listIDs) const
{
    QMutexLocker lock(&m_mutex);
    ++todoReads;
    QList<Todo> found;
    if (m_access[int(Kind::todos)] != Access::granted)
        return found;
    for (const Todo &t : m_todos)
        if (listIDs.contains(t.listID) && !t.completed)
            found.append(t);
    return found;
}

void FakeAgendaSource::setAccess(Kind kind, Access access)
{
    {
        QMutexLocker lock(&m_mutex);
        m_access[int(kind)] = access;
    }
    emit changed();
}

void FakeAgendaSource::setCalendars(Kind kind, const QList<Calendar> &calendars)
{
    {
        QMutexLocker lock(&m_mutex);
        m_calendars[int(kind)] = calendars;
    }
    emit changed();
}

void FakeAgendaSource::setEvents(const QList<Event> &events)
{
    {
        QMutexLocker lock(&m_mutex);
        m_events = events;
    }
    emit changed();
}

void FakeAgendaSource::setTodos(const QList<Todo> &todos)
{
    {
        QMutexLocker lock(&m_mutex);
        m_todos = todos;
    }
    emit changed();
}

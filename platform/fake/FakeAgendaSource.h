#pragma once

#include "platform/AgendaSource.h"

#include <QMutex>

// Calendars held in memory. Access starts undetermined; a request grants it
// unless told to deny or fail. Reads may come from any thread.
class FakeAgendaSource : public AgendaSource
{
    Q_OBJECT
public:
    using AgendaSource::AgendaSource;

    Access access(Kind kind) const override;
    void requestAccess(Kind kind, std::function<void(std::optional<int> errorCode)> done) override;
    QList<Calendar> calendars(Kind kind) const override;
    QList<Event> events(const QSet<QString> &calendarIDs, double from, double to) const override;
    QList<Todo> openTodos(const QSet<QString> &listIDs) const override;

    void setAccess(Kind kind, Access access);
    void setCalendars(Kind kind, const QList<Calendar> &calendars);
    void setEvents(const QList<Event> &events);
    void setTodos(const QList<Todo> &todos);
    // What the next requests answer: granted (the default), denied, or an error.
    enum class RequestAnswer { grant, deny, fail };
    RequestAnswer requestAnswer = RequestAnswer::grant;
    // Held requests are answered by answerRequests() instead of at once.
    bool holdsRequests = false;
    void answerRequests();
    int errorCode = 1;
    int requestCount = 0;
    mutable int eventReads = 0;
    mutable int todoReads = 0;

private:
    void answer(Kind kind, const std::function<void(std::optional<int>)> &done);

    mutable QMutex m_mutex;
    Access m_access[2] = {Access::notDetermined, Access::notDetermined};
    QList<Calendar> m_calendars[2];
    QList<Event> m_events;
    QList<Todo> m_todos;
    QList<std::pair<Kind, std::function<void(std::optional<int>)>>> m_held;
};

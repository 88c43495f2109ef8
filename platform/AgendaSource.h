#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The user's calendars and to-do lists: events with their recurrences already
// expanded into occurrences, and open to-dos. Instants are seconds since
// 2001-01-01 UTC. The reading operations hold no state of their own, so the
// agenda may call them from a worker thread; the rest is for the main thread.
class AgendaSource : public QObject
{
    Q_OBJECT
public:
    enum class Kind { events, todos };
    enum class Access { notDetermined, denied, restricted, granted };

    struct Calendar
    {
        QString id;
        QString title;
        QString accountTitle;
        bool operator==(const Calendar &) const = default;
    };
    // One occurrence of an event.
    struct Event
    {
        QString uid;
        QString calendarID;
        QString calendarTitle;
        QString title;
        double start = 0;
        double end = 0;
        bool allDay = false;
        bool cancelled = false;
    };
    struct Todo
    {
        QString uid;
        QString listID;
        QString listTitle;
        QString title;
        std::optional<double> due;
        // The due date names a day, not a time of day.
        bool dueIsDate = false;
        bool completed = false;
    };

    using QObject::QObject;

    virtual Access access(Kind kind) const = 0;
    // Asks for access where the platform asks; `done` gets an error code on failure.
    virtual void requestAccess(Kind kind, std::function<void(std::optional<int> errorCode)> done) = 0;
    virtual QList<Calendar> calendars(Kind kind) const = 0;
    // Occurrences in the calendars that overlap [from, to). Any thread.
    virtual QList<Event> events(const QSet<QString> &calendarIDs, double from, double to) const = 0;
    // To-dos of the lists that are not completed. Any thread.
    virtual QList<Todo> openTodos(const QSet<QString> &listIDs) const = 0;

    // Where calendars are folders on disk the user may add one (a calendar
    // folder or a folder of them); false when it cannot be read.
    virtual bool addsFolders() const { return false; }
    virtual bool addFolder(const QString &path)
    {
        Q_UNUSED(path);
        return false;
    }

signals:
    // The calendar data changed on disk or elsewhere.
    void changed();
};

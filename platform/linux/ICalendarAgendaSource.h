#pragma once

#include "platform/AgendaSource.h"

#include <QMutex>
#include <QStringList>
#include <QTimeZone>

#include <memory>

class QFileSystemWatcher;
struct ICalendarFileSummaries;

// Calendars kept as iCalendar files on disk: each folder of .ics files under
// one of the roots is a calendar (events) or a to-do list (to-dos), the way
// desktop calendar programs and calendar synchronisers store them. Recurring
// events are expanded with their exceptions; the folders are watched.
class ICalendarAgendaSource : public AgendaSource
{
    Q_OBJECT
public:
    // `localZone` reads floating times and all-day dates.
    explicit ICalendarAgendaSource(QStringList roots, QTimeZone localZone = QTimeZone::systemTimeZone(),
                                   QObject *parent = nullptr);
    ~ICalendarAgendaSource() override;

    // The calendar folders of the desktop's calendar programs and synchronisers.
    static QStringList standardRoots();

    Access access(Kind kind) const override;
    void requestAccess(Kind kind, std::function<void(std::optional<int> errorCode)> done) override;
    QList<Calendar> calendars(Kind kind) const override;
    QList<Event> events(const QSet<QString> &calendarIDs, double from, double to) const override;
    QList<Todo> openTodos(const QSet<QString> &listIDs) const override;
    bool addsFolders() const override { return true; }
    bool addFolder(const QString &path) override;

    // Parses one calendar file's text; exposed for tests.
    QList<Event> eventsIn(const QByteArray &text, const Calendar &calendar, double from, double to) const;
    QList<Todo> todosIn(const QByteArray &text, const Calendar &list) const;

private:
    struct Collection
    {
        Calendar calendar;
        QStringList files;
        bool hasEvents = false;
        bool hasTodos = false;
    };
    QList<Collection> collections() const;
    void watch();

    QStringList roots() const;

    // Read by the agenda's worker while the user may add a folder.
    mutable QMutex m_rootsMutex;
    QStringList m_roots;
    const QTimeZone m_localZone;
    QFileSystemWatcher *m_watcher = nullptr;
    // What each file's lines said of its calendar, until the file changes.
    const std::unique_ptr<ICalendarFileSummaries> m_summaries;
};

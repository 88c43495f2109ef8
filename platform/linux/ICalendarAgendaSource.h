#pragma once

#include "platform/AgendaSource.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QThreadPool>
#include <QTimeZone>

#include <functional>
#include <memory>

class QFileSystemWatcher;
struct ICalendarFileSummaries;
struct ICalendarReadBudget;

// Calendars kept as iCalendar files on disk: each folder of .ics files under
// one of the roots is a calendar (events) or a to-do list (to-dos), the way
// desktop calendar programs and calendar synchronisers store them. Recurring
// events are expanded with their exceptions; the folders are watched. The
// list of calendars is read on a worker (a file may be large or slow to
// read) and handed to the main thread, which only ever sees the last result.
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
    // The calendars as last listed; reads no file. A listing that finds them
    // changed emits changed().
    QList<Calendar> calendars(Kind kind) const override;
    QList<Event> events(const QSet<QString> &calendarIDs, double from, double to) const override;
    QList<Todo> openTodos(const QSet<QString> &listIDs) const override;
    bool addsFolders() const override { return true; }
    bool addFolder(const QString &path) override;

    // How long one read of the events may take, all calendars together.
    static constexpr qint64 kReadMilliseconds = 5000;
    // Gives the memory a large read freed back to the system.
    static void releaseFreedMemory();

    // Parses one calendar file's text; exposed for tests.
    QList<Event> eventsIn(const QByteArray &text, const Calendar &calendar, double from, double to) const;
    QList<Todo> todosIn(const QByteArray &text, const Calendar &list) const;

    // Tests and tools: lists the calendars again and waits for the result.
    void waitForListing();
    // Tests: runs on the listing's worker before each calendar file is read.
    void setBeforeReading(std::function<void(const QString &path)> hook);

private:
    struct Collection
    {
        Calendar calendar;
        QStringList files;
        bool hasEvents = false;
        bool hasTodos = false;
        bool operator==(const Collection &) const = default;
    };
    // Reads the folders and the first lines of their files: off the main thread.
    QList<Collection> collections() const;
    // Starts a listing, or another one after the one under way.
    void relist();
    void listed(const QList<Collection> &found);
    void watch();

    QStringList roots() const;
    void report(const Calendar &calendar, const ICalendarReadBudget &budget) const;
    // Logs the calendar files a listing skipped (path and why), each once.
    void reportSkipped(const QHash<QString, QString> &skipped) const;

    // Read by the agenda's worker while the user may add a folder.
    mutable QMutex m_rootsMutex;
    QStringList m_roots;
    const QTimeZone m_localZone;
    QFileSystemWatcher *m_watcher = nullptr;
    // What each file's lines said of its calendar, until the file changes.
    const std::unique_ptr<ICalendarFileSummaries> m_summaries;
    // The last listing, for the main thread.
    QList<Collection> m_listed;
    bool m_listing = false;
    bool m_listAgain = false;
    QThreadPool m_lister;
    // The last summary logged of each calendar's read.
    mutable QMutex m_reportMutex;
    mutable QHash<QString, QString> m_reported;
    // The calendar files the last listing skipped, with why.
    mutable QHash<QString, QString> m_skipped;
};

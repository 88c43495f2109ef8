#include "platform/linux/ICalendarAgendaSource.h"

#include "platform/AtomicFile.h"
#include "platform/FreedMemory.h"
#include "platform/linux/ICalendarReading.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCalendar, "nimbrella.platform.calendar")

namespace {

// Larger files are not calendars anyone keeps by hand or by synchroniser.
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

// The folders as they are on disk, links resolved.
QStringList canonicalFolders(const QStringList &folders)
{
    QStringList canonical;
    for (const QString &folder : folders) {
        const QString path = QFileInfo(folder).canonicalFilePath();
        if (!path.isEmpty())
            canonical << path;
    }
    return canonical;
}

// Where a file of a calendar folder really is, or nothing when it is a link
// leading out of the calendar folders (the roots and the folder holding the
// file, each as it resolves): a link may point at a device or at data that
// is no calendar.
QString pathWithin(const QString &path, const QStringList &folders)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return {};
    for (const QString &root : folders)
        if (real == root || real.startsWith(root + QLatin1Char('/')))
            return real;
    return {};
}

QString fileKind(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFIFO:
        return QStringLiteral("a named pipe");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    default:
        return QStringLiteral("a device");
    }
}

// Why a listed calendar file is not read, or nothing when it is read (or is
// gone, which needs no word).
QString skipReason(const QString &path, const QStringList &folders)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat entry {}, info {};
    if (::lstat(native.constData(), &entry) != 0)
        return {};
    const bool isLink = S_ISLNK(entry.st_mode);
    if (::stat(native.constData(), &info) != 0)
        return isLink ? QStringLiteral("it is a link that leads nowhere (its target is missing, or the links form a loop)")
                      : QString();
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return {};
    if (!S_ISREG(info.st_mode))
        return isLink ? QStringLiteral("it is a link to %1 (%2), not a regular file").arg(fileKind(info.st_mode), real)
                      : QStringLiteral("it is %1, not a regular file").arg(fileKind(info.st_mode));
    if (pathWithin(path, folders).isEmpty())
        return QStringLiteral("it is a link leading out of the calendar folders (to %1)").arg(real);
    if (info.st_size > kMaxFileBytes)
        return QStringLiteral("it is larger than %1 MB (%2 MB)").arg(kMaxFileBytes >> 20).arg(info.st_size >> 20);
    if (::access(QFile::encodeName(real).constData(), R_OK) != 0)
        return QStringLiteral("it cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// Only a regular file is read, whole and bounded: a device never ends and a
// pipe never answers.
QByteArray readFile(const QString &path, const QStringList &folders, qsizetype maxBytes = kMaxFileBytes)
{
    const QString real = pathWithin(path, folders);
    return real.isEmpty() ? QByteArray() : AtomicFile::read(real, maxBytes).data;
}

// A property line's name (before its parameters) and its value.
struct ContentLine
{
    QByteArray name;
    QByteArray value;
};

std::optional<ContentLine> contentLine(const QByteArray &line)
{
    // The value starts at the first colon outside a quoted parameter value.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted) {
            const qsizetype semicolon = line.indexOf(';');
            const qsizetype nameEnd = semicolon >= 0 && semicolon < i ? semicolon : i;
            return ContentLine{line.left(nameEnd).trimmed().toUpper(), line.mid(i + 1)};
        }
    }
    return std::nullopt;
}

// A TEXT value with its backslash escapes undone.
QString unescaped(const QByteArray &value)
{
    QByteArray plain;
    plain.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c != '\\' || i + 1 == value.size()) {
            plain += c;
            continue;
        }
        const char next = value.at(++i);
        plain += next == 'n' || next == 'N' ? '\n' : next;
    }
    return QString::fromUtf8(plain);
}

// What the list of calendars needs of a file: the calendar's name and the
// kinds of component it holds. The lines are read as they stream past, in
// bounded memory and without building the components: parsing a large file
// whole costs seconds and hundreds of megabytes, which only reading the
// events may spend, and only on the agenda's worker.
struct FileSummary
{
    std::optional<QString> name;
    bool hasEvents = false;
    bool hasTodos = false;
};

class SummaryReader
{
public:
    // One physical line's bytes (without its line feed), in pieces.
    void startLine(char first)
    {
        if (first == ' ' || first == '\t') {
            m_skipFold = true; // a folded continuation of the line before
            return;
        }
        finishLine();
    }
    void append(const char *data, qsizetype size)
    {
        if (m_skipFold) {
            ++data;
            --size;
            m_skipFold = false;
        }
        const qsizetype room = kLineCap - m_line.size();
        if (room > 0)
            m_line.append(data, std::min(size, room));
    }
    void endPhysicalLine()
    {
        if (m_line.endsWith('\r'))
            m_line.chop(1);
    }
    void finishLine()
    {
        const QByteArray line = std::exchange(m_line, QByteArray());
        // Only BEGIN, END and X-WR-CALNAME matter.
        const char first = line.isEmpty() ? 0 : char(line.front() | 0x20);
        if (first != 'b' && first != 'e' && first != 'x')
            return;
        const std::optional<ContentLine> property = contentLine(line);
        if (!property)
            return;
        if (property->name == "BEGIN") {
            const QByteArray kind = property->value.trimmed().toUpper();
            m_summary.hasEvents |= kind == "VEVENT";
            m_summary.hasTodos |= kind == "VTODO";
            ++m_depth;
        } else if (property->name == "END") {
            m_depth = std::max(0, m_depth - 1);
        } else if (m_depth <= 1 && !m_summary.name && property->name == "X-WR-CALNAME") {
            // A property of the calendar (or of a file's lone component).
            m_summary.name = unescaped(property->value).trimmed();
        }
    }
    bool complete() const { return m_summary.hasEvents && m_summary.hasTodos && m_summary.name; }
    const FileSummary &summary() const { return m_summary; }

private:
    // Longer lines are attachments and the like, which matter not here.
    static constexpr qsizetype kLineCap = 4096;
    QByteArray m_line;
    bool m_skipFold = false;
    int m_depth = 0;
    FileSummary m_summary;
};

FileSummary summarize(const QString &path, const QStringList &folders)
{
    SummaryReader reader;
    const QString real = pathWithin(path, folders);
    if (real.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {};
    QFile file;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes
        || !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    bool atLineStart = true;
    qint64 got;
    qint64 total = 0;
    while (!reader.complete() && total < kMaxFileBytes && (got = file.read(buffer.data(), buffer.size())) > 0) {
        total += got;
        const char *p = buffer.constData();
        const char *end = p + got;
        while (p < end) {
            if (atLineStart)
                reader.startLine(*p);
            const char *feed = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            reader.append(p, (feed ? feed : end) - p);
            atLineStart = feed != nullptr;
            if (feed)
                reader.endPhysicalLine();
            p = feed ? feed + 1 : end;
        }
    }
    reader.finishLine();
    return reader.summary();
}

} // namespace

struct ICalendarFileSummaries
{
    static constexpr double kSettledSeconds = 2;
    struct Entry
    {
        struct stat file;
        FileSummary summary;
    };
    QMutex mutex;
    QHash<QString, Entry> entries;
    std::function<void(const QString &path)> beforeReading;

    // The summary of the file as it is now: read again only when it changed.
    FileSummary of(const QString &path, const QStringList &folders)
    {
        struct stat now {};
        if (::stat(QFile::encodeName(path).constData(), &now) != 0)
            return {};
        const auto same = [&](const struct stat &before) {
            return before.st_ino == now.st_ino && before.st_dev == now.st_dev && before.st_size == now.st_size
                && before.st_mtim.tv_sec == now.st_mtim.tv_sec && before.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
        };
        {
            QMutexLocker lock(&mutex);
            const auto found = entries.constFind(path);
            if (found != entries.constEnd() && same(found->file))
                return found->summary;
        }
        std::function<void(const QString &)> hook;
        {
            QMutexLocker lock(&mutex);
            hook = beforeReading;
        }
        if (hook)
            hook(path);
        const FileSummary summary = summarize(path, folders);
        // A file changed within the last moments may change again without
        // its time stamp moving on (it is coarse): such a file is read again.
        if (double(now.st_mtim.tv_sec) + double(now.st_mtim.tv_nsec) / 1e9 + kSettledSeconds
            < double(QDateTime::currentMSecsSinceEpoch()) / 1000.0) {
            QMutexLocker lock(&mutex);
            entries.insert(path, {now, summary});
        }
        return summary;
    }
    // Forgets the files that are gone from the calendar folders.
    void keepOnly(const QSet<QString> &paths)
    {
        QMutexLocker lock(&mutex);
        entries.removeIf([&](const auto &entry) { return !paths.contains(entry.key()); });
    }
};

ICalendarAgendaSource::ICalendarAgendaSource(QStringList roots, QTimeZone localZone, QObject *parent)
    : AgendaSource(parent), m_roots(std::move(roots)), m_localZone(localZone.isValid() ? localZone : QTimeZone::utc()),
      m_summaries(std::make_unique<ICalendarFileSummaries>())
{
    m_lister.setMaxThreadCount(1);
    m_watcher = new QFileSystemWatcher(this);
    // A changed file may change the events whatever the listing finds.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        relist();
        emit changed();
    });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        relist();
        emit changed();
    });
    watch();
    // From the event loop, so that the owner is set up before any result comes.
    QMetaObject::invokeMethod(this, &ICalendarAgendaSource::relist, Qt::QueuedConnection);
}

ICalendarAgendaSource::~ICalendarAgendaSource()
{
    // Reads are bounded: the listing under way ends soon; its result is dropped.
    m_lister.waitForDone();
}

void ICalendarAgendaSource::relist()
{
    if (m_listing) {
        m_listAgain = true;
        return;
    }
    m_listing = true;
    m_lister.start([this] {
        const QList<Collection> found = collections();
        QMetaObject::invokeMethod(this, [this, found] { listed(found); }, Qt::QueuedConnection);
    });
}

void ICalendarAgendaSource::listed(const QList<Collection> &found)
{
    m_listing = false;
    const bool differs = found != m_listed;
    m_listed = found;
    watch();
    if (std::exchange(m_listAgain, false))
        relist();
    if (differs)
        emit changed();
}

void ICalendarAgendaSource::waitForListing()
{
    relist();
    while (m_listing) {
        m_lister.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void ICalendarAgendaSource::setBeforeReading(std::function<void(const QString &path)> hook)
{
    QMutexLocker lock(&m_summaries->mutex);
    m_summaries->beforeReading = std::move(hook);
}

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
    for (const QString &root : roots()) {
        const QFileInfo info(root);
        if (info.isDir())
            paths << root;
        else if (info.dir().exists())
            paths << info.dir().path(); // notices the root appearing
    }
    for (const Collection &c : std::as_const(m_listed))
        paths << c.calendar.id << c.files;
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    QStringList added;
    for (const QString &path : std::as_const(paths))
        if (!watched.contains(path) && !added.contains(path))
            added << path;
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

QStringList ICalendarAgendaSource::roots() const
{
    QMutexLocker locker(&m_rootsMutex);
    return m_roots;
}

bool ICalendarAgendaSource::addFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable())
        return false;
    {
        QMutexLocker locker(&m_rootsMutex);
        const QString folder = info.absoluteFilePath();
        if (!m_roots.contains(folder))
            m_roots.append(folder);
    }
    watch();
    relist();
    emit changed();
    return true;
}

QList<ICalendarAgendaSource::Collection> ICalendarAgendaSource::collections() const
{
    QList<Collection> found;
    QSet<QString> seen;
    QHash<QString, QString> skipped;
    const QStringList canonicalRoots = canonicalFolders(roots());
    auto addCollection = [&](const QString &folder, const QString &account) {
        const QDir dir(folder);
        const QStringList within = canonicalRoots + canonicalFolders({folder});
        // Pipes, devices and broken links are listed too, so that the log
        // can say why they are not read: only regular files count.
        QStringList files = dir.entryList({QStringLiteral("*.ics")}, QDir::Files | QDir::System, QDir::Name);
        files.removeIf([&](const QString &file) {
            const QString reason = skipReason(dir.filePath(file), within);
            if (!reason.isEmpty())
                skipped.insert(dir.filePath(file), reason);
            return !reason.isEmpty() || pathWithin(dir.filePath(file), within).isEmpty();
        });
        // A folder reached from two roots is one calendar.
        if (files.isEmpty()
            || std::any_of(found.cbegin(), found.cend(), [&](const Collection &c) { return c.calendar.id == dir.absolutePath(); }))
            return;
        Collection c;
        c.calendar.id = dir.absolutePath();
        c.calendar.accountTitle = account;
        QString name = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("displayname")), within, 4096)).trimmed();
        for (const QString &file : files) {
            c.files << dir.filePath(file);
            const FileSummary summary = m_summaries->of(c.files.last(), within);
            seen.insert(c.files.last());
            if (name.isEmpty() && summary.name)
                name = *summary.name;
            c.hasEvents |= summary.hasEvents;
            c.hasTodos |= summary.hasTodos;
        }
        // An empty calendar of a to-do folder is a list, any other a calendar.
        if (!c.hasEvents && !c.hasTodos)
            (dir.absolutePath().contains(QStringLiteral("/tasks/")) ? c.hasTodos : c.hasEvents) = true;
        c.calendar.title = name.isEmpty() ? dir.dirName() : name;
        found.append(c);
    };
    for (const QString &root : roots()) {
        const QDir dir(root);
        addCollection(root, QString()); // a calendar folder chosen itself
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name)) {
            const QString folder = dir.filePath(sub);
            addCollection(folder, QString());
            // Synchronisers keep an account's calendars one level further down.
            for (const QString &inner : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name))
                addCollection(QDir(folder).filePath(inner), sub);
        }
    }
    m_summaries->keepOnly(seen);
    reportSkipped(skipped);
    return found;
}

void ICalendarAgendaSource::reportSkipped(const QHash<QString, QString> &skipped) const
{
    // Once a file and reason: the cards list the calendars every minute.
    // A file that is read again, or gone, is forgotten.
    QStringList lines;
    {
        QMutexLocker lock(&m_reportMutex);
        for (auto it = skipped.cbegin(); it != skipped.cend(); ++it)
            if (m_skipped.value(it.key()) != it.value())
                lines << QStringLiteral("calendar file %1 is skipped: %2").arg(it.key(), it.value());
        m_skipped = skipped;
    }
    lines.sort();
    for (const QString &line : std::as_const(lines))
        qCWarning(lcCalendar).noquote() << line;
}

AgendaSource::Access ICalendarAgendaSource::access(Kind) const
{
    for (const QString &root : roots()) {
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
    for (const Collection &c : m_listed)
        if (kind == Kind::events ? c.hasEvents : c.hasTodos)
            list.append(c.calendar);
    return list;
}

QList<AgendaSource::Event> ICalendarAgendaSource::events(const QSet<QString> &calendarIDs, double from, double to) const
{
    QList<Event> found;
    const ICalendarReadingFunctions *reading = ICalendarReading::functions();
    if (calendarIDs.isEmpty() || !reading)
        return found;
    const qint64 deadline = QDeadlineTimer(kReadMilliseconds).deadline();
    const QStringList canonicalRoots = canonicalFolders(roots());
    for (const Collection &c : collections()) {
        if (!c.hasEvents || !calendarIDs.contains(c.calendar.id))
            continue;
        ICalendarReadBudget budget;
        budget.deadline = deadline;
        for (const QString &file : c.files)
            reading->events(readFile(file, canonicalRoots + canonicalFolders({c.calendar.id})), c.calendar, from, to, m_localZone,
                            budget);
        found += budget.kept();
        report(c.calendar, budget);
    }
    releaseFreedMemory();
    return found;
}

void ICalendarAgendaSource::report(const Calendar &calendar, const ICalendarReadBudget &budget) const
{
    // One line a calendar, and only when it says something new: the cards
    // read their calendars every minute.
    const QString summary = budget.summary(calendar);
    {
        QMutexLocker lock(&m_reportMutex);
        if (m_reported.value(calendar.id) == summary)
            return;
        m_reported.insert(calendar.id, summary);
    }
    if (!summary.isEmpty())
        qCWarning(lcCalendar).noquote() << summary;
}

QList<AgendaSource::Event> ICalendarReadBudget::kept() const
{
    QList<AgendaSource::Event> all;
    for (const QList<AgendaSource::Event> &day : days)
        all += day;
    std::stable_sort(all.begin(), all.end(), [](const AgendaSource::Event &a, const AgendaSource::Event &b) { return a.start < b.start; });
    return all;
}

QString ICalendarReadBudget::summary(const AgendaSource::Calendar &calendar) const
{
    QStringList parts;
    if (costlyRules > 0)
        parts << QStringLiteral("%1 recurrence(s) too costly to expand, only their first occurrence shown (%2 the first)")
                     .arg(costlyRules)
                     .arg(firstCostlyRule);
    if (eventsLeftOut > 0)
        parts << QStringLiteral("%1 event(s) left out past the earliest %2 of a day").arg(eventsLeftOut).arg(kMostEventsPerDay);
    if (outOfTime)
        parts << QStringLiteral("reading stopped after %1 s, the rest left out").arg(ICalendarAgendaSource::kReadMilliseconds / 1000);
    return parts.isEmpty() ? QString() : QStringLiteral("calendar \"%1\": %2").arg(calendar.title, parts.join(QStringLiteral("; ")));
}

QList<AgendaSource::Todo> ICalendarAgendaSource::openTodos(const QSet<QString> &listIDs) const
{
    QList<Todo> found;
    if (listIDs.isEmpty())
        return found;
    const QStringList canonicalRoots = canonicalFolders(roots());
    for (const Collection &c : collections())
        if (c.hasTodos && listIDs.contains(c.calendar.id))
            for (const QString &file : c.files)
                for (const Todo &t : todosIn(readFile(file, canonicalRoots + canonicalFolders({c.calendar.id})), c.calendar))
                    if (!t.completed)
                        found.append(t);
    return found;
}

QList<AgendaSource::Event> ICalendarAgendaSource::eventsIn(const QByteArray &source, const Calendar &calendar,
                                                          double from, double to) const
{
    const ICalendarReadingFunctions *reading = ICalendarReading::functions();
    if (!reading)
        return {};
    ICalendarReadBudget budget;
    budget.deadline = QDeadlineTimer(kReadMilliseconds).deadline();
    reading->events(source, calendar, from, to, m_localZone, budget);
    report(calendar, budget);
    return budget.kept();
}

void ICalendarAgendaSource::releaseFreedMemory()
{
    // Parsing a large file takes hundreds of megabytes in small blocks, which
    // the allocator keeps for this thread once freed; nothing else here would
    // use them again soon.
    FreedMemory::release();
}

QList<AgendaSource::Todo> ICalendarAgendaSource::todosIn(const QByteArray &source, const Calendar &list) const
{
    const ICalendarReadingFunctions *reading = ICalendarReading::functions();
    return reading ? reading->todos(source, list, m_localZone) : QList<Todo>();
}

/*
 * Queues diagnostic events from the program's threads and lets one worker thread merge them into a
 * bounded list and save that list as a JSON array. An event is built by Entry::make on the calling
 * thread, travels through the task queue to append, and reaches the disk through writePending and
 * persist. The mutex guards the queue, the open batch and the stop flag; the entry list and the
 * write state have no lock because only the worker touches them. Calls that need an answer go
 * through runSync, which waits for the worker.
 */
#include "main/shell/NimboDiagnostics.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>
#include <cstdint>
#include <future>

namespace {

// Indexed by the numeric value of Event, so the order here must match the enum exactly. The names
// are also the stored form: renaming or removing one makes an existing log that contains it fail
// to decode as a whole.
constexpr const char *kEventNames[] = {
    "appStarted", "restStarted", "restEnded", "restScheduleSkipped", "displayConfigurationChanged",
    "restDisplaysDisconnected", "restDisplaysReconnected", "restTimedOut", "shortcutRegistrationFailed",
    "shortcutHandlerInstallFailed", "systemScheduleError", "restoreVerificationUnavailable",
    "calendarAccessRequestFailed", "reminderAccessRequestFailed", "mediaOpenFailed", "mediaNetworkVerification",
    "automationStartFailed", "updateError", "sessionStarted", "appExited", "previousSessionInterrupted", "modeChanged",
    "mediaPreparationFailed", "mediaPlaybackFailed", "mediaPlaybackStalled", "automationRequestFailed",
    "brightnessDDCSuspendedAfterDisconnect", "guardedBrightnessReadbackFailed", "settingsUnreadable",
};
// Same rule as the event names: position equals the numeric value of Mode, and the text is what
// the log stores.
constexpr const char *kModeNames[] = {"normal", "meeting", "blackScreen", "custom"};

using Event = NimboDiagnostics::Event;

// The least time between two writes while events keep coming.
constexpr std::chrono::milliseconds kWriteInterval(1000);

// An event not listed here loses its count in Entry::make, so a new event that should carry one
// must be added.
bool keepsCount(Event e)
{
    switch (e) {
    case Event::restStarted: case Event::restEnded: case Event::displayConfigurationChanged:
    case Event::restDisplaysDisconnected: case Event::restDisplaysReconnected:
    case Event::brightnessDDCSuspendedAfterDisconnect:
        return true;
    default:
        return false;
    }
}

bool keepsStatusCode(Event e)
{
    switch (e) {
    case Event::shortcutRegistrationFailed: case Event::shortcutHandlerInstallFailed:
    case Event::systemScheduleError: case Event::restoreVerificationUnavailable:
    case Event::calendarAccessRequestFailed: case Event::reminderAccessRequestFailed:
    case Event::mediaOpenFailed: case Event::automationStartFailed: case Event::updateError:
        return true;
    default:
        return false;
    }
}

// Whole seconds in UTC: the fraction is dropped, so an entry read back from disk can differ from
// the one recorded by less than a second.
QString isoText(const QDateTime &t) { return t.toUTC().toString(Qt::ISODate); }

bool launchedForSelfCheck()
{
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    // The kernel separates the arguments with NUL bytes. Splitting on them gives whole arguments,
    // so the option must match exactly and not merely occur inside a longer one.
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    return args.contains(QByteArrayLiteral("--preview-test"));
}

} // namespace

QString NimboDiagnostics::eventName(Event event) { return QString::fromLatin1(kEventNames[int(event)]); }

std::optional<NimboDiagnostics::Event> NimboDiagnostics::eventFromName(const QString &name)
{
    for (int i = 0; i < int(std::size(kEventNames)); ++i)
        if (name == QLatin1String(kEventNames[i]))
            return Event(i);
    return std::nullopt;
}

QString NimboDiagnostics::modeName(Mode mode) { return QString::fromLatin1(kModeNames[int(mode)]); }

std::optional<NimboDiagnostics::Mode> NimboDiagnostics::modeFromName(const QString &name)
{
    for (int i = 0; i < int(std::size(kModeNames)); ++i)
        if (name == QLatin1String(kModeNames[i]))
            return Mode(i);
    return std::nullopt;
}

std::optional<QString> NimboDiagnostics::Entry::identifier(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    // The limit counts UTF-8 bytes, and a character outside ASCII encodes to bytes outside the
    // accepted ranges. A value that fails is dropped whole, not shortened or repaired: "io_error2"
    // passes, "IoError" gives none.
    const QByteArray bytes = value->toUtf8();
    if (bytes.size() > 64)
        return std::nullopt;
    for (char c : bytes)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return std::nullopt;
    return value;
}

NimboDiagnostics::Entry NimboDiagnostics::Entry::make(const QDateTime &timestamp, Event event, std::optional<int> count,
                                                      std::optional<qint32> statusCode, std::optional<Mode> mode,
                                                      std::optional<QString> operation, std::optional<QString> failure)
{
    Entry e;
    e.timestamp = timestamp;
    e.event = event;
    // 250 is stored as 100 and -3 as 0, while an absent count stays absent and does not become 0.
    if (keepsCount(event) && count)
        e.count = std::clamp(*count, 0, 100);
    if (keepsStatusCode(event))
        e.statusCode = statusCode;
    if (event == Event::modeChanged)
        e.mode = mode;
    if (event == Event::automationRequestFailed) {
        e.operation = identifier(operation);
        e.failure = identifier(failure);
    }
    return e;
}

QJsonObject NimboDiagnostics::Entry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("timestamp"), isoText(timestamp));
    o.insert(QStringLiteral("event"), eventName(event));
    if (count)
        o.insert(QStringLiteral("count"), *count);
    if (statusCode)
        o.insert(QStringLiteral("statusCode"), *statusCode);
    if (mode)
        o.insert(QStringLiteral("mode"), modeName(*mode));
    if (operation)
        o.insert(QStringLiteral("operation"), *operation);
    if (failure)
        o.insert(QStringLiteral("failure"), *failure);
    return o;
}

std::optional<NimboDiagnostics::Entry> NimboDiagnostics::Entry::fromJson(const QJsonObject &o)
{
    const QDateTime timestamp = QDateTime::fromString(o.value(QStringLiteral("timestamp")).toString(), Qt::ISODate);
    const auto event = eventFromName(o.value(QStringLiteral("event")).toString());
    if (!timestamp.isValid() || !event)
        return std::nullopt;
    // A field of the wrong type fails the decode, as a typed decoder would.
    auto intField = [&](const char *key, bool &bad) -> std::optional<qint64> {
        // An absent or null field is merely missing and leaves the bad flag alone. The flag is
        // needed because both outcomes return nothing. A JSON number 3.0 is accepted as 3, while
        // 3.5 or "3" marks the entry as bad.
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        const double d = v.toDouble(std::nan(""));
        // Both fields are 32-bit: anything outside fails before the conversion.
        if (!v.isDouble() || d != std::floor(d) || d < double(INT32_MIN) || d > double(INT32_MAX)) {
            bad = true;
            return std::nullopt;
        }
        return qint64(d);
    };
    auto stringField = [&](const char *key, bool &bad) -> std::optional<QString> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString()) {
            bad = true;
            return std::nullopt;
        }
        return v.toString();
    };
    bool bad = false;
    const auto count = intField("count", bad);
    const auto status = intField("statusCode", bad);
    const auto modeText = stringField("mode", bad);
    const auto operation = stringField("operation", bad);
    const auto failure = stringField("failure", bad);
    std::optional<Mode> mode;
    if (modeText) {
        mode = modeFromName(*modeText);
        // A mode name that is not known rejects the entry, whatever its event is.
        bad = bad || !mode;
    }
    if (bad)
        return std::nullopt;
    // Going through make applies the recording rules to stored data too: a count of 500 in the
    // file becomes 100, and a statusCode on a restStarted entry is dropped.
    return make(timestamp, *event, count ? std::optional<int>(int(*count)) : std::nullopt,
                status ? std::optional<qint32>(qint32(*status)) : std::nullopt, mode, operation, failure);
}

NimboDiagnostics &NimboDiagnostics::shared()
{
    // An empty path gives a log that lives in memory only, so a self-check run neither reads nor
    // changes the user's log and session marker.
    static NimboDiagnostics instance(launchedForSelfCheck() ? QString() : defaultLogPath());
    return instance;
}

QString NimboDiagnostics::defaultLogPath()
{
    return AppPaths::applicationSupport() + QStringLiteral("/Diagnostics/events.json");
}

// The worker starts running inside this initializer list. It must stay the last member declared,
// so that the mutex, queue and flags it uses are already constructed.
NimboDiagnostics::NimboDiagnostics(const QString &logPath, std::function<QDateTime()> now)
    : m_logPath(logPath)
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_worker([this] { workerLoop(); })
{
}

NimboDiagnostics::~NimboDiagnostics()
{
    {
        // The flag is set under the mutex so that the worker cannot check it, miss the change and
        // then sleep through the notification. The worker leaves only once the queue is empty and
        // nothing is left to write, so the join also waits for the final save.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

QString NimboDiagnostics::markerPath() const
{
    if (m_logPath.isEmpty())
        return {};
    return QFileInfo(m_logPath).absolutePath() + QStringLiteral("/session-open");
}

void NimboDiagnostics::record(Event event, std::optional<int> count, std::optional<qint32> statusCode,
                              std::optional<Mode> mode, std::optional<QString> operation, std::optional<QString> failure)
{
    // The time is taken here and not on the worker, so an entry shows when the event happened even
    // if the queue is behind.
    Entry entry = Entry::make(m_now(), event, count, statusCode, mode, std::move(operation), std::move(failure));
    {
        std::lock_guard lock(m_mutex);
        if (m_openBatch) {
            // Only the last 100 can survive the append.
            m_openBatch->append(entry);
            if (m_openBatch->size() > kMaxEntries)
                m_openBatch->removeFirst();
        } else {
            Batch batch = std::make_shared<QList<Entry>>(QList<Entry>{entry});
            m_openBatch = batch;
            // The task holds the batch by shared pointer, so later calls can still add to it while
            // it waits in the queue. Three records in a row before the worker gets to it make one
            // task with three entries.
            m_tasks.push_back([this, batch] {
                QList<Entry> taken;
                {
                    std::lock_guard lock(m_mutex);
                    // Another task may have closed this batch and a later record opened a new one.
                    // Clearing the pointer unconditionally would detach that newer batch, and
                    // records after it would start yet another task.
                    if (m_openBatch == batch)
                        m_openBatch.reset();
                    // Taken under the lock, once the batch can no longer be the open one, so no
                    // record can add to a list that has already been handed over.
                    taken = std::move(*batch);
                }
                append(taken);
            });
        }
    }
    m_wake.notify_one();
}

void NimboDiagnostics::startSession()
{
    const QDateTime now = m_now();
    // The marker is checked before it is created: finding one means the previous session did not
    // get as far as endSession. It is written last, after the session's first entries have been
    // passed to the disk.
    enqueue([this, now] {
        QList<Entry> prepared;
        const QString marker = markerPath();
        if (!marker.isEmpty() && QFileInfo::exists(marker))
            prepared.append(Entry::make(now, Event::previousSessionInterrupted));
        prepared.append(Entry::make(now, Event::sessionStarted));
        append(prepared);
        writePending();
        if (!marker.isEmpty())
            AtomicFile::write(marker, QByteArray(), 0600);
    });
}

void NimboDiagnostics::endSession()
{
    const Entry entry = Entry::make(m_now(), Event::appExited);
    // Removing the marker is what makes the next startSession treat this run as ended normally.
    // The write of the appExited entry follows in runSync.
    runSync([this, entry] {
        const QString marker = markerPath();
        if (!marker.isEmpty())
            QFile::remove(marker);
        append({entry});
    });
}

QList<NimboDiagnostics::Entry> NimboDiagnostics::entries()
{
    QList<Entry> copy;
    // Capturing the local list by reference works because runSync does not return before the task
    // has finished with it.
    runSync([this, &copy] {
        ensureLoaded();
        copy = *m_entries;
    });
    return copy;
}

// An empty task is enough: tasks run in queue order, so everything queued earlier is done by then,
// and runSync writes what is pending.
void NimboDiagnostics::flush() { runSync([] {}); }

void NimboDiagnostics::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        // Records made after this task go after it.
        m_openBatch.reset();
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

// Must not be called from a task on the worker: the worker would wait for a task that only it can
// run. The pending write comes before the promise is set, so the caller resumes after the write
// and not just after the task.
void NimboDiagnostics::runSync(std::function<void()> task)
{
    std::promise<void> done;
    auto finished = done.get_future();
    enqueue([&] {
        task();
        writePending();
        done.set_value();
    });
    finished.wait();
}

// Picks one action under the lock and carries it out after releasing it, since the tasks made by
// record lock the same mutex. An empty task after the inner loop means that a write is due. After
// a wake-up the conditions are checked again from the top, so a spurious one does no harm.
void NimboDiagnostics::workerLoop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                // A due write goes before further tasks, so that a steady
                // stream of records still reaches the disk.
                if (m_dirty && (m_stopping || std::chrono::steady_clock::now() >= m_nextWrite))
                    break;
                if (!m_tasks.empty()) {
                    task = std::move(m_tasks.front());
                    m_tasks.pop_front();
                    break;
                }
                // Reached only with no task queued and nothing dirty, so stopping does not discard
                // recorded events.
                if (m_stopping)
                    return;
                if (m_dirty)
                    m_wake.wait_until(lock, m_nextWrite);
                else
                    m_wake.wait(lock);
            }
        }
        if (task)
            task();
        else
            writePending();
    }
}

// An empty optional means "not loaded yet", while an empty list means "loaded, no entries".
// Loading happens once, on the worker, and must come before the first write, because it also
// decides whether the file may be replaced.
void NimboDiagnostics::ensureLoaded()
{
    if (m_entries)
        return;
    // Left by a writer that was killed in a previous run.
    if (!m_logPath.isEmpty()) {
        AtomicFile::removeStaleTemporaries(m_logPath);
        AtomicFile::removeStaleTemporaries(markerPath());
    }
    m_entries = readFile();
}

void NimboDiagnostics::append(const QList<Entry> &newEntries)
{
    const QDateTime cutoff = m_now().addSecs(-kMaxAgeSeconds);
    ensureLoaded();
    QList<Entry> all = *m_entries + newEntries;
    // Both limits are applied to old and new entries together: first the age, then the number.
    // With 103 entries left, mid(3) drops the three at the front, which were added first.
    all.removeIf([&](const Entry &e) { return e.timestamp < cutoff; });
    if (all.size() > kMaxEntries)
        all = all.mid(all.size() - kMaxEntries);
    m_entries = all;
    m_dirty = true;
}

void NimboDiagnostics::writePending()
{
    if (!m_dirty)
        return;
    // Cleared whatever persist achieves. The next append sets it again, and that write carries the
    // whole list, not just the new entries.
    m_dirty = false;
    persist();
    // Counted from the end of the write, so a slow disk still gets the full pause. The initial
    // value lies in the past, which lets the first write happen at once.
    m_nextWrite = std::chrono::steady_clock::now() + kWriteInterval;
}

void NimboDiagnostics::persist()
{
    if (m_logPath.isEmpty() || m_leftAsIs)
        return;
    QJsonArray array;
    for (const Entry &e : *m_entries)
        array.append(e.toJson());
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // The same limit applies on reading: a larger file would be refused by readFile at the next
    // start, so the previous file is left in place instead.
    if (bytes.size() > kMaxFileBytes)
        return;
    if (!AtomicFile::ensureDirectory(QFileInfo(m_logPath).absolutePath(), 0700))
        return;
    AtomicFile::write(m_logPath, bytes, 0600);
}

// All or nothing: one element that does not decode rejects the array, even if it is among the
// older ones that would be cut off afterwards. "[]" is valid and gives an empty list, which
// differs from no result.
std::optional<QList<NimboDiagnostics::Entry>> NimboDiagnostics::decodeEvents(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<Entry> result;
    for (const QJsonValue &v : doc.array()) {
        const auto entry = v.isObject() ? Entry::fromJson(v.toObject()) : std::nullopt;
        if (!entry)
            return std::nullopt;
        result.append(*entry);
    }
    if (result.size() > kMaxEntries)
        result = result.mid(result.size() - kMaxEntries);
    return result;
}

QList<NimboDiagnostics::Entry> NimboDiagnostics::readFile()
{
    if (m_logPath.isEmpty())
        return {};
    const auto file = AtomicFile::read(m_logPath, kMaxFileBytes);
    // A log that does not exist yet is the normal first run: no warning, and writing stays
    // allowed.
    if (!file.exists)
        return {};
    if (file.error.isEmpty() && !file.tooLarge)
        if (auto decoded = decodeEvents(file.data))
            return *decoded;
    // Whatever stands at the path and is not a readable log (a file that
    // does not decode or is too large, a link, a pipe) is disregarded whole;
    // it is kept aside so that the next write does not destroy what a
    // problem report may need.
    const QString problem = !file.error.isEmpty() ? file.error
        : file.tooLarge                           ? QStringLiteral("file too large")
                                                  : QStringLiteral("not a log of events");
    QString notKept;
    const QString aside = AtomicFile::keepAside(m_logPath, &notKept);
    if (aside.isEmpty()) {
        // From here on persist returns early for the life of this object, while events are still
        // collected in memory and returned by entries.
        m_leftAsIs = true;
        qWarning("Diagnostics log %s could not be read (%s) and is not kept aside (%s); it is left as it is and "
                 "this run's events are not saved",
                 qPrintable(m_logPath), qPrintable(problem), qPrintable(notKept));
    } else {
        qWarning("Diagnostics log %s could not be read (%s); kept aside as %s", qPrintable(m_logPath),
                 qPrintable(problem), qPrintable(aside));
    }
    return {};
}

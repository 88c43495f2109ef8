#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// A small on-disk log of notable events and failures (at most 100 events of
// the last 14 days) that never holds free text, and a session marker that
// tells whether the previous run ended without quitting. Recording returns
// at once; the disk is touched only by the log's own serial worker, which
// writes the latest state at most about once a second while events keep
// coming, and at once after a quiet spell, a flush, endSession or its end.
class NimboDiagnostics
{
public:
    enum class Event {
        appStarted, restStarted, restEnded, restScheduleSkipped, displayConfigurationChanged,
        restDisplaysDisconnected, restDisplaysReconnected, restTimedOut, shortcutRegistrationFailed,
        shortcutHandlerInstallFailed, systemScheduleError, restoreVerificationUnavailable,
        calendarAccessRequestFailed, reminderAccessRequestFailed, mediaOpenFailed, mediaNetworkVerification,
        automationStartFailed, updateError, sessionStarted, appExited, previousSessionInterrupted, modeChanged,
        mediaPreparationFailed, mediaPlaybackFailed, mediaPlaybackStalled, automationRequestFailed,
        brightnessDDCSuspendedAfterDisconnect, guardedBrightnessReadbackFailed,
        // A stored settings value or file could not be read and was kept aside.
        settingsUnreadable,
    };
    enum class Mode { normal, meeting, blackScreen, custom };

    struct Entry
    {
        QDateTime timestamp;
        Event event = Event::appStarted;
        std::optional<int> count;
        std::optional<qint32> statusCode;
        std::optional<Mode> mode;
        std::optional<QString> operation;
        std::optional<QString> failure;

        // Applies the per-event field rules: count clamped to 0...100, fields
        // not allowed for the event dropped, identifiers checked.
        static Entry make(const QDateTime &timestamp, Event event, std::optional<int> count = {},
                          std::optional<qint32> statusCode = {}, std::optional<Mode> mode = {},
                          std::optional<QString> operation = {}, std::optional<QString> failure = {});
        // Non-empty, at most 64 bytes of "a"-"z", "0"-"9" and "_".
        static std::optional<QString> identifier(const std::optional<QString> &value);

        QJsonObject toJson() const;
        static std::optional<Entry> fromJson(const QJsonObject &object);
        bool operator==(const Entry &) const = default;
    };

    // The state a diagnostics report describes, filled by the caller at the
    // moment of the export; absent optionals are left out of the report.
    struct Snapshot
    {
        int displayCount = 0;
        Mode mode = Mode::normal;
        bool isResting = false;
        bool isPreviewing = false;
        std::optional<bool> restoreVerificationEnabled;
        std::optional<bool> accessibilityGranted;
        std::optional<bool> notificationsGranted;
        std::optional<bool> keepAwakeActive;
        std::optional<bool> restPowerActive;

        QJsonObject toJson() const;
    };

    // Why a crash, hang or spin report could not be attached.
    enum class AttachmentError {
        // Not a report of this program by its name and extension.
        unsupported,
        // A link, not a regular file, unreadable, too large, empty or not
        // UTF-8 text.
        corrupt,
        // There is no such file.
        unreadable,
    };
    struct Attachment
    {
        std::optional<QString> text;
        AttachmentError error = AttachmentError::unsupported;
    };
    static constexpr qint64 kMaxAttachmentBytes = 2000000;

    static constexpr int kMaxEntries = 100;
    static constexpr qsizetype kMaxFileBytes = 32768;
    static constexpr qint64 kMaxAgeSeconds = 14 * 24 * 3600;

    static QString eventName(Event event);
    static std::optional<Event> eventFromName(const QString &name);
    static QString modeName(Mode mode);
    static std::optional<Mode> modeFromName(const QString &name);

    // The one instance; without a log file when the launch arguments contain
    // "--preview-test".
    static NimboDiagnostics &shared();
    // The default events file: Application Support/Diagnostics/events.json.
    static QString defaultLogPath();

    // An empty path keeps the log in memory only. `now` is the time source.
    explicit NimboDiagnostics(const QString &logPath, std::function<QDateTime()> now = {});
    ~NimboDiagnostics();
    NimboDiagnostics(const NimboDiagnostics &) = delete;
    NimboDiagnostics &operator=(const NimboDiagnostics &) = delete;

    void record(Event event, std::optional<int> count = {}, std::optional<qint32> statusCode = {},
                std::optional<Mode> mode = {}, std::optional<QString> operation = {},
                std::optional<QString> failure = {});
    void startSession();
    // Synchronous: returns once the appExited event is on disk.
    void endSession();

    // The entries of an events file: the last 100, normalised; nothing when
    // any element does not decode.
    static std::optional<QList<Entry>> decodeEvents(const QByteArray &json);

    // The report document: versions, the system, the snapshot and the
    // current entries, as pretty-printed JSON with sorted keys and a final
    // line feed. `information` holds the build's version strings
    // ("CFBundleShortVersionString", "CFBundleVersion").
    QString reportText(const Snapshot &snapshot, const QVariantMap &information);
    // A version string as the report takes it: non-empty, at most 40 bytes,
    // digits and dots only; otherwise none.
    static std::optional<QString> bundleVersion(const QVariant &value);
    // "major.minor.patch" of the running kernel.
    static QString systemVersion();
    // The text of a user-chosen report of this program: the name must start
    // with "nimbrella" (or be an apport record of it) and end in .ips,
    // .crash, .hang or .spin; it must be a regular file, not a link, of at
    // most 2,000,000 bytes of non-empty UTF-8.
    static Attachment readAttachment(const QString &path);

    // The current entries, loading them first when needed (waits for the worker).
    QList<Entry> entries();
    QString logPath() const { return m_logPath; }
    QString markerPath() const;
    // Waits until everything enqueued so far is done and on disk.
    void flush();

private:
    using Batch = std::shared_ptr<QList<Entry>>;

    void enqueue(std::function<void()> task);
    // Runs the task on the worker, writes what is pending, then returns.
    void runSync(std::function<void()> task);
    void workerLoop();

    // Worker-only.
    void append(const QList<Entry> &newEntries);
    void writePending();
    void persist();
    QList<Entry> readFile();
    void ensureLoaded();

    const QString m_logPath;
    const std::function<QDateTime()> m_now;
    std::optional<QList<Entry>> m_entries;
    bool m_dirty = false;
    // An unreadable log that could not be kept aside: never written over.
    bool m_leftAsIs = false;
    std::chrono::steady_clock::time_point m_nextWrite;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    // Records that arrive one after another share the task at the back of
    // the queue, so that a flood of them queues at most 100 entries.
    Batch m_openBatch;
    bool m_stopping = false;
    std::thread m_worker;
};

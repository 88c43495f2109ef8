#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

class Clock;
class ScriptProcesses;
class UserDefaults;

// The entry script of a custom mode, stored per mode under
// "nimboLocalModeScripts", and the runner that runs one script at a time in
// the background: checked by the shell first, then run in a process group of
// its own under a deadline, with exactly one result.
struct NimboModeScript
{
    enum class Language { shell, appleScript };

    bool enabled = false;
    Language language = Language::shell;
    QString source;
    std::optional<int> delaySeconds;

    bool operator==(const NimboModeScript &) const = default;

    static constexpr int kMaximumBytes = 65536;
    static constexpr double kTimeout = 15.0;
    static constexpr const char *kDefaultsKey = "nimboLocalModeScripts";
    // What shell scripts run with; the package depends on it.
    static constexpr const char *kShell = "/bin/zsh";
    static QList<Language> languages() { return {Language::shell, Language::appleScript}; }
    static QList<int> delayOptions() { return {0, 1, 3, 5, 10, 15, 30, 60}; }
    static QString rawValue(Language language);

    // The stored script of a mode, or the default one (off, shell, empty).
    static NimboModeScript load(const QUuid &mode, UserDefaults &defaults);
    // A blank script removes the mode's entry.
    void save(const QUuid &mode, UserDefaults &defaults) const;
    // Scripts run only as this machine's user switched them on: a mode that
    // arrives from elsewhere (an imported or synced configuration) gets its
    // stored script switched off, kept otherwise unchanged. Entries that are
    // absent or unreadable are left alone.
    static void switchOffArrived(const QList<QUuid> &modes, UserDefaults &defaults);
    QJsonObject toJson() const;
    static std::optional<NimboModeScript> fromJson(const QByteArray &data);

    bool hasValidSizeAndEncoding() const;
    bool isBlank() const { return source.trimmed().isEmpty(); }
    // Switched on with something to run.
    bool willRun() const { return enabled && !isBlank(); }
    // The delay when it is one of the offered ones, else 1 second.
    int effectiveDelay() const;

    struct Result
    {
        enum class Kind {
            failed, empty, invalidSource, syntaxError, busy, completed, timedOut, couldNotStart,
            skippedWhileCovered, cancelled, permissionRequired
        };
        Kind kind = Kind::completed;
        int code = 0; // the exit status of `failed`
        bool operator==(const Result &) const = default;
        QString state() const;
    };
    // What a person is told about a result.
    static QString resultText(const Result &result);

    // Shared by the caller, which may cancel, and the background run.
    class Execution
    {
    public:
        explicit Execution(ScriptProcesses &processes) : m_processes(processes) {}
        // Marks the run cancelled and kills its process group when one runs.
        void cancel();
        bool isCancelled() const;
        qint64 processGroup() const;
        // The group of its latest process, kept once that process has ended:
        // what it made just before its end may be handled after it.
        qint64 lastProcessGroup() const;
        // Records the running child; kills it at once when the run was cancelled meanwhile.
        void setProcessGroup(qint64 group);
        const ScriptProcesses &processes() const { return m_processes; }

    private:
        mutable std::mutex m_lock;
        bool m_cancelled = false;
        qint64 m_processGroup = 0;
        qint64 m_lastProcessGroup = 0;
        ScriptProcesses &m_processes;
    };

    using Preflight = std::function<std::optional<Result>()>;
    using Completion = std::function<void(const Result &)>;
    // Starts the run in the background and returns its handle at once; the
    // completion is called once, on a background thread.
    std::shared_ptr<Execution> run(ScriptProcesses &processes, Clock &clock, double timeout, Preflight preflight,
                                   Completion completion) const;
    // Cancels every run started with `processes` and waits until each has
    // ended, as whoever owns those processes and the runs' clock must before
    // they go.
    static void cancelAndWaitForRuns(const ScriptProcesses &processes);
    // The same run on the calling thread (the background part of run()).
    Result runNow(ScriptProcesses &processes, Clock &clock, double timeout, const Preflight &preflight,
                  Execution &execution) const;

private:
    Result execute(ScriptProcesses &processes, Clock &clock, double deadline, Execution &execution) const;
};

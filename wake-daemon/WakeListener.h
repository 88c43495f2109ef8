#pragma once

#include "shared/NimboWakeReply.h"
#include "wake-daemon/PowerSchedule.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class QSocketNotifier;

// How the power schedule must change for a user: what stays, what to add,
// what to cancel.
struct NimboWakeEventChanges
{
    NimboWakeEventChanges(const std::set<double> &existing, const std::set<double> &desired);

    std::set<double> kept;
    std::set<double> add;
    std::set<double> cancel;
};

// The daemon's state for every user: the last accepted `sentAt` of each of
// its processes and the one watched application process, and the work of one request: check
// it, then make the user's tagged wake events in the power schedule equal to
// the wanted dates. Everything runs on the daemon's one thread, so requests
// and process exits never interleave.
class WakeListener : public QObject
{
    Q_OBJECT
public:
    // What the checks read; tests give their own.
    struct Environment
    {
        // The user at the console (the active session of seat0), if any.
        std::function<std::optional<uint>()> consoleUser;
        // Whether the process still runs.
        std::function<bool(int pid)> processAlive;
        // Seconds since boot, not counting sleep: the clock `sentAt` is read from.
        std::function<double()> uptime;
        // Wall clock, seconds since 2001-01-01 UTC.
        std::function<double()> now;
        // One line per refused request, without its content.
        std::function<void(const QString &line)> log;
    };

    WakeListener(PowerSchedule &schedule, Environment environment, QObject *parent = nullptr);
    ~WakeListener() override;

    // The reply body, or none when the request is refused.
    std::optional<QByteArray> reconcile(const QByteArray &body, double sentAt, uint uid, int pid);
    NimboWakeReply updateWakeEvents(const std::set<double> &desired, uint uid);
    void watchProcess(int pid, uint uid);

    // One line about a refusal, never a request's content. At most
    // kLogLinesPerWindow lines a minute: a flood of refusals is counted, not
    // written out. The refusals of the console user's requests are counted
    // apart, so that what is refused to its client is written whatever
    // others flood the log with, and its own processes cannot flood it
    // either; refused and closed connections are counted with others'.
    void log(const QString &line) const;
    void logConsoleUser(const QString &line) const;
    // Unbounded: for what happens once, or once per change.
    void logAlways(const QString &line) const;
    static constexpr int kLogLinesPerWindow = 20;
    static constexpr double kLogWindow = 60.0;

    // The user at the console, if any.
    std::optional<uint> consoleUser() const;

    static QString userTag(uint uid);
    static inline const QString kEventType = QStringLiteral("wake");

    // The latest `sentAt` accepted from any process of the user.
    std::optional<double> lastRequest(uint uid) const;
    // How far a request's `sentAt` may lie ahead of the daemon's own reading
    // of the same clock: the client reads it before sending.
    static constexpr double kMostSentAtLead = 1.0;
    std::optional<int> watchedProcess(uint uid) const;
    bool watchesAnyProcess() const { return !m_processWatches.isEmpty(); }

    // The standard environment: logind, signal 0, CLOCK_MONOTONIC, the wall clock, standard error.
    static Environment systemEnvironment();

signals:
    // A watched process exited and its user's wake events were cancelled.
    void processExited(uint uid, int pid);

private:
    struct Watch
    {
        int pid = 0;
        int pidfd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        ~Watch();
    };

    std::optional<QString> refusal(const QByteArray &body, double sentAt, uint uid, int pid, std::set<double> &dates,
                                   double &now);
    void processDidExit(uint uid, int pid);

    PowerSchedule &m_schedule;
    Environment m_environment;
    // Per user, per process: each keeps an order of its own.
    QHash<uint, QHash<int, double>> m_lastRequest;
    QHash<uint, std::shared_ptr<Watch>> m_processWatches;
    struct LogWindow
    {
        double start = 0;
        int lines = 0;
        int suppressed = 0;
    };
    void logLimited(LogWindow &window, const QString &line, const QString &whose) const;
    mutable LogWindow m_othersLog;
    mutable LogWindow m_consoleUserLog;
};

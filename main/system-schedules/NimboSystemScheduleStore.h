#pragma once

#include "main/system-schedules/NimboSystemScheduleError.h"
#include "main/system-schedules/NimboSystemScheduleSnapshot.h"

#include <functional>
#include <mutex>
#include <memory>

class LockFile;

// The schedule file "schedule.json" in its folder, guarded by an advisory
// lock on "schedule.lock": every change is one locked read-modify-write cycle
// that writes only when something changed; reads take no lock and rely on the
// atomic replacement. Holds nothing that changes, so any thread of any
// process may use a store on the same folder. Every operation throws
// NimboSystemScheduleError.
class NimboSystemScheduleStore
{
public:
    static constexpr int kRuleLimit = 100;
    // How late a due timer may fire and still claim its occurrence.
    static constexpr double kLatenessLimit = 5.0;
    // How old an open claim is before a later cycle closes it as interrupted.
    static constexpr double kInterruptedClaimAge = 300.0;

    // No folder: the default one. No calendar: the user's current one at
    // every computation. No clock: the system's.
    explicit NimboSystemScheduleStore(const QString &directory = QString(),
                                      std::optional<CalendarMath> calendar = std::nullopt,
                                      std::function<double()> now = {});

    // $XDG_DATA_HOME/<bundle id>/SystemActions
    static QString defaultDirectory();
    const QString &directory() const { return m_directory; }
    QString filePath() const;
    double now() const { return m_now(); }

    // Who owns the claims this store makes, and whether a process lives;
    // the real process and boot unless a test says otherwise.
    std::function<qint64()> ownerPID;
    std::function<QString()> bootID;
    std::function<bool(qint64)> processAlive;

    // ---- Reading ---------------------------------------------------------------------------
    NimboSystemScheduleSnapshot snapshot() const;
    // The next occurrence of every rule, by date (rule order on ties); none while paused.
    QList<NimboSystemOccurrence> nextEvents(double after) const;

    // ---- The user's changes ------------------------------------------------------------------
    void save(const NimboSystemRule &rule, bool preservingActivation);
    void move(const QUuid &id, int offset);
    void remove(const QUuid &id);
    void setPaused(bool paused);
    void setWakeBeforeExecution(bool wake);
    void resetExecutionPreferences();
    void clearHistory();
    // After an unreadable file: keeps it aside and starts with no rules,
    // paused. The path of the kept copy; empty when the file was readable and
    // nothing changed.
    QString startEmpty();

    // ---- Claims and records --------------------------------------------------------------------
    QList<NimboSystemClaim> claimScheduled(double at, double now, std::optional<double> suppressingSince);
    std::optional<NimboSystemClaim> claimManual(const QUuid &ruleID, NimboSystemAction approvedAction, double now);
    bool canPerform(const NimboSystemClaim &claim) const;
    // Notes in the file that the claim's action is being started, for an
    // action the process may not survive.
    void markStarted(const NimboSystemClaim &claim, double at);
    void finish(const NimboSystemClaim &claim, NimboMorvitExecutionOutcome outcome,
                const std::optional<QString> &detail, double at);

    // ---- Skip and delay of one occurrence ---------------------------------------------------------
    void skip(const QUuid &ruleID, double at);
    void snooze(const QUuid &ruleID, double at, int minutes);

    // ---- Missed actions ---------------------------------------------------------------------------
    void recordMissedActions(double through, bool afterLaunch, std::optional<double> suppressingSince);

    // ---- Morvit ------------------------------------------------------------------------------------
    void takeOver(const QUuid &ruleID, bool enabled);

    // Five fields: what a claim stands for, whatever bookkeeping it carries.
    static bool sameClaim(const NimboSystemClaim &a, const NimboSystemClaim &b);

    // Throws invalidRule unless the rule's fields are within their ranges.
    static void validate(const NimboSystemRule &rule);

private:
    // The folder made and "schedule.lock" held; the lock goes with the object.
    std::unique_ptr<LockFile> lock() const;
    NimboSystemScheduleSnapshot read() const;
    void noteUnreadable(const QString &problem) const;
    void write(const NimboSystemScheduleSnapshot &snapshot) const;
    template<typename Body>
    auto withState(bool write, Body body) const;
    void reconcileMissedActions(NimboSystemScheduleSnapshot &s, double now, bool afterLaunch,
                                std::optional<double> suppressingSince) const;
    void recoverInterruptedClaims(NimboSystemScheduleSnapshot &s, double now, bool afterLaunch) const;
    const NimboSystemOccurrence nextOf(const NimboSystemScheduleSnapshot &s, const QUuid &ruleID, double at) const;
    NimboSystemClaim newClaim(const QUuid &ruleID, NimboSystemAction action, std::optional<double> scheduledAt,
                              double now) const;

    QString m_directory;
    std::optional<CalendarMath> m_calendar;
    std::function<double()> m_now;
    // The problem of the file the log named last; empty while it reads.
    mutable std::mutex m_reportMutex;
    mutable QString m_reportedProblem;
};

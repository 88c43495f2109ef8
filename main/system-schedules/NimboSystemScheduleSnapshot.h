#pragma once

#include "main/system-schedules/NimboSystemRule.h"
#include "platform/CalendarMath.h"

#include <QHash>
#include <QString>

#include <limits>

enum class NimboMorvitExecutionOutcome { success, failed, skipped, missed };

template<>
struct NimboEnumCases<NimboMorvitExecutionOutcome>
{
    static constexpr bool stored = true;
    static constexpr auto names = std::to_array<const char *>({"success", "failed", "skipped", "missed"});
};

// One computed occurrence of a rule; never stored. `originalDate` is the
// regular occurrence a delayed one stands for (else equal to `date`).
struct NimboSystemOccurrence
{
    NimboSystemRule rule;
    double date = 0;
    std::optional<double> noticeAt;
    double originalDate = 0;

    bool operator==(const NimboSystemOccurrence &) const = default;
};

// One regular occurrence moved to a later instant.
struct NimboSystemDelay
{
    double originalDate = 0;
    double date = 0;
    bool operator==(const NimboSystemDelay &) const = default;
};

// One execution record of the history.
struct NimboSystemHistory
{
    QUuid id;
    std::optional<QUuid> ruleID;
    NimboSystemAction action = NimboSystemAction::displaySleep;
    std::optional<double> scheduledAt;
    double executedAt = 0;
    NimboMorvitExecutionOutcome outcome = NimboMorvitExecutionOutcome::failed;
    std::optional<QString> detail;

    bool operator==(const NimboSystemHistory &) const = default;
};

// An occurrence taken for execution and not finished yet. A run by hand has
// no `scheduledAt`. The owner (process and boot) lets a launch tell a claim of
// a copy that still runs from one left behind; `startedAt` marks an action
// after which the owner may not live to finish the claim (sleep, shut down).
struct NimboSystemClaim
{
    QUuid id;
    QUuid ruleID;
    NimboSystemAction action = NimboSystemAction::displaySleep;
    std::optional<double> scheduledAt;
    double claimedAt = 0;
    std::optional<qint64> ownerPID;
    std::optional<QString> bootID;
    std::optional<double> startedAt;

    bool operator==(const NimboSystemClaim &) const = default;
};

// The whole content of "schedule.json", with the occurrence computation and
// the bookkeeping that every locked cycle of the store works on.
struct NimboSystemScheduleSnapshot
{
    static constexpr int kHistoryLimit = 50;
    static constexpr double kDistantPast = -std::numeric_limits<double>::infinity();

    QList<NimboSystemRule> rules;
    QList<NimboSystemHistory> records;
    bool paused = true;
    std::optional<bool> storedWakeBeforeExecution;
    bool notifiesResults = false;
    QHash<QUuid, double> eligibleAfter;
    QHash<QUuid, double> processedThrough;
    QHash<QUuid, NimboSystemDelay> delayed;
    QHash<QUuid, NimboSystemClaim> claims;
    QSet<QUuid> importedMorvitRuleIDs;
    // Not stored: the calendar of every computation (the store sets it).
    std::optional<CalendarMath> calendarOverride;

    // Stored content only; the calendar plays no part.
    bool operator==(const NimboSystemScheduleSnapshot &other) const;

    bool wakeBeforeExecution() const { return storedWakeBeforeExecution.value_or(false); }
    CalendarMath calendar() const { return calendarOverride ? *calendarOverride : CalendarMath(); }
    const NimboSystemRule *rule(const QUuid &id) const;

    // ---- List operations -------------------------------------------------------------
    void removeRule(const QUuid &id);
    void updateRule(const NimboSystemRule &rule);
    void moveRule(const QUuid &id, int offset);
    // Newest first; the oldest beyond 50 go.
    void append(const NimboSystemHistory &record);

    // ---- Occurrences -------------------------------------------------------------------
    double boundary(const QUuid &id) const;
    std::optional<NimboSystemOccurrence> nextOccurrence(const NimboSystemRule &rule, double after) const;
    std::optional<NimboSystemOccurrence> latestOccurrence(const NimboSystemRule &rule, double through) const;

    // ---- Consumption -------------------------------------------------------------------
    void consume(const NimboSystemOccurrence &occurrence);
    void retireOneTimeRule(const NimboSystemClaim &claim);
    // The rule and its bookkeeping (eligibility, processed, delay) go.
    void dropRule(const QUuid &id);

    // ---- The file ------------------------------------------------------------------------
    QByteArray encoded() const;
    // Throws NimboSystemScheduleError (file) for anything that does not decode.
    static NimboSystemScheduleSnapshot decoded(const QByteArray &data);

private:
    NimboSystemOccurrence regular(const NimboSystemRule &rule, double at) const;
};

/*
 * Keeps the system-action schedule in schedule.json and changes it in cycles that take the lock,
 * read the file, edit a copy and write it back if it differs. A due occurrence is consumed and
 * stored as a claim by claimScheduled; canPerform rechecks that claim against the current state,
 * markStarted stamps it, and finish replaces it with a history record. claimManual enters the same
 * path with no scheduled time. Occurrences that were not claimed become missed or skipped records,
 * and claims left behind by their owner are closed before new ones are made. Plain reads take no
 * lock, so work based on one is compared with the file again before it is stored.
 */
#include "main/system-schedules/NimboSystemScheduleStore.h"

#include "main/shell/Localization.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/LockFile.h"
#include "platform/RunningPrograms.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

using Kind = NimboSystemScheduleError::Kind;
using Outcome = NimboMorvitExecutionOutcome;

// The file never grows near this: 100 rules, 50 records.
constexpr qsizetype kFileLimit = 16 * 1024 * 1024;

NimboSystemHistory record(const QUuid &ruleID, NimboSystemAction action, std::optional<double> scheduledAt,
                          double executedAt, Outcome outcome, std::optional<QString> detail = std::nullopt)
{
    return {QUuid::createUuid(), ruleID, action, scheduledAt, executedAt, outcome, std::move(detail)};
}

} // namespace

// An empty directory selects the default one, and a missing clock selects the current UTC time.
// The process id, boot id and liveness lookups are replaceable members; the code that uses them
// checks first whether they are set.
NimboSystemScheduleStore::NimboSystemScheduleStore(const QString &directory, std::optional<CalendarMath> calendar,
                                                   std::function<double()> now)
    : ownerPID([] { return QCoreApplication::applicationPid(); })
    , bootID(RunningPrograms::bootID)
    , processAlive(RunningPrograms::isAlive)
    , m_directory(directory.isEmpty() ? defaultDirectory() : directory)
    , m_calendar(std::move(calendar))
    , m_now(now ? std::move(now) : [] { return Clock::referenceSeconds(QDateTime::currentDateTimeUtc()); })
{
    // What writers killed mid-write left behind; a running writer holds its own.
    AtomicFile::removeStaleTemporaries(filePath());
}

QString NimboSystemScheduleStore::defaultDirectory()
{
    return AppPaths::applicationSupport() + QStringLiteral("/SystemActions");
}

QString NimboSystemScheduleStore::filePath() const { return m_directory + QStringLiteral("/schedule.json"); }

// The owner fields and startedAt are left out on purpose: a caller still holds the claim as it was
// made, and after markStarted the stored one differs in startedAt. Comparing whole claims would
// make finish ignore every action that had been marked as started.
bool NimboSystemScheduleStore::sameClaim(const NimboSystemClaim &a, const NimboSystemClaim &b)
{
    return a.id == b.id && a.ruleID == b.ruleID && a.action == b.action && a.scheduledAt == b.scheduledAt
        && a.claimedAt == b.claimedAt;
}

// ---- The file ---------------------------------------------------------------------------------------

NimboSystemScheduleSnapshot NimboSystemScheduleStore::read() const
{
    NimboSystemScheduleSnapshot s;
    try {
        const AtomicFile::ReadResult file = AtomicFile::read(filePath(), kFileLimit);
        if (!file.error.isEmpty())
            throw NimboSystemScheduleError(Kind::file, file.error);
        if (file.tooLarge)
            throw NimboSystemScheduleError(Kind::file, QStringLiteral("the file is larger than %1 MB").arg(kFileLimit >> 20));
        // A file that does not exist is no error: the default snapshot stands, with no rules and
        // paused set to true.
        if (file.exists)
            s = NimboSystemScheduleSnapshot::decoded(file.data);
    } catch (const NimboSystemScheduleError &e) {
        if (e.kind() != Kind::file)
            throw;
        noteUnreadable(e.detail());
        throw e.reported();
    }
    // A good read clears the remembered problem, so the same failure is logged again if it comes
    // back later.
    noteUnreadable(QString());
    // With no fixed calendar a new one is made for every read, so occurrences are computed with
    // the calendar of that moment. It is not part of the stored content and has to be set again
    // after decoding.
    s.calendarOverride = m_calendar ? *m_calendar : CalendarMath();
    return s;
}

void NimboSystemScheduleStore::noteUnreadable(const QString &problem) const
{
    // Every operation reads the file, many times a minute: the log says it
    // once, and again only when the problem changes.
    std::lock_guard lock(m_reportMutex);
    if (problem == m_reportedProblem)
        return;
    m_reportedProblem = problem;
    if (!problem.isEmpty())
        qWarning("System schedule file %s could not be read (%s); it is left as it is, and no system action runs "
                 "until it is repaired or removed",
                 qPrintable(filePath()), qPrintable(problem));
}

NimboSystemScheduleSnapshot NimboSystemScheduleStore::snapshot() const { return read(); }

void NimboSystemScheduleStore::write(const NimboSystemScheduleSnapshot &snapshot) const
{
    QString error;
    if (!AtomicFile::write(filePath(), snapshot.encoded(), 0600, &error))
        throw NimboSystemScheduleError(Kind::file, error);
}

std::unique_ptr<LockFile> NimboSystemScheduleStore::lock() const
{
    QString error;
    // The directory has to exist before the lock file can be created in it. The lock lasts as long
    // as the returned object, so callers keep it in a variable for the whole cycle.
    if (!AtomicFile::ensureDirectory(m_directory, 0700, &error))
        throw NimboSystemScheduleError(Kind::file, error);
    auto lock = std::make_unique<LockFile>(m_directory + QStringLiteral("/schedule.lock"));
    if (!lock->isLocked())
        throw NimboSystemScheduleError(Kind::storage);
    return lock;
}

// Runs one cycle under the lock. The body edits a copy, and an exception from it leaves the file
// as it was; an unchanged copy is not written either. With write set to false, whatever the body
// changes is discarded. The body must not call a method that takes the lock itself, since the lock
// is already held here.
template<typename Body>
auto NimboSystemScheduleStore::withState(bool write, Body body) const
{
    const auto held = lock();
    const NimboSystemScheduleSnapshot original = read();
    NimboSystemScheduleSnapshot working = original;
    if constexpr (std::is_void_v<decltype(body(working))>) {
        body(working);
        if (write && !(working == original))
            this->write(working);
    } else {
        auto result = body(working);
        // The write comes before the return: if it throws, the caller gets no result, so a claim
        // is not handed out unless it has been stored.
        if (write && !(working == original))
            this->write(working);
        return result;
    }
}

QString NimboSystemScheduleStore::startEmpty()
{
    // Returns an empty string when the file can be read and nothing had to be done, else the place
    // where the unreadable file was put. The read is repeated under the lock because another copy
    // may have replaced the file in the meantime.
    const auto held = lock();
    try {
        read();
        return QString();
    } catch (const NimboSystemScheduleError &) {
    }
    // The old file is moved out of the way first; if that fails, the empty schedule is not written
    // and the unreadable content stays in place.
    const QString aside = AtomicFile::keepAside(filePath());
    if (aside.isEmpty())
        throw NimboSystemScheduleError(Kind::storage);
    write(NimboSystemScheduleSnapshot());
    return aside;
}

// ---- Reading -------------------------------------------------------------------------------------------

QList<NimboSystemOccurrence> NimboSystemScheduleStore::nextEvents(double after) const
{
    const NimboSystemScheduleSnapshot s = snapshot();
    QList<NimboSystemOccurrence> events;
    if (s.paused)
        return events;
    for (const NimboSystemRule &rule : s.rules)
        if (const auto next = s.nextOccurrence(rule, after))
            events.append(*next);
    // The stable sort keeps events with the same date in the order of the rule list.
    std::stable_sort(events.begin(), events.end(),
                     [](const NimboSystemOccurrence &a, const NimboSystemOccurrence &b) { return a.date < b.date; });
    return events;
}

// ---- The user's changes -----------------------------------------------------------------------------------

void NimboSystemScheduleStore::validate(const NimboSystemRule &rule)
{
    const auto fail = [] { throw NimboSystemScheduleError(Kind::invalidRule); };
    if (!rule.timeProblem().isEmpty())
        fail();
    if (!rule.oneTimeDate && rule.weekdays.isEmpty())
        fail();
}

void NimboSystemScheduleStore::save(const NimboSystemRule &given, bool preservingActivation)
{
    validate(given);
    withState(true, [&](NimboSystemScheduleSnapshot &s) {
        NimboSystemRule r = given;
        const NimboSystemRule *found = s.rule(r.id);
        // A copy, because the pointer refers into the rule list, which is changed below while the
        // old values are still needed for the comparison.
        const std::optional<NimboSystemRule> existing = found ? std::optional(*found) : std::nullopt;
        if (preservingActivation) {
            // With preservingActivation the caller edits a known rule: the enabled and imported
            // flags come from the stored one, and a rule removed in the meantime is an error
            // instead of being added again.
            if (!existing)
                throw NimboSystemScheduleError(Kind::ruleNotFound);
            r.enabled = existing->enabled;
            r.importedFromMorvit = existing->importedFromMorvit;
        }
        // The imported mark sticks: a save cannot clear it, and an imported rule cannot be saved
        // as enabled. takeOver is the way to clear it.
        if ((existing && existing->importedFromMorvit) || r.importedFromMorvit) {
            if (r.enabled)
                throw NimboSystemScheduleError(Kind::requiresMorvitHandoff);
            r.importedFromMorvit = true;
        }
        const double now = m_now();
        // A one-time date that gives no occurrence counts as the distant past, so an enabled rule
        // is refused for it just as for a time that has passed. A disabled rule may keep such a
        // date.
        if (r.enabled && r.oneTimeDate && r.oneTimeOccurrence(s.calendar()).value_or(s.kDistantPast) <= now)
            throw NimboSystemScheduleError(Kind::invalidRule);
        if (!existing) {
            if (s.rules.size() >= kRuleLimit)
                throw NimboSystemScheduleError(Kind::tooManyRules);
            s.rules.append(r);
        } else {
            s.updateRule(r);
        }
        // A new rule, or a change of time, days, date or action, counts as timing; a mere switch
        // of enabled counts as activation. Any other edit returns below and leaves the bookkeeping
        // alone, so a pending delay survives it.
        const bool timing = !existing || existing->hour != r.hour || existing->minute != r.minute
            || existing->weekdays != r.weekdays || existing->oneTimeDate != r.oneTimeDate || existing->action != r.action;
        const bool activation = !timing && existing->enabled != r.enabled;
        if (!timing && !activation)
            return;
        // Eligibility starts now, so a rule moved at 10:00 to 09:00 does not count today's 09:00
        // as due. A delay belonged to the former setting and goes.
        s.eligibleAfter[r.id] = now;
        s.delayed.remove(r.id);
        // The processed mark refers to the old times and is dropped only with them. After a mere
        // switch off and on it stays, so an occurrence already handled remains handled.
        if (timing)
            s.processedThrough.remove(r.id);
    });
}

void NimboSystemScheduleStore::move(const QUuid &id, int offset)
{
    withState(true, [&](NimboSystemScheduleSnapshot &s) { s.moveRule(id, offset); });
}

void NimboSystemScheduleStore::remove(const QUuid &id)
{
    withState(true, [&](NimboSystemScheduleSnapshot &s) { s.dropRule(id); });
}

void NimboSystemScheduleStore::setPaused(bool paused)
{
    withState(true, [&](NimboSystemScheduleSnapshot &s) {
        if (s.paused == paused)
            return;
        s.paused = paused;
        if (paused)
            return;
        // What fell due during the pause never runs.
        const double now = m_now();
        // Iterates over a copy because dropRule changes the list inside the loop.
        const QList<NimboSystemRule> before = s.rules;
        for (const NimboSystemRule &rule : before) {
            // Recurring rules need no record here; raising their eligibility below is enough. A
            // one-time rule has no later occurrence, so it is recorded as skipped and removed.
            if (!rule.isOneTime())
                continue;
            const auto latest = s.latestOccurrence(rule, now);
            if (!latest)
                continue;
            s.consume(*latest);
            s.append(record(rule.id, rule.action, latest->date, now, Outcome::skipped));
            s.dropRule(rule.id);
        }
        // The later of both instants wins, so resuming cannot pull back a boundary that already
        // lies beyond now.
        for (const NimboSystemRule &rule : std::as_const(s.rules))
            s.eligibleAfter[rule.id] = std::max(now, s.eligibleAfter.value(rule.id, s.kDistantPast));
        // A delay whose new time passed during the pause goes with it; one that still lies ahead
        // is kept and can run.
        s.delayed.removeIf([&](const auto &entry) { return entry.value().date <= now; });
    });
}

void NimboSystemScheduleStore::setWakeBeforeExecution(bool wake)
{
    withState(true, [&](NimboSystemScheduleSnapshot &s) { s.storedWakeBeforeExecution = wake; });
}

void NimboSystemScheduleStore::resetExecutionPreferences()
{
    withState(true, [&](NimboSystemScheduleSnapshot &s) {
        s.paused = true;
        s.storedWakeBeforeExecution = false;
    });
}

void NimboSystemScheduleStore::clearHistory()
{
    withState(true, [&](NimboSystemScheduleSnapshot &s) { s.records.clear(); });
}

// ---- Claims and records -----------------------------------------------------------------------------------

NimboSystemClaim NimboSystemScheduleStore::newClaim(const QUuid &ruleID, NimboSystemAction action,
                                                    std::optional<double> scheduledAt, double now) const
{
    NimboSystemClaim claim{QUuid::createUuid(), ruleID, action, scheduledAt, now, std::nullopt, std::nullopt,
                           std::nullopt};
    if (ownerPID)
        claim.ownerPID = ownerPID();
    // An unknown boot is stored as no value, never as an empty string. Recovery requires a boot id
    // on the claim before it accepts the owner as running.
    if (bootID) {
        const QString boot = bootID();
        if (!boot.isEmpty())
            claim.bootID = boot;
    }
    return claim;
}

QList<NimboSystemClaim> NimboSystemScheduleStore::claimScheduled(double at, double now,
                                                                 std::optional<double> suppressingSince)
{
    // A call before the due time claims nothing and does not touch the file.
    if (now < at)
        return {};
    // Too late to run, so the occurrence is recorded instead. The limits fit together: with a
    // limit of 5 seconds, at = 1000 and now = 1006, the missed pass looks through 1001 and
    // therefore includes 1000.
    if (now - at > kLatenessLimit) {
        recordMissedActions(now, false, suppressingSince);
        return {};
    }
    return withState(true, [&](NimboSystemScheduleSnapshot &s) {
        QList<NimboSystemClaim> made;
        // Old claims are closed first; otherwise one left behind could count below as a conflict
        // with an opposite action.
        recoverInterruptedClaims(s, now, false);
        if (s.paused)
            return made;
        // All due occurrences are collected before any is consumed, so two conflicting rules both
        // find each other, even after the first has been handled. Each entry carries its own copy
        // of the rule, which stays valid after dropRule.
        QList<NimboSystemOccurrence> due;
        for (const NimboSystemRule &rule : std::as_const(s.rules))
            if (const auto latest = s.latestOccurrence(rule, at))
                due.append(*latest);
        for (const NimboSystemOccurrence &o : std::as_const(due)) {
            const NimboSystemRule &rule = o.rule;
            // Only an occurrence exactly at the requested instant is claimed. One found at an
            // earlier date belongs to an instant that was not served and is recorded further down.
            if (!suppressingSince && o.date == at) {
                s.consume(o);
                const auto opposite = NimboSystemActions::opposite(rule.action);
                bool conflict = false;
                // Opposite actions at the same instant both fail: with one rule switching on and
                // another off at 1000, neither is claimed, so the result does not depend on their
                // order. An open claim for the opposite action, scheduled or by hand, also makes
                // this one fail.
                if (opposite) {
                    for (const NimboSystemOccurrence &other : std::as_const(due))
                        conflict |= other.date == o.date && other.rule.action == *opposite;
                    for (const NimboSystemClaim &claim : std::as_const(s.claims))
                        conflict |= claim.action == *opposite;
                }
                if (conflict) {
                    s.append(record(rule.id, rule.action, o.date, now, Outcome::failed, L("同一时间的 Wi‑Fi 动作冲突。")));
                    if (rule.isOneTime())
                        s.dropRule(rule.id);
                    continue;
                }
                // The occurrence is consumed, but a one-time rule stays in the list for now,
                // because canPerform needs to find it. It is left to retireOneTimeRule when the
                // claim ends.
                const NimboSystemClaim claim = newClaim(rule.id, rule.action, o.date, now);
                s.claims.insert(claim.id, claim);
                made.append(claim);
                continue;
            }
            // Separates skipped from missed by the start of the suppression. With suppressingSince
            // = 900 and at = now = 1000, an occurrence at 950 is skipped and one at 850 is missed.
            // An occurrence at the requested instant gets here only under suppression and counts
            // as skipped even if the given start is later.
            const bool skipped = (suppressingSince && o.date >= std::min(now, *suppressingSince)) || o.date == at;
            s.consume(o);
            if (rule.isOneTime())
                s.dropRule(rule.id);
            s.append(skipped ? record(rule.id, rule.action, o.date, now, Outcome::skipped, L("当前模式中暂停"))
                             : record(rule.id, rule.action, o.date, now, Outcome::missed));
        }
        return made;
    });
}

bool NimboSystemScheduleStore::canPerform(const NimboSystemClaim &claim) const
{
    // Meant for the moment just before the action: the user may have paused, edited or removed the
    // rule since the claim was made. Nothing is written.
    return withState(false, [&](NimboSystemScheduleSnapshot &s) {
        const auto stored = s.claims.constFind(claim.id);
        if (stored == s.claims.constEnd() || !sameClaim(*stored, claim))
            return false;
        const NimboSystemRule *rule = s.rule(claim.ruleID);
        if (!rule || rule->action != claim.action || rule->importedFromMorvit)
            return false;
        // A run by hand has no scheduled time; pause, enabled and eligibility do not hold it back.
        if (!claim.scheduledAt)
            return true;
        // Eligibility later than the claim means that the rule was saved with new timing or
        // reactivated after claiming. A claim made at 1000 is refused once the rule is eligible
        // only from 1002. One-time rules pass without being enabled.
        return !s.paused && (rule->enabled || rule->isOneTime())
            && s.eligibleAfter.value(rule->id, s.kDistantPast) <= claim.claimedAt;
    });
}

void NimboSystemScheduleStore::markStarted(const NimboSystemClaim &claim, double at)
{
    withState(true, [&](NimboSystemScheduleSnapshot &s) {
        const auto stored = s.claims.find(claim.id);
        if (stored != s.claims.end() && sameClaim(*stored, claim))
            stored->startedAt = at;
    });
}

void NimboSystemScheduleStore::finish(const NimboSystemClaim &claim, Outcome outcome,
                                      const std::optional<QString> &detail, double at)
{
    withState(true, [&](NimboSystemScheduleSnapshot &s) {
        // A claim that is already gone, finished before or closed by recovery, is ignored, so it
        // leaves one history record and not two. The caller's copy is used after the removal
        // because the iterator is no longer valid then.
        const auto stored = s.claims.constFind(claim.id);
        if (stored == s.claims.constEnd() || !sameClaim(*stored, claim))
            return;
        s.claims.remove(claim.id);
        s.append(record(claim.ruleID, claim.action, claim.scheduledAt, at, outcome, detail));
        s.retireOneTimeRule(claim);
    });
}

std::optional<NimboSystemClaim> NimboSystemScheduleStore::claimManual(const QUuid &ruleID,
                                                                     NimboSystemAction approvedAction, double now)
{
    return withState(true, [&](NimboSystemScheduleSnapshot &s) -> std::optional<NimboSystemClaim> {
        recoverInterruptedClaims(s, now, false);
        const NimboSystemRule *rule = s.rule(ruleID);
        if (!rule)
            return std::nullopt;
        if (rule->importedFromMorvit)
            throw NimboSystemScheduleError(Kind::requiresMorvitHandoff);
        // The user approved a particular action; if the rule has been given another one since, the
        // run is refused instead of performing something that was not confirmed.
        if (rule->action != approvedAction)
            throw NimboSystemScheduleError(Kind::staleOccurrence);
        const auto opposite = NimboSystemActions::opposite(approvedAction);
        // One open claim per rule is allowed, and none beside its opposite action. This is
        // reported as no claim, like a missing rule, while the cases above throw.
        for (const NimboSystemClaim &claim : std::as_const(s.claims))
            if (claim.ruleID == ruleID || (opposite && claim.action == *opposite))
                return std::nullopt;
        const NimboSystemClaim claim = newClaim(ruleID, approvedAction, std::nullopt, now);
        s.claims.insert(claim.id, claim);
        return claim;
    });
}

// ---- Skip and delay ----------------------------------------------------------------------------------------

const NimboSystemOccurrence NimboSystemScheduleStore::nextOf(const NimboSystemScheduleSnapshot &s, const QUuid &ruleID,
                                                              double at) const
{
    // Throws each time it is called, so the dereferences below are reached only with a rule and an
    // occurrence present.
    const auto stale = [] { throw NimboSystemScheduleError(Kind::staleOccurrence); };
    if (s.paused || at < m_now())
        stale();
    const NimboSystemRule *rule = s.rule(ruleID);
    if (!rule)
        stale();
    // The search starts one second early so that it can find the occurrence at the instant itself.
    // For at = 1000 it starts from 999 and must return exactly 1000; any other date means that the
    // caller's view of the schedule is outdated.
    const auto next = s.nextOccurrence(*rule, at - 1);
    if (!next || next->date != at)
        stale();
    return *next;
}

void NimboSystemScheduleStore::skip(const QUuid &ruleID, double at)
{
    withState(true, [&](NimboSystemScheduleSnapshot &s) {
        // The occurrence holds its own copy of the rule, so its action and type can still be read
        // after consumption.
        const NimboSystemOccurrence o = nextOf(s, ruleID, at);
        s.consume(o);
        s.append(record(ruleID, o.rule.action, at, m_now(), Outcome::skipped));
        if (o.rule.isOneTime())
            s.dropRule(ruleID);
    });
}

void NimboSystemScheduleStore::snooze(const QUuid &ruleID, double at, int minutes)
{
    if (minutes != 15 && minutes != 30)
        throw NimboSystemScheduleError(Kind::invalidDelay);
    withState(true, [&](NimboSystemScheduleSnapshot &s) {
        const NimboSystemOccurrence o = nextOf(s, ruleID, at);
        // The new time counts from the date now in force, while the original date is carried
        // along. An occurrence at 1000 delayed by 15 minutes moves to 1900; a further 30 minutes
        // move it to 3700, still standing for 1000. The insert replaces the earlier delay of the
        // rule.
        s.delayed.insert(ruleID, NimboSystemDelay{o.originalDate, o.date + minutes * 60.0});
    });
}

// ---- Missed actions and interrupted claims ---------------------------------------------------------------------

void NimboSystemScheduleStore::recordMissedActions(double through, bool afterLaunch,
                                                   std::optional<double> suppressingSince)
{
    // Computed without the lock; written only over the state it was computed from.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The walk through past occurrences may take long, so it runs without blocking other users
        // of the file. If the result equals what was read, no lock is taken at all.
        const NimboSystemScheduleSnapshot read = snapshot();
        NimboSystemScheduleSnapshot reconciled = read;
        reconcileMissedActions(reconciled, through, afterLaunch, suppressingSince);
        if (reconciled == read)
            return;
        const bool replaced = withState(true, [&](NimboSystemScheduleSnapshot &s) {
            // Another writer got in between: storing the result would erase its change, so the
            // pass starts again from the new state. After two such attempts the computation runs
            // under the lock, where it cannot be overtaken.
            if (!(s == read))
                return false;
            s = reconciled;
            return true;
        });
        if (replaced)
            return;
    }
    withState(true, [&](NimboSystemScheduleSnapshot &s) { reconcileMissedActions(s, through, afterLaunch, suppressingSince); });
}

void NimboSystemScheduleStore::reconcileMissedActions(NimboSystemScheduleSnapshot &s, double now, bool afterLaunch,
                                                      std::optional<double> suppressingSince) const
{
    // Comes before the pause check, so interrupted claims are closed even while the schedule is
    // paused.
    recoverInterruptedClaims(s, now, afterLaunch);
    if (s.paused)
        return;
    struct Pending
    {
        qsizetype order;
        NimboSystemOccurrence occurrence;
    };
    // An occurrence of the last five seconds may still be claimed by its due
    // timer, in this copy or another one that runs on the same file: it is
    // left to that claim, or to the next pass.
    const double settled = now - kLatenessLimit;
    QList<Pending> pending;
    for (qsizetype i = 0; i < s.rules.size(); ++i)
        if (const auto latest = s.latestOccurrence(s.rules[i], settled))
            pending.append({i, *latest});
    // Holds the latest occurrence of each rule, saved before the walk below moves the pending
    // entries back in time. Consuming these also settles older occurrences that find no room among
    // the 50 records.
    QList<NimboSystemOccurrence> consume;
    for (const Pending &p : std::as_const(pending))
        consume.append(p.occurrence);
    // Newest first across rules, at most 50 in all.
    QList<NimboSystemOccurrence> found;
    // Merges the rules from newest to oldest, taking the latest pending date each time. For equal
    // dates the rule further down the list is taken first.
    while (found.size() < NimboSystemScheduleSnapshot::kHistoryLimit && !pending.isEmpty()) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < pending.size(); ++i) {
            const Pending &b = pending[best], &c = pending[i];
            if (b.occurrence.date < c.occurrence.date || (b.occurrence.date == c.occurrence.date && b.order < c.order))
                best = i;
        }
        found.append(pending[best].occurrence);
        // Steps back by a millisecond so that the search does not return the same occurrence
        // again. A rule with nothing earlier leaves the list.
        const auto previous = s.latestOccurrence(pending[best].occurrence.rule, pending[best].occurrence.date - 0.001);
        if (previous)
            pending[best].occurrence = *previous;
        else
            pending.removeAt(best);
    }
    // Done after the walk, because consuming changes the very state that latestOccurrence works
    // on.
    for (const NimboSystemOccurrence &o : std::as_const(consume)) {
        s.consume(o);
        if (o.rule.isOneTime())
            s.dropRule(o.rule.id);
    }
    // Walks backwards so that the oldest is appended first: found dates 300, 200, 100 are added as
    // 100, 200, 300, and the newest ends up at the front of the history.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const bool suppressed = suppressingSince && it->date >= std::min(now, *suppressingSince);
        s.append(suppressed ? record(it->rule.id, it->rule.action, it->date, now, Outcome::skipped, L("当前模式中暂停"))
                            : record(it->rule.id, it->rule.action, it->date, now, Outcome::missed));
    }
}

void NimboSystemScheduleStore::recoverInterruptedClaims(NimboSystemScheduleSnapshot &s, double now,
                                                        bool afterLaunch) const
{
    const QString boot = bootID ? bootID() : QString();
    // A copy of the claims, since the loop removes from the hash.
    const QList<NimboSystemClaim> open = s.claims.values();
    for (const NimboSystemClaim &claim : open) {
        // Age alone ends a claim, even if its owner still runs. After a launch, a younger claim is
        // closed too unless its owner is shown to be another live process of the same boot. The
        // boot id matters because process ids are reused after a restart; a claim with this
        // process's own id does not count as having a running owner.
        bool interrupted = now - claim.claimedAt > kInterruptedClaimAge;
        if (afterLaunch) {
            // A claim of a copy that still runs in this boot is that copy's to finish.
            const bool ownerRuns = claim.ownerPID && claim.bootID && *claim.bootID == boot && processAlive
                && processAlive(*claim.ownerPID) && !(ownerPID && ownerPID() == *claim.ownerPID);
            interrupted |= !ownerRuns;
        }
        if (!interrupted)
            continue;
        s.claims.remove(claim.id);
        // An action the owner did not outlive was started: it counts as done.
        if (claim.startedAt && NimboSystemActions::isTerminal(claim.action))
            s.append(record(claim.ruleID, claim.action, claim.scheduledAt, now, Outcome::success));
        else
            s.append(record(claim.ruleID, claim.action, claim.scheduledAt, now, Outcome::failed,
                            L("未收到系统动作的完成结果。")));
        // The rule is retired along with the claim, as finish does, since no later finish will
        // find this claim.
        s.retireOneTimeRule(claim);
    }
}

// ---- Morvit ---------------------------------------------------------------------------------------------------

void NimboSystemScheduleStore::takeOver(const QUuid &ruleID, bool enabled)
{
    withState(true, [&](NimboSystemScheduleSnapshot &s) {
        const NimboSystemRule *found = s.rule(ruleID);
        if (!found)
            throw NimboSystemScheduleError(Kind::ruleNotFound);
        if (!found->importedFromMorvit)
            return;
        const double now = m_now();
        // A copy, because updateRule changes the list that the pointer refers into.
        NimboSystemRule rule = *found;
        // A one-time rule whose date has passed, or gives no occurrence, is taken over but stays
        // disabled, whatever the caller asked for; otherwise it would be active with nothing left
        // to run.
        const bool stillDue = !rule.isOneTime() || rule.oneTimeOccurrence(s.calendar()).value_or(s.kDistantPast) > now;
        rule.importedFromMorvit = false;
        rule.enabled = stillDue && enabled;
        s.updateRule(rule);
        // Counting starts at the takeover, so occurrences from the time before it are not treated
        // as missed by this schedule.
        s.eligibleAfter[ruleID] = now;
    });
}

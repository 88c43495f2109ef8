/*
 * Takes a claim from the store through a performed action to a recorded outcome. The entry points
 * post a block to a queue, and the block hands its result to the main thread through a completion.
 * Scheduled and manual runs both go through execute, which asks the store, then the caller's
 * decision, then the platform, and finishes the claim with what came of it. Missed-action
 * bookkeeping has a queue of its own, so it has no fixed order against running actions. A null
 * Failure means success throughout.
 */
#include "main/system-schedules/NimboSystemScheduleRunner.h"

#include "main/shell/Localization.h"
#include "platform/AppPaths.h"

#include <QDebug>

namespace NimboSystemScheduleRunner {

namespace {

using Outcome = NimboMorvitExecutionOutcome;
using RunnerKind = NimboSystemRunnerError::Kind;

// Returns the shared base type so that runner errors, store errors and success (null) fit one
// result. Kinds that need neither a status nor a reason leave them at 0 and empty.
Failure runnerFailure(RunnerKind kind, int status = 0, const QString &reason = QString())
{
    return std::make_shared<NimboSystemRunnerError>(kind, status, reason);
}

QString missingText(SystemActions::Missing missing)
{
    switch (missing) {
    case SystemActions::Missing::sessionManager: return L("没有可用的登录管理服务（logind）。");
    case SystemActions::Missing::displayPower: return L("这个桌面不提供让显示器休眠的接口。");
    case SystemActions::Missing::networkManager: return L("没有可用的网络管理服务（NetworkManager）。");
    case SystemActions::Missing::nothing: break;
    }
    // Reached for `nothing`: the error then carries an empty reason.
    return QString();
}

// What did not happen when the system turned an action down.
QString rejectedText(NimboSystemAction action)
{
    switch (action) {
    case NimboSystemAction::disconnectWifi: return L("Wi-Fi 没有关闭。");
    case NimboSystemAction::connectWifi: return L("Wi-Fi 没有打开。");
    case NimboSystemAction::displaySleep: return L("显示器没有进入睡眠。");
    case NimboSystemAction::lockScreen: return L("屏幕没有锁定。");
    case NimboSystemAction::systemSleep: return L("电脑没有进入睡眠。");
    case NimboSystemAction::shutdown: return L("电脑没有关机。");
    }
    return QString();
}

// Runs a block on the runner's thread that may throw either kind of failure.
template<typename Work>
Failure capture(Work work)
{
    // The caught error is copied to the heap under its own type, so it outlives the handler and
    // can travel to the main thread. An exception of another type passes through.
    try {
        return work();
    } catch (const NimboSystemScheduleError &e) {
        return std::make_shared<NimboSystemScheduleError>(e);
    } catch (const NimboSystemRunnerError &e) {
        return std::make_shared<NimboSystemRunnerError>(e);
    }
}

} // namespace

// Both live as long as the process: a block still waiting for the main
// thread when the program ends must not hold up its exit.
NimboSerialQueue &queue()
{
    static auto *q = new NimboSerialQueue(QStringLiteral("Nimbrella.SystemScheduleRunner"));
    return *q;
}

NimboSerialQueue &reconciliationQueue()
{
    static auto *q = new NimboSerialQueue(QStringLiteral("Nimbrella.SystemScheduleReconciliation"));
    return *q;
}

SystemActions::Action platformAction(NimboSystemAction action)
{
    switch (action) {
    case NimboSystemAction::disconnectWifi: return SystemActions::Action::wifiOff;
    case NimboSystemAction::connectWifi: return SystemActions::Action::wifiOn;
    case NimboSystemAction::displaySleep: return SystemActions::Action::displaySleep;
    case NimboSystemAction::lockScreen: return SystemActions::Action::lockScreen;
    case NimboSystemAction::systemSleep: return SystemActions::Action::suspend;
    case NimboSystemAction::shutdown: return SystemActions::Action::powerOff;
    }
    return SystemActions::Action::displaySleep;
}

// The action matters for two answers: a permission failure, where locking has its own kind, and a
// rejection, whose words say what did not happen.
Failure failureOf(NimboSystemAction action, const SystemActions::Result &result)
{
    using F = SystemActions::Failure;
    switch (result.failure) {
    case F::none: return nullptr;
    case F::unavailable: return runnerFailure(RunnerKind::unavailable, 0, missingText(result.missing));
    case F::timedOut: return runnerFailure(RunnerKind::timedOut);
    case F::wifiUnavailable: return runnerFailure(RunnerKind::wifiUnavailable);
    case F::permission:
        return runnerFailure(action == NimboSystemAction::lockScreen ? RunnerKind::lockPermission
                                                                     : RunnerKind::automationPermission);
    case F::notConfirmed: return runnerFailure(RunnerKind::lockNotConfirmed);
    case F::rejected: {
        // A refused disconnectWifi with the detail "busy" reads, before translation, "Wi-Fi 没有关闭。
        // 系统的回答：busy"; without a detail the first sentence stands alone.
        QString words = rejectedText(action);
        if (!result.detail.isEmpty())
            words = L("%@ 系统的回答：%@", words, result.detail);
        return runnerFailure(RunnerKind::actionRejected, result.status, words);
    }
    }
    // An answer outside the listed cases counts as a failure, so it can't be recorded as a
    // success.
    return runnerFailure(RunnerKind::unavailable);
}

// Paths that return have finished the claim exactly once, whether it was skipped, missed, failed
// or done. A new early return must do the same, or the claim stays open in the store.
Failure execute(const NimboSystemClaim &claim, NimboSystemScheduleStore &store, SystemActions &actions,
                const Decision &decision, bool *performed)
{
    // Shared by the paths that never try the action. The caller can't tell them apart by the
    // error; the recorded outcome and `performed` do that.
    const auto unavailable = runnerFailure(RunnerKind::unavailable);
    if (!store.canPerform(claim)) {
        store.finish(claim, Outcome::skipped, std::nullopt, store.now());
        return unavailable;
    }
    // Asked on the calling thread as late as possible, after the store has agreed. Through the
    // queued entry points that is not the main thread, so the decision must be callable there.
    switch (decision(claim)) {
    case ScheduledDecision::run: break;
    case ScheduledDecision::skip:
        store.finish(claim, Outcome::skipped, std::nullopt, store.now());
        return unavailable;
    case ScheduledDecision::missed:
        store.finish(claim, Outcome::missed, std::nullopt, store.now());
        return unavailable;
    // This case and the next are stored as skipped too; the detail text sets them apart from a
    // plain skip.
    case ScheduledDecision::meetingMode:
        store.finish(claim, Outcome::skipped, L("当前模式中暂停"), store.now());
        return unavailable;
    case ScheduledDecision::presentation:
        store.finish(claim, Outcome::skipped, L("屏幕镜像期间跳过"), store.now());
        return unavailable;
    }
    // This process may not outlive a suspend or power off long enough to
    // finish the claim: the file says that it was started.
    if (NimboSystemActions::isTerminal(claim.action))
        store.markStarted(claim, store.now());
    // Set before the attempt, so an action that was tried and failed still counts as performed;
    // runScheduled relies on this.
    if (performed)
        *performed = true;
    const Failure failure = failureOf(claim.action, actions.perform(platformAction(claim.action)));
    if (failure)
        store.finish(claim, Outcome::failed, failure->description(), store.now());
    else
        store.finish(claim, Outcome::success, std::nullopt, store.now());
    return failure;
}

// The claims and the store are held by the block, but `actions` is captured by reference and must
// outlive it. The decision and the completion are called without a check, so both must be set. The
// completion comes once for the whole batch, also when nothing failed.
void runScheduled(const QList<NimboSystemClaim> &claims, Store store, SystemActions &actions, Decision decision,
                  std::function<void(const QList<ScheduledFailure> &)> completion)
{
    queue().async([claims, store, &actions, decision, completion] {
        QList<ScheduledFailure> failed;
        for (const NimboSystemClaim &claim : claims) {
            try {
                bool performed = false;
                // Skipped and missed claims also return a failure, so `performed` filters them
                // out. Of three claims, one skipped, one rejected by the system and one
                // successful, the list gets the second alone.
                if (const Failure failure = execute(claim, *store, actions, decision, &performed); failure && performed)
                    failed.append({claim.action, failure->description()});
            } catch (const NimboSystemFailure &e) {
                // An error thrown by the store ends this claim but not the batch: it is logged and
                // the loop goes on with the next one.
                qWarning().noquote() << QStringLiteral("Nimbrella system action history: %1").arg(e.description());
            }
        }
        NimboSerialQueue::onMain([completion, failed] { completion(failed); });
    });
}

// The approved action goes to the store with the rule's ID, and without a claim nothing runs. A
// skip by the decision also reaches the completion as a failure. The ID is copied into the block,
// while `actions` must outlive it.
void runManually(const QUuid &ruleID, NimboSystemAction approvedAction, Store store, SystemActions &actions,
                 Decision decision, Completion completion)
{
    queue().async([=, &actions] {
        const Failure result = capture([&]() -> Failure {
            const auto claim = store->claimManual(ruleID, approvedAction, store->now());
            if (!claim)
                return runnerFailure(RunnerKind::unavailable);
            return execute(*claim, *store, actions, decision);
        });
        NimboSerialQueue::onMain([completion, result] { completion(result); });
    });
}

void reconcileMissedActions(Store store, double through, bool afterLaunch, std::optional<double> suppressingSince,
                            Completion completion)
{
    reconciliationQueue().async([=] {
        // The store reports trouble by throwing; capture turns that into a Failure, and null is
        // returned when the call came through.
        const Failure result = capture([&]() -> Failure {
            store->recordMissedActions(through, afterLaunch, suppressingSince);
            return nullptr;
        });
        NimboSerialQueue::onMain([completion, result] { completion(result); });
    });
}

void takeOver(const QUuid &ruleID, Store store, bool enabled, NimboMorvitEnvironment environment, Completion completion)
{
    queue().async([=] {
        const Failure result = capture([&]() -> Failure {
            // Runs on the same queue as the actions, and its thrown errors become the completion's
            // Failure.
            NimboMorvitTakeOver::run(ruleID, *store, enabled, environment);
            return nullptr;
        });
        NimboSerialQueue::onMain([completion, result] { completion(result); });
    });
}

void cleanUpLegacyRegistration(NimboMorvitEnvironment environment, Completion completion)
{
    queue().async([=] {
        const Failure result = capture([&]() -> Failure {
            // An unset callback and an empty answer are treated alike: there is nothing to clean
            // up, which is a success. Once an executable is found, `environment.units` is
            // dereferenced and must be set.
            const auto executable = environment.installedExecutable ? environment.installedExecutable() : std::nullopt;
            if (!executable)
                return nullptr;
            NimboMorvitLaunchd::cleanUp(NimboSystemScheduleStore::defaultDirectory(),
                                        QLatin1String(AppPaths::kBundleIdentifier) + QStringLiteral(".system-actions"),
                                        *executable, *environment.units);
            return nullptr;
        });
        NimboSerialQueue::onMain([completion, result] { completion(result); });
    });
}

} // namespace NimboSystemScheduleRunner

#pragma once

#include "main/system-schedules/NimboMorvitTakeOver.h"
#include "main/system-schedules/NimboSerialQueue.h"
#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "platform/SystemActions.h"

#include <memory>

// Carries claimed system actions out on the runner queue and records how
// each ended; runs missed-action bookkeeping on its own queue. Completions
// come back on the main thread.
namespace NimboSystemScheduleRunner {

// The verdict on one claim just before it would run.
enum class ScheduledDecision { run, skip, missed, meetingMode, presentation };

using Failure = std::shared_ptr<const NimboSystemFailure>;
using Decision = std::function<ScheduledDecision(const NimboSystemClaim &)>;
// Null on success.
using Completion = std::function<void(Failure)>;
using Store = std::shared_ptr<NimboSystemScheduleStore>;

// "Nimbrella.SystemScheduleRunner": every action, run by hand, take-over and clean-up.
NimboSerialQueue &queue();
// "Nimbrella.SystemScheduleReconciliation": the missed-action bookkeeping.
NimboSerialQueue &reconciliationQueue();

// An action that was due, ran and failed, and why in the person's words.
struct ScheduledFailure
{
    NimboSystemAction action;
    QString reason;
};
void runScheduled(const QList<NimboSystemClaim> &claims, Store store, SystemActions &actions, Decision decision,
                  std::function<void(const QList<ScheduledFailure> &)> completion);
void runManually(const QUuid &ruleID, NimboSystemAction approvedAction, Store store, SystemActions &actions,
                 Decision decision, Completion completion);
void reconcileMissedActions(Store store, double through, bool afterLaunch, std::optional<double> suppressingSince,
                            Completion completion);

// Takes a rule imported from Morvit over (the rule arrives with `enabled`).
void takeOver(const QUuid &ruleID, Store store, bool enabled, NimboMorvitEnvironment environment, Completion completion);
// Removes this program's former per-rule units; success when it is not installed.
void cleanUpLegacyRegistration(NimboMorvitEnvironment environment, Completion completion);

// One claim, on the calling thread: the action's failure (null for success);
// throws the store's errors. `performed` tells whether the action itself was
// tried (not skipped or missed).
Failure execute(const NimboSystemClaim &claim, NimboSystemScheduleStore &store, SystemActions &actions,
                const Decision &decision, bool *performed = nullptr);
// The platform's answer as the runner's error; null for success.
Failure failureOf(NimboSystemAction action, const SystemActions::Result &result);
SystemActions::Action platformAction(NimboSystemAction action);

} // namespace NimboSystemScheduleRunner

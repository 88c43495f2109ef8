// The system-schedule loop of the application controller: the refresh and
// due timers, answers to advance notices, the pause switch, runs by hand,
// the missed-action reconciliation and the status menu's submenu.
#include "main/Nimbrella.h"

#include "main/notices/NimboReminderPresenter.h"
#include "main/notices/NimboSystemAction.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/system-schedules/NimboSystemScheduleLoop.h"
#include "main/system-schedules/NimboSystemScheduleRunner.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"

#include <QAction>
#include <QDebug>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

using Decision = NimboSystemScheduleRunner::ScheduledDecision;
using SystemPlans = NimboRestScene::Policy::SystemPlans;

// These three are seconds. refreshSystemScheduleLoop waits at most 30, or 10 while notices are
// shown, and never less than half a second, so that a date just ahead cannot make it spin.
constexpr double kRefreshCap = 30.0;
constexpr double kNoticeRefreshCap = 10.0;
constexpr double kShortestRefresh = 0.5;

// The diagnostics entry is written first and in every case; the pane hears of the error only while
// one is bound and has set its report hook.
void reportSystemScheduleFailure(const NimboSystemScheduleLoop &loop, const QString &title, const NimboSystemFailure &error)
{
    NimboDiagnostics::shared().record(NimboDiagnostics::Event::systemScheduleError, std::nullopt, qint32(error.code()));
    if (loop.pane && loop.pane->report)
        loop.pane->report(title, error.description());
}

// Nobody may be looking at the settings when a planned action fails: the
// desktop's notifications say so at once, with the reason.
void tellScheduledSystemActionFailed(NotificationCenter &notifications, const NimboSystemScheduleRunner::ScheduledFailure &failure)
{
    NotificationRequest request;
    // A fresh UUID follows the shared prefix, so two failures get two identifiers and the later
    // notice does not replace the earlier one.
    request.identifier = QLatin1String(HealthReminderScheduler::kSystemActionFailurePrefix)
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.content.title = L("系统动作未能执行");
    request.content.body = L("%@ · %@", NimboSystemActions::title(failure.action), failure.reason);
    request.content.sound = false;
    notifications.add(request, [](const QString &error) {
        if (!error.isEmpty())
            qWarning().noquote() << QStringLiteral("Nimbrella system action notice: %1").arg(error);
    });
}

} // namespace

// Builds the loop's services and returns them without storing them. The callbacks set here go
// through m_systemScheduleLoop, so they must not fire before that member is filled. The store
// reads time and boot ID through a reference to the platform's clock, which therefore has to
// outlive it, including the copies of the shared pointer passed to the runner.
std::unique_ptr<NimboSystemScheduleLoop> Nimbrella::startSystemScheduleServices()
{
    auto loop = std::make_unique<NimboSystemScheduleLoop>();
    Clock &clock = m_platform.clock();
    loop->store = std::make_shared<NimboSystemScheduleStore>(
        QString(), std::nullopt, [&clock] { return Clock::referenceSeconds(clock.now()); });
    loop->store->bootID = [&clock] { return clock.bootId(); };
    loop->morvit = NimboMorvitEnvironment::standard(m_platform.userUnits());
    loop->wakemond = std::make_unique<NimboWakemond>(clock, m_platform.daemonRegistration(), m_platform.wakeChannel(),
                                                     m_platform.powerAssertions(), isSelfCheckRun());
    QPointer<Nimbrella> self(this);
    loop->wakemond->onChange = [self] { if (self) self->reloadSystemSchedulePane(); };
    refreshSystemSchedules = [self] { if (self) self->refreshSystemScheduleLoop(); };
    reconcileSystemSchedulesAfterInterruption = [self] { if (self) self->reconcileSystemSchedules(false); };
    return loop;
}

// The three accessors dereference m_systemScheduleLoop unchecked and are usable only once it is
// set.
NimboSystemScheduleStore &Nimbrella::systemSchedules() const { return *m_systemScheduleLoop->store; }
NimboSystemScheduleLoop &Nimbrella::systemScheduleLoop() const { return *m_systemScheduleLoop; }
NimboWakemond &Nimbrella::wakemond() const { return *m_systemScheduleLoop->wakemond; }

double Nimbrella::systemScheduleNow() const { return Clock::referenceSeconds(m_platform.clock().now()); }

void Nimbrella::startSystemSchedules()
{
    // The launch reconciliation comes first; it also arms the due timer when it completes. The
    // legacy clean-up reports its failure to the log only.
    reconcileSystemSchedules(true);
    NimboSystemScheduleRunner::cleanUpLegacyRegistration(m_systemScheduleLoop->morvit, [](NimboSystemScheduleRunner::Failure failure) {
        if (failure)
            qWarning().noquote() << QStringLiteral("Nimbrella legacy system schedules: %1").arg(failure->description());
    });
}

// Going to sleep raises the generation, so an action claimed before the sleep is still recognised
// as stale after waking, when the sleeping flag is false again. For example, a claim made at
// generation 4 meets generation 5 and is judged missed. Waking only clears the flag here; it arms
// no timer.
void Nimbrella::noteSystemScheduleSleep(bool sleeping)
{
    NimboSystemScheduleLoop &loop = *m_systemScheduleLoop;
    loop.sleeping = sleeping;
    if (sleeping) {
        ++loop.sleepGeneration;
        loop.dropDueTimer();
    }
}

void Nimbrella::stopSystemSchedules()
{
    // The flag is set before the timers go, because armSystemActionTimer and the reconciliation
    // test it and would otherwise arm a new due timer from a late completion.
    systemScheduleTerminating = true;
    m_systemScheduleLoop->refreshTimer.reset();
    m_systemScheduleLoop->dropDueTimer();
}

// ---- Derived state --------------------------------------------------------------------------------

bool Nimbrella::canShowSystemActionNotices() const
{
    return !screenIsLocked && systemAwake && playerSessionActive && playerDisplaysAwake
        && systemPlansMode() == SystemPlans::normal && !presentationProtection.isActive()
        && operationMode != OperationMode::blackScreen && !(isRestoreVerificationOn() && hasRestSession())
        && !restoreAuthenticationPending() && mode != NimboMode::preview && !m_systemScheduleLoop->sleeping;
}

// ---- The refresh timer ------------------------------------------------------------------------------

void Nimbrella::refreshSystemScheduleLoop()
{
    if (isSelfCheckRun())
        return;
    NimboSystemScheduleLoop &loop = *m_systemScheduleLoop;
    // This may run from the timer's own signal: it goes once that has returned.
    if (ClockTimer *old = loop.refreshTimer.release()) {
        old->stop();
        old->deleteLater();
    }
    // Cleared along with the timer, so a pass that returns early leaves no delay behind for a
    // timer that does not exist.
    loop.refreshDelay.reset();
    refreshSystemScheduleMenu();
    const double now = systemScheduleNow();
    refreshWakeReservations(now);
    // Tests the member and its countdowns first, so nothing is hidden when no presenter exists or
    // no countdown is up.
    const auto takeNoticesDown = [this] {
        if (m_desktopReminderPresenter && !m_desktopReminderPresenter->countdowns().isEmpty())
            m_desktopReminderPresenter->hideSystemNotices();
    };
    // A held mode and an unreadable store both leave the list empty and so take the same path:
    // notices come down and no timer is set.
    QList<NimboSystemOccurrence> events;
    if (systemPlansMode() == SystemPlans::normal && !presentationProtection.isActive()) {
        try {
            events = loop.store->nextEvents(now);
        } catch (const NimboSystemFailure &) {
        }
    }
    if (events.isEmpty()) {
        takeNoticesDown();
        syncYouTubePlayback(false);
        return;
    }
    // An event is noticeable from the moment its notice time is reached. Events without a notice
    // time are left out but still count for the next delay below.
    QList<NimboSystemNoticeOccurrence> noticeable;
    for (const NimboSystemOccurrence &event : std::as_const(events))
        if (event.noticeAt && *event.noticeAt <= now)
            noticeable.append({event.rule.id, event.rule.action, event.date});
    double cap = kRefreshCap;
    if (canShowSystemActionNotices()) {
        QPointer<Nimbrella> self(this);
        // Called even with an empty list, so the presenter learns that nothing is noticeable any
        // more. Its result picks the cap: the shorter one while notices are really shown.
        const bool shown = desktopReminderPresenter().showSystemNotices(
            noticeable, now, [self] { if (self) self->syncYouTubePlayback(true); },
            [self](const NimboSystemNoticeOccurrence &occurrence, const NimboSystemNoticeResponse &response) {
                if (self)
                    self->respondToSystemNotice(occurrence, response);
            });
        cap = shown ? kNoticeRefreshCap : kRefreshCap;
    } else {
        takeNoticesDown();
    }
    // Finds the nearest future moment at which the picture changes: a notice time, or one second
    // past an action's date, when the due timer has had its turn. With now at 1000, an event at
    // 1004 and its notice at 944, the notice is past, 1005 remains and the delay is 5 seconds.
    std::optional<double> earliest;
    for (const NimboSystemOccurrence &event : std::as_const(events))
        for (const std::optional<double> candidate : {std::optional(event.date + 1), event.noticeAt})
            if (candidate && *candidate > now && (!earliest || *candidate < *earliest))
                earliest = candidate;
    // With no future candidate the cap itself is the delay. A candidate 0.2 seconds away waits
    // 0.5, and one an hour away waits the cap, since the loop looks again anyway.
    const double delay = std::clamp(earliest ? *earliest - now : cap, kShortestRefresh, cap);
    loop.refreshTimer = m_platform.clock().createTimer();
    loop.refreshTimer->setSingleShot(true);
    QPointer<Nimbrella> self(this);
    connect(loop.refreshTimer.get(), &ClockTimer::timeout, this, [self] {
        if (self)
            self->refreshSystemScheduleLoop();
    });
    loop.refreshTimer->start(qint64(std::ceil(delay * 1000)));
    loop.refreshDelay = delay;
    syncYouTubePlayback(false);
}

// Hands the wake client the whole set that should hold now. An unreadable store returns before
// that, leaving the client's reservations as they are and not emptying them on a read error.
void Nimbrella::refreshWakeReservations(double now)
{
    NimboWakemond &client = wakemond();
    if (!client.isSupported())
        return;
    std::optional<NimboSystemScheduleSnapshot> snapshot;
    try {
        snapshot = m_systemScheduleLoop->store->snapshot();
    } catch (const NimboSystemFailure &) {
        return;
    }
    // While actions are held or the program is ending, an empty set is sent instead of nothing, so
    // that the client is told that no wake is wanted.
    const bool nothingWanted =
        systemScheduleTerminating || systemPlansMode() == SystemPlans::paused || presentationProtection.isActive();
    client.refresh(nothingWanted ? NimboWakemond::Reservations() : NimboWakemond::reservations(*snapshot, now), now);
}

// ---- The due timer -------------------------------------------------------------------------------------

void Nimbrella::armSystemActionTimer(double after)
{
    NimboSystemScheduleLoop &loop = *m_systemScheduleLoop;
    // A reconciliation in flight decides about past occurrences; its completion clears the ID and
    // arms the timer itself.
    if (loop.reconciliationID)
        return;
    // A timer due at or before the given moment is kept, since a search from that moment could
    // pass over its occurrence. With a timer for 450 and a call for 500, the timer stays and 450
    // is still handled. A timer for 600 is dropped and computed anew, because an edit may have
    // brought an earlier event.
    if (loop.dueTimer) {
        if (loop.dueDate <= after)
            return;
        loop.dropDueTimer();
    }
    if (loop.sleeping || systemScheduleTerminating || isSelfCheckRun())
        return;
    QList<NimboSystemOccurrence> events;
    try {
        events = loop.store->nextEvents(after);
    } catch (const NimboSystemFailure &) {
        return;
    }
    if (events.isEmpty())
        return;
    // The first event is taken as the next one, so this relies on the order in which nextEvents
    // returns them.
    const double due = events.first().date;
    loop.dueTimer = m_platform.clock().createTimer();
    loop.dueTimer->setSingleShot(true);
    loop.dueDate = due;
    QPointer<Nimbrella> self(this);
    connect(loop.dueTimer.get(), &ClockTimer::timeout, this, [self, due] {
        if (self)
            self->performScheduledSystemActions(due);
    });
    // Rounded up so that the timer does not fire before the date: 2.0003 seconds become 2001 ms. A
    // date already past gives 0 and fires on the next turn of the event loop.
    loop.dueTimer->start(std::max<qint64>(0, qint64(std::ceil((due - systemScheduleNow()) * 1000))));
}

// Claims what is due and hands the claims to the runner, which asks the decision callback about a
// claim before acting on it. The claim and the decision are apart in time, so the state is noted
// here and compared there.
void Nimbrella::performScheduledSystemActions(double at)
{
    NimboSystemScheduleLoop &loop = *m_systemScheduleLoop;
    // The timer has fired: it goes once its signal has returned.
    if (loop.dueTimer)
        loop.dueTimer.release()->deleteLater();
    // Nothing is armed again on this path. A later reconciliation has to pick the occurrence up.
    if (loop.sleeping || systemScheduleTerminating)
        return;
    const double now = systemScheduleNow();
    // The clock may have been set back or the timer may have fired early. Nothing is claimed and a
    // new timer is armed from the present time.
    if (now < at) {
        armSystemActionTimer(now);
        return;
    }
    // Generations are kept rather than the states themselves: a meeting that starts and ends
    // before the decision leaves the mode unchanged but not its generation.
    const int sleepGeneration = loop.sleepGeneration;
    const int meetingGeneration = meetingSystemScheduleGeneration;
    const int presentationGeneration = presentationProtection.generation();
    // With a meeting under way the store also gets its start time, in reference seconds, the unit
    // of the other dates passed here.
    const std::optional<double> suppressingSince =
        meetingStartedAt ? std::optional(Clock::referenceSeconds(*meetingStartedAt)) : std::nullopt;
    QList<NimboSystemClaim> claims;
    try {
        claims = loop.store->claimScheduled(at, now, suppressingSince);
    } catch (const NimboSystemFailure &e) {
        // A failed claim leaves the list empty. The code then goes on, so the timer is armed and
        // the pane and menu are refreshed even so.
        qWarning().noquote() << QStringLiteral("Nimbrella system action scheduling: %1").arg(e.description());
    }
    if (!claims.isEmpty()) {
        QPointer<Nimbrella> self(this);
        auto decision = [self, at, sleepGeneration, meetingGeneration, presentationGeneration](const NimboSystemClaim &claim) {
            // Stays at missed when the controller is gone by the time the main thread is reached,
            // so no action runs without a fresh check.
            Decision verdict = Decision::missed;
            // The decision reads controller state and so runs on the main thread while the
            // runner's side waits for it. The main thread must therefore never wait for the runner
            // in turn. The waiting is also what makes capturing the locals by reference valid.
            NimboSerialQueue::onMainAndWait([&] {
                if (self)
                    verdict = self->decideScheduledSystemAction(claim, at, sleepGeneration, meetingGeneration,
                                                                presentationGeneration);
            });
            return verdict;
        };
        NimboSystemScheduleRunner::runScheduled(claims, loop.store, m_platform.systemActions(), decision,
                                                [self](const QList<NimboSystemScheduleRunner::ScheduledFailure> &failed) {
            if (!self)
                return;
            for (const NimboSystemScheduleRunner::ScheduledFailure &failure : failed)
                tellScheduledSystemActionFailed(self->m_platform.notifications(), failure);
            self->reloadSystemSchedulePane();
            self->refreshSystemScheduleLoop();
        });
    }
    // Armed from the handled date and not from now, so events that fell due in between are found.
    // With the date at 100, the time at 103 and another event at 102, the new timer is for 102 and
    // fires at once.
    armSystemActionTimer(at);
    reloadSystemSchedulePane();
    refreshSystemScheduleLoop();
}

// The order of tests sets which reason is given when several hold: screen presentation, then
// meeting or mode, then a claim the store no longer accepts, then sleep, ending or lateness. Only
// a claim that passes them all is run.
NimboSystemScheduleRunner::ScheduledDecision Nimbrella::decideScheduledSystemAction(const NimboSystemClaim &claim, double at,
                                                                                    int sleepGeneration,
                                                                                    int meetingGeneration,
                                                                                    int presentationGeneration)
{
    // Two tests: whether the protection blocks the planned date, and whether it has changed since
    // the claim was made.
    if (presentationProtection.blocks(Clock::fromReferenceSeconds(at))
        || presentationProtection.generation() != presentationGeneration)
        return Decision::presentation;
    if (systemPlansMode() == SystemPlans::paused || meetingSystemScheduleGeneration != meetingGeneration)
        return Decision::meetingMode;
    // A store that cannot be read counts as a refusal, so the action is skipped and not run on
    // unconfirmed data.
    bool mayRun = false;
    try {
        mayRun = m_systemScheduleLoop->store->canPerform(claim);
    } catch (const NimboSystemFailure &) {
    }
    if (!mayRun)
        return Decision::skip;
    const NimboSystemScheduleLoop &loop = *m_systemScheduleLoop;
    if (loop.sleeping || systemScheduleTerminating || loop.sleepGeneration != sleepGeneration)
        return Decision::missed;
    // Lateness is measured at the decision, not when the timer fired, so time spent waiting in the
    // queue counts. Exactly the limit still runs.
    const double late = systemScheduleNow() - at;
    return late <= NimboSystemScheduleStore::kLatenessLimit ? Decision::run : Decision::missed;
}

// ---- Errors and the pane ---------------------------------------------------------------------------------

void Nimbrella::reportSystemScheduleError(const NimboSystemFailure &error)
{
    reportSystemScheduleFailure(*m_systemScheduleLoop, L("无法更新系统动作"), error);
}

// Does nothing while no pane is bound, so other paths may call it freely after a change.
void Nimbrella::reloadSystemSchedulePane()
{
    const auto &pane = m_systemScheduleLoop->pane;
    if (pane && pane->reload)
        pane->reload(false);
}

// ---- Answers to advance notices ------------------------------------------------------------------------------

void Nimbrella::respondToSystemNotice(const NimboSystemNoticeOccurrence &occurrence, const NimboSystemNoticeResponse &response)
{
    // An answer that arrives once notices may no longer be shown is dropped without touching the
    // schedule.
    if (!canShowSystemActionNotices())
        return;
    // Dismissing leaves the planned action in place; only the notices are worked out again.
    if (response.kind == NimboSystemNoticeResponse::Kind::dismiss) {
        refreshSystemScheduleLoop();
        return;
    }
    try {
        // Any kind other than dismiss and skip is treated as a snooze, so a new kind of response
        // needs its own branch here.
        if (response.kind == NimboSystemNoticeResponse::Kind::skip)
            systemSchedules().skip(occurrence.ruleID, occurrence.date);
        else
            systemSchedules().snooze(occurrence.ruleID, occurrence.date, response.minutes);
    } catch (const NimboSystemFailure &e) {
        reportSystemScheduleError(e);
        refreshSystemScheduleLoop();
        return;
    }
    reloadSystemSchedulePane();
    armSystemActionTimer(systemScheduleNow());
    refreshSystemScheduleLoop();
}

// ---- The pause switch -----------------------------------------------------------------------------------------------

bool Nimbrella::canSetSystemSchedulesPaused(bool paused) const
{
    if (screenIsLocked || m_systemScheduleLoop->sleeping || systemScheduleTerminating)
        return false;
    if (mode != NimboMode::preview && isRestoreVerificationOn() && hasRestSession())
        return false;
    if (restoreAuthenticationPending() || restoreButtonAuthenticationActive)
        return false;
    if (paused)
        return true;
    return mode == NimboMode::clear && covers.isEmpty() && canOpenSettings();
}

void Nimbrella::toggleSystemSchedules(const QVariant &paused)
{
    // The value comes from the menu item's data and must be a real bool. A number or an unset
    // variant is ignored, not converted.
    if (paused.typeId() != QMetaType::Bool)
        return;
    if (!canSetSystemSchedulesPaused(paused.toBool())) {
        reloadSystemSchedulePane();
        return;
    }
    try {
        applySystemSchedulesPaused(paused.toBool());
    } catch (const NimboSystemFailure &e) {
        reportSystemScheduleError(e);
    }
}

// Lets a store failure through to the caller. setPaused comes first, so when it throws the due
// timer and the pane are still as they were.
void Nimbrella::applySystemSchedulesPaused(bool paused)
{
    systemSchedules().setPaused(paused);
    // Dropped explicitly because armSystemActionTimer would keep a timer whose date has already
    // been reached.
    if (paused)
        m_systemScheduleLoop->dropDueTimer();
    reloadSystemSchedulePane();
    armSystemActionTimer(systemScheduleNow());
    refreshSystemScheduleLoop();
}

void Nimbrella::startSystemSchedulesEmpty()
{
    try {
        // A non-empty result is recorded in the diagnostics. The steps after the catch run whether
        // or not the store could be started anew.
        const QString aside = systemSchedules().startEmpty();
        if (!aside.isEmpty())
            NimboDiagnostics::shared().record(NimboDiagnostics::Event::systemScheduleError, std::nullopt, std::nullopt,
                                              std::nullopt, QStringLiteral("startEmpty"), aside);
    } catch (const NimboSystemFailure &e) {
        reportSystemScheduleError(e);
    }
    reloadSystemSchedulePane();
    armSystemActionTimer(systemScheduleNow());
    refreshSystemScheduleLoop();
}

// ---- Runs by hand -----------------------------------------------------------------------------------------------------

void Nimbrella::runSystemScheduleNow(const QUuid &ruleID, NimboSystemAction approvedAction)
{
    if (mode != NimboMode::clear || !covers.isEmpty() || !canOpenSettings())
        return;
    NimboSystemScheduleLoop &loop = *m_systemScheduleLoop;
    // A held mode is explained in the pane instead of ending quietly, with the same words as the
    // menu's summary.
    if (systemPlansMode() == SystemPlans::paused) {
        if (loop.pane && loop.pane->report)
            loop.pane->report(operationMode == OperationMode::meeting ? L("会议期间暂停") : L("当前模式中暂停"), QString());
        return;
    }
    const int generation = meetingSystemScheduleGeneration;
    if (loop.pane && loop.pane->setExecuting)
        loop.pane->setExecuting(ruleID);
    QPointer<Nimbrella> self(this);
    // The mode is checked again on the main thread just before the run, as the user may have
    // entered a meeting since. Unlike a scheduled action, this one has no planned date, so neither
    // lateness nor sleep is tested.
    auto decision = [self, generation](const NimboSystemClaim &) {
        Decision verdict = Decision::missed;
        NimboSerialQueue::onMainAndWait([&] {
            if (self)
                verdict = self->systemPlansMode() == SystemPlans::paused || self->meetingSystemScheduleGeneration != generation
                    ? Decision::meetingMode
                    : Decision::run;
        });
        return verdict;
    };
    NimboSystemScheduleRunner::runManually(
        ruleID, approvedAction, loop.store, m_platform.systemActions(), decision,
        [self, generation](NimboSystemScheduleRunner::Failure failure) {
            if (!self)
                return;
            // Looked up again through self, because the pane may have been closed or replaced
            // while the action was running.
            NimboSystemScheduleLoop &loop = *self->m_systemScheduleLoop;
            if (loop.pane && loop.pane->setExecuting)
                loop.pane->setExecuting(std::nullopt);
            // An action that could not be run, or ran and failed, says so;
            // a schedule file that could not be written keeps its own title.
            if (failure && self->operationMode != OperationMode::meeting
                && self->meetingSystemScheduleGeneration == generation)
                reportSystemScheduleFailure(loop,
                                            dynamic_cast<const NimboSystemRunnerError *>(failure.get())
                                                ? L("系统动作未能执行")
                                                : L("无法更新系统动作"),
                                            *failure);
            self->reloadSystemSchedulePane();
            self->armSystemActionTimer(self->systemScheduleNow());
            self->refreshSystemScheduleLoop();
        });
}

// ---- Reconciliation --------------------------------------------------------------------------------------------------

void Nimbrella::reconcileSystemSchedules(bool afterLaunch)
{
    NimboSystemScheduleLoop &loop = *m_systemScheduleLoop;
    if (loop.sleeping || systemScheduleTerminating || isSelfCheckRun())
        return;
    const double now = systemScheduleNow();
    const QUuid token = QUuid::createUuid();
    // The token marks the newest pass. If a second one starts before the first completes, the
    // first finds another ID and leaves the arming to the second. While an ID is set,
    // armSystemActionTimer does nothing.
    loop.reconciliationID = token;
    loop.dropDueTimer();
    const std::optional<double> suppressingSince =
        meetingStartedAt ? std::optional(Clock::referenceSeconds(*meetingStartedAt)) : std::nullopt;
    QPointer<Nimbrella> self(this);
    NimboSystemScheduleRunner::reconcileMissedActions(
        loop.store, now, afterLaunch, suppressingSince, [self, token, now](NimboSystemScheduleRunner::Failure failure) {
            // An unreadable file that has been reported already is not logged again; other
            // failures are.
            const auto *store = dynamic_cast<const NimboSystemScheduleError *>(failure.get());
            if (failure && !(store && store->isReportedUnreadableFile()))
                qWarning().noquote() << QStringLiteral("Nimbrella system schedules: %1").arg(failure->description());
            if (!self || self->m_systemScheduleLoop->reconciliationID != token)
                return;
            NimboSystemScheduleLoop &loop = *self->m_systemScheduleLoop;
            // Cleared before the test for sleep, or the ID would stay set and block the timer
            // after waking.
            loop.reconciliationID.reset();
            if (loop.sleeping || self->systemScheduleTerminating)
                return;
            // The reconciliation left occurrences of its last seconds to a due
            // timer, and this copy's was dropped: arm for them too, so that
            // each is claimed (run, or recorded as missed once too late).
            self->armSystemActionTimer(now - NimboSystemScheduleStore::kLatenessLimit);
            self->reloadSystemSchedulePane();
            self->refreshSystemScheduleLoop();
        });
}

void Nimbrella::systemScheduleClockChanged()
{
    QPointer<Nimbrella> self(this);
    // Put off to the next turn of the event loop, so the work runs after the caller has returned.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->scheduleModeRules();
        NimboSystemScheduleLoop &loop = *self->m_systemScheduleLoop;
        if (loop.sleeping || self->systemScheduleTerminating)
            return;
        // A clock change is treated like a sleep: claims decided against the old time no longer
        // match and are judged missed. The timer's delay was also computed from the old time, so
        // it is dropped and the past is reconciled anew.
        ++loop.sleepGeneration;
        loop.dropDueTimer();
        self->reconcileSystemSchedules(false);
    });
}

// ---- The status menu's submenu ---------------------------------------------------------------------------------------

void Nimbrella::refreshSystemScheduleMenu()
{
    // The pane follows the same holds as the menu.
    if (const auto &pane = m_systemScheduleLoop->pane; pane && pane->syncModePolicy)
        pane->syncModePolicy();
    // The pane's policy is synced above this test, so it follows the mode even when there is no
    // status menu.
    if (!m_statusMenu)
        return;
    const NimboStatusMenu::Items &items = m_statusMenu->items();
    if (!items.systemScheduleSummary || !items.systemScheduleToggle)
        return;
    NimboSystemScheduleLoop &loop = *m_systemScheduleLoop;
    // Stays empty when the store cannot be read. The toggle is then disabled, the start-empty
    // command appears and the error's text becomes the summary's tooltip.
    std::optional<NimboSystemScheduleSnapshot> snapshot;
    try {
        snapshot = loop.store->snapshot();
        loop.unreadable.reset();
    } catch (const NimboSystemFailure &e) {
        loop.unreadable = e.description();
    }
    const bool paused = snapshot && snapshot->paused;
    // The item carries the state a click asks for, which toggleSystemSchedules reads back: while
    // plans run it holds true, meaning pause.
    items.systemScheduleToggle->setData(!paused);
    items.systemScheduleToggle->setText(paused ? L("恢复系统计划") : L("暂停系统计划"));
    m_statusMenu->setEnabled(items.systemScheduleToggle, snapshot && canSetSystemSchedulesPaused(!paused));
    const bool editable = canEditSystemSchedules();
    for (QAction *command : {items.systemScheduleCreateItem.data(), items.systemScheduleSettingsItem.data(),
                             items.systemScheduleHistoryItem.data()})
        m_statusMenu->setEnabled(command, editable);
    // Hidden on each pass and shown again only in the paused branch, so an old preview cannot
    // remain after resuming.
    if (items.systemScheduleResumePreview)
        items.systemScheduleResumePreview->setVisible(false);
    if (items.systemScheduleStartEmptyItem) {
        items.systemScheduleStartEmptyItem->setVisible(!snapshot);
        m_statusMenu->setEnabled(items.systemScheduleStartEmptyItem, !snapshot && editable);
    }
    if (!snapshot) {
        items.systemScheduleSummary->setText(L("无法读取系统计划"));
        items.systemScheduleSummary->setToolTip(loop.unreadable.value_or(QString()));
        return;
    }
    items.systemScheduleSummary->setToolTip(QString());
    const QDateTime nowTime = m_platform.clock().now();
    const double now = Clock::referenceSeconds(nowTime);
    // Searched across the rules even while paused, because the preview names what would come next
    // after resuming.
    std::optional<NimboSystemOccurrence> earliest;
    for (const NimboSystemRule &rule : std::as_const(snapshot->rules))
        if (const auto next = snapshot->nextOccurrence(rule, now); next && (!earliest || next->date < earliest->date))
            earliest = next;
    const auto describe = [&](const NimboSystemOccurrence &o) {
        return QStringList{NimboSystemActions::title(o.rule.action), menuScheduleDate(Clock::fromReferenceSeconds(o.date), nowTime)};
    };
    QString summary;
    // The first matching hold is the one named: the user's own pause wins over screen mirroring,
    // and that over the mode. The next date is shown only when nothing holds the plans back.
    if (paused) {
        summary = L("系统计划已暂停");
        if (earliest && items.systemScheduleResumePreview) {
            items.systemScheduleResumePreview->setText(L("恢复后下一次 · %@ · %@", describe(*earliest)));
            items.systemScheduleResumePreview->setVisible(true);
        }
    } else if (presentationProtection.isActive()) {
        summary = L("屏幕镜像期间暂停");
    } else if (systemPlansMode() == SystemPlans::paused) {
        summary = operationMode == OperationMode::meeting ? L("会议期间暂停") : L("当前模式中暂停");
    } else if (earliest) {
        summary = L("下一次 · %@ · %@", describe(*earliest));
    } else {
        summary = L("没有即将执行的系统动作");
    }
    items.systemScheduleSummary->setText(summary);
}

void Nimbrella::openSystemSchedulePane(bool history)
{
    if (!canEditSystemSchedules())
        return;
    // The settings are shown first, since that may be what binds the pane; its hooks are looked up
    // only afterwards.
    showSystemScheduleSettings();
    const auto &pane = m_systemScheduleLoop->pane;
    // The choice yields a copy of the hook, so it stays valid during the call even if the hooks
    // are replaced. Without a pane it is an empty function and nothing is called.
    const auto &open = pane ? (history ? pane->showHistory : pane->openNewRule) : std::function<void()>();
    if (open)
        open();
}

// ---- The Morvit take-over ----------------------------------------------------------------------------------------------

void Nimbrella::takeOverSystemSchedule(const QUuid &ruleID)
{
    if (mode != NimboMode::clear || !covers.isEmpty() || !canOpenSettings() || systemPlansMode() != SystemPlans::normal)
        return;
    QPointer<Nimbrella> self(this);
    NimboSystemScheduleRunner::takeOver(ruleID, m_systemScheduleLoop->store, false, m_systemScheduleLoop->morvit,
                                        [self](NimboSystemScheduleRunner::Failure failure) {
                                            if (!self)
                                                return;
                                            if (failure)
                                                self->reportSystemScheduleError(*failure);
                                            self->reloadSystemSchedulePane();
                                            self->armSystemActionTimer(self->systemScheduleNow());
                                            self->refreshSystemScheduleLoop();
                                        });
}

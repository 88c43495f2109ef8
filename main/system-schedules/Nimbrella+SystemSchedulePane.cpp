// The settings window's system-schedule pane: its construction and the
// callbacks through which it reaches the controller.
#include "main/Nimbrella.h"

#include "main/settings/NimbrellaSettings.h"
#include "main/system-schedules/NimboSystemScheduleLoop.h"
#include "main/system-schedules/NimboSystemScheduleRunner.h"
#include "main/system-schedules/NimboSystemSchedulePane.h"
#include "platform/Platform.h"

// Builds the pane once per window: a second call finds the page already set and returns. The order
// matters. The pane gets its mode policy and its callbacks first, then the loop gets its hooks,
// and only then is the pane loaded and handed to the window, so it can already answer and be
// reached when it first fills itself.
void Nimbrella::bindSystemSchedulePage(NimbrellaSettings &window)
{
    if (window.systemSchedulePage())
        return;
    // 1, 2.
    auto *pane = new NimboSystemSchedulePane(systemSchedules(), m_platform.clock());
    // The callbacks hold these guarded pointers instead of this and pane. Either object may go
    // first; its pointer then turns null and the callback does nothing or returns an empty answer.
    QPointer<Nimbrella> self(this);
    QPointer<NimboSystemSchedulePane> weakPane(pane);
    // Kept as a value because it is used twice: once right below for the initial state, and later
    // as a loop hook that refreshSystemScheduleMenu calls on each refresh.
    const auto syncMode = [self, weakPane] {
        if (self && weakPane)
            weakPane->syncModePolicy(self->systemPlansMode(), self->operationMode == OperationMode::meeting,
                                     self->presentationProtection.isActive());
    };
    syncMode();
    // 3.
    pane->onChanged = [self] {
        if (!self)
            return;
        // After an edit the next due date may have moved, so the due timer is armed again and the
        // refresh loop recomputes notices, wake reservations and the menu.
        self->reloadSystemSchedulePane();
        self->armSystemActionTimer(self->systemScheduleNow());
        self->refreshSystemScheduleLoop();
    };
    pane->onPausedChange = [self](bool paused) {
        if (!self)
            return;
        // A refused switch still reloads the pane, so that it shows the stored state and not the
        // one just clicked. The catch below reloads for the same reason when the write fails.
        if (!self->canSetSystemSchedulesPaused(paused)) {
            self->reloadSystemSchedulePane();
            return;
        }
        try {
            self->applySystemSchedulesPaused(paused);
        } catch (const NimboSystemFailure &e) {
            self->reportSystemScheduleError(e);
            self->reloadSystemSchedulePane();
        }
    };
    pane->onRunNow = [self](const QUuid &id, NimboSystemAction action) {
        if (self)
            self->runSystemScheduleNow(id, action);
    };
    pane->onTakeover = [self](const QUuid &id) {
        if (self)
            self->takeOverSystemSchedule(id);
    };
    pane->wakeStatus = [self](const QUuid &id) -> std::optional<NimboWakemondStatus> {
        if (!self)
            return std::nullopt;
        return self->wakemond().status(id, self->systemScheduleNow());
    };
    // Gives nullopt when there is nothing to ask of the user, which includes the time while the
    // service is still being checked. Unsupported is tested first, so authorization is requested
    // only where it could help.
    pane->wakeAuthorization = [self]() -> std::optional<NimboWakemondStatus> {
        if (!self)
            return std::nullopt;
        if (!self->wakemond().isSupported())
            return NimboWakemondStatus::unavailable;
        if (self->wakemond().serviceEnabled() || self->wakemond().serviceChecking())
            return std::nullopt;
        return NimboWakemondStatus::needsAuthorization;
    };
    pane->wakeUnavailableReason = [self] { return self ? self->wakemond().unavailableReason() : QString(); };
    pane->wakeAuthorizing = [self] { return self && self->wakemond().authorizing(); };
    pane->wakeCleanupFailed = [self] { return self && self->wakemond().cleanupFailed(); };
    pane->onWakePreferenceChange = [self](bool enabled) {
        if (self)
            self->setSystemScheduleWakePreference(enabled);
    };
    pane->onAuthorizeWake = [self] {
        if (self)
            self->authorizeSystemScheduleWake();
    };
    // Linux asks no one before a power-off: logind answers whether it may happen.
    SystemActions *actions = &m_platform.systemActions();
    // The query runs on the runner's serial queue and its answer is posted back to the main
    // thread. The flag passed in is ignored. The raw actions pointer must outlive the queued work.
    pane->editorPermissions.shutdownAccess = [actions](bool, std::function<void(SystemActions::Access)> answer) {
        NimboSystemScheduleRunner::queue().async([actions, answer = std::move(answer)] {
            const SystemActions::Access access = actions->powerOffAccess();
            NimboSerialQueue::onMain([answer, access] { answer(access); });
        });
    };
    // 4. The wake client's changes reach the pane through reloadSystemSchedulePane.
    NimboSystemScheduleLoop::Pane hooks;
    hooks.reload = [weakPane](bool preserving) {
        if (weakPane)
            weakPane->reload(preserving);
    };
    hooks.report = [weakPane](const QString &title, const QString &detail) {
        if (weakPane)
            weakPane->report(title, detail);
    };
    hooks.setExecuting = [weakPane](const std::optional<QUuid> &id) {
        if (weakPane)
            weakPane->setExecuting(id);
    };
    hooks.showHistory = [weakPane] {
        if (weakPane)
            weakPane->showHistory();
    };
    hooks.openNewRule = [weakPane] {
        if (weakPane)
            weakPane->openNewRule();
    };
    hooks.syncModePolicy = syncMode;
    m_systemScheduleLoop->pane = hooks;
    // Once the pane is gone its hooks are dropped as a set, so the loop's tests of pane fail
    // instead of calling into hooks that do nothing.
    QObject::connect(pane, &QObject::destroyed, this, [self] {
        if (self)
            self->m_systemScheduleLoop->pane.reset();
    });
    // 5.
    pane->reload(false);
    window.setSystemSchedulePage(pane);
}

// Switching off is allowed even where waking is unsupported; switching on is not. The final reload
// runs on every path, so a refused or failed change is shown as it is stored.
void Nimbrella::setSystemScheduleWakePreference(bool enabled)
{
    // 1, 2.
    if (mode == NimboMode::clear && covers.isEmpty() && canOpenSettings() && (!enabled || wakemond().isSupported())) {
        // 3.
        try {
            systemSchedules().setWakeBeforeExecution(enabled);
            reloadSystemSchedulePane();
            armSystemActionTimer(systemScheduleNow());
            refreshSystemScheduleLoop();
        } catch (const NimboSystemFailure &e) {
            reportSystemScheduleError(e);
        }
    }
    // 4.
    reloadSystemSchedulePane();
}

// Asks only when the stored preference wants waking. An unreadable store counts as no wish and
// ends quietly.
void Nimbrella::authorizeSystemScheduleWake()
{
    // 1.
    if (mode != NimboMode::clear || !covers.isEmpty() || !canOpenSettings())
        return;
    // 2.
    bool wake = false;
    try {
        wake = systemSchedules().snapshot().wakeBeforeExecution();
    } catch (const NimboSystemFailure &) {
        return;
    }
    // 3.
    if (!wake)
        return;
    // The system may ask an administrator for as long as that takes: the
    // program goes on meanwhile and the page shows that it waits.
    QPointer<Nimbrella> self(this);
    wakemond().requestAuthorization([self](const std::optional<QString> &error) {
        if (!self)
            return;
        if (error)
            self->reportSystemScheduleError(NimboSystemRunnerError(NimboSystemRunnerError::Kind::unavailable, 0, *error));
        // Runs after success and failure alike: the refresh offers the reservations to the wake
        // client again under its new state.
        self->refreshSystemScheduleLoop();
        self->reloadSystemSchedulePane();
    });
    reloadSystemSchedulePane();
}

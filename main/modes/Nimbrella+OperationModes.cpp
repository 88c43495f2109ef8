// Operation modes on the controller: daily, meeting and black screen, the
// guarded switch between them and the bookkeeping every mode change shares.
#include "main/Nimbrella.h"

#include "main/covers/NimboCoverLook.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "platform/Clock.h"
#include "platform/InputMonitor.h"
#include "platform/Platform.h"
#include "platform/PowerAssertions.h"
#include "platform/SessionMonitor.h"
#include "platform/UserDefaults.h"

#include <QMessageBox>

#include <algorithm>

namespace {

QList<NimboSceneDisplay> sceneCoverEntries(const NimboRestScene &scene)
{
    QList<NimboSceneDisplay> entries;
    for (const NimboRestScene::Display &display : scene.displays)
        entries.append({display.id, display.styleID});
    return entries;
}

NimboDiagnostics::Mode diagnosticsMode(Nimbrella::OperationMode mode, bool custom)
{
    if (custom)
        return NimboDiagnostics::Mode::custom;
    switch (mode) {
    case Nimbrella::OperationMode::meeting: return NimboDiagnostics::Mode::meeting;
    case Nimbrella::OperationMode::blackScreen: return NimboDiagnostics::Mode::blackScreen;
    case Nimbrella::OperationMode::daily: break;
    }
    return NimboDiagnostics::Mode::normal;
}

} // namespace

QString Nimbrella::operationModeName(OperationMode mode)
{
    switch (mode) {
    case OperationMode::meeting: return QStringLiteral("meeting");
    case OperationMode::blackScreen: return QStringLiteral("black_screen");
    case OperationMode::daily: break;
    }
    return QStringLiteral("daily");
}

std::optional<Nimbrella::OperationMode> Nimbrella::operationModeFromName(const QString &name)
{
    for (OperationMode mode : {OperationMode::daily, OperationMode::meeting, OperationMode::blackScreen})
        if (operationModeName(mode) == name)
            return mode;
    return std::nullopt;
}

NimboRestScene::Policy::SystemPlans Nimbrella::systemPlansMode() const
{
    if (operationMode == OperationMode::meeting)
        return NimboRestScene::Policy::SystemPlans::paused;
    if (activeRestScene && activeRestScene->savedPolicy)
        return activeRestScene->savedPolicy->systemPlans;
    return NimboRestScene::Policy::SystemPlans::normal;
}

void Nimbrella::setOperationMode(OperationMode requested, bool showsPowerFailureAlert, bool verified)
{
    // 1. Whatever becomes of the request, a waiting entry script is stopped.
    cancelPendingModeScript();
    // 2.
    if (requested == operationMode && !activeRestScene)
        return;
    // 3.
    if (screenIsLocked || restoreAuthenticationPending() || restoreButtonTransition)
        return;
    if (requested == OperationMode::blackScreen) {
        // 4.1, 4.2.
        const QList<NimboDisplay> displays = restDisplaysForTesting ? *restDisplaysForTesting
                                                                    : NimboDisplay::connected(m_platform.displays());
        const QStringList ids = NimboDisplay::identifiers(displays);
        const QSet<QString> targets(ids.cbegin(), ids.cend());
        if (!systemAwake || !playerSessionActive || !playerDisplaysAwake || targets.isEmpty())
            return;
        // 4.3. A covered rest is left only by whoever may end it.
        if (mode != NimboMode::preview && defaults.boolValue(QStringLiteral("verifyRestore")) && restDisplaySession
            && !verified) {
            restoreCovers(std::nullopt, L("切换模式验证原因"), [showsPowerFailureAlert](Nimbrella &c) {
                c.setOperationMode(OperationMode::blackScreen, showsPowerFailureAlert, true);
            });
            return;
        }
        // 4.4, 4.5. A black screen the displays may sleep through is not
        //          started: nothing changes, and automation is told so.
        const std::optional<quint32> assertion = m_platform.powerAssertions().create(
            PowerAssertions::Kind::preventIdleDisplaySleep, QStringLiteral("Nimbrella — Black Screen Mode"), 0);
        if (!assertion) {
            if (showsPowerFailureAlert)
                presentBlackScreenFailure();
            return;
        }
        // 4.6.
        if (mode == NimboMode::preview)
            finishPreview();
        clearRestSession();
        coverPointerPosition.reset();
        if (coverPointerHidden)
            setPointerHiddenOnCovers(false);
        // 4.7, 4.8.
        changeOperationMode(OperationMode::blackScreen, std::nullopt);
        blackScreenPowerAssertion = assertion;
        // 4.9.
        NimboRestDisplaySession session;
        session.targets = targets;
        restDisplaySession = session;
        workDisplaySessionScope = targets;
        mode = NimboMode::covered;
        // 4.10.
        applyNimboAppearance();
        updateWindows(false, false);
        updateRestDiagnostics();
        refreshMenu();
        if (refreshSystemSchedules)
            refreshSystemSchedules();
        return;
    }
    // 5.1. Ended as from its own panel, which brings back the settings
    //      window or editor the preview hid.
    if (mode == NimboMode::preview)
        closePreviewFromPanel(false);
    // 5.2.
    if (!restDisplaySession) {
        clearNimbos(requested);
        refreshMenu();
        return;
    }
    // 5.3. Black screen always runs with a rest session, so leaving it passes here.
    restoreCovers(std::nullopt, L("切换模式验证原因"), [requested](Nimbrella &c) {
        c.clearNimbos(requested);
        c.refreshMenu();
    });
}

void Nimbrella::changeOperationMode(OperationMode next, const std::optional<NimboRestScene> &scene)
{
    // 1.
    const bool changed = next != operationMode || (scene ? std::optional(scene->id) : std::nullopt)
        != (activeRestScene ? std::optional(activeRestScene->id) : std::nullopt);
    // 2.
    const OperationMode previous = operationMode;
    const NimboRestScene::Policy::SystemPlans previousPlans = systemPlansMode();
    const bool wasPaused = pausesReminderPresentation();
    // 3.
    operationMode = next;
    activeRestScene = scene;
    if (scene)
        coverLook.activeRestScene = sceneCoverEntries(*scene);
    else
        coverLook.activeRestScene.reset();
    // Black screen ends with its covers (clearNimbos); whatever the road out,
    // the displays may sleep again.
    if (next != OperationMode::blackScreen && blackScreenPowerAssertion) {
        m_platform.powerAssertions().release(*blackScreenPowerAssertion);
        blackScreenPowerAssertion.reset();
    }
    // 4.
    refreshMeetingStatusMenu();
    // 5.
    if (changed) {
        // The delayed script belonged to the mode that is left now.
        cancelDelayedModeScript();
        NimboDiagnostics::shared().record(NimboDiagnostics::Event::modeChanged, {}, {},
                                          diagnosticsMode(next, scene.has_value()));
    }
    // 6.
    if (customModePowerAssertion && !(scene && scene->savedPolicy && scene->savedPolicy->keepsMacAwake)) {
        if (releaseCustomModePowerAssertion)
            releaseCustomModePowerAssertion(*customModePowerAssertion);
        customModePowerAssertion.reset();
    }
    // 7.
    syncReminderPause(wasPaused);
    // 8. Re-plans the rest schedules only when their meeting pause changes.
    if ((previous == OperationMode::meeting) != (next == OperationMode::meeting))
        syncRestSchedulePauses();
    // 9.
    const NimboRestScene::Policy::SystemPlans plans = systemPlansMode();
    if (plans != previousPlans) {
        if (plans == NimboRestScene::Policy::SystemPlans::paused) {
            meetingStartedAt = m_platform.clock().now();
            ++meetingSystemScheduleGeneration;
        }
        if (!isSelfCheckRun() && reconcileSystemSchedulesAfterInterruption)
            reconcileSystemSchedulesAfterInterruption();
        if (plans == NimboRestScene::Policy::SystemPlans::normal)
            meetingStartedAt.reset();
    }
    // 10.
    refreshHealthRemindersMenu();
}

void Nimbrella::selectOperationMode(const QString &rawMode)
{
    if (const std::optional<OperationMode> requested = operationModeFromName(rawMode))
        setOperationMode(*requested, true, false);
}

void Nimbrella::exitMeetingMode()
{
    if (operationMode == OperationMode::meeting)
        setOperationMode(OperationMode::daily, true, false);
}

void Nimbrella::presentBlackScreenFailure()
{
    auto *alert = new QMessageBox(QMessageBox::Warning, L("无法开启黑屏模式"), L("无法开启黑屏模式"));
    alert->setInformativeText(L("暂时无法保持唤醒"));
    alert->addButton(L("好"), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Above any cover.
    alert->setWindowFlag(Qt::WindowStaysOnTopHint);
    alert->setObjectName(QStringLiteral("blackScreenFailure"));
    alert->open();
}

std::optional<double> Nimbrella::physicalInputIdleSeconds() const
{
    const std::optional<double> idle = m_platform.input().idleSeconds();
    if (!idle || !std::isfinite(*idle))
        return std::nullopt;
    // The session's one idle counter already counts every kind of input.
    return std::max(0.0, NimboModeRule::quietSeconds([idle](NimboModeRule::InputEvent) { return *idle; }));
}

bool Nimbrella::hasNoPhysicalInput(double since) const
{
    // Where the session cannot tell, input is assumed: nothing is started or
    // kept on the guess that the person is away.
    const std::optional<double> idle = physicalInputIdleSeconds();
    return idle && *idle >= m_platform.clock().uptime() - since;
}

QObject *Nimbrella::startOperationModeServices()
{
    auto *services = new QObject(this);
    // The mode shortcuts act like the menu items, and toggle: the shortcut of
    // the mode in force goes back to daily. With a custom mode on top of
    // daily, daily's shortcut asks for daily again, which leaves that mode.
    for (OperationMode mode : {OperationMode::daily, OperationMode::meeting, OperationMode::blackScreen})
        shortcutActions.insert(QStringLiteral("mode.") + operationModeName(mode), [this, mode](const QString &, quint32) {
            const bool toggledOff = mode == operationMode && !activeRestScene;
            setOperationMode(toggledOff ? OperationMode::daily : mode, true, false);
        });
    // Idle mode starts afresh after every sleep, lock and session change.
    SessionMonitor &session = m_platform.sessionMonitor();
    auto refresh = [this] { refreshIdleMode(true); };
    for (auto signal : {&SessionMonitor::screenLocked, &SessionMonitor::screenUnlocked, &SessionMonitor::systemWillSleep,
                        &SessionMonitor::systemDidWake, &SessionMonitor::sessionBecameActive,
                        &SessionMonitor::sessionResignedActive, &SessionMonitor::displaysDidSleep,
                        &SessionMonitor::displaysDidWake})
        connect(&session, signal, services, refresh);
    // A deleted mode may have been idle mode's target.
    restSceneRemoved = [this, previous = restSceneRemoved](const QUuid &id) {
        if (previous)
            previous(id);
        refreshIdleMode(true);
    };
    return services;
}

// Custom modes on the controller: entering one (checks, covers, policy,
// keep-awake), leaving it, and its entry script before or after covering.
#include "main/Nimbrella.h"

#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/PowerAssertions.h"
#include "platform/SessionMonitor.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QJsonArray>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {

// How long the keys of a delayed script that ended by itself still count as
// its own: those it made last are often handled after its end.
constexpr double kEndedScriptKeysSeconds = 2;

using Kind = NimboModeScript::Result::Kind;

NimboAutomationResult failure(const QString &code, const QString &message)
{
    return NimboAutomationResult::failure(code, message);
}

// A modal window, or a sheet on the key window, would sit between the person
// and a script that acts on the desktop.
bool modalWindowOpen()
{
    if (QApplication::activeModalWidget())
        return true;
    const QWidget *key = QApplication::activeWindow();
    if (!key)
        return false;
    // Looks at the key window's direct children. A child counts as a sheet when it is a visible
    // window of its own with the sheet type; ordinary child widgets fail the isWindow test.
    for (const QObject *child : key->children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (widget && widget->isWindow() && widget->isVisible() && widget->windowType() == Qt::Sheet)
            return true;
    }
    return false;
}

// A QSet has no stable order, so the ids are sorted to give the same set the same JSON each time.
QJsonArray sortedArray(const QSet<QString> &ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return QJsonArray::fromStringList(list);
}

} // namespace

QObject *Nimbrella::startModeServices()
{
    // Context object for the session connections: deleting it disconnects them. Being a child of
    // the controller, it cannot outlive the pointer captured in the handlers.
    auto *services = new QObject(this);
    scriptModeModifierFlags = [] { return QGuiApplication::queryKeyboardModifiers(); };
    // Scripts must not act behind a locked screen or across a sleep.
    SessionMonitor &session = m_platform.sessionMonitor();
    // Both signals stop a script that holds back the covering as well as one waiting or running
    // after it; each cancel call does nothing when there is no such script.
    for (auto signal : {&SessionMonitor::screenLocked, &SessionMonitor::systemWillSleep})
        connect(&session, signal, services, [this] {
            cancelPendingModeScript();
            cancelDelayedModeScript();
        });
    // A custom mode's hot key enters it; on the active mode it leaves it.
    shortcutActions.insert(QStringLiteral("mode."), [this](const QString &id, quint32 registration) {
        // Removes the five characters of "mode." to leave the id text, the counterpart of the key
        // that removeRestScene builds when it clears a shortcut.
        const QUuid sceneID = QUuid::fromString(id.mid(5));
        // Compares ids alone, so the key also leaves a mode that was edited after it was entered.
        if (activeRestScene && activeRestScene->id == sceneID) {
            exitCustomMode();
            return;
        }
        // The mode is read when the key is pressed, so later edits count. A key for a mode that is
        // no longer saved does nothing.
        for (const NimboRestScene &scene : NimboRestScene::load(defaults))
            if (scene.id == sceneID) {
                activateRestScene(scene, registration);
                return;
            }
    });
    // The mode picker pops the mode submenu up where the status icon is.
    shortcutActions.insert(modePickerShortcutID, [this](const QString &, quint32) { openModeMenu(); });
    PowerAssertions &assertions = m_platform.powerAssertions();
    // An empty return value means the assertion could not be made, and applyRestScene then refuses
    // the mode. The functions hold a reference to the platform's object, so they must not be
    // called after it is gone.
    createCustomModePowerAssertion = [&assertions] {
        return assertions.create(PowerAssertions::Kind::preventIdleSystemSleep, QStringLiteral("Nimbrella — Custom Mode"), 0);
    };
    releaseCustomModePowerAssertion = [&assertions](quint32 id) { assertions.release(id); };
    return services;
}

// ---- Questions about a mode ---------------------------------------------------------------

bool Nimbrella::canSwitchCustomMode() const
{
    // All conditions must hold: unlocked, awake, an active session with lit displays, no preview,
    // and no restore halfway through. Otherwise a switch would collide with a transition still
    // under way.
    return !screenIsLocked && systemAwake && playerSessionActive && playerDisplaysAwake && mode != NimboMode::preview
        && !restoreAuthenticationPending() && !restoreButtonTransition;
}

// The result has three meanings for callers: no value when a style the mode needs is missing, an
// empty set when there is nothing to cover, and otherwise the ids of the displays to cover.
std::optional<QSet<QString>> Nimbrella::restSceneTargets(const NimboRestScene &scene) const
{
    QSet<QString> connected;
    for (const NimboDisplay &display : restDisplays())
        connected.insert(display.identifier);
    QSet<QUuid> styles;
    // displayStyles is not const, hence the cast; it is used here just to read the style ids.
    for (const NimboDisplayStyle &style : const_cast<Nimbrella *>(this)->displayStyles().styles())
        styles.insert(style.id);
    return scene.targetIDs(connected, styles);
}

std::optional<std::pair<QString, QString>> Nimbrella::restSceneProblem(const NimboRestScene &scene) const
{
    const std::optional<QSet<QString>> targets = restSceneTargets(scene);
    if (!targets)
        return std::pair{QStringLiteral("style_unavailable"), L("方案中的样式已删除，请编辑方案。")};
    // An empty set is a problem solely for a mode that uses rest styles. One without them covers
    // nothing by design and passes.
    if (targets->isEmpty() && scene.usesRestStyles())
        return std::pair{QStringLiteral("no_display"), L("方案中需要休息的显示器都未连接。")};
    return std::nullopt;
}

std::optional<NimboAutomationResult> Nimbrella::restSceneEntryProblem(const NimboRestScene &scene) const
{
    // The state of the system comes before the mode's own problems, so a locked or sleeping Mac
    // gives the general refusal even if a style is missing too.
    if (!canSwitchCustomMode())
        return failure(QStringLiteral("scene_unavailable"), L("当前无法启动休息方案。"));
    if (const auto problem = restSceneProblem(scene))
        return failure(problem->first, problem->second);
    return std::nullopt;
}

bool Nimbrella::isRestSceneActive(const NimboRestScene &scene) const
{
    // Name and icon are left out, but displays and policy count: after editing those, the running
    // mode no longer equals the saved one and selecting it applies the new version.
    if (!activeRestScene || activeRestScene->id != scene.id || activeRestScene->displays != scene.displays
        || activeRestScene->policy() != scene.policy())
        return false;
    // A covering mode also needs its display session. If the covers went away while the mode
    // stayed recorded, it is not active and can be entered again.
    return !scene.usesRestStyles() || restDisplaySession.has_value();
}

// ---- Entering -------------------------------------------------------------------------

NimboAutomationResult Nimbrella::startRestSceneIfAvailable(const NimboRestScene &scene,
                                                           std::optional<quint32> shortcutRegistration,
                                                           std::function<bool()> mayFinish,
                                                           std::function<void(bool)> completion)
{
    // 1.
    if (auto problem = restSceneEntryProblem(scene))
        return *problem;
    // 2. A hot key wins over a script still running before covering.
    if (pendingModeScript || cancellingPreCoverScript) {
        // Other callers are told that a script is running. A hot key cancels the pending run and
        // goes on; a run that is already being cancelled needs nothing more, and the cancel call
        // then returns at once.
        if (!shortcutRegistration)
            return failure(QStringLiteral("mode_script_running"), L("正在运行脚本…"));
        cancelPendingModeScript();
    }
    // 3, 4.
    const NimboModeScript script = NimboModeScript::load(scene.id, defaults);
    bool delayedDue = false;
    // Entering the mode that is already active by id skips its script, so applying an edited mode
    // again does not run it twice.
    if (!(activeRestScene && activeRestScene->id == scene.id) && script.willRun()) {
        // Delay 0 chosen in the menu runs before covering. Delay 0 by hot key, delay 5, or no set
        // delay runs after the mode is entered. Hot keys take the later path because that is where
        // the release of the keys is awaited.
        if (!script.delaySeconds || *script.delaySeconds != 0 || shortcutRegistration) {
            delayedDue = true;
        } else {
            // 5. Before covering: the script acts on a visible desktop.
            if (!covers.isEmpty() || restDisplaySession) {
                // Recorded as well as returned, so the skipped run can still be seen later as the
                // mode's last script state.
                recordModeScriptResult(scene.id, {Kind::skippedWhileCovered});
                return failure(QStringLiteral("entry_script_requires_visible_desktop"),
                               L("脚本已跳过。请先恢复显示，再进入此模式。"));
            }
            if (modalWindowOpen())
                return failure(QStringLiteral("scene_unavailable"), L("当前无法切换到此模式。"));
            runModeScriptBeforeCover(script, scene, std::move(mayFinish), std::move(completion));
            // Success means here that the script was started, not that the mode was entered; hence
            // the state "transitioning". The outcome comes through the completion once the script
            // has ended.
            return NimboAutomationResult::success(QJsonObject{{QStringLiteral("scene_id"), NimboRestScene::uuidString(scene.id)},
                                                              {QStringLiteral("state"), QStringLiteral("transitioning")},
                                                              {QStringLiteral("entry_script"), modeScriptState(scene.id)}});
        }
    }
    // 6.
    NimboAutomationResult result = applyRestScene(scene);
    // The completion is not called on this path or the earlier refusals. The caller learns of the
    // failure from the return value alone.
    if (!result.isSuccess())
        return result;
    if (delayedDue) {
        // Has to follow applyRestScene: startDelayedModeScript cancels a script whose mode is not
        // the active one. The script state inside the result was read before this call, so it is
        // replaced below.
        scheduleDelayedModeScript(script, scene.id, shortcutRegistration);
        QJsonObject value = result.result();
        value.insert(QStringLiteral("entry_script"), modeScriptState(scene.id));
        result = NimboAutomationResult::success(value);
    }
    // Called before the function returns, unlike on the path with a script before covering.
    // Callers must be ready for both.
    if (completion)
        completion(true);
    return result;
}

// Does the actual switch without dealing with scripts. Modes that are already active are left as
// they are, but still get a success result and still end idle mode's claim on them.
NimboAutomationResult Nimbrella::applyRestScene(const NimboRestScene &scene)
{
    // 1.
    const std::optional<QSet<QString>> targets = restSceneTargets(scene);
    if (!targets)
        return failure(QStringLiteral("no_display"), L("方案中需要休息的显示器都未连接。"));
    // 2.
    if (!isRestSceneActive(scene)) {
        // Comes before any change of state, so a refusal leaves the former mode fully in place. An
        // assertion already held is reused rather than stacked.
        if (scene.policy().keepsMacAwake && !customModePowerAssertion) {
            const std::optional<quint32> assertion =
                createCustomModePowerAssertion ? createCustomModePowerAssertion() : std::nullopt;
            if (!assertion)
                return failure(QStringLiteral("power_unavailable"), L("暂时无法保持唤醒"));
            customModePowerAssertion = assertion;
        }
        // The previous rest session is cleared before the new scene is set, and the look left by a
        // scheduled rest is reset afterwards, so neither shows up on the new mode's covers.
        clearRestSession();
        changeOperationMode(OperationMode::daily, scene);
        coverLook.scheduledRestAppearance.reset();
        coverLook.scheduledRestText.reset();
        coverLook.scheduledRestOverlays.reset();
        coverLook.sessionAppearance.reset();
        coverLook.scheduledStyleIDs.clear();
        // Displays of the mode that connect later join through the session's reconciliation.
        QSet<QUuid> styles;
        for (const NimboDisplayStyle &style : displayStyles().styles())
            styles.insert(style.id);
        // Not filtered by connection. With displays X and Y both having an existing style and Y
        // unplugged, the set holds both, so Y belongs to the session when it comes back.
        QSet<QString> sessionTargets;
        for (const NimboRestScene::Display &display : scene.displays)
            if (display.styleID && styles.contains(*display.styleID))
                sessionTargets.insert(display.id);
        // The session exists only if something can be covered now. Its scope, the session and the
        // mode value below follow the same test, so "covered" goes with a session and "clear" goes
        // without one.
        if (!targets->isEmpty()) {
            NimboRestDisplaySession session;
            session.targets = sessionTargets;
            restDisplaySession = session;
            workDisplaySessionScope = sessionTargets;
        } else {
            restDisplaySession.reset();
            workDisplaySessionScope.reset();
        }
        mode = targets->isEmpty() ? NimboMode::clear : NimboMode::covered;
        updateWindows(false, true);
        updateRestDiagnostics();
        refreshMenu();
    }
    // 3. A mode asked for by other means is no longer idle mode's to end at
    //    the next input; idle mode's own completion records it again.
    idleModeSession.reset();
    // 4.
    return NimboAutomationResult::success(QJsonObject{{QStringLiteral("scene_id"), NimboRestScene::uuidString(scene.id)},
                                                      {QStringLiteral("display_ids"), sortedArray(*targets)},
                                                      {QStringLiteral("entry_script"), modeScriptState(scene.id)}});
}

void Nimbrella::exitCustomMode()
{
    // Nothing to leave when a built-in mode is running, so callers need not check first.
    if (!activeRestScene)
        return;
    if (restDisplaySession || !covers.isEmpty()) {
        // Leaving covered displays is a restore like any other.
        restore();
        return;
    }
    changeOperationMode(OperationMode::daily, std::nullopt);
    refreshMenu();
}

// Entry point for a person's choice by menu or hot key. It adds the verification needed to replace
// existing covers, then hands over to applyUserRestScene.
void Nimbrella::activateRestScene(const NimboRestScene &scene, std::optional<quint32> shortcutRegistration,
                                  ModeVerification verify)
{
    // 1.
    if (isRestSceneActive(scene))
        return;
    // 2.
    const bool needsVerification = mode != NimboMode::preview && defaults.boolValue(QStringLiteral("verifyRestore"))
        && restDisplaySession && canSwitchCustomMode() && !restSceneProblem(scene);
    // Verification is for replacing a live rest session while verifyRestore is on. If the switch
    // would be refused anyway, this goes straight on and the refusal is shown, so nobody
    // authenticates for nothing.
    if (!needsVerification) {
        applyUserRestScene(scene, shortcutRegistration);
        return;
    }
    // 3, 4. The switch is dropped when the covers changed meanwhile or the mode went.
    const QUuid sessionID = restDisplaySession->id;
    const QUuid sceneID = scene.id;
    // Keeps ids instead of the scene, because time passes during verification. The continuation
    // receives the controller as an argument and reads the saved mode again.
    auto continuation = [sessionID, sceneID, shortcutRegistration](Nimbrella &controller) {
        // A session with another id means the covers being replaced are not the ones the person
        // verified for, so the switch is dropped silently.
        if (controller.screenIsLocked || !controller.restDisplaySession || controller.restDisplaySession->id != sessionID)
            return;
        for (const NimboRestScene &saved : NimboRestScene::load(controller.defaults))
            if (saved.id == sceneID) {
                controller.applyUserRestScene(saved, shortcutRegistration);
                return;
            }
    };
    if (verify)
        verify(continuation);
    else
        verifyRestore(L("切换模式验证原因"), continuation);
}

void Nimbrella::applyUserRestScene(const NimboRestScene &scene, std::optional<quint32> shortcutRegistration)
{
    // Tells apart a completion that runs during the call from one that comes later. Failures
    // during the call come back in the result and are reported at the end; without the flag one
    // attempt could bring two alerts.
    auto synchronous = std::make_shared<bool>(true);
    QPointer<Nimbrella> self(this);
    const QUuid sceneID = scene.id;
    const NimboAutomationResult result =
        startRestSceneIfAvailable(scene, shortcutRegistration, {}, [self, synchronous, sceneID](bool entered) {
            if (*synchronous || entered || !self)
                return;
            // No alert where it would appear on a locked screen, over covers, or beside another
            // modal window.
            if (self->screenIsLocked || self->restDisplaySession || !self->covers.isEmpty() || modalWindowOpen())
                return;
            const auto last = self->lastModeScriptRun.constFind(sceneID);
            if (last == self->lastModeScriptRun.constEnd())
                return;
            // A timeout, a cancellation, or a script that completed while the entry was refused
            // passes without an alert. What remains is a script that failed in another way,
            // reported with its own text.
            const Kind kind = last->kind;
            if (kind != Kind::completed && kind != Kind::timedOut && kind != Kind::cancelled)
                self->presentModeSwitchFailure(NimboModeScript::resultText(*last));
        });
    *synchronous = false;
    if (!result.isSuccess())
        presentModeSwitchFailure(result.message());
}

void Nimbrella::selectRestScene(const QUuid &id)
{
    for (const NimboRestScene &scene : NimboRestScene::load(defaults))
        if (scene.id == id) {
            activateRestScene(scene);
            return;
        }
}

void Nimbrella::syncRestSceneMetadata(const NimboRestScene &scene)
{
    if (!activeRestScene || activeRestScene->id != scene.id)
        return;
    // Displays and policy are left alone, as they describe what is in force now. isRestSceneActive
    // compares them with the saved mode and so notices an edit.
    activeRestScene->name = scene.name;
    activeRestScene->setIcon(scene.icon());
}

void Nimbrella::presentModeSwitchFailure(const QString &message)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, L("无法切换模式"), message);
    // macOS does not show a message box's title, so the heading is repeated as the main text and
    // the reason goes below it.
    alert->setText(L("无法切换模式"));
    alert->setInformativeText(message);
    alert->addButton(L("好"), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Above the covers.
    alert->setWindowFlag(Qt::WindowStaysOnTopHint);
    alert->setObjectName(QStringLiteral("modeSwitchFailure"));
    // Opens without blocking, so covers, timers and scripts carry on. The box deletes itself when
    // closed, which is why no pointer is kept.
    alert->open();
}

// ---- Entry scripts ------------------------------------------------------------------------

void Nimbrella::recordModeScriptResult(const QUuid &sceneID, const NimboModeScript::Result &result)
{
    // One result per mode: inserting replaces the earlier one.
    lastModeScriptRun.insert(sceneID, result);
}

// Starts the script and returns at once; the mode is entered from the completion, if everything
// still fits. The token identifies this run, so a late end of a cancelled run cannot be mistaken
// for a newer one.
void Nimbrella::runModeScriptBeforeCover(const NimboModeScript &script, const NimboRestScene &scene,
                                         std::function<bool()> mayFinish, std::function<void(bool)> completion)
{
    // 1.
    const QUuid token = QUuid::createUuid();
    const QUuid sceneID = scene.id;
    // The operation mode and active scene at the start are compared again at the end. If the
    // person switched elsewhere while the script ran, the old request does not override that.
    const OperationMode capturedMode = operationMode;
    const std::optional<QUuid> capturedScene = activeRestScene ? std::optional(activeRestScene->id) : std::nullopt;
    // 2.
    lastModeScriptRun.remove(sceneID);
    // 3.
    QPointer<Nimbrella> self(this);
    auto finished = [self, token, sceneID, capturedMode, capturedScene, script, mayFinish,
                     completion](const NimboModeScript::Result &result) {
        if (!self)
            return;
        // 4.1 Cancelled or replaced.
        if (!self->pendingModeScript || self->pendingModeScript->token != token) {
            // This is the end of a cancelled run. Clearing the marker allows new runs, and a
            // delayed script that was held back for it starts now, unless its timer is armed and
            // will start it anyway.
            if (self->cancellingPreCoverScript == token) {
                self->cancellingPreCoverScript.reset();
                if (self->delayedModeScript && !self->delayedModeScript->timerArmed)
                    self->startDelayedModeScript(self->delayedModeScript->token);
            }
            if (completion)
                completion(false);
            return;
        }
        // 4.2
        self->pendingModeScript.reset();
        // The pending run is cleared and its result stored before the mode is applied; otherwise
        // the script state returned by applyRestScene would still read "running".
        self->recordModeScriptResult(sceneID, result);
        // 4.3 The world may have moved on while the script ran.
        bool entered = false;
        // The saved version is looked up again, so an edit made during the script is applied and a
        // deleted mode leaves this empty and is not entered.
        std::optional<NimboRestScene> saved;
        for (const NimboRestScene &scene : NimboRestScene::load(self->defaults))
            if (scene.id == sceneID)
                saved = scene;
        const std::optional<QUuid> activeNow =
            self->activeRestScene ? std::optional(self->activeRestScene->id) : std::nullopt;
        // Entry needs a completed script, the caller's consent, an unchanged mode, a visible
        // desktop without modal windows, an unchanged script and a mode that can be entered. A
        // failed or timed-out script therefore leaves the desktop uncovered.
        if (result.kind == Kind::completed && (!mayFinish || mayFinish()) && self->operationMode == capturedMode
            && activeNow == capturedScene && !self->restDisplaySession && self->covers.isEmpty() && !modalWindowOpen()
            && NimboModeScript::load(sceneID, self->defaults) == script && saved && !self->restSceneEntryProblem(*saved))
            entered = self->applyRestScene(*saved).isSuccess();
        if (completion)
            completion(entered);
        // 4.5 The Modes page shows what the run left behind.
        if (self && self->settingsOpened)
            self->syncModeSettings();
    };
    // The queued call matters even for a script that ends at once: its completion runs after
    // pendingModeScript has been set below and finds its own token there.
    const auto execution = script.run(m_platform.scriptProcesses(), m_platform.clock(), NimboModeScript::kTimeout, {},
                                      [self, finished](const NimboModeScript::Result &result) {
                                          // Back to the main thread; nothing when the controller is gone.
                                          QMetaObject::invokeMethod(
                                              qApp, [self, finished, result] { if (self) finished(result); },
                                              Qt::QueuedConnection);
                                      });
    pendingModeScript = PendingModeScript{sceneID, token, execution};
}

void Nimbrella::scheduleDelayedModeScript(const NimboModeScript &script, const QUuid &sceneID,
                                          std::optional<quint32> shortcutRegistration)
{
    // Cancelling the previous script records a result for its mode. When that is the same mode,
    // the removal on the next line clears it, so the new run starts without a result.
    cancelDelayedModeScript();
    lastModeScriptRun.remove(sceneID);
    DelayedModeScript delayed;
    delayed.id = sceneID;
    delayed.token = QUuid::createUuid();
    delayed.script = script;
    delayed.shortcutRegistration = shortcutRegistration;
    delayedModeScript = delayed;
    startDelayedModeScript(delayed.token);
}

// May be called repeatedly for one script: on scheduling, by the timer, when the hot key is
// released, and when a cancelled run ends. Each call checks everything again and either starts the
// script, waits, or cancels. A stale token or a script already started makes it return.
void Nimbrella::startDelayedModeScript(const QUuid &token)
{
    // 1.
    if (!delayedModeScript || delayedModeScript->token != token || delayedModeScript->execution)
        return;
    // Refers into the optional itself. cancelDelayedModeScript empties that optional, so each
    // cancel below is followed by a return and the reference is not used again.
    DelayedModeScript &delayed = *delayedModeScript;
    // 2.
    if (!activeRestScene || activeRestScene->id != delayed.id || screenIsLocked || !systemAwake || !playerSessionActive
        || !playerDisplaysAwake || restoreAuthenticationPending() || restoreButtonTransition || mode == NimboMode::preview
        || NimboModeScript::load(delayed.id, defaults) != delayed.script) {
        cancelDelayedModeScript();
        return;
    }
    const double now = m_platform.clock().uptime();
    double deadline = now;
    bool waitsForModifiers = false;
    // 3. A script entered by a hot key starts once the keys are let go.
    if (delayed.shortcutRegistration) {
        // While the hot key is down no timer is needed: modeHotKeyReleased calls this function
        // again, which requires timerArmed to be false.
        if (pressedModeHotKeys.contains(*delayed.shortcutRegistration)) {
            delayed.timerArmed = false;
            m_delayedModeScriptTimer.reset();
            return;
        }
        const Qt::KeyboardModifiers held = scriptModeModifierFlags ? scriptModeModifierFlags() : Qt::NoModifier;
        // Modifiers may stay down after the key itself is released, so they are polled every 50
        // ms. A script that types or uses shortcuts would otherwise act with those modifiers held.
        if (held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier)) {
            deadline = now + 0.05;
            waitsForModifiers = true;
        }
    }
    // 4.
    if (!waitsForModifiers) {
        // Fixed once, when the keys are first free, so further calls do not restart the delay.
        // With a delay of 5 s and modifiers held until uptime 100.2, the start is 105.2; the
        // timer's call then finds the deadline reached.
        if (!delayed.earliestStart)
            delayed.earliestStart = now + delayed.script.effectiveDelay();
        deadline = *delayed.earliestStart;
    }
    // 5.
    if (deadline > now) {
        m_delayedModeScriptTimer = m_platform.clock().createTimer();
        m_delayedModeScriptTimer->setSingleShot(true);
        // The flag is cleared before the new attempt, since the timer is spent and the attempt may
        // end up waiting for something else. The token makes a leftover timer harmless for a later
        // script.
        connect(m_delayedModeScriptTimer.get(), &ClockTimer::timeout, this, [this, token] {
            if (delayedModeScript)
                delayedModeScript->timerArmed = false;
            startDelayedModeScript(token);
        });
        // Rounded up to whole milliseconds, so the timer does not fire before the deadline: 1.2344
        // s becomes 1235 ms.
        m_delayedModeScriptTimer->start(qint64(std::ceil((deadline - now) * 1000)));
        delayed.timerArmed = true;
        return;
    }
    // 6.
    delayed.timerArmed = false;
    m_delayedModeScriptTimer.reset();
    // Two entry scripts do not overlap. The flag is already false here, which is the condition
    // under which the cancelled run's completion starts this script.
    if (cancellingPreCoverScript)
        return; // the cancelled run's completion starts this one
    // A modal window cancels the script for good instead of postponing it; the mode itself stays
    // entered.
    if (modalWindowOpen()) {
        cancelDelayedModeScript();
        return;
    }
    QPointer<Nimbrella> self(this);
    const QUuid sceneID = delayed.id;
    // Storing the execution marks the script as running: modeScriptState reports it so, and
    // further calls of this function return early.
    delayed.execution = delayed.script.run(
        m_platform.scriptProcesses(), m_platform.clock(), NimboModeScript::kTimeout, {},
        [self, token, sceneID](const NimboModeScript::Result &result) {
            QMetaObject::invokeMethod(
                qApp,
                [self, token, sceneID, result] {
                    // 7. The mode stays whatever the result.
                    if (!self || !self->delayedModeScript || self->delayedModeScript->token != token)
                        return;
                    // Kept in a local pointer because the record is reset below. A script that
                    // ended by itself leaves its process group on file for two seconds, from
                    // uptime 200 to 202 for instance; a cancelled one does not.
                    const std::shared_ptr<NimboModeScript::Execution> execution = self->delayedModeScript->execution;
                    if (execution && !execution->isCancelled())
                        self->endedModeScript = EndedModeScript{sceneID, execution->lastProcessGroup(),
                                                                self->m_platform.clock().uptime() + kEndedScriptKeysSeconds};
                    self->delayedModeScript.reset();
                    self->recordModeScriptResult(sceneID, result);
                },
                Qt::QueuedConnection);
        });
}

void Nimbrella::modeHotKeyReleased(quint32 registration)
{
    // An armed timer means the keys were already free and the delay is running, so a release then
    // changes nothing. Releases of other hot keys do not match the registration.
    if (delayedModeScript && delayedModeScript->shortcutRegistration == registration && !delayedModeScript->timerArmed)
        startDelayedModeScript(delayedModeScript->token);
}

void Nimbrella::cancelPendingModeScript()
{
    if (!pendingModeScript)
        return;
    // Works on a copy, since the record is cleared before the process is told to stop. With the
    // marker set first, a completion sees a cancelled run however quickly it arrives.
    const PendingModeScript pending = *pendingModeScript;
    pendingModeScript.reset();
    cancellingPreCoverScript = pending.token;
    pending.execution->cancel();
    // The late completion of the cancelled run does not store its own result, so this one stands.
    recordModeScriptResult(pending.id, {Kind::cancelled});
}

void Nimbrella::cancelDelayedModeScript()
{
    // Done even when no script is waiting: the keys of one that has just ended stop counting as
    // its own after a lock, a sleep or a new script.
    endedModeScript.reset();
    if (!delayedModeScript)
        return;
    // The record is emptied before the process is stopped, so the callback finds no matching
    // token, returns, and cannot overwrite the "cancelled" result.
    const DelayedModeScript delayed = *delayedModeScript;
    delayedModeScript.reset();
    m_delayedModeScriptTimer.reset();
    if (delayed.execution)
        delayed.execution->cancel();
    recordModeScriptResult(delayed.id, {Kind::cancelled});
}

QJsonObject Nimbrella::modeScriptState(const QUuid &sceneID) const
{
    const NimboModeScript script = NimboModeScript::load(sceneID, defaults);
    // The first match wins: a run before covering, then a delayed one, then a script that is
    // switched off, then the last result. A disabled script thus reads "disabled" even if an
    // earlier run left a result.
    QString state;
    if (pendingModeScript && pendingModeScript->id == sceneID)
        state = QStringLiteral("running");
    else if (delayedModeScript && delayedModeScript->id == sceneID)
        state = delayedModeScript->execution ? QStringLiteral("running") : QStringLiteral("scheduled");
    else if (!script.willRun())
        state = QStringLiteral("disabled");
    else if (const auto last = lastModeScriptRun.constFind(sceneID); last != lastModeScriptRun.constEnd())
        state = last->state();
    else
        state = QStringLiteral("not_run");
    return QJsonObject{{QStringLiteral("enabled"), script.willRun()},
                       {QStringLiteral("delay_seconds"), script.effectiveDelay()},
                       {QStringLiteral("state"), state}};
}

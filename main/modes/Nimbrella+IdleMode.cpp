// Idle mode on the controller: enter a chosen custom mode after minutes
// without input, and leave it with the first input after that.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/modes/NimboModeAutomationRefusal.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QJsonObject>
#include <QWidget>

#include <algorithm>

namespace {

// How long the checks wait in each situation (seconds).
constexpr double kCountdownStep = 5;
// While an idle session lasts, input is looked for at this interval, so leaving can lag behind the
// input by about a quarter of a second.
constexpr double kSessionWatch = 0.25;
constexpr double kIneligibleRetry = 2;
constexpr double kEntryFailureRetry = 5;
// Lower bound for every wait, so that a tiny remainder cannot make the checks run in a tight loop.
constexpr double kShortestCheck = 0.1;

NimboAutomationResult invalidIdleArguments(const QString &message)
{
    return NimboModeAutomationRefusal::invalid(NimboAutomationFrontEnd::invalidArguments(message));
}

NimboAutomationResult invalidMinutes()
{
    return NimboModeAutomationRefusal::invalid(
        NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_idle_mode"), QStringLiteral("minutes")));
}

} // namespace

// Loaded on first use and cached. The reference shows later changes, which lets the mayFinish
// check in refreshIdleMode notice settings edited while an entry is under way.
const NimboIdleModePreferences &Nimbrella::idleModePreferences()
{
    if (!m_idleModePreferences)
        m_idleModePreferences = NimboIdleModePreferences::load(defaults);
    return *m_idleModePreferences;
}

// False means refused with nothing changed. Setting the values already in force returns true
// without writing or restarting the countdown.
bool Nimbrella::setIdleModePreferences(const NimboIdleModePreferences &preferences)
{
    // 1, 2.
    if (mode != NimboMode::clear || !covers.isEmpty() || !canOpenSettings())
        return false;
    if (!NimboIdleModePreferences::durationChoices().contains(preferences.minutes))
        return false;
    // 3.
    if (preferences == idleModePreferences())
        return true;
    // 4. What cannot be encoded leaves the stored data as it was.
    m_idleModePreferences = preferences;
    const QByteArray data = preferences.encode();
    if (!data.isEmpty())
        defaults.setValue(NimboIdleModePreferences::storageKey, data);
    // Starts the countdown over under the new settings. If they turn the rule off and no idle
    // session exists, this only cancels the pending check.
    refreshIdleMode(true);
    return true;
}

// Seconds until the pending check, or nullopt when none is armed.
std::optional<double> Nimbrella::idleModeCheckDue() const
{
    if (!m_idleModeTimer || !m_idleModeTimer->isActive())
        return std::nullopt;
    return double(m_idleModeTimer->remainingTime()) / 1000.0;
}

void Nimbrella::scheduleIdleModeCheck(double after)
{
    m_idleModeTimer.reset();
    auto timer = m_platform.clock().createTimer();
    timer->setSingleShot(true);
    QPointer<Nimbrella> self(this);
    connect(timer.get(), &ClockTimer::timeout, this, [self] {
        if (self)
            self->refreshIdleMode(false);
    });
    // Rounded up to whole milliseconds so the check does not come early: 5 s gives 5000 ms, while
    // 0.02 s is raised to the minimum and gives 100 ms.
    timer->start(qint64(std::ceil(std::max(after, kShortestCheck) * 1000.0)));
    m_idleModeTimer = std::move(timer);
}

// Covers only what occupies the screen or the person. Sleep, lock, a pending mode script and the
// preferences are checked by refreshIdleMode before it asks here.
bool Nimbrella::idleModeEligible() const
{
    if (presentationProtection.isActive() || operationMode != OperationMode::daily || activeRestScene)
        return false;
    if (mode != NimboMode::clear || !covers.isEmpty() || restDisplaySession)
        return false;
    if (restoreAuthenticationPending() || restoreButtonAuthenticationActive || restoreButtonTransition)
        return false;
    if (isModeMenuOpen)
        return false;
    // A modal dialog or a sheet means someone is at the computer.
    return !QApplication::activeModalWidget();
}

// One step of the idle cycle: cancels the pending check, looks at the situation afresh and arms at
// most one next check directly. Paths that return without arming one depend on a later call from
// elsewhere, such as a changed setting or a wake.
void Nimbrella::refreshIdleMode(bool resetCountdown)
{
    // 1.
    m_idleModeTimer.reset();
    if (resetCountdown)
        idleModeClock.eligibleSince.reset();
    // 2.
    const NimboIdleModePreferences preferences = idleModePreferences();
    // A running idle session is still followed after the rule is turned off; otherwise the first
    // input would no longer end it.
    if (!preferences.enabled && !idleModeSession)
        return;
    // 3. Wake, unlock and session changes call again.
    if (!systemAwake || !playerSessionActive || !playerDisplaysAwake || screenIsLocked) {
        idleModeClock.eligibleSince.reset();
        return;
    }
    // 4. Where the session cannot tell idleness, input counts as just now.
    const double now = m_platform.clock().uptime();
    const double inputIdle = physicalInputIdleSeconds().value_or(0);
    // 5.
    if (idleModeSession) {
        if (ownsIdleModeSession()) {
            // Without input since the entry the watch goes on. With input the restore is tried,
            // and a refusal, for example during a pending authentication, leads to another try
            // 0.25 s later. After a successful restore nothing is armed here, because
            // restoreIdleModeAfterInput has done that itself.
            if (hasNoPhysicalInput(idleModeSession->enteredAt) || !restoreIdleModeAfterInput())
                scheduleIdleModeCheck(kSessionWatch);
            return;
        }
        // The covers or the mode changed by other means: nothing of ours to end.
        idleModeSession.reset();
        idleModeClock.eligibleSince.reset();
    }
    // 6, 7.
    if (!preferences.enabled || !preferences.targetID)
        return;
    // Unlike the ineligible case below, waiting for a script leaves eligibleSince alone.
    if (pendingModeScript) {
        scheduleIdleModeCheck(kIneligibleRetry);
        return;
    }
    // 8.
    if (!idleModeEligible()) {
        idleModeClock.eligibleSince.reset();
        scheduleIdleModeCheck(kIneligibleRetry);
        return;
    }
    // 9, 10.
    const double remaining = idleModeClock.remaining(now, inputIdle, preferences.minutes * 60.0);
    // Long waits are cut into short steps so the conditions are looked at again on the way: 178 s
    // remaining gives a check in 5 s, 3.2 s remaining gives one in 3.2 s.
    if (remaining > 0) {
        scheduleIdleModeCheck(std::min(remaining, kCountdownStep));
        return;
    }
    // 11. A target that is gone stops the checks until the next refresh.
    std::optional<NimboRestScene> target;
    for (const NimboRestScene &scene : NimboRestScene::load(defaults))
        if (scene.id == *preferences.targetID)
            target = scene;
    if (!target)
        return;
    // 12.
    QPointer<Nimbrella> self(this);
    const QUuid targetID = target->id;
    // Judges the state at the time it is called, not at the time of this check. Turning the rule
    // off, choosing another target, leaving the daily mode or any input after now makes it answer
    // false.
    auto mayFinish = [self, targetID, now] {
        if (!self)
            return false;
        const NimboIdleModePreferences &current = self->idleModePreferences();
        return current.enabled && current.targetID == targetID && !self->presentationProtection.isActive()
            && self->operationMode == OperationMode::daily && !self->activeRestScene && self->mode == NimboMode::clear
            && self->hasNoPhysicalInput(now);
    };
    auto completion = [self, targetID](bool entered) {
        if (!self)
            return;
        if (entered) {
            // Remembers the scene and its display session, if there is one, which
            // ownsIdleModeSession compares later. The uptime is read anew, so only input after the
            // completed entry ends the session.
            self->idleModeSession = IdleModeSession{
                targetID, self->restDisplaySession ? std::optional(self->restDisplaySession->id) : std::nullopt,
                self->m_platform.clock().uptime()};
            self->scheduleIdleModeCheck(kSessionWatch);
        } else {
            self->idleModeClock.eligibleSince.reset();
            self->scheduleIdleModeCheck(kEntryFailureRetry);
        }
    };
    const NimboAutomationResult result = startRestSceneIfAvailable(*target, std::nullopt, mayFinish, completion);
    // A start refused at once is treated like a failed entry: the countdown is dropped and the
    // next check comes in 5 s.
    if (!result.isSuccess()) {
        idleModeClock.eligibleSince.reset();
        scheduleIdleModeCheck(kEntryFailureRetry);
    }
}

// Tells whether the current state is still the one idle mode brought about. If someone has since
// chosen another scene or restored by hand, the answer is false and the session is forgotten
// without a restore.
bool Nimbrella::ownsIdleModeSession() const
{
    if (!idleModeSession || !activeRestScene || activeRestScene->id != idleModeSession->sceneID)
        return false;
    const std::optional<QUuid> current = restDisplaySession ? std::optional(restDisplaySession->id) : std::nullopt;
    // Two empty values are equal here, so a scene entered without a display session still matches.
    // Such a scene expects the clear mode, one with a display session the covered mode.
    if (current != idleModeSession->displaySessionID)
        return false;
    return mode == (idleModeSession->displaySessionID ? NimboMode::covered : NimboMode::clear);
}

// False leaves the session in place, so the caller can try again. True means that the session was
// given up and restore() was called, not that a verification has already succeeded.
bool Nimbrella::restoreIdleModeAfterInput()
{
    if (!ownsIdleModeSession() || !systemAwake || !playerSessionActive || !playerDisplaysAwake || screenIsLocked
        || restoreAuthenticationPending() || restoreButtonAuthenticationActive || restoreButtonTransition)
        return false;
    // Cleared before restore(), so a refresh reached from there finds no idle session to end a
    // second time.
    idleModeSession.reset();
    idleModeClock.eligibleSince.reset();
    // With restore verification on, the owner proves themselves first.
    restore();
    if (idleModePreferences().enabled)
        scheduleIdleModeCheck(kIneligibleRetry);
    return true;
}

// A deleted target keeps its id in the answer, with a null name and target_available false. This
// tells it apart from no target at all, where the id is null too.
QJsonObject Nimbrella::idleModeAutomationSummary()
{
    const NimboIdleModePreferences &preferences = idleModePreferences();
    std::optional<NimboRestScene> target;
    if (preferences.targetID)
        for (const NimboRestScene &scene : NimboRestScene::load(defaults))
            if (scene.id == *preferences.targetID)
                target = scene;
    return {{QStringLiteral("enabled"), preferences.enabled},
            {QStringLiteral("minutes"), preferences.minutes},
            {QStringLiteral("target_mode_id"),
             preferences.targetID ? QJsonValue(NimboRestScene::uuidString(*preferences.targetID)) : QJsonValue()},
            {QStringLiteral("target_name"), target ? QJsonValue(target->name) : QJsonValue()},
            {QStringLiteral("target_available"), target.has_value()},
            {QStringLiteral("active"), ownsIdleModeSession()}};
}

// nullopt means that the call names another tool; it is not a failure.
std::optional<NimboAutomationResult> Nimbrella::automationIdleModeTools(const NimboAutomationCall &call)
{
    if (call.tool != QLatin1String("set_idle_mode"))
        return std::nullopt;
    if (screenIsLocked)
        return NimboAutomationResult::failure(QStringLiteral("workplace_unavailable"), QStringLiteral("Unlock the computer first."));
    return setIdleModeFromAutomation(call.arguments);
}

// Starts from the current preferences and changes only what the arguments give, so omitted fields
// keep their values. Nothing is stored until all arguments have passed.
NimboAutomationResult Nimbrella::setIdleModeFromAutomation(const QJsonObject &arguments)
{
    // 1, 2.
    if (arguments.isEmpty())
        return invalidIdleArguments(
            QStringLiteral("Give at least one of \"enabled\", \"minutes\", \"target_mode_id\", \"clear_target\"."));
    if (mode != NimboMode::clear || !covers.isEmpty() || !canOpenSettings())
        return NimboAutomationResult::failure(
            QStringLiteral("idle_mode_unavailable"),
            QStringLiteral("Leave rest or preview and unlock the computer before changing the idle mode rule."));
    // 3, 4. Values of other kinds are ignored.
    NimboIdleModePreferences preferences = idleModePreferences();
    if (const QJsonValue enabled = arguments.value(QStringLiteral("enabled")); enabled.isBool())
        preferences.enabled = enabled.toBool();
    if (const QJsonValue minutes = arguments.value(QStringLiteral("minutes")); minutes.isDouble()) {
        const double value = minutes.toDouble();
        // Only whole numbers are taken over: 10.0 becomes 10, while 10.5 is ignored and the
        // present minutes stay. The size limit keeps the conversion to int within range.
        if (value == std::trunc(value) && std::abs(value) < 1e9)
            preferences.minutes = int(value);
    }
    // 5.
    if (!NimboIdleModePreferences::durationChoices().contains(preferences.minutes))
        return invalidMinutes();
    // 6, 7.
    const bool clearTarget = arguments.value(QStringLiteral("clear_target")) == QJsonValue(true);
    // clear_target counts only as the boolean true. Together with false, or with a value of
    // another kind, a target id is accepted.
    if (const QJsonValue target = arguments.value(QStringLiteral("target_mode_id")); target.isString()) {
        if (clearTarget)
            return invalidIdleArguments(QStringLiteral("Give either \"target_mode_id\" or \"clear_target\" true, not both."));
        const QUuid id = QUuid::fromString(target.toString());
        const QList<NimboRestScene> scenes = NimboRestScene::load(defaults);
        // Malformed text parses to a null id, so it gets the same refusal as an id that no saved
        // scene has.
        if (id.isNull() || std::none_of(scenes.cbegin(), scenes.cend(), [&id](const NimboRestScene &s) { return s.id == id; }))
            return NimboModeAutomationRefusal::invalid(NimboAutomationFrontEnd::invalidArguments(
                QStringLiteral("target_mode_id"), QStringLiteral("a custom mode ID from list_rest_scenes")));
        preferences.targetID = id;
    } else if (clearTarget) {
        preferences.targetID.reset();
    }
    // 8-10. The state was checked above: only the minutes are left to refuse.
    if (!setIdleModePreferences(preferences))
        return invalidMinutes();
    // setIdleModePreferences does not report changes, so it is done here, also when the values
    // were already the same.
    if (idleModePreferencesChanged)
        idleModePreferencesChanged();
    return NimboAutomationResult::success(idleModeAutomationSummary());
}

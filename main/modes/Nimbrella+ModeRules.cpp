// Mode rules on the controller: the one timer armed for the earliest next
// rule time, the due check with its once-per-day guard, running a due rule,
// the blockers that make a run a skip, and the execution records.
#include "main/Nimbrella.h"

#include "main/modes/NimboModeRuleChoice.h"
#include "main/modes/NimboWorkplaceStore.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"
#include "platform/InputMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"
#include "platform/SessionMonitor.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

Q_LOGGING_CATEGORY(lcModeRules, "Nimbrella.ModeRules")

namespace {

using Outcome = NimboModeRuleExecution::Outcome;
using Reason = NimboModeRuleExecution::Reason;

// A rule handled more than this many seconds late is recorded as missed instead of run: 5 s late
// still runs, 6 s late does not.
constexpr double kMissedTimeGrace = 5;
// Seconds without input that an automatic rule needs before it may switch.
constexpr double kQuietPeriod = 15;
// A rule's target is either this word or the id of a custom mode as text.
const QString kDaily = QStringLiteral("daily");

// Gives nullopt both for text that is no id and for an id whose scene has been deleted;
// runModeRule treats the two alike.
std::optional<NimboRestScene> savedScene(UserDefaults &defaults, const QString &target)
{
    const auto id = NimboModeJson::parseUUID(target);
    if (!id)
        return std::nullopt;
    for (const NimboRestScene &scene : NimboRestScene::load(defaults))
        if (scene.id == *id)
            return scene;
    return std::nullopt;
}

} // namespace

// Created on first use. modeRuleBlocker is const and reads m_workplaceStore directly, so before
// the first call here it finds no workplace.
NimboWorkplaceStore &Nimbrella::workplaceStore()
{
    if (!m_workplaceStore)
        m_workplaceStore = std::make_unique<NimboWorkplaceStore>(defaults);
    return *m_workplaceStore;
}

// Meant to run once: a further call would connect every signal again and wrap both callbacks
// another time.
void Nimbrella::startModeRules()
{
    SessionMonitor &session = m_platform.sessionMonitor();
    // Clock and time-zone changes re-plan them through systemScheduleClockChanged.
    for (auto signal : {&SessionMonitor::systemWillSleep, &SessionMonitor::systemDidWake, &SessionMonitor::sessionBecameActive,
                        &SessionMonitor::sessionResignedActive, &SessionMonitor::displaysDidSleep,
                        &SessionMonitor::displaysDidWake})
        connect(&session, signal, this, [this] { scheduleModeRules(); });
    connect(&session, &SessionMonitor::systemDidWake, this, [this] { scheduleWorkplaceRecall(); });
    connect(&session, &SessionMonitor::screenUnlocked, this, [this] { scheduleWorkplaceRecall(); });
    // Deleting a custom mode leaves the rules that name it (they skip); the
    // deletion asks first when there are any.
    auto referenced = restSceneIsReferenced;
    // Takes the place of the earlier callback but keeps a copy of it, which is asked when no rule
    // names the mode. Ids are compared without regard to case, as their text may differ only in
    // that.
    restSceneIsReferenced = [this, referenced](const QUuid &id) {
        const QString target = NimboModeJson::uuidString(id);
        for (const NimboModeRule &rule : workplaceStore().rules())
            if (rule.target.compare(target, Qt::CaseInsensitive) == 0)
                return true;
        return referenced && referenced(id);
    };
    auto removed = restSceneRemoved;
    // The earlier callback runs first, so the rules settings are refreshed after its work is done.
    restSceneRemoved = [this, removed](const QUuid &id) {
        if (removed)
            removed(id);
        syncModeRulesSettings();
    };
    scheduleModeRules();
    scheduleWorkplaceRecall();
}

// ---- The timer ----------------------------------------------------------------------------

void Nimbrella::scheduleModeRules()
{
    // 1.
    syncModeRulesSettings();
    // 2.
    m_modeRuleTimer.reset();
    // The timer, the due rules and the occurrence belong together and are emptied together, so
    // that the early returns below leave nothing behind from the previous plan.
    m_modeRuleDue.clear();
    m_modeRuleOccurrence.reset();
    // 3.
    if (!systemAwake)
        return;
    // 4. A fresh calendar follows the system's current time zone.
    const CalendarMath calendar;
    Clock &clock = m_platform.clock();
    const double now = Clock::referenceSeconds(clock.now());
    std::optional<double> earliest;
    QList<std::pair<NimboModeRule, double>> next;
    for (const NimboModeRule &rule : workplaceStore().rules())
        if (const auto at = rule.next(now, calendar)) {
            // With now at 1000 and next times of 1600, 1300 and 1300, the earliest is 1300, two
            // rules become due together and the timer runs for 300 s. The rule at 1600 is planned
            // again after that firing.
            next.append({rule, *at});
            if (!earliest || *at < *earliest)
                earliest = *at;
        }
    // 5.
    if (!earliest)
        return;
    // Exact comparison works because the earliest time is a copy of one of these values, so at
    // least one rule is always found.
    for (const auto &[rule, at] : next)
        if (at == *earliest)
            m_modeRuleDue.append(rule);
    // 6.
    m_modeRuleOccurrence = *earliest;
    // Kept with the plan so that the same-day check at firing uses the calendar by which the
    // occurrence was worked out.
    m_modeRuleCalendar = std::make_shared<CalendarMath>(calendar);
    m_modeRuleTimer = clock.createTimer();
    m_modeRuleTimer->setSingleShot(true);
    connect(m_modeRuleTimer.get(), &ClockTimer::timeout, this, [this] {
        // Re-arming replaces the timer that is firing now.
        m_modeRuleTimer.release()->deleteLater();
        // Copied before the call, because modeRuleTimerFired ends in scheduleModeRules, which
        // empties these members.
        const QList<NimboModeRule> due = m_modeRuleDue;
        const double occurrence = m_modeRuleOccurrence.value_or(0);
        const std::shared_ptr<CalendarMath> captured = m_modeRuleCalendar;
        modeRuleTimerFired(due, occurrence, *captured);
    });
    // A time already reached gives 0 ms and fires as soon as the event loop runs. Fractions are
    // rounded up so the timer is not set short of the occurrence.
    m_modeRuleTimer->start(qint64(std::ceil(std::max(0.0, *earliest - now) * 1000.0)));
}

std::optional<double> Nimbrella::modeRuleTimerFireDate() const
{
    return m_modeRuleTimer && m_modeRuleTimer->isActive() ? m_modeRuleOccurrence : std::nullopt;
}

void Nimbrella::modeRuleTimerFired(const QList<NimboModeRule> &due, double occurrence, const CalendarMath &calendar)
{
    // 1.
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    NimboWorkplaceStore &store = workplaceStore();
    // 2.
    for (const NimboModeRule &rule : due) {
        // The clock may have been set back since the timer was armed. The rule is then not used
        // up, and the planning at the end arms it again.
        if (now < occurrence)
            continue;
        // The timer holds copies, so a rule deleted or edited in the meantime is recognised here
        // and passed over.
        const NimboModeRule *stored = store.rule(rule.id);
        if (!stored || *stored != rule)
            continue;
        // At most once per calendar day, whatever the clock did meanwhile.
        if (const auto last = store.lastRun().constFind(rule.id); last != store.lastRun().constEnd())
            if (!(*last < occurrence) || calendar.isSameDay(*last, occurrence))
                continue;
        // Noted before the run and whatever its outcome, so a skipped or failed run also uses up
        // the day. If the clock goes back and the same occurrence comes round again, the check
        // above finds it handled.
        store.setLastRun(rule.id, occurrence);
        runModeRule(rule, occurrence, now - occurrence > kMissedTimeGrace);
    }
    // 3.
    scheduleModeRules();
}

// ---- Running a rule -----------------------------------------------------------------------

void Nimbrella::runModeRule(const NimboModeRule &rule, double occurrence, bool missed)
{
    // 1.
    const std::optional<NimboRestScene> scene = savedScene(defaults, rule.target);
    // Fixed at the start, so the record shows the name the mode had at the run even if it is
    // renamed or deleted before the result arrives.
    const QString modeName = rule.target == kDaily ? L("日常模式") : scene ? scene->name : L("模式不可用");
    const int generation = workplaceStore().historyGeneration();
    QPointer<Nimbrella> self(this);
    // Captures by value, because the scene completion and the notification callback may call it
    // after this function has returned.
    auto record = [self, rule, occurrence, modeName, generation](Outcome outcome, std::optional<Reason> reason) {
        if (!self)
            return;
        NimboWorkplaceStore &store = self->workplaceStore();
        // A history cleared since the run began takes no late record.
        if (store.historyGeneration() != generation)
            return;
        store.recordExecution({QUuid::createUuid(), rule.id, occurrence, modeName, outcome, reason});
    };
    // 2, 3.
    const std::optional<Reason> blocker = missed ? std::optional<Reason>(Reason::missedTime)
                                                 : modeRuleBlocker(rule, rule.target == kDaily || scene.has_value(), true);
    // 4.
    if (blocker) {
        // A missed time takes precedence over all other reasons, since modeRuleBlocker is not
        // asked then.
        record(Outcome::skipped, blocker);
        return;
    }
    // 5.
    if (rule.behavior == NimboModeRule::Behavior::automatic) {
        if (rule.target == kDaily) {
            setOperationMode(OperationMode::daily, false, false);
            // Success is judged by the state reached: the daily operation mode with no custom
            // scene left active.
            if (operationMode == OperationMode::daily && !activeRestScene)
                record(Outcome::switched, std::nullopt);
            else
                record(Outcome::failed, Reason::switchFailed);
            return;
        }
        const double uptime = m_platform.clock().uptime();
        // Repeats the blockers when the entry is about to finish, as the situation may have
        // changed. The 15 s quiet period was met at the start, so this asks instead for no input
        // since then. An edited or deleted rule also stops the entry.
        auto mayFinish = [self, rule, uptime] {
            if (!self)
                return false;
            const NimboModeRule *stored = self->workplaceStore().rule(rule.id);
            return stored && *stored == rule && !self->modeRuleBlocker(rule, true, false) && self->hasNoPhysicalInput(uptime);
        };
        auto completion = [record](bool entered) {
            if (entered)
                record(Outcome::switched, std::nullopt);
            else
                record(Outcome::failed, Reason::switchFailed);
        };
        // A start refused at once is recorded here; the later outcome of an accepted one is
        // recorded by completion.
        if (!startRestSceneIfAvailable(*scene, std::nullopt, mayFinish, completion).isSuccess())
            record(Outcome::failed, Reason::switchFailed);
        return;
    }
    // 6. The notification switches nothing; the person switches from the menu.
    NotificationRequest request;
    request.identifier = QLatin1String(HealthReminderScheduler::kModeRulePrefix) + NimboModeJson::uuidString(rule.id);
    request.content.title = L("切换到「%@」？", modeName);
    request.content.body = L("可以从 Nimbrella 菜单切换模式。");
    request.content.sound = false;
    m_platform.notifications().add(request, [self, record](const QString &error) {
        // The store belongs to the main thread, so the result is queued to the application
        // object's thread, and self is checked only there, right before use.
        QMetaObject::invokeMethod(
            qApp,
            [self, record, error] {
                if (!self)
                    return;
                if (!error.isEmpty()) {
                    qCCritical(lcModeRules, "Could not schedule a mode switch reminder: %s", qPrintable(error));
                    record(Outcome::failed, Reason::notificationUnavailable);
                } else {
                    // Says that the request was accepted without an error, not that anyone has
                    // seen the reminder or switched.
                    record(Outcome::reminderQueued, std::nullopt);
                }
            },
            Qt::QueuedConnection);
    });
}

// Returns the first reason that applies, so the order of the checks decides what the history
// shows: a locked screen during mirroring is recorded as locked. checksIdle is true at the start
// of a run and false when an entry is about to finish.
std::optional<NimboModeRuleExecution::Reason> Nimbrella::modeRuleBlocker(const NimboModeRule &rule, bool targetAvailable,
                                                                         bool checksIdle) const
{
    // 1.
    if (!targetAvailable)
        return Reason::missingMode;
    // 2.
    if (screenIsLocked)
        return Reason::locked;
    // 3.
    if (presentationProtection.isActive())
        return Reason::mirroring;
    // 4.
    if (operationMode != OperationMode::daily)
        return Reason::differentMode;
    // 5.
    if (mode != NimboMode::clear || !covers.isEmpty() || restDisplaySession || restoreAuthenticationPending()
        || restoreButtonAuthenticationActive || restoreButtonTransition)
        return Reason::rest;
    // 6.
    if (!systemAwake || !playerSessionActive || !playerDisplaysAwake)
        return Reason::displayUnavailable;
    // 7. A daily rule only ends a custom mode; a custom-mode rule only starts
    // from the plain daily mode.
    if (rule.target == kDaily ? !activeRestScene.has_value() : activeRestScene.has_value())
        return Reason::differentMode;
    // 8.
    if (QApplication::activeModalWidget() || SettingsSheet::attachedSheet(QApplication::activeWindow())
        || (m_settings && m_settings->isShowingModeRules()))
        return Reason::editing;
    // 9.
    if (rule.workplaceID) {
        const std::optional<QStringList> fingerprint = workplaceFingerprint();
        // A rule tied to a workplace needs a settled recognition: with a recall still pending, or
        // displays other than those last recognised, it counts as being elsewhere.
        if (isWorkplaceRecallScheduled() || !fingerprint || recognizedWorkplaceFingerprint != fingerprint)
            return Reason::differentWorkplace;
        const std::optional<NimboWorkplace> matched = m_workplaceStore ? m_workplaceStore->matching(*fingerprint) : std::nullopt;
        // Compared by id, so a rule whose workplace was removed is skipped even if the same
        // displays have been saved again under a new id.
        if (!matched || matched->id != *rule.workplaceID)
            return Reason::differentWorkplace;
    }
    // 10.
    if (checksIdle && rule.behavior == NimboModeRule::Behavior::automatic) {
        // Exactly 15 s is enough, 14.9 s is not. Reminder rules do not get here, since they only
        // notify and may do so while someone is working.
        const std::optional<double> idle = m_platform.input().idleSeconds();
        // A session that cannot tell counts as in use: never switch unasked then.
        if (!idle || *idle < kQuietPeriod)
            return Reason::activeUse;
    }
    // 11.
    return std::nullopt;
}

// ---- The editor's operations ----------------------------------------------------------------

QList<NimboModeRuleChoice> Nimbrella::modeRuleChoices()
{
    // The daily mode comes first and is offered even when there are no custom modes; it has
    // nothing to preview.
    const QString noRestStyles = L("此模式没有休息画面。");
    QList<NimboModeRuleChoice> choices{{kDaily, L("日常模式"), noRestStyles}};
    for (const NimboRestScene &scene : NimboRestScene::load(defaults)) {
        // An empty reason means that a preview is possible. For scenes with rest styles, no target
        // set at all points to a deleted style, while an empty set means that none of the displays
        // concerned is connected.
        NimboModeRuleChoice choice{NimboModeJson::uuidString(scene.id), scene.name, std::nullopt};
        if (!scene.usesRestStyles()) {
            choice.previewUnavailableReason = noRestStyles;
        } else if (const std::optional<QSet<QString>> targets = restSceneTargets(scene); !targets) {
            choice.previewUnavailableReason = L("方案中的样式已删除，请编辑方案。");
        } else if (targets->isEmpty()) {
            choice.previewUnavailableReason = L("方案中需要休息的显示器都未连接。");
        }
        choices.append(choice);
    }
    return choices;
}

// The scene is looked up again at the click, because it may have been deleted since the choices
// were built. Beyond the two refusals here, the answer is that of previewModeScene.
std::optional<QString> Nimbrella::previewModeRule(const NimboModeRule &rule)
{
    if (rule.target == kDaily)
        return L("此模式没有休息画面。");
    const std::optional<NimboRestScene> scene = savedScene(defaults, rule.target);
    if (!scene)
        return L("模式不可用");
    return previewModeScene(*scene, false);
}

// Scenario: the operation modes behave as the status menu promises. Meeting
// mode takes covers away, pauses reminders, rest schedules, system plans and
// mode rules and refuses every way of covering; black-screen mode covers
// every display in plain black, keeps the computer awake and defers
// reminders; the scope shortcut leaves it with the power settings intact.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/modes/NimboWorkplaceStore.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/rest-schedules/NimboRestScheduleRule.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "main/rest/NimboRestPower.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

namespace {

using MeetingMenuMode = NimboStatusMenuState::OperationMode;

} // namespace

// Walks one display through daily, meeting and black-screen mode and back. The steps build on each
// other: each expects the mode and covers the one before it left.
bool Nimbrella::testMeetingMode(const std::optional<NimboDisplay> &display)
{
    if (!display)
        return false;
    // 1.
    clearNimbos(std::nullopt);
    installStatusMenu();
    // Puts up a cover in daily mode, so that entering meeting mode later has something to take
    // away.
    toggleNimbos({*display});

    // Both runs of a daily rule are recorded as skipped: another mode is on.
    auto skipsDailyModeRules = [this] {
        for (const NimboModeRule::Behavior behavior : {NimboModeRule::Behavior::prompt, NimboModeRule::Behavior::automatic}) {
            // The rule is never saved; it goes straight to runModeRule. Its new random ID makes
            // sure that the history entry found below belongs to this very run.
            NimboModeRule rule;
            rule.id = QUuid::createUuid();
            rule.target = QStringLiteral("daily");
            rule.weekdays = {1, 2, 3, 4, 5, 6, 7};
            rule.minute = 0;
            rule.behavior = behavior;
            runModeRule(rule, m_platform.clock().now().toSecsSinceEpoch() - 978307200.0, false);
            const QList<NimboModeRuleExecution> &history = workplaceStore().history();
            const auto found = std::find_if(history.cbegin(), history.cend(),
                                            [&rule](const NimboModeRuleExecution &e) { return e.ruleID == rule.id; });
            if (found == history.cend() || found->outcome != NimboModeRuleExecution::Outcome::skipped
                || found->reason != NimboModeRuleExecution::Reason::differentMode)
                return false;
        }
        return true;
    };
    // A reference, not a copy, so the later checks read the menu items as they stand after each
    // change of mode.
    const NimboStatusMenu::Items &items = statusMenu()->items();
    auto tooltip = [this] { return statusItem() ? statusItem()->toolTip() : QString(); };
    // A missing menu item counts as not checked, so the lambda can be asked about any mode without
    // a null test.
    auto itemOn = [&items](MeetingMenuMode mode) { return items.modeMenuItems.value(mode) && items.modeMenuItems.value(mode)->isChecked(); };
    auto reminderPaused = [this] { return healthReminders().presentationPaused(); };

    auto run = [&]() -> bool {
        // State mismatches are collected here and the walk goes on, while a menu with the wrong
        // structure returns at once, because the steps after it read those items.
        bool failed = false;
        // 2.
        failed |= !isNimboVisible(*display) || covers.isEmpty() || tooltip().isEmpty()
            || tooltip().contains(L("正在保持 Mac 唤醒"));
        // 3.
        QMenu *menu = items.restScenesItem ? items.restScenesItem->menu() : nullptr;
        if (!menu || items.builtInModeMenuCount != 6)
            return false;
        const QList<QAction *> actions = menu->actions();
        if (std::any_of(actions.cbegin(), actions.cend(), [](QAction *a) { return a->text() == L("会议模式设置…"); }))
            return false;
        const std::pair<MeetingMenuMode, QString> rows[] = {
            {MeetingMenuMode::daily, L("日常模式 · 遵循提醒设置、定时休息、模式切换规则")},
            {MeetingMenuMode::meeting, L("会议模式 · 暂停所有提醒、定时休息、模式切换规则")},
            {MeetingMenuMode::blackScreen, L("全屏纯黑 · 暂停所有提醒、定时休息、模式切换规则")}};
        // Each mode takes two entries, its action at 2k and its summary at 2k + 1. For the last
        // mode, k = 2, these are 4 and 5, so the menu needs at least 2 * 2 + 2 = 6 actions.
        for (int k = 0; k < 3; ++k) {
            if (actions.size() < 2 * k + 2 || actions.at(2 * k) != items.modeMenuItems.value(rows[k].first))
                return false;
            // The summary is a label inside a widget action. Both casts give null for any other
            // kind of entry, which then fails the text comparison's guard.
            auto *summary = qobject_cast<QWidgetAction *>(actions.at(2 * k + 1));
            auto *label = summary ? qobject_cast<QLabel *>(summary->defaultWidget()) : nullptr;
            if (!label || label->text() != rows[k].second)
                return false;
        }
        // 4.
        selectOperationMode(QStringLiteral("meeting"));
        // The chain stops at the first mismatch. skipsDailyModeRules stands last because it runs
        // rules and adds to the history, which is pointless once a plain check has failed.
        failed |= operationMode != OperationMode::meeting || !covers.isEmpty() || !itemOn(MeetingMenuMode::meeting)
            || !statusItem() || !statusItem()->hasImage() || !items.toggleItem || !items.toggleItem->isEnabled()
            || statusMenu()->toggleAction() != NimboStatusMenu::ToggleAction::exitMeetingMode || !items.meetingStatusItem
            || !items.meetingStatusItem->isVisible() || !restSchedule().isMeetingPaused || !meetingStartedAt
            || !items.healthReminderSummary || items.healthReminderSummary->text() != L("会议期间暂停") || !reminderPaused()
            || systemPlansMode() != NimboRestScene::Policy::SystemPlans::paused || !skipsDailyModeRules();
        // 5.
        performShortcut(scopeShortcutID, 0);
        // Every way of covering is tried in a row: shortcuts, a right click on the status item,
        // direct calls, previews and the position editor. One check after the last call then
        // expects no cover, editor or rest session.
        performShortcut(allDisplaysShortcutID, 0);
        performShortcut(display->identifier, 0);
        if (statusItem())
            statusItem()->handleStatusRightClick();
        setDisplayNimbos({display->identifier}, true);
        preview(false, std::nullopt);
        previewAgenda();
        previewReminder();
        editPosition(NimboPositionTarget::text, display->screen());
        failed |= mode != NimboMode::clear || !covers.isEmpty() || positionEditor || restDisplaySession;
        // 6.
        const NimboAutomationResult refused = setAutomationRest(true, QStringLiteral("all"));
        // Automation must be told why: a call that quietly does nothing but reports success would
        // fail here, as would a refusal with another code.
        failed |= refused.isSuccess() || refused.code() != QLatin1String("meeting_mode");
        // 7.
        const NimboRestPowerPreferences restBefore = restPower().preferences();
        // Both sets of power preferences are copied before black-screen mode begins, as step 9
        // compares them with the values after leaving it.
        const NimboRestPowerPreferences awakeBefore = keepAwake().preferences();
        // 8.
        selectOperationMode(QStringLiteral("black_screen"));
        // Finds the default style, or nothing if none is set or its ID matches no style. It is
        // handed to presentedClock and presentedText below, which must be off even for a style
        // that might show them.
        const std::optional<NimboDisplayStyle> defaultStyle = [this]() -> std::optional<NimboDisplayStyle> {
            const auto id = displayStyles().defaultStyleID();
            for (const NimboDisplayStyle &style : displayStyles().styles())
                if (id && style.id == *id)
                    return style;
            return std::nullopt;
        }();
        // Compared as sets with the covers' keys: a display without a cover fails, and so does a
        // cover without a display, whatever their order.
        QSet<quint32> connectedNumbers;
        for (const NimboDisplay &d : NimboDisplay::connected(m_platform.displays()))
            connectedNumbers.insert(d.displayID);
        const QList<quint32> coverKeys = covers.keys();
        // all_of is also true for no covers at all; the set comparison below catches that case
        // while a display is connected.
        const bool blackCovers = std::all_of(covers.cbegin(), covers.cend(), [](const CoverWindow *cover) {
            return cover->nimboIsOpaque && !cover->ignoresMouseEvents() && cover->nimboBackground == QColor::fromRgbF(0, 0, 0, 1);
        });
        failed |= operationMode != OperationMode::blackScreen || itemOn(MeetingMenuMode::daily) || itemOn(MeetingMenuMode::meeting)
            || !reminderPaused() || !items.healthReminderSummary || items.healthReminderSummary->text() != L("黑屏期间暂停")
            || startScheduledRest(NimboRestScheduleTarget::all()) != NimboRestScheduleSkipReason::blackScreen
            || meetingStartedAt || restSchedule().isMeetingPaused || !itemOn(MeetingMenuMode::blackScreen) || !blackScreenPowerAssertion
            || !items.modeMenuItems.value(MeetingMenuMode::blackScreen) || items.modeMenuItems.value(MeetingMenuMode::blackScreen)->icon().isNull()
            || !tooltip().contains(L("正在保持 Mac 唤醒")) || QSet<quint32>(coverKeys.cbegin(), coverKeys.cend()) != connectedNumbers
            || !blackCovers || presentedClock(defaultStyle, std::nullopt).enabled || presentedText(defaultStyle, std::nullopt).enabled
            || canPresentAgenda() || canPresentNimboPlayer() || presentedBattery()
            || reminderPresentation(false, std::nullopt, true) != NimboReminderVisibility::afterRest;
        // 9.
        const bool P = systemPlansMode() == NimboRestScene::Policy::SystemPlans::normal && skipsDailyModeRules();
        // P and N are read while black-screen mode is still on and judged only at the end. System
        // plans stay normal here although daily rules are skipped, unlike in meeting mode, which
        // pauses both.
        const bool N = canShowSystemActionNotices();
        // The same shortcut that had no effect in meeting mode must leave black-screen mode, with
        // no cover remaining.
        performShortcut(scopeShortcutID, 0);
        failed |= operationMode != OperationMode::daily || !covers.isEmpty() || !itemOn(MeetingMenuMode::daily)
            || blackScreenPowerAssertion || !(restPower().preferences() == restBefore)
            || !(keepAwake().preferences() == awakeBefore) || reminderPaused()
            || systemPlansMode() != NimboRestScene::Policy::SystemPlans::normal;
        // 10.
        toggleDisplay(display->identifier);
        // The display was toggled once more in daily mode, so a cover must be back: ordinary
        // covering works again after both special modes.
        return !failed && P && !N && !covers.isEmpty();
    };
    const bool passed = run();
    // Runs after each way out of `run`, so neither a failed step nor the cover of step 10 leaves a
    // mode or cover behind.
    clearNimbos(OperationMode::daily);
    return passed;
}

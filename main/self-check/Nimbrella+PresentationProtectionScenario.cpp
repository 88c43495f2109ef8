// Scenario: presentation protection pauses reminders and scheduled rests
// only when switched on, shares the status menu's meeting row with meeting
// mode, and daily mode clears every pause.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminderScheduler.h"
#include "main/rest-schedules/NimboRestScheduleRule.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/UserDefaults.h"

#include <QAction>

// Walks one sequence of states, protection off, on, replaced by meeting mode, then daily, and
// after each change compares the pause getters with what the status menu row shows. The steps
// build on one another: the setting stored in step 2 stays on through steps 3 to 5. The checks sit
// in an inner lambda, so an early false ends only the lambda and the stored setting is still put
// back below.
bool Nimbrella::testPresentationProtection()
{
    const QString key = QStringLiteral("protectMirroredPresentations");
    const QVariant saved = defaults.value(key);
    // Remembers whether the key was stored at all, so that the end can remove it again instead of
    // storing a value that was not there before.
    const bool wasStored = defaults.containsPersistent(key);
    // Looked up anew on each call, and null while there is no menu or no item; that is why every
    // use tests it first.
    auto meetingItem = [this]() -> QAction * { return statusMenu() ? statusMenu()->items().meetingStatusItem.data() : nullptr; };
    auto reminderPaused = [this] { return healthReminders().presentationPaused(); };

    auto run = [&]() -> bool {
        // 1.
        defaults.setValue(key, false);
        refreshPresentationProtection(true);
        if (presentationProtection.isActive() || pausesScheduledRest() || reminderPaused() || !meetingItem()
            || meetingItem()->isVisible())
            return false;
        // 2.
        defaults.setValue(key, true);
        refreshPresentationProtection(true);
        if (!presentationProtection.isActive() || !pausesScheduledRest() || !reminderPaused() || canShowSystemActionNotices())
            return false;
        // 3.
        if (startScheduledRest(NimboRestScheduleTarget::all()) != NimboRestScheduleSkipReason::presentation)
            return false;
        // The refused start must leave no trace: no cover mode, no rest session. Meeting mode is
        // ruled out too, so the visible row can only come from the protection.
        if (mode != NimboMode::clear || restDisplaySession || operationMode == OperationMode::meeting || !meetingItem()
            || !meetingItem()->isVisible() || meetingItem()->text() != L("屏幕镜像中 · 提醒和自动操作已暂停"))
            return false;
        // 4.
        changeOperationMode(OperationMode::meeting, std::nullopt);
        // The setting is still on, yet meeting mode takes over: protection must report inactive
        // while reminders stay paused and the shared row changes its text.
        refreshPresentationProtection(false);
        if (presentationProtection.isActive() || operationMode != OperationMode::meeting || !reminderPaused()
            || !meetingItem() || !meetingItem()->isVisible() || meetingItem()->text() != L("会议模式 · 计划与提醒已暂停"))
            return false;
        // 5.
        changeOperationMode(OperationMode::daily, std::nullopt);
        if (pausesScheduledRest() || reminderPaused() || systemPlansMode() != NimboRestScene::Policy::SystemPlans::normal
            || !meetingItem())
            return false;
        return !meetingItem()->isVisible();
    };
    const bool passed = run();
    if (wasStored)
        defaults.setValue(key, saved);
    else
        defaults.remove(key);
    // Runs after the key is back, so the live state follows the restored setting and not the one
    // from the steps.
    refreshPresentationProtection(false);
    return passed;
}

// The health-reminder submenu of the status menu and its commands.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminderScheduler.h"
#include "main/rest/NimboRestScene.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QLocale>

namespace {

// Fills the reminder submenu of the status menu from the scheduler's state and carries out its
// pause and on/off commands. refreshHealthRemindersMenu does the main work: it takes the pause
// reason, the next due reminder and the notification status from the helpers and sets each item's
// text and state from them. Reminders the controller itself holds, queued or deferred by a rest,
// count as active beside the scheduler's list. The two commands change the scheduler and then call
// refreshMenu, so the items are not edited by hand.
NimboReminderDelivery deliveryOf(const HealthReminder &reminder, const NimboReminderDeliveries &deliveries)
{
    if (reminder.isCustom()) {
        // The position in this list is cast straight to NimboReminderDelivery, so the order must
        // match the enum: "floatingWindow" becomes value 1. An unknown or missing name falls back
        // to the delivery shared by custom reminders.
        static const QStringList known{QStringLiteral("systemNotification"), QStringLiteral("floatingWindow"),
                                       QStringLiteral("screenOverlay")};
        if (reminder.storedDelivery && known.contains(*reminder.storedDelivery))
            return NimboReminderDelivery(known.indexOf(*reminder.storedDelivery));
        return deliveries.custom;
    }
    return deliveries.health;
}

} // namespace

QString Nimbrella::menuScheduleDate(const QDateTime &date, const QDateTime &now)
{
    const QDateTime local = date.toLocalTime();
    // Days are compared by local calendar date, not by hours. At 23:50 a reminder due at 00:10 is
    // already "tomorrow", and one from yesterday is written with its full date.
    const QDate today = now.toLocalTime().date();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == today)
        return L("今天 %@", time);
    if (local.date() == today.addDays(1))
        return L("明天") + QLatin1Char(' ') + time;
    return local.toString(QStringLiteral("yyyy/MM/dd  HH:mm"));
}

std::optional<QString> Nimbrella::healthReminderPauseReason(const QDateTime &at)
{
    // The order decides which reason is shown, as the first match returns. With reminders switched
    // off during a meeting, the meeting is named.
    if (presentationProtection.isActive())
        return L("屏幕镜像期间暂停");
    if (operationMode == OperationMode::blackScreen)
        return L("黑屏期间暂停");
    if (operationMode == OperationMode::meeting)
        return L("会议期间暂停");
    // A scene without a saved policy, or with one that lets reminders run, falls through to the
    // checks below.
    if (activeRestScene && activeRestScene->savedPolicy && activeRestScene->savedPolicy->pausesReminders)
        return L("当前模式中暂停");
    HealthReminderScheduler &reminders = healthReminders();
    if (!reminders.isEnabled())
        return L("提醒已关闭");
    const auto pausedUntil = reminders.state().pausedUntil;
    // A pause whose end has been reached no longer counts, even if the stored time was never
    // cleared.
    if (pausedUntil && *pausedUntil > Clock::referenceSeconds(at))
        return L("提醒已暂停至 %@", menuScheduleDate(Clock::fromReferenceSeconds(*pausedUntil), at));
    return std::nullopt;
}

std::optional<QString> Nimbrella::healthNotificationStatus()
{
    HealthReminderScheduler &reminders = healthReminders();
    switch (reminders.authorizationStatus()) {
    case NotificationAuthorizationStatus::denied:
        // Such reminders then come as floating notices (the engine's fallback).
        return L("没有通知服务，提醒改以浮窗显示");
    case NotificationAuthorizationStatus::notDetermined:
        return L("请允许 Nimbrella 发送通知");
    default:
        break;
    }
    // Reached only when permission is neither denied nor undecided, so a permission problem hides
    // a scheduling error.
    if (reminders.hasSchedulingError())
        return L("无法安排提醒");
    return std::nullopt;
}

void Nimbrella::refreshHealthRemindersMenu()
{
    if (!m_statusMenu)
        return;
    const NimboStatusMenu::Items &items = m_statusMenu->items();
    // 1.
    if (!items.healthReminderSummary || !items.healthReminderPause)
        return;
    HealthReminderScheduler &reminders = healthReminders();
    // One clock reading serves the pause test, the reason and the due text, so they cannot
    // disagree around midnight or at the end of a pause.
    const QDateTime now = m_platform.clock().now();
    const double nowSeconds = Clock::referenceSeconds(now);
    const QList<HealthReminder> &list = reminders.state().reminders;
    const bool anyEnabled = std::any_of(list.cbegin(), list.cend(), [](const HealthReminder &r) { return r.enabled; });
    // 2.
    const bool active = anyEnabled || !queuedNimboReminders.isEmpty() || deferredRestReminderCount > 0;
    // An overdue one-time reminder still waiting for an answer is what comes
    // next when nothing lies ahead.
    auto next = reminders.nextReminder();
    if (!next)
        next = reminders.waitingOneTimeReminder();
    // Narrower than the reason below: during a meeting there is a reason but perhaps no timed
    // pause, and the pause item then still offers to pause.
    const bool paused = reminders.state().pausedUntil && *reminders.state().pausedUntil > nowSeconds;
    const auto reason = healthReminderPauseReason(now);
    // 3.
    if (items.healthReminderListItem)
        items.healthReminderListItem->setEnabled(canShowReminderList());
    // The list window gets the same reason as the summary, so both tell the user the same thing.
    refreshReminderListWindow(reason);
    // 4.
    QString summary;
    // From here the cases go from strongest to weakest: a reason, nothing active, nothing due, and
    // only then the next due time.
    if (reason) {
        summary = *reason;
    } else if (!active) {
        summary = L("尚未启用提醒");
    } else if (!next) {
        // Nothing has a due time here, yet an enabled standing reminder may be counting continuous
        // use. The summary then says it is waiting for that instead of claiming there is nothing
        // to come.
        const bool waitingForUse = std::any_of(list.cbegin(), list.cend(), [](const HealthReminder &r) {
            return r.enabled && !r.isMindfulness() && r.storedKind == HealthReminderKind::standing
                && r.schedule == HealthReminderSchedule::interval && r.storedContinuousUse.value_or(false);
        });
        summary = waitingForUse ? L("等待连续使用时间达到设定时长") : L("没有待提醒的事项");
    } else {
        const QString due = menuScheduleDate(Clock::fromReferenceSeconds(next->due), now);
        // Any one of these conditions drops the title and keeps the due time, so the menu does not
        // reveal what a reminder is about while, for example, the screen is locked.
        const bool titleHidden = mode == NimboMode::preview
            || (defaults.boolValue(QStringLiteral("verifyRestore")) && hasRestSession())
            || operationMode != OperationMode::daily || screenIsLocked || restoreAuthenticationPending();
        summary = titleHidden ? L("下次提醒 · %@", due) : L("下一次 · %@ · %@", next->reminder.displayTitle(), due);
    }
    items.healthReminderSummary->setText(summary);
    // 5.
    if (items.deferredReminderMenuItem) {
        items.deferredReminderMenuItem->setText(
            Lcount("上次休息期间有 %@ 条提醒", finishedRestReminderCount, {QLocale().toString(finishedRestReminderCount)}));
        // Waits until the last cover is gone, so the count does not appear during the rest itself.
        items.deferredReminderMenuItem->setVisible(covers.isEmpty() && finishedRestReminderCount != 0);
    }
    // 6.
    if (items.healthReminderNotificationNotice) {
        std::optional<QString> notice;
        // Notification permission matters only if an enabled reminder really uses system
        // notifications. When all of them float, no notice appears even if permission is denied.
        const bool anySystem = std::any_of(list.cbegin(), list.cend(), [&](const HealthReminder &r) {
            return r.enabled && deliveryOf(r, reminders.deliveries()) == NimboReminderDelivery::systemNotification;
        });
        if (reminders.isEnabled() && anySystem)
            notice = healthNotificationStatus();
        items.healthReminderNotificationNotice->setText(notice.value_or(QString()));
        items.healthReminderNotificationNotice->setVisible(notice.has_value());
    }
    // 7.
    items.healthReminderPause->setText(paused ? L("立即恢复提醒") : L("暂停今天的所有提醒"));
    // A running pause keeps the item clickable even when no reminder is enabled any more, so the
    // pause can still be ended.
    const bool pauseEnabled = reminders.isEnabled() && (paused || active || next.has_value());
    items.healthReminderPause->setEnabled(pauseEnabled);
    // 8.
    if (items.healthReminderPauseNotice)
        items.healthReminderPauseNotice->setVisible(
            pauseEnabled && !paused
            && (!queuedNimboReminders.isEmpty() || deferredRestReminderCount != 0 || finishedRestReminderCount != 0));
    // 9.
    if (items.healthReminderMaster) {
        items.healthReminderMaster->setText(reminders.isEnabled() ? L("关闭提醒") : L("开启提醒"));
        items.healthReminderMaster->setEnabled(true);
    }
    // 10.
    if (items.healthReminderSettings)
        items.healthReminderSettings->setEnabled(canOpenSettings());
    // 11.
    if (items.healthReminderAdd) {
        items.healthReminderAdd->setText(reminders.isEnabled() ? L("创建提醒…") : L("创建提醒（需先开启提醒）"));
        // Creating needs the settings window as well, so the item can be disabled while reminders
        // are on; the text explains only the other case.
        items.healthReminderAdd->setEnabled(reminders.isEnabled() && canOpenSettings());
    }
    // Left enabled while reminders are on, so that a refusal can say why.
    if (items.healthReminderFromSelection)
        items.healthReminderFromSelection->setEnabled(reminders.isEnabled());
}

void Nimbrella::toggleHealthReminderPause()
{
    HealthReminderScheduler &reminders = healthReminders();
    // 1.
    if (!reminders.isEnabled())
        return;
    const QDateTime now = m_platform.clock().now();
    const double nowSeconds = Clock::referenceSeconds(now);
    // 2.
    const auto pausedUntil = reminders.state().pausedUntil;
    // The comparison is strict: a pause ending exactly now is over, and the click goes on to start
    // a new one instead of resuming.
    if (pausedUntil && *pausedUntil > nowSeconds) {
        reminders.resume();
        refreshMenu();
        return;
    }
    // 3. Only when there is something to pause.
    const QList<HealthReminder> &list = reminders.state().reminders;
    const bool anyEnabled = std::any_of(list.cbegin(), list.cend(), [](const HealthReminder &r) { return r.enabled; });
    // Queued or deferred reminders are enough to allow a pause even when every reminder in the
    // list is disabled.
    if (!anyEnabled && !reminders.nextReminder() && queuedNimboReminders.isEmpty() && deferredRestReminderCount <= 0)
        return;
    muteRemindersToday(nowSeconds);
    refreshMenu();
}

void Nimbrella::toggleHealthRemindersEnabled()
{
    // The state is read at the click, not taken from the menu text, so a switch made elsewhere
    // since the last refresh is still flipped from its real value.
    healthReminders().setEnabled(!healthReminders().isEnabled());
    refreshMenu();
}

// The notice members of the application controller: which due reminders
// show on the desktop, how, and what each answer does to the reminder engine;
// and the delivery and backdrop settings.
#include "main/Nimbrella.h"

#include "main/settings/NimboHealthPage.h"
#include "main/settings/NimboRestReminderScreenOptions.h"

#include "main/notices/NimboReminderDeliveryOptions.h"
#include "main/notices/NimboReminderPresenter.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/HealthReminderState.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsPageKit.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"
#include "platform/DesktopAccessibility.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>

namespace {

// Matches by identity alone, so a queued copy whose title or schedule is older than the engine's
// still counts as present.
bool containsID(const QList<HealthReminder> &list, const QUuid &id)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const HealthReminder &r) { return r.id == id; });
}

} // namespace

NimboReminderPresenter &Nimbrella::desktopReminderPresenter()
{
    // Built on first use, and the display-change connection is made in the same step, so it is
    // made once. Code that only wants to hide something tests m_desktopReminderPresenter instead
    // of calling this, since the call would create a presenter.
    if (!m_desktopReminderPresenter) {
        m_desktopReminderPresenter = std::make_unique<NimboReminderPresenter>(
            m_platform.clock(), m_platform.displays(), m_platform.desktopAccessibility(), m_platform.escapeMonitor(),
            m_platform.windowEffects());
        m_desktopReminderPresenter->setActiveWindow(m_platform.activeWindow());
        // After a display change the advance notices move to a screen that
        // still exists, and the reminders choose their screen again; a
        // delivery preview has been seen and does not come back.
        connect(&m_platform.displays(), &DisplaySystem::displaysChanged, this, [this] {
            m_desktopReminderPresenter->hideReminders();
            // The preview list must be empty before refreshDesktopReminders() runs, because a
            // non-empty one takes precedence there over the queue and would be shown again.
            desktopReminderPreviewItems.clear();
            m_desktopReminderPresenter->render();
            refreshDesktopReminders();
        });
    }
    return *m_desktopReminderPresenter;
}

bool Nimbrella::reducesTransparency() const
{
    const DesktopAccessibility *accessibility = m_platform.desktopAccessibility();
    // Without an accessibility object the answer is false, which means no reduction.
    return accessibility && accessibility->reducesTransparency();
}

NimboReminderBackdrop Nimbrella::reminderBackdrop() const { return NimboReminderBackdrop::fromDefaults(defaults); }

bool Nimbrella::pausesReminderPresentation() const
{
    // Any one of these is enough. A rest scene counts only if it exists, has a saved policy and
    // that policy asks for the pause; the tests run in that order, so nothing empty is
    // dereferenced.
    return presentationProtection.isActive() || operationMode == OperationMode::meeting
        || operationMode == OperationMode::blackScreen
        || (activeRestScene && activeRestScene->savedPolicy && activeRestScene->savedPolicy->pausesReminders);
}

void Nimbrella::syncReminderPause(bool previouslyPaused)
{
    // Compares the value from before a change, passed in by the caller, with the value now, so
    // only a real transition reaches the engine. If meeting mode gives way to black screen, both
    // values are true and the queues stay as they are.
    const bool paused = pausesReminderPresentation();
    if (paused == previouslyPaused)
        return;
    // At launch this may come first and make the engine: it then starts paused.
    healthReminders().setPresentationPaused(paused);
    // Whatever waits is dropped rather than shown later: the engine plans
    // its due reminders again when the pause ends.
    if (paused) {
        desktopReminderQueue.clear();
        queuedNimboReminders.clear();
        deferredRestReminderCount = 0;
        finishedRestReminderCount = 0;
        // Tests the pointer, so a pause at launch does not create a presenter just to hide
        // nothing.
        if (m_desktopReminderPresenter)
            m_desktopReminderPresenter->hideReminders();
        desktopReminderPreviewItems.clear();
        dismissReminderToasts(false);
    }
    refreshHealthRemindersMenu();
}

bool Nimbrella::canShowDesktopReminder() const
{
    // All conditions must hold at once. Black screen has no test of its own here;
    // refreshDesktopReminders() has a text for it, used when another of these conditions fails
    // during that mode.
    return mode == NimboMode::clear && covers.isEmpty() && operationMode != OperationMode::meeting && !screenIsLocked
        && systemAwake && playerSessionActive && playerDisplaysAwake && !restoreAuthenticationPending()
        && !m_platform.displays().displays().isEmpty();
}

// ---- Presenting due reminders -----------------------------------------------------------

bool Nimbrella::presentDueReminder(const HealthReminder &reminder)
{
    // The result is true once the reminder has joined the desktop queue, or whatever
    // enqueueRestReminder() reports during a rest. A false result leaves the desktop queue as it
    // was.
    HealthReminderScheduler &engine = healthReminders();
    // 1-5.
    if (pausesReminderPresentation() || !engine.isEnabled() || mode == NimboMode::preview || positionEditor
        || !engine.canPresentQueuedReminder(reminder))
        return false;
    // 6. During a rest every reminder goes to the covers, whatever its delivery.
    if (hasRestSession())
        return enqueueRestReminder(reminder);
    // 7.
    if (engine.effectiveDelivery(reminder) == NimboReminderDelivery::systemNotification || !canShowDesktopReminder())
        return false;
    // 8.
    if (!containsID(desktopReminderQueue, reminder.id))
        desktopReminderQueue.append(reminder);
    // Refreshes even if the identity was queued already: the refresh swaps the queued copy for the
    // engine's current version, so an edited reminder shows its new text without a second entry.
    refreshDesktopReminders();
    return true;
}

// A queued reminder stays while the engine still has it, in its current
// version: a one-time in-app one while it is pending now, any other while enabled.
QList<HealthReminder> Nimbrella::keptReminders(const QList<HealthReminder> &queue) const
{
    // Dereferences m_healthReminders without a test, so a caller must make sure that the engine
    // exists, as refreshDesktopReminders() and refreshHealthReminders() do.
    const HealthReminderScheduler &engine = *m_healthReminders;
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    QList<HealthReminder> kept;
    for (const HealthReminder &queued : queue) {
        const HealthReminder *current = engine.state().reminder(queued.id);
        if (!current)
            continue;
        // Taken from the current version, so a delivery changed since queueing decides which of
        // the two rules below applies.
        const NimboReminderDelivery delivery = engine.effectiveDelivery(*current);
        bool keep;
        if (current->schedule == HealthReminderSchedule::once && delivery != NimboReminderDelivery::systemNotification) {
            // Such a reminder is judged by its pending date and not by its enabled flag. With a
            // pending date of 1000 and now at 1005 it stays; if the date has moved to 1600, or
            // there is none, it leaves the queue.
            const auto pending = engine.pendingInAppOneTimeDate(*current);
            keep = pending && *pending <= now;
        } else {
            keep = current->enabled;
        }
        if (keep)
            kept.append(*current);
    }
    return kept;
}

void Nimbrella::refreshDesktopReminders()
{
    // Nothing can be queued before the engine exists.
    if (!m_healthReminders) {
        if (m_desktopReminderPresenter)
            m_desktopReminderPresenter->hideReminders();
        desktopReminderPreviewItems.clear();
        return;
    }
    HealthReminderScheduler &engine = *m_healthReminders;
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    // 1.
    if (settingsOpened && m_settings) {
        // The first matching reason wins, and a reset value means that nothing stands in the way
        // of a preview. The last text also covers conditions without one of their own, such as a
        // locked screen or sleeping displays.
        if (canShowDesktopReminder())
            m_settings->healthReminderPreviewUnavailableReason.reset();
        else if (operationMode == OperationMode::meeting)
            m_settings->healthReminderPreviewUnavailableReason = L("请先结束会议模式再开始休息或预览。");
        else if (operationMode == OperationMode::blackScreen)
            m_settings->healthReminderPreviewUnavailableReason = L("请先退出黑屏模式。");
        else
            m_settings->healthReminderPreviewUnavailableReason = L("请先结束休息或预览");
        syncReminderDeliverySettings();
    }
    // 2.
    const auto pausedUntil = engine.state().pausedUntil;
    // A pause that has run out no longer counts: with pausedUntil at 500 and now at 600 the queue
    // is kept. Only the queue is emptied here; preview items are left to the steps below.
    if (!engine.isEnabled() || (pausedUntil && *pausedUntil > now))
        desktopReminderQueue.clear();
    // 3. Notices shown when the covers came go onto the covers, in their order.
    if (mode != NimboMode::preview && !covers.isEmpty() && !desktopReminderQueue.isEmpty()) {
        // The queue is emptied before the first hand-over, so a refresh set off from within
        // enqueueRestReminder() would find nothing to hand over a second time.
        const QList<HealthReminder> handedOver = std::exchange(desktopReminderQueue, {});
        for (const HealthReminder &r : handedOver)
            enqueueRestReminder(r);
    }
    // 4.
    const QList<HealthReminder> kept = keptReminders(desktopReminderQueue);
    // 5.
    QList<HealthReminder> toSystem;
    // The queue is rebuilt from the engine's current versions, without those meant for system
    // notifications, before any of these is delivered. During deliverSystemPresentation() the
    // queue therefore no longer holds the reminder being delivered.
    desktopReminderQueue.clear();
    for (const HealthReminder &r : std::as_const(kept)) {
        if (engine.effectiveDelivery(r) == NimboReminderDelivery::systemNotification)
            toSystem.append(r);
        else
            desktopReminderQueue.append(r);
    }
    for (const HealthReminder &r : std::as_const(toSystem))
        engine.deliverSystemPresentation(r, false);
    // 6.
    if (canShowDesktopReminder() && engine.isEnabled()) {
        // A preview stands in front of the real queue without emptying it; the queued reminders
        // are candidates again as soon as the preview items are gone.
        const bool preview = !desktopReminderPreviewItems.isEmpty();
        const QList<HealthReminder> candidates = preview ? desktopReminderPreviewItems : desktopReminderQueue;
        if (candidates.isEmpty()) {
            desktopReminderPresenter().hideReminders();
            desktopReminderPreviewItems.clear();
            return;
        }
        // One screen overlay goes before all floating notices and is shown alone. With floating A,
        // overlay B and overlay C queued, B shows first; once it is answered and removed, the next
        // refresh picks C, and after that A.
        for (const HealthReminder &r : candidates) {
            if (engine.effectiveDelivery(r) == NimboReminderDelivery::screenOverlay) {
                showDesktopReminders({r}, preview, reminderBackdrop());
                return;
            }
        }
        // No candidate is an overlay at this point, so the floating ones are shown together,
        // without a backdrop. A preview item that now resolves to a system notification is left
        // out, and if the list ends up empty showDesktopReminders() hides the notices.
        QList<HealthReminder> floating;
        for (const HealthReminder &r : candidates)
            if (engine.effectiveDelivery(r) == NimboReminderDelivery::floatingWindow)
                floating.append(r);
        showDesktopReminders(floating, preview, std::nullopt);
        return;
    }
    // 7.
    if (m_desktopReminderPresenter)
        m_desktopReminderPresenter->hideReminders();
    // Only the preview is given up. desktopReminderQueue is left alone, so its reminders can show
    // at a later refresh, when the desktop is available again.
    desktopReminderPreviewItems.clear();
}

// The status-menu refresh brings the reminder submenu and the desktop
// notices up to date.
void Nimbrella::refreshHealthReminders()
{
    // Tests the member instead of calling healthReminders(), which would create the engine for a
    // mere menu refresh.
    if (m_healthReminders) {
        if (!m_healthReminders->isEnabled()) {
            queuedNimboReminders.clear();
            deferredRestReminderCount = finishedRestReminderCount = 0;
            // While the covers preview a reminder their cards are left alone; the queue and the
            // counts are reset all the same.
            if (!coverLook.previewsReminder)
                refreshRestReminderCards(false);
        }
        const QList<HealthReminder> kept = keptReminders(queuedNimboReminders);
        // Saves rebuilding the cards at every menu refresh. Because kept holds the engine's
        // current versions, the comparison notices an edited reminder as well as a removed one.
        if (kept != queuedNimboReminders) {
            queuedNimboReminders = kept;
            if (!coverLook.previewsReminder)
                refreshRestReminderCards(false);
        }
    }
    refreshMenu();
    syncReminderDeliverySettings();
    if (settingsOpened && m_settings && m_healthReminders)
        pushHealthReminderState();
}

void Nimbrella::pushHealthReminderState()
{
    // Both pointers are dereferenced without a test, so a caller has to check m_settings and
    // m_healthReminders first, as refreshHealthReminders() does.
    NimbrellaSettings &window = *m_settings;
    const HealthReminderScheduler &engine = *m_healthReminders;
    // 2. Until the latest permission read has come back nothing is said, and
    //    nothing asked: an unread permission is not one that was never given.
    const bool read = engine.notificationsGranted().has_value();
    std::optional<QString> statusText;
    // Three outcomes: an unread permission leaves the text empty, a read one with nothing to
    // report gives the text that notifications are on, and otherwise healthNotificationStatus()
    // supplies the words.
    if (read)
        statusText = healthNotificationStatus().value_or(L("系统通知已开启"));
    const bool needsAuthorization =
        read && engine.authorizationStatus() == NotificationAuthorizationStatus::notDetermined;
    const QSet<QUuid> skippedToday = engine.skippedToday();
    // Compares the six values with those pushed last and stops if none differs, so the rows are
    // not rebuilt for nothing. A value added to the assignments below has to join this test, or a
    // change to it alone would never reach the window.
    if (window.healthReminders == engine.state().reminders && window.healthReminderNextDates == engine.state().nextDates
        && window.healthRemindersSkippedToday == skippedToday && window.healthNotificationStatus == statusText
        && window.healthNeedsAuthorization == needsAuthorization && window.healthSnoozeMinutes == engine.snoozeMinutes())
        return;
    window.healthReminders = engine.state().reminders;
    window.healthReminderNextDates = engine.state().nextDates;
    window.healthRemindersSkippedToday = skippedToday;
    window.healthNotificationStatus = statusText;
    window.healthNeedsAuthorization = needsAuthorization;
    window.healthSnoozeMinutes = engine.snoozeMinutes();
    if (m_healthPage)
        m_healthPage->syncHealthSnooze();
    // The window's values are brought up to date even while another page shows; only the
    // rebuilding of the rows is limited to the health page.
    if (!window.isShowingHealthSettings())
        return;
    // The switch with the focus keeps it in its new row.
    std::optional<QUuid> focusing;
    // The focus is remembered by reminder ID and not by widget, since the row is replaced. A
    // focused switch whose object name yields a null ID leaves focusing empty.
    if (auto *focused = qobject_cast<NimboSwitch *>(QApplication::focusWidget()))
        if (const QUuid id = uuidFromText(focused->objectName()); !id.isNull())
            focusing = id;
    window.refreshHealthReminders(focusing);
}

void Nimbrella::showDesktopReminders(const QList<HealthReminder> &reminders, bool isPreview,
                                     const std::optional<NimboReminderBackdrop> &backdrop)
{
    NimboReminderPresenter &presenter = desktopReminderPresenter();
    // 1. Notices stay where they are; else under the pointer; else the main screen.
    const QList<DisplayInfo> displays = m_platform.displays().displays();
    std::optional<DisplayInfo> screen;
    // The presenter's display counts only while it is still in the list; once it is unplugged,
    // screen stays empty and the pointer is asked next.
    for (const DisplayInfo &d : displays)
        if (presenter.displayID() && d.id == *presenter.displayID())
            screen = d;
    if (!screen) {
        const QPoint pointer = QCursor::pos();
        for (const DisplayInfo &d : displays)
            if (d.frame.contains(pointer)) {
                // Where frames overlap, the first display in the list wins.
                screen = d;
                break;
            }
    }
    if (!screen)
        screen = m_platform.displays().mainDisplay();
    // Without a screen nothing is shown and nothing hidden. refreshDesktopReminders() calls this
    // only after canShowDesktopReminder() has ruled out an empty display list.
    if (!screen)
        return;
    // 4.
    if (reminders.isEmpty()) {
        presenter.hideReminders();
        return;
    }
    // 2, 3, 5-10: the presenter keeps an equal presentation as it is.
    QList<HealthReminder> ordered = reminders;
    // The queue grows at its end, so reversing it puts the newest reminder first: A, B, C becomes
    // C, B, A. Preview items keep their order.
    if (!isPreview)
        std::reverse(ordered.begin(), ordered.end());
    // The handler runs later, when the controller may be gone; the QPointer then makes it report
    // false. It also captures isPreview, so an answer is treated according to what was shown,
    // whatever the lists hold by then.
    QPointer<Nimbrella> self(this);
    presenter.showReminders(ordered, screen->id, backdrop, isPreview, healthReminders().snoozeMinutes(), !isPreview,
                            [self, isPreview](const QUuid &id, const NimboReminderResponse &response) {
                                return self && self->answerDesktopReminder(id, response, isPreview);
                            });
}

bool Nimbrella::answerDesktopReminder(const QUuid &id, const NimboReminderResponse &response, bool isPreview)
{
    using Kind = NimboReminderResponse::Kind;
    // A preview answer never reaches the engine: whatever its kind, the sample goes and the
    // refresh brings the queued reminders back.
    if (isPreview) {
        desktopReminderPreviewItems.removeIf([&](const HealthReminder &r) { return r.id == id; });
        refreshDesktopReminders();
        return true;
    }
    HealthReminderScheduler &engine = healthReminders();
    // The two answers that can be refused are tried before the queue is touched, so on a false
    // result the reminder is still queued.
    if (response.kind == Kind::snooze && !engine.snooze(id, response.minutes))
        return false;
    if (response.kind == Kind::postpone) {
        const double now = Clock::referenceSeconds(m_platform.clock().now());
        // The engine is asked last. If the desktop has become unavailable or the reminder has left
        // the queue, the evaluation stops earlier and nothing is postponed.
        if (!canShowDesktopReminder() || !containsID(desktopReminderQueue, id)
            || !engine.postponeOneTimeReminder(id, response.date, now))
            return false;
    }
    desktopReminderQueue.removeIf([&](const HealthReminder &r) { return r.id == id; });
    const HealthReminder *before = engine.state().reminder(id);
    // The flag is copied out now, because acknowledgeOneTimeReminder() may change or move what
    // this pointer refers to; the code below looks the reminder up afresh.
    const bool wasOn = before && before->enabled;
    if (response.kind == Kind::confirm || response.kind == Kind::dismiss)
        engine.acknowledgeOneTimeReminder(id);
    // Closed (Escape, the close button), a one-time reminder is turned off
    // for good, which the card's going does not tell.
    if (const HealthReminder *after = engine.state().reminder(id);
        response.kind == Kind::dismiss && wasOn && after && !after->enabled)
        desktopReminderPresenter().say(L("已关闭提醒：%@。", after->displayTitle()));
    else if (response.kind == Kind::skipToday)
        engine.suppressToday(id);
    // Comes last, so that it works with the shortened queue and with the state the engine has
    // after the answer.
    refreshDesktopReminders();
    return true;
}

// ---- Delivery and backdrop settings -----------------------------------------------------

void Nimbrella::applyReminderDeliveries(const NimboReminderDeliveries &deliveries, bool persist,
                                        bool requestsAuthorization)
{
    HealthReminderScheduler &engine = healthReminders();
    // A copy, since setDeliveries() replaces the engine's pair while step 4 still needs the
    // previous one.
    const NimboReminderDeliveries old = engine.deliveries();
    // 1.
    if (deliveries == old)
        return;
    // 2.
    auto deliveryUnder = [](const HealthReminder &r, const NimboReminderDeliveries &pair) {
        // Works out the delivery a reminder has under a given pair: its own choice first, then
        // that of its category. This lets the old and the new pair be compared before the engine
        // takes the new one.
        if (const auto own = r.deliveryOverride())
            return *own;
        return r.category() == NimboReminderCategory::custom ? pair.custom : pair.health;
    };
    // An item goes only if its own delivery changes. If health moves from floating window to
    // screen overlay, a health item without a choice of its own is dropped, while one with its own
    // choice stays.
    desktopReminderPreviewItems.removeIf(
        [&](const HealthReminder &r) { return deliveryUnder(r, old) != deliveryUnder(r, deliveries); });
    // 3.
    engine.setDeliveries(deliveries, persist);
    // 4.
    const bool toSystem = (old.health != NimboReminderDelivery::systemNotification
                           && deliveries.health == NimboReminderDelivery::systemNotification)
        || (old.custom != NimboReminderDelivery::systemNotification
            && deliveries.custom == NimboReminderDelivery::systemNotification);
    // Permission is requested only on a change towards system notifications and only while it is
    // undetermined. The new pair is already set by now, so the choice stands whatever the answer,
    // and the callback has nothing to do.
    if (requestsAuthorization && toSystem && engine.authorizationStatus() == NotificationAuthorizationStatus::notDetermined)
        engine.requestAuthorization(true, [] {});
}

void Nimbrella::setHealthReminderDelivery(NimboReminderDelivery delivery, std::optional<NimboReminderCategory> category,
                                          bool requestsAuthorization)
{
    HealthReminderScheduler &engine = healthReminders();
    // 1, 2.
    NimboReminderDeliveries next = engine.deliveries();
    // An empty category changes both fields; a named one leaves the other field at its present
    // value.
    if (!category || *category == NimboReminderCategory::health)
        next.health = delivery;
    if (!category || *category == NimboReminderCategory::custom)
        next.custom = delivery;
    // This returns early if the pair is unchanged, but the steps below still run, so custom
    // reminders with a different choice of their own are brought into line even then.
    applyReminderDeliveries(next, true, requestsAuthorization);
    // 3. Custom reminders carry the category's choice as their own.
    if (category == NimboReminderCategory::health)
        return;
    // A copy is edited and handed back in a single update. Built-in reminders pass through with
    // their stored delivery untouched.
    QList<HealthReminder> reminders = engine.state().reminders;
    for (HealthReminder &r : reminders)
        if (r.isCustom())
            r.storedDelivery = rawValue(delivery);
    engine.update(reminders);
}

void Nimbrella::setReminderBackdrop(const NimboReminderBackdrop &backdrop)
{
    // Saving comes first, because the settings sync and any overlay shown by the refresh read the
    // backdrop back from the defaults through reminderBackdrop().
    backdrop.save(defaults);
    syncReminderDeliverySettings();
    refreshDesktopReminders();
}

void Nimbrella::previewHealthReminderDelivery()
{
    // 1.
    if (!canShowDesktopReminder() || !healthReminders().isEnabled())
        return;
    HealthReminderScheduler &engine = healthReminders();
    // 2.
    const HealthReminder sample = HealthReminderState::builtInReminders().first();
    // 3.
    const NimboReminderDelivery delivery = engine.deliveries().health;
    if (delivery != NimboReminderDelivery::systemNotification) {
        // The sample takes the normal refresh path. It is added only if nothing is queued and no
        // preview is up, so it never takes the place of a real reminder.
        if (desktopReminderQueue.isEmpty() && desktopReminderPreviewItems.isEmpty()) {
            desktopReminderPreviewItems = {sample};
            refreshDesktopReminders();
        }
        return;
    }
    // 4.
    switch (engine.authorizationStatus()) {
    case NotificationAuthorizationStatus::denied:
        // No service on the session bus: there is no setting to send the person to,
        // and the reminders come as floating notices meanwhile.
        showConfigurationError(QStringLiteral("没有通知服务，提醒改以浮窗显示"), std::nullopt);
        break;
    case NotificationAuthorizationStatus::notDetermined: {
        QPointer<Nimbrella> self(this);
        // The preview waits for the answer and is then requested whatever that was, since the
        // callback carries no result. The sample is captured by value because this method may have
        // returned by then.
        engine.requestAuthorization(true, [self, sample] {
            if (self)
                self->healthReminders().previewSystemNotification(sample);
        });
        break;
    }
    default:
        engine.previewSystemNotification(sample);
        break;
    }
}

void Nimbrella::bindReminderDeliverySettings(NimbrellaSettings &window)
{
    // The callbacks are stored in the window, so each checks the QPointer and does nothing once
    // the controller is gone.
    QPointer<Nimbrella> self(this);
    window.onPreviewHealthReminder = [self] {
        if (self)
            self->previewHealthReminderDelivery();
    };
    // Passes the health category, so setHealthReminderDelivery() returns before the step that
    // rewrites the custom reminders.
    window.onHealthReminderDeliveryChange = [self](NimboReminderDelivery delivery) {
        if (self)
            self->setHealthReminderDelivery(delivery, NimboReminderCategory::health, true);
    };
    window.onReminderBackdropChange = [self](const NimboReminderBackdrop &backdrop) {
        if (self)
            self->setReminderBackdrop(backdrop);
    };
    // Fills the controls right away, but only if settingsOpened is set and the health page exists
    // by now.
    syncReminderDeliverySettings();
}

NimboHealthPage *Nimbrella::healthPage() const { return m_healthPage; }

NimboReminderDeliveryOptions *Nimbrella::reminderDeliveryOptions() const
{
    // Null as long as there is no health page, so a caller has to check the result.
    return m_healthPage ? m_healthPage->deliveryOptions : nullptr;
}

// Only a window opened in this run is kept up to date.
void Nimbrella::syncReminderDeliverySettings()
{
    // m_settings is dereferenced below without a test of its own, so it has to be set whenever
    // these two conditions hold.
    if (!settingsOpened || !m_healthPage)
        return;
    HealthReminderScheduler &engine = healthReminders();
    NimboReminderDeliveryOptions &options = *m_healthPage->deliveryOptions;
    // Custom rows name their delivery: a new custom one shows on the page.
    const NimboReminderDelivery oldCustom = options.healthReminderDeliveries.custom;
    // oldCustom has to be read before this call, which replaces the pair it was taken from;
    // afterwards the comparison at the end would find no change.
    options.syncHealthReminderDeliveries(engine.deliveries());
    m_settings->healthReminderDeliveries = engine.deliveries();
    options.syncReminderBackdrop(reminderBackdrop());
    m_healthPage->healthEnabledToggle->setChecked(engine.isEnabled());
    m_settings->healthRemindersEnabled = engine.isEnabled();
    m_healthPage->refreshHealthReminderControlAvailability();
    if (m_settings->isShowingHealthSettings() && oldCustom != engine.deliveries().custom)
        m_settings->refreshHealthReminders();
}

NimboRestReminderScreenOptions *Nimbrella::restReminderScreenOptions() const
{
    return m_healthPage ? m_healthPage->restScreenOptions : nullptr;
}

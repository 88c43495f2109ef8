// The reminders of a rest: where a due reminder goes while the covers are up,
// how much of it a cover shows, the stacks of reminder cards on the covers
// with their actions, the sample cards of a preview, and what happens to the
// queue once the rest is over.
#include "main/Nimbrella.h"

#include "main/settings/NimboHealthPage.h"

#include "main/cards/NimboCoverAgendaCards.h"
#include "main/restore/RestorePanel.h"

#include "main/covers/CoverWindow.h"
#include "main/notices/NimboRestReminderPlacement.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/HealthReminderState.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/settings/NimboRestReminderScreenOptions.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/styles/NimboEnum.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QCursor>
#include <QPointer>
#include <QTimer>

namespace {

using Visibility = NimboReminderVisibility;

// Matches by id alone, so a queued copy still counts as the same reminder when its title or
// schedule has changed since.
bool holds(const QList<HealthReminder> &list, const QUuid &id)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const HealthReminder &r) { return r.id == id; });
}

// "healthReminderSnoozeMinutes", 9 when missing, kept to 1…120.
int storedSnoozeMinutes(const UserDefaults &defaults)
{
    const QVariant stored = defaults.value(QStringLiteral("healthReminderSnoozeMinutes"));
    bool ok = false;
    // A stored bool never sets ok, so it falls back to 9 instead of being read as 0 or 1 minutes.
    const qint64 minutes = stored.typeId() == QMetaType::Bool ? 0 : stored.toLongLong(&ok);
    // A fraction is refused rather than rounded: 12.5 turns into a whole number, no longer equals
    // the stored value and gives 9, while 15.0 passes as 15. Whole numbers out of range are moved
    // to the nearest end, so 0 gives 1 and 500 gives 120.
    if (!ok || (stored.typeId() == QMetaType::Double && stored.toDouble() != double(minutes)))
        return 9;
    return int(std::clamp<qint64>(minutes, 1, 120));
}

// The preview's own reminder, a custom one due an hour from now.
HealthReminder sampleReminder(double now)
{
    HealthReminder r = HealthReminder::newCustomReminder(now);
    r.title = L("会议提醒示例");
    r.schedule = HealthReminderSchedule::interval;
    r.setDeliveryOverride(std::nullopt);
    return r;
}

// A card without its actions.
NimboReminderToast::Item cardItem(const HealthReminder &reminder, int snoozeMinutes, bool hidesDetails)
{
    NimboReminderToast::Item item;
    item.reminder = reminder;
    item.snoozeMinutes = snoozeMinutes;
    item.hidesDetails = hidesDetails;
    return item;
}

} // namespace

// ---- How much a cover shows --------------------------------------------------------------

bool Nimbrella::showsAppReminderCards() const
{
    return !defaults.boolValue(QStringLiteral("hideAppRemindersOnRest")) && reminderVisibility(defaults) != Visibility::afterRest;
}

// Settles the choice by precedence: the scheduled rest's override replaces the display's, a pause
// or an explicit "no" then ends in afterRest, and only after that do the protected or the ordinary
// settings count. With afterRest stored, no pause and no protection, a missing override gives
// afterRest, while an override of true gives full.
Visibility Nimbrella::reminderPresentation(bool isProtected, std::optional<bool> displayOverride,
                                           bool honorsScheduledPresentation) const
{
    std::optional<bool> override = displayOverride;
    if (honorsScheduledPresentation) {
        std::optional<NimboRestScheduleOverlays> overlays;
        if (mode == NimboMode::preview) {
            if (coverLook.scheduledRestPreview)
                overlays = coverLook.scheduledRestPreview->overlayOverrides;
        } else {
            overlays = coverLook.scheduledRestOverlays;
        }
        if (overlays && overlays->appReminders)
            override = overlays->appReminders;
    }
    if (pausesReminderPresentation())
        return Visibility::afterRest;
    // An empty optional does not equal false, so the second test catches only an explicit "no";
    // without an override the general setting decides.
    if ((!override && !showsAppReminderCards()) || override == false)
        return Visibility::afterRest;
    if (isProtected) {
        // A protected rest has its own setting, where automatic means summary; unprotected,
        // automatic means full. The ordinary choice plays no part here beyond the test above.
        const Visibility protectedChoice = NimboProtectedRestOptions::load(defaults).reminders;
        return protectedChoice == Visibility::automatic ? Visibility::summary : protectedChoice;
    }
    const Visibility stored = reminderVisibility(defaults);
    // A stored afterRest can only get this far with an override of true, since
    // showsAppReminderCards() is false for it and the test above has already returned.
    if (stored == Visibility::automatic || (override == true && stored == Visibility::afterRest))
        return Visibility::full;
    return stored;
}

// ---- Settings of the cards ----------------------------------------------------------------

NimboRestReminderPosition Nimbrella::restReminderPosition() const { return NimboRestReminderPlacement::fromDefaults(defaults); }

NimboRestReminderDisplayTarget Nimbrella::restReminderDisplayTarget() const
{
    return NimboRestReminderDisplayTarget::fromDefaults(defaults);
}

// ---- The rest queue --------------------------------------------------------------------

bool Nimbrella::enqueueRestReminder(const HealthReminder &reminder)
{
    // Returning true tells the caller that the reminder is taken, either queued or counted; false
    // leaves it with the engine. Covers that are up are asked through their destinations, and
    // before there are any the general answer of reminderPresentation() stands in.
    bool shows;
    if (!covers.isEmpty()) {
        shows = !restReminderDestinations().ids.isEmpty();
    } else {
        const bool isProtected = mode != NimboMode::preview && isRestoreVerificationOn();
        shows = reminderPresentation(isProtected, std::nullopt, true) != Visibility::afterRest;
    }
    if (shows) {
        if (holds(queuedNimboReminders, reminder.id))
            return true;
        queuedNimboReminders.append(reminder);
        refreshRestReminderCards(false);
        return true;
    }
    // A pending one-time reminder is the engine's to deliver; anything else
    // is counted and summed up when the rest is over.
    if (healthReminders().pendingInAppOneTimeDate(reminder))
        return false;
    ++deferredRestReminderCount;
    return true;
}

// The engine is asked only about a reminder still in the queue, and the card goes only once the
// engine has accepted the snooze; otherwise it stays for another try.
void Nimbrella::snoozeRestReminder(const QUuid &id, int minutes)
{
    if (!holds(queuedNimboReminders, id) || !healthReminders().snooze(id, minutes))
        return;
    dismissRestReminder(id);
}

// Changes the queue and the cards only. What the engine has to know, such as a snooze, an
// acknowledgement or a skipped day, is told to it by the callers before they come here.
void Nimbrella::dismissRestReminder(const QUuid &id)
{
    if (!holds(queuedNimboReminders, id))
        return;
    queuedNimboReminders.removeIf([&](const HealthReminder &r) { return r.id == id; });
    refreshRestReminderCards(true);
}

// Tells the engine how reminders are presented now, flushes the queue when no rest session is
// left, then redraws or removes the cards. In all three branches flushes comes out as the opposite
// of resting, so the queue is not handed on in the middle of a rest.
void Nimbrella::refreshRestReminderPresentation()
{
    if (isSelfCheckRun() || !m_healthReminders)
        return;
    HealthReminderScheduler &engine = *m_healthReminders;
    const bool previewing = mode == NimboMode::preview;
    const bool verifies = !previewing && isRestoreVerificationOn();
    const Visibility visibility = reminderPresentation(verifies, std::nullopt, true);
    // A protected rest does not count as full here even when its own setting says so, and takes
    // the last branch below.
    const bool full = visibility == Visibility::full && !verifies;
    const bool resting = hasRestSession();
    bool flushes = false;
    if (full && resting) {
        engine.setNimboPresentationActive(true, restReminderDestinations().ids.isEmpty());
    } else if (full) {
        engine.setNimboPresentationActive(false, false);
        flushes = true;
    } else {
        engine.setNimboPresentationActive(resting, true);
        flushes = !resting;
    }
    if (flushes) {
        // What the engine would still show later stays its own; the rest is
        // handed on now, as notifications or counted in the summary.
        const HealthReminderState::Dates snoozes = engine.state().snoozedUntil.value_or(HealthReminderState::Dates());
        QList<HealthReminder> selected;
        for (const HealthReminder &r : std::as_const(queuedNimboReminders))
            if (engine.effectiveDelivery(r) == NimboReminderDelivery::systemNotification
                || !HealthReminderState::pendingOneTimeDate(r, snoozes))
                selected.append(r);
        // Emptied before anything is delivered, so a later call finds no reminder to hand on a
        // second time.
        queuedNimboReminders.clear();
        const NotificationAuthorizationStatus status = engine.authorizationStatus();
        const bool authorized = status == NotificationAuthorizationStatus::authorized
            || status == NotificationAuthorizationStatus::provisional;
        // Separate notifications need full visibility, no protection and permission; otherwise the
        // reminders join the count. With 2 already counted and 3 selected, permission gives 3
        // notifications and a summary of 2, and no permission gives one summary of 5.
        if (verifies || visibility != Visibility::full || !authorized) {
            deferredRestReminderCount += int(selected.size());
        } else {
            for (const HealthReminder &r : std::as_const(selected))
                engine.deliverSystemPresentation(r, true);
        }
        if (deferredRestReminderCount > 0) {
            // The total is kept in finishedRestReminderCount and the running count set to zero
            // before the summary goes out, so the same reminders are not summed up again by the
            // next call.
            finishedRestReminderCount = deferredRestReminderCount;
            deferredRestReminderCount = 0;
            engine.deliverRestReminderSummary(finishedRestReminderCount);
        }
    }
    if (resting && !queuedNimboReminders.isEmpty())
        refreshRestReminderCards(false);
    if (covers.isEmpty())
        dismissReminderToasts(false);
    else if (coverLook.scheduledRestPreview || hasDisplayStylePreview())
        refreshRestReminderCards(false);
}

// ---- The cards -------------------------------------------------------------------------------

void Nimbrella::refreshRestReminderCards(bool animatedDismissal)
{
    // 1-3.
    if (coverLook.previewsReminder)
        return;
    if (positionEditor) {
        dismissReminderToasts(false);
        return;
    }
    const bool previewing = mode == NimboMode::preview;
    QPointer<Nimbrella> self(this);
    if (previewing && (coverLook.scheduledRestPreview || hasDisplayStylePreview())) {
        if (!previewShowsAgendaAndReminderSamples) {
            dismissReminderToasts(false);
            return;
        }
        // The sample appears when the previewed schedule or the style of a covered display asks
        // for reminders, even with reminders switched off in the engine. Without such a request
        // the engine must be enabled, and in both cases a destination must exist.
        bool asked = coverLook.scheduledRestPreview && coverLook.scheduledRestPreview->overlayOverrides
            && coverLook.scheduledRestPreview->overlayOverrides->appReminders == true;
        for (const NimboDisplay &d : visibleCoveredDisplays()) {
            const auto style = assignedPresentation(d.identifier);
            asked = asked || (style && style->showsAppReminders == true);
        }
        if ((!asked && !healthReminders().isEnabled()) || restReminderDestinations().ids.isEmpty()) {
            dismissReminderToasts(false);
            return;
        }
        NimboReminderToast::Item sample = cardItem(sampleReminder(Clock::referenceSeconds(m_platform.clock().now())),
                                                   healthReminders().snoozeMinutes(),
                                                   reminderPresentation(false, std::nullopt, true) == Visibility::summary);
        auto takeAway = [self] {
            if (self)
                self->dismissReminderToasts(false);
        };
        // The sample's buttons only take the cards down and do not reach the engine, as the sample
        // is in no queue.
        sample.onDismiss = takeAway;
        sample.onSnooze = [takeAway](int) { takeAway(); };
        sample.onSkip = takeAway;
        showReminderToasts({sample});
        return;
    }
    // 4.
    const bool isProtected = !previewing && isRestoreVerificationOn();
    // Used only to tell whether details are hidden. Whether cards show at all is left to the
    // destinations below, so the override is given as true, and a stored afterRest reads as full
    // for an unprotected rest.
    const Visibility visibility = reminderPresentation(isProtected, true, false);
    // 5.
    const bool may = !queuedNimboReminders.isEmpty() && operationMode != OperationMode::meeting && !previewing
        && !restReminderDestinations().ids.isEmpty() && !screenIsLocked && systemAwake && playerSessionActive
        && playerDisplaysAwake && !restoreAuthenticationPending() && !restoreButtonAuthenticationActive
        && !restoreButtonTransition;
    if (!may) {
        // 7.
        dismissReminderToasts(animatedDismissal);
        return;
    }
    // 6.
    const int snoozeMinutes = healthReminders().snoozeMinutes();
    QList<NimboReminderToast::Item> items;
    for (const HealthReminder &reminder : std::as_const(queuedNimboReminders)) {
        NimboReminderToast::Item item = cardItem(reminder, snoozeMinutes, visibility == Visibility::summary);
        // The id is copied into the actions, because the queue changes while the cards are up and
        // a reference into it would not last.
        const QUuid id = reminder.id;
        item.onDismiss = [self, id] {
            if (!self)
                return;
            self->healthReminders().acknowledgeOneTimeReminder(id);
            self->dismissRestReminder(id);
        };
        item.onSnooze = [self, id](int minutes) {
            if (self)
                self->snoozeRestReminder(id, minutes);
        };
        item.onSkip = [self, id] {
            if (!self || !holds(self->queuedNimboReminders, id))
                return;
            self->healthReminders().suppressToday(id);
            self->dismissRestReminder(id);
        };
        items.append(item);
    }
    showReminderToasts(items);
}

void Nimbrella::showReminderToasts(const QList<NimboReminderToast::Item> &items)
{
    // 1.
    presentedReminderItems = items;
    // 2, 3. Stacks in new places: the agenda cards, which may share their
    // corners, make room first, and that layout ends with the stacks.
    QHash<QString, NimboRestReminderPosition> corners;
    // Compares the corners needed now with those of the last layout. A second reminder on the same
    // displays leaves them equal and redraws the stacks alone; the first one finds
    // reminderLayoutCorners empty and goes through the agenda.
    for (const QString &id : restReminderDestinations().ids)
        corners.insert(id, effectiveRestReminderPosition(id));
    if (corners == reminderLayoutCorners)
        renderReminderToasts();
    else
        renderAgenda();
}

// Updates one stack per destination display from presentedReminderItems, reusing the stacks that
// exist. It records the corners it used, which showReminderToasts() compares the next time.
void Nimbrella::renderReminderToasts()
{
    // 1. The wake warning keeps clear of the stacks: it is placed after them.
    if (presentedReminderItems.isEmpty()) {
        refreshRestWakeInterruption();
        return;
    }
    const NimboCardDestinations::Destination destination = restReminderDestinations();
    automaticReminderDisplay = destination.automatic;
    reminderLayoutCorners.clear();
    for (const QString &id : destination.ids)
        reminderLayoutCorners.insert(id, effectiveRestReminderPosition(id));
    for (auto it = reminderToasts.begin(); it != reminderToasts.end();) {
        if (destination.ids.contains(it.key())) {
            ++it;
            continue;
        }
        // Taken out of the hash first and deleted later, since this may run from a button on that
        // very stack.
        NimboReminderToast *gone = it.value();
        it = reminderToasts.erase(it);
        gone->dismiss(false);
        gone->deleteLater();
    }
    QList<NimboReminderToast::Item> stackOrder = presentedReminderItems;
    // New reminders are appended to the queue, so the reversed list starts with the latest: A, B,
    // C becomes C, B, A.
    std::reverse(stackOrder.begin(), stackOrder.end());
    const QRect restorePanelFrame = m_restorePanel && m_restorePanel->isOnScreen() ? m_restorePanel->screenFrame() : QRect();
    for (const NimboDisplay &display : restDisplays()) {
        const auto corner = reminderLayoutCorners.constFind(display.identifier);
        if (corner == reminderLayoutCorners.constEnd())
            continue;
        QList<QRect> areas;
        if (const CoverWindow *cover = covers.value(display.displayID)) {
            areas += cover->fixedArtwork();
            if (const NimboCoverAgendaCards *agendaCards = NimboCoverAgendaCards::existing(cover))
                for (const QRectF &frame : agendaCards->visibleFrames())
                    areas.append(frame.toAlignedRect());
        }
        if (const NimboPlayerPanel *player = nimboPlayerPanels.value(display.identifier); player && player->didShow())
            areas.append(player->frame().toAlignedRect());
        if (restorePanelFrame.isValid() && restorePanelFrame.intersects(display.frame()))
            areas.append(restorePanelFrame);
        NimboReminderToast *toast = reminderToasts.value(display.identifier);
        if (!toast) {
            toast = new NimboReminderToast(this);
            toast->panel()->setWindowEffects(m_platform.windowEffects());
            toast->panel()->setDisplays(&m_platform.displays());
            reminderToasts.insert(display.identifier, toast);
        }
        // This and the reading position describe the stack as it was, so both are taken before
        // items and positioning are overwritten below. The reading position is kept only while the
        // stack stays in the same corner.
        const bool onScreen = !toast->items.isEmpty() && toast->panel()->isVisible();
        std::optional<NimboReminderToast::ReadingPosition> reading;
        if (toast->positioning && toast->positioning->corner == *corner)
            reading = toast->readingPosition();
        toast->presentation = QUuid::createUuid();
        toast->items = stackOrder;
        toast->positioning = NimboReminderToast::Positioning{display.info.visibleFrame.isValid() ? display.info.visibleFrame
                                                                                              : display.frame(),
                                                             areas, *corner};
        toast->render(reading);
        NimboOverlayCardPanel *panel = toast->panel();
        CoverWindow *cover = covers.value(display.displayID);
        panel->placeOnCover(cover);
        panel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // Only a stack that was not on screen fades in. Its opacity is set to zero before show(),
        // or the panel would flash up before the fade; a stack already visible is updated in
        // place.
        if (!onScreen) {
            panel->setFadeOpacity(0);
            if (QScreen *screen = display.screen())
                panel->setScreen(screen);
            if (!cover)
                m_platform.displays().showOnAllWorkspaces(panel->windowHandle());
            panel->show();
            panel->raise();
            toast->animate(1, 0.24);
        }
    }
    // 5.
    refreshRestWakeInterruption();
}

void Nimbrella::dismissReminderToasts(bool animated)
{
    const bool hadCorners = !reminderLayoutCorners.isEmpty();
    // The items go too, so when the later renderAgenda() ends with renderReminderToasts(), it
    // finds nothing to show and brings no stack back. The queue itself is not touched.
    presentedReminderItems.clear();
    reminderLayoutCorners.clear();
    for (NimboReminderToast *toast : std::as_const(reminderToasts)) {
        toast->dismiss(animated);
        // Kept until its fade is over.
        QTimer::singleShot(animated ? 400 : 0, toast, &QObject::deleteLater);
    }
    reminderToasts.clear();
    automaticReminderDisplay.reset();
    // The agenda may take the corner the cards kept free; laid out once the
    // click or change that took the cards away is over.
    if (hadCorners)
        QTimer::singleShot(0, this, [self = QPointer<Nimbrella>(this)] {
            if (self)
                self->renderAgenda();
        });
}

// Looks first at the display under the pointer, then at the automatic one, then at the rest
// displays in order, and returns the first reminder found. A display may be listed twice, which
// changes nothing: its stack had no reminder the first time.
std::optional<HealthReminder> Nimbrella::foregroundRestReminder() const
{
    QList<QString> candidates;
    const QList<NimboDisplay> displays = restDisplays();
    const QPoint pointer = pointerLocation ? pointerLocation() : QCursor::pos();
    for (const NimboDisplay &d : displays)
        if (d.frame().contains(pointer)) {
            candidates << d.identifier;
            break;
        }
    if (automaticReminderDisplay)
        candidates << *automaticReminderDisplay;
    for (const NimboDisplay &d : displays)
        candidates << d.identifier;
    for (const QString &id : std::as_const(candidates))
        if (const NimboReminderToast *toast = reminderToasts.value(id))
            if (auto front = toast->reminder())
                return front;
    return std::nullopt;
}

// ---- The preview ----------------------------------------------------------------------------

void Nimbrella::previewReminder()
{
    if (operationMode == OperationMode::meeting || mode == NimboMode::covered || targetDisplays().isEmpty()
        || positionEditor)
        return;
    // Set before preview() runs, because refreshRestReminderCards() returns at once while it is
    // set and so cannot put its own cards in place of the samples. It is taken back if the preview
    // did not open.
    coverLook.previewsReminder = true;
    preview(false, std::nullopt);
    if (mode != NimboMode::preview) {
        coverLook.previewsReminder = false;
        return;
    }
    if (reminderPresentation(isRestoreVerificationOn(), std::nullopt, true) == Visibility::afterRest)
        return;
    reminderPreviewItems = HealthReminderState::builtInReminders();
    reminderPreviewItems.append(sampleReminder(Clock::referenceSeconds(m_platform.clock().now())));
    displayReminderPreview();
}

void Nimbrella::displayReminderPreview()
{
    if (!coverLook.previewsReminder)
        return;
    // Removing the last sample ends here too, and the cards fade out. While the screen is locked
    // or the system asleep the list is kept, so a later call can show the remaining samples again.
    if (reminderPreviewItems.isEmpty() || screenIsLocked || !systemAwake || !playerSessionActive || !playerDisplaysAwake) {
        dismissReminderToasts(true);
        return;
    }
    const Visibility visibility = reminderPresentation(defaults.boolValue(QStringLiteral("verifyRestore")), std::nullopt, true);
    const int snoozeMinutes = storedSnoozeMinutes(defaults);
    QPointer<Nimbrella> self(this);
    QList<NimboReminderToast::Item> items;
    for (const HealthReminder &reminder : std::as_const(reminderPreviewItems)) {
        NimboReminderToast::Item item = cardItem(reminder, snoozeMinutes, visibility == Visibility::summary);
        const QUuid id = reminder.id;
        item.onDismiss = [self, id] {
            if (self)
                self->removeReminderPreviewItem(id);
        };
        // Snooze ignores the chosen minutes and, like the other actions, only removes the sample
        // from the preview's list; the engine hears nothing of it.
        item.onSnooze = [self, id](int) {
            if (self)
                self->removeReminderPreviewItem(id);
        };
        item.onSkip = item.onDismiss;
        items.append(item);
    }
    showReminderToasts(items);
}

void Nimbrella::removeReminderPreviewItem(const QUuid &id)
{
    reminderPreviewItems.removeIf([&](const HealthReminder &r) { return r.id == id; });
    displayReminderPreview();
}

// ---- Settings ---------------------------------------------------------------------------------

void Nimbrella::setRestReminderPosition(NimboRestReminderPosition position)
{
    if (position == restReminderPosition())
        return;
    defaults.setValue(QStringLiteral("restReminderPosition"), NimboEnum::rawValue(position));
    if (settingsOpened && m_healthPage)
        m_healthPage->restScreenOptions->syncRestReminderPosition(position);
    // refreshRestReminderCards() does nothing during a reminder preview, so the samples have to be
    // redrawn by their own method to follow the new position.
    if (coverLook.previewsReminder)
        displayReminderPreview();
    else
        refreshRestReminderCards(false);
}

void Nimbrella::setRestReminderDisplayTarget(const NimboRestReminderDisplayTarget &target)
{
    if (target == restReminderDisplayTarget())
        return;
    // Saved first, as syncRestReminderDisplays() reads the target back from the settings rather
    // than taking it as an argument.
    target.save(defaults);
    syncRestReminderDisplays();
    if (coverLook.previewsReminder)
        displayReminderPreview();
    else
        refreshRestReminderCards(false);
}

void Nimbrella::syncRestReminderDisplays()
{
    if (!settingsOpened || !m_settings || !m_healthPage)
        return;
    // A stored display that is gone stays a choice of its own at the end.
    const QList<NimboDisplay> ordered = orderedDisplays();
    QList<QPair<QString, QString>> displays;
    for (const NimboDisplay &d : ordered)
        displays.append({d.identifier, displayName(d, ordered)});
    m_healthPage->restScreenOptions->syncRestReminderDisplays(restReminderDisplayTarget(), displays);
    m_healthPage->restScreenOptions->syncRestReminderPosition(restReminderPosition());
}

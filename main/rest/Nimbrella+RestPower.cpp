// Keep-awake and rest power: the controller's side of the two power
// controllers, the menus and automation that change them, and the wake
// warning and battery reading shown on rest covers.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationCall.h"
#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/automation/NimboAutomationResult.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "main/covers/CoverWindow.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/notices/NimboReminderToast.h"
#include "main/restore/RestorePanel.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "main/rest/NimboRestPowerPane.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/rest/NimboRestCountdownView.h"
#include "main/rest/NimboRestWakeWarning.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestoreButtonPosition.h"
#include "platform/Clock.h"
#include "main/rest/NimboBattery.h"
#include "main/rest/NimboKeepAwakeMenuRow.h"
#include "main/rest/NimboRestPower.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboEnum.h"
#include "main/styles/StyleEnumerations.h"
#include "main/styles/StyleValues.h"
#include "platform/Platform.h"
#include "platform/PowerSource.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>
#include <QScreen>

#include <algorithm>

namespace {

// The two controllers and what the covers show of the power state; a child
// of the application controller.
class PowerServices : public QObject
{
public:
    using QObject::QObject;
    // The hold that is independent of rests. It is created without stored settings behind it,
    // since what survives a restart is kept apart as the launch setting.
    std::unique_ptr<NimboRestPowerController> keepAwake;
    // The hold for daily rests, backed by the stored preferences and switched on and off with the
    // rest session.
    std::unique_ptr<NimboRestPowerController> restPower;
    // The rest whose start the rest power counts from.
    std::optional<QUuid> activeRest;
    // The reading last settled on by refreshBatteryIndicators; empty when no covered display is to
    // show one.
    std::optional<NimboBatterySnapshot> presentedBattery;
    // Tests as false while nothing is connected, which is how the code tells whether it is
    // listening to the power source.
    QMetaObject::Connection batteryNotifications;
};

// An unchecked cast: the object must be the one startPowerServices returned, and it must exist
// before any of the accessors below is used.
PowerServices &services(QObject *object) { return *static_cast<PowerServices *>(object); }

} // namespace

// Builds both controllers and wires their change handlers before returning the object that owns
// them. Keep-awake begins in system mode, so it asks for nothing until a mode is chosen or
// restoreSavedKeepAwake applies the launch setting. The return type is a plain QObject because the
// class is local to this file.
QObject *Nimbrella::startPowerServices()
{
    auto *power = new PowerServices(this);
    power->keepAwake = std::make_unique<NimboRestPowerController>(
        nullptr, NimboRestPowerPreferences::keepAwake(NimboRestPowerMode::system, false), true,
        NimboRestPowerController::platformEnvironment(m_platform, QStringLiteral("Nimbrella — Keep Awake")));
    power->restPower = std::make_unique<NimboRestPowerController>(
        &defaults, NimboRestPowerPreferences::fromDefaults(defaults), false,
        NimboRestPowerController::platformEnvironment(m_platform, QStringLiteral("Nimbrella — Rest Mode")));
    QPointer<Nimbrella> self(this);
    // A keep-awake change also touches the covers and the history: a hold made here can take the
    // place of the rest's own, which removes the reason for a wake warning and turns an
    // interrupted rest into a held one.
    power->keepAwake->onChange = [self] {
        if (!self)
            return;
        self->refreshKeepAwakeMenu();
        self->refreshRestWakeInterruption();
        self->updateRestHistoryPower();
        // The status item tells whether the computer is held awake.
        self->refreshMenu();
    };
    power->restPower->onChange = [self] {
        if (!self)
            return;
        self->refreshRestPowerPresentation();
        // The status item tells whether a rest holds the computer awake.
        self->refreshStatusItemAppearance();
    };
    // Assertions end with the program, whatever way it quits.
    connect(qApp, &QCoreApplication::aboutToQuit, power, [power] {
        power->keepAwake->stop();
        power->restPower->stop();
    });
    return power;
}

NimboRestPowerController &Nimbrella::keepAwake() const { return *services(m_powerServices).keepAwake; }
NimboRestPowerController &Nimbrella::restPower() const { return *services(m_powerServices).restPower; }

std::optional<NimboBatterySnapshot> Nimbrella::presentedBattery() const
{
    return services(m_powerServices).presentedBattery;
}

void Nimbrella::stopPowerControllers()
{
    keepAwake().stop();
    restPower().stop();
}

// ---- Changing keep-awake and rest power ----------------------------------------------

bool Nimbrella::powerChangesBlocked() const
{
    // With verification required for restoring, a rest session outside a preview is enough to
    // block changes, even if the screen is not locked.
    if (mode != NimboMode::preview && defaults.boolValue(QStringLiteral("verifyRestore")) && hasRestSession())
        return true;
    return screenIsLocked || restoreAuthenticationPending() || restoreButtonAuthenticationActive
        || restoreButtonTransition.has_value();
}

// Sets the mode and settles the launch setting along with it; when blocked it changes nothing and
// returns false. An absent atLaunch keeps the launch setting on or off as it was, and an absent
// onlyOnAC keeps the stored value or else becomes true. With nothing stored, atLaunch true alone
// stores the mode with the AC limit on. With a stored limit of false, choosing just a mode stores
// the new mode and keeps false.
bool Nimbrella::setKeepAwakeMode(NimboRestPowerMode newMode, std::optional<bool> atLaunch, std::optional<bool> onlyOnAC)
{
    // 1.
    if (powerChangesBlocked())
        return false;
    // 2-5.
    const std::optional<NimboKeepAwakeStartup> stored = NimboKeepAwakeStartup::load(defaults);
    // A choice that is not kept for launch has no AC limit: this stays false unless the branch for
    // a launch setting fills it in.
    bool effectiveOnlyOnAC = false;
    if (!atLaunch.value_or(stored.has_value())) {
        if (stored)
            NimboKeepAwakeStartup::save(std::nullopt, defaults);
    } else {
        const NimboKeepAwakeStartup startup{newMode, onlyOnAC.value_or(stored ? stored->onlyOnAC : true)};
        // Written only when it differs from what is stored, so choosing the same mode again leaves
        // the settings untouched.
        if (!stored || !(*stored == startup))
            NimboKeepAwakeStartup::save(startup, defaults);
        effectiveOnlyOnAC = startup.onlyOnAC;
    }
    // 6.
    applyKeepAwakeMode(newMode, effectiveOnlyOnAC);
    refreshKeepAwakeMenu();
    return true;
}

// The order differs by direction. Turning on sets the preferences first, so activation finds the
// new mode; turning off deactivates first, so the hold is let go before the preferences say
// system.
void Nimbrella::applyKeepAwakeMode(NimboRestPowerMode newMode, bool onlyOnAC)
{
    NimboRestPowerController &controller = keepAwake();
    if (newMode != NimboRestPowerMode::system) {
        controller.apply(NimboRestPowerPreferences::keepAwake(newMode, onlyOnAC));
        controller.setActive(true);
    } else {
        controller.setActive(false);
        controller.apply(NimboRestPowerPreferences::keepAwake(newMode, onlyOnAC));
    }
}

// Timing is not stored by itself but expressed through the launch setting, with the mode kept as
// it is. Manual removes that setting, and the other two store it with or without the AC limit. The
// result is false if changes are blocked.
bool Nimbrella::setKeepAwakeTiming(NimboKeepAwakeTiming timing)
{
    const NimboRestPowerMode current = keepAwake().preferences().mode;
    switch (timing) {
    case NimboKeepAwakeTiming::manual: return setKeepAwakeMode(current, false, std::nullopt);
    case NimboKeepAwakeTiming::launchOnAC: return setKeepAwakeMode(current, true, true);
    case NimboKeepAwakeTiming::launchOnAnyPower: return setKeepAwakeMode(current, true, false);
    }
    return false;
}

void Nimbrella::selectKeepAwakeMode(const QString &raw)
{
    if (const auto chosen = NimboRestPowerModes::fromRawValue(raw))
        setKeepAwakeMode(*chosen);
}

// A mode already chosen in this run wins over the stored one. The stored mode is applied directly,
// so nothing is written back and the block on changes is not consulted.
void Nimbrella::restoreSavedKeepAwake()
{
    if (keepAwake().preferences().mode != NimboRestPowerMode::system)
        return;
    const std::optional<NimboKeepAwakeStartup> stored = NimboKeepAwakeStartup::load(defaults);
    if (stored && stored->mode != NimboRestPowerMode::system)
        applyKeepAwakeMode(stored->mode, stored->onlyOnAC);
}

// When both scopes are set, the global one is reported, because it applies outside rests too. The
// menu badge shows this one scope, whereas configuredKeepAwakeScopes counts both and gives 0, 1 or
// 2.
std::optional<Nimbrella::KeepAwakeMenuScope> Nimbrella::keepAwakeMenuScope() const
{
    if (keepAwake().preferences().mode != NimboRestPowerMode::system)
        return KeepAwakeMenuScope::global;
    if (restPower().preferences().mode != NimboRestPowerMode::system)
        return KeepAwakeMenuScope::rest;
    return std::nullopt;
}

int Nimbrella::configuredKeepAwakeScopes() const
{
    return int(keepAwake().preferences().mode != NimboRestPowerMode::system)
         + int(restPower().preferences().mode != NimboRestPowerMode::system);
}

void Nimbrella::selectRestPowerMode(const QString &raw)
{
    const auto chosen = NimboRestPowerModes::fromRawValue(raw);
    if (!chosen)
        return;
    // Starts from the current preferences so that the AC limit, battery threshold and maximum
    // length survive a change of mode.
    NimboRestPowerPreferences preferences = restPower().preferences();
    preferences.mode = *chosen;
    applyRestPower(preferences);
}

bool Nimbrella::applyRestPower(const NimboRestPowerPreferences &preferences)
{
    if (powerChangesBlocked()) {
        // The control that asked may already show the new value. Syncing the pane and the menu
        // from the unchanged preferences puts it back.
        refreshRestPowerPresentation();
        return false;
    }
    restPower().apply(preferences);
    return true;
}

void Nimbrella::syncRestPowerActivity()
{
    // The self-check's rests hold nothing awake.
    if (isSelfCheckRun())
        return;
    PowerServices &power = services(m_powerServices);
    // Meeting and black-screen mode keep their own power: rest power is for daily rests.
    const std::optional<QUuid> rest = restDisplaySession && operationMode == OperationMode::daily
        ? std::optional<QUuid>(restDisplaySession->id)
        : std::nullopt;
    // Comparing ids makes repeated calls harmless, which matters because refreshKeepAwakeMenu
    // calls this on each refresh. A rest that is replaced directly by another has a different id,
    // so power is switched off and on again.
    if (rest == power.activeRest)
        return;
    // A new rest counts its maximum from its own start.
    if (power.activeRest)
        restPower().setActive(false);
    // Recorded before activation. The controller's change handler leads back here through the menu
    // refresh, and a call arriving then finds equal ids and returns.
    power.activeRest = rest;
    if (rest)
        restPower().setActive(true);
}

void Nimbrella::refreshRestPowerPresentation()
{
    syncRestPowerPane();
    refreshKeepAwakeMenu();
    refreshRestWakeInterruption();
    updateRestHistoryPower();
}

void Nimbrella::updateRestHistoryPower()
{
    if (!hasRestSession() || isSelfCheckRun())
        return;
    restHistory().observePower(restHistoryPowerState(), m_platform.clock().now());
}

// Sums up who holds the computer awake, for the history. Holds from elsewhere are looked at first,
// so a rest counts as held even if its own controller is waiting or has failed; after that its own
// status decides.
NimboRestHistory::Power Nimbrella::restHistoryPowerState() const
{
    using Power = NimboRestHistory::Power;
    using Reason = NimboRestHistory::PowerReason;
    const std::optional<NimboRestPowerMode> held = keepAwake().assertedMode();
    if (held == NimboRestPowerMode::keepDisplayAwake)
        return Power::holding();
    // A rest that asks just for the computer to stay awake is satisfied by any other hold. If it
    // waits for AC while keep-awake holds the computer, the history gets holding and not an
    // interruption. A rest that wants the display awake needs the stronger hold tested above.
    if (restPower().preferences().mode == NimboRestPowerMode::keepMacAwake && (held || (customModeHoldsPower && customModeHoldsPower())))
        return Power::holding();
    switch (restPower().status().kind) {
    case NimboRestPowerStatus::system:
    case NimboRestPowerStatus::nextRest: return Power::inactive();
    case NimboRestPowerStatus::holding: return Power::holding();
    case NimboRestPowerStatus::waitingForAC: return Power::interrupted(Reason::waitingForAC);
    case NimboRestPowerStatus::lowBattery: return Power::interrupted(Reason::lowBattery);
    case NimboRestPowerStatus::powerUnavailable: return Power::interrupted(Reason::powerUnavailable);
    case NimboRestPowerStatus::restingSessionUnavailable: return Power::interrupted(Reason::sessionUnavailable);
    case NimboRestPowerStatus::displaySleeping: return Power::interrupted(Reason::displaySleeping);
    case NimboRestPowerStatus::limitReached: return Power::interrupted(Reason::limitReached);
    case NimboRestPowerStatus::failed: return Power::interrupted(Reason::failed);
    }
    return Power::inactive();
}

// ---- The keep-awake submenu ----------------------------------------------------------------

namespace {

// Keeps the row's highlight on the menu's: as the pointer or the keys move
// over the menu, as the pointer leaves it (where the menu lets its current
// item go) and as it closes.
class KeepAwakeRowHighlight : public QObject
{
public:
    // A child of the row, so it goes with the row and the plain row pointer is not used after
    // that. The menu and its item can go earlier and are therefore held by guarded pointers.
    KeepAwakeRowHighlight(QMenu *menu, QAction *item, NimboKeepAwakeMenuRow *row)
        : QObject(row)
        , m_menu(menu)
        , m_item(item)
        , m_row(row)
    {
        connect(menu, &QMenu::hovered, this, &KeepAwakeRowHighlight::sync);
        connect(menu, &QMenu::aboutToHide, this, [this] { m_row->setHighlighted(false); });
        menu->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An event filter runs before the menu itself handles the event, so the menu's current
        // item is still set here. Queuing the sync lets the menu drop it first. Returning false
        // passes the event on.
        if (watched == m_menu && event->type() == QEvent::Leave)
            QMetaObject::invokeMethod(this, &KeepAwakeRowHighlight::sync, Qt::QueuedConnection);
        return false;
    }

private:
    void sync()
    {
        // Both conditions are needed: a menu can still name an active item when it is not visible,
        // and the row must not look chosen then.
        if (m_menu && m_item)
            m_row->setHighlighted(m_menu->isVisible() && m_menu->activeAction() == m_item);
    }

    QPointer<QMenu> m_menu;
    QPointer<QAction> m_item;
    NimboKeepAwakeMenuRow *m_row;
};

} // namespace

QWidget *Nimbrella::makeKeepAwakeMenuRow() { return new NimboKeepAwakeMenuRow(L("保持唤醒"), QString()); }

// Null when there is no status menu, or when the item does not carry this kind of row; callers
// must allow for that.
NimboKeepAwakeMenuRow *Nimbrella::keepAwakeMenuRow() const
{
    auto *item = m_statusMenu ? qobject_cast<QWidgetAction *>(m_statusMenu->items().keepAwakeMenuItem.data()) : nullptr;
    return item ? qobject_cast<NimboKeepAwakeMenuRow *>(item->defaultWidget()) : nullptr;
}

// Call it once for each new row: the follower belongs to the row, and a second call would add
// another one beside the first. A row that was found implies a status menu, so the menu pointer
// needs no test of its own.
void Nimbrella::followKeepAwakeRowHighlight()
{
    NimboKeepAwakeMenuRow *row = keepAwakeMenuRow();
    if (row && m_statusMenu->menu())
        new KeepAwakeRowHighlight(m_statusMenu->menu(), m_statusMenu->items().keepAwakeMenuItem, row);
}

void Nimbrella::refreshKeepAwakeMenu()
{
    // Rest activity and the settings pane come before the test for a menu, because they have to be
    // kept up to date even when there is none.
    syncRestPowerActivity();
    syncKeepAwakePane();
    if (!m_statusMenu)
        return;
    const NimboRestPowerMode keepMode = keepAwake().preferences().mode;
    const NimboRestPowerMode restMode = restPower().preferences().mode;
    const bool blocked = powerChangesBlocked();

    const NimboStatusMenu::Items &items = m_statusMenu->items();
    // The row draws the scope as a badge; the item's text, which screen
    // readers read, names it after the title.
    if (QAction *item = items.keepAwakeMenuItem) {
        const QString title = L("保持唤醒");
        const std::optional<KeepAwakeMenuScope> scope = keepAwakeMenuScope();
        QString badge;
        if (scope)
            badge = *scope == KeepAwakeMenuScope::global ? L("持续") : L("休息时");
        item->setText(badge.isEmpty() ? title : L("%@ · %@", title, badge));
        if (NimboKeepAwakeMenuRow *row = keepAwakeMenuRow())
            row->setScope(badge);
    }
    if (QAction *summary = items.keepAwakeSummary)
        summary->setText(L("当前状态 · %@", keepMode != NimboRestPowerMode::system ? keepAwake().status().title()
                                                                               : L("保持唤醒已关闭")));
    if (QAction *summary = items.restPowerSummary)
        summary->setText(L("当前状态 · %@", restPower().status().title()));
    if (QAction *settingsItem = items.restPowerSettingsItem)
        settingsItem->setEnabled(canOpenSettings());
    if (QAction *restriction = items.powerMenuRestriction) {
        restriction->setText(blocked ? L("恢复显示或解锁后可更改唤醒设置") : QString());
        restriction->setVisible(blocked);
    }
    const auto syncGroup = [blocked](const QList<QPointer<QAction>> &group, NimboRestPowerMode groupMode) {
        // The group's actions match the list of modes by position, so both must keep the same
        // order. The loop stops at the shorter of the two, and an action deleted in the meantime
        // is skipped.
        for (qsizetype i = 0; i < group.size() && i < NimboRestPowerModes::all.size(); ++i) {
            if (!group[i])
                continue;
            group[i]->setChecked(NimboRestPowerModes::all[i] == groupMode);
            group[i]->setEnabled(!blocked);
        }
    };
    syncGroup(items.keepAwakeMenuModes, keepMode);
    syncGroup(items.restPowerMenuModes, restMode);
}

// Tells whether a mode has been chosen, not whether it holds at the moment: a choice that waits
// for AC power counts as well.
bool Nimbrella::isKeepingAwake() const
{
    return keepAwake().preferences().mode != NimboRestPowerMode::system;
}

// ---- The wake warning on rest covers -----------------------------------------------------

namespace {

std::optional<NimboRestWakeWarning::Reason> wakeWarningReason(const Nimbrella &n)
{
    using NimboMode = Nimbrella::NimboMode;
    using OperationMode = Nimbrella::OperationMode;
    // Something else keeps the computer awake anyway.
    const std::optional<NimboRestPowerMode> keepAwakeHolds = n.keepAwake().assertedMode();
    // The same test as in restHistoryPowerState, and the two should change together. Otherwise a
    // cover could warn about an interruption that the history records as held, or the reverse.
    const bool heldElsewhere = keepAwakeHolds == NimboRestPowerMode::keepDisplayAwake
        || (n.restPower().preferences().mode == NimboRestPowerMode::keepMacAwake
            && (keepAwakeHolds || (n.customModeHoldsPower && n.customModeHoldsPower())));
    // The warning needs a covered daily rest that someone could be looking at: awake, unlocked, in
    // the active session and with no restore under way. Turning warnings off in the preferences
    // also ends it here.
    if (n.mode != NimboMode::covered || !n.hasRestSession() || n.operationMode != OperationMode::daily
        || n.screenIsLocked || !n.systemAwake || !n.playerSessionActive || !n.playerDisplaysAwake
        || n.restoreAuthenticationPending() || n.restoreButtonAuthenticationActive || n.restoreButtonTransition
        || !n.restPower().preferences().showsWakeInterruptions() || heldElsewhere)
        return std::nullopt;
    switch (n.restPower().status().kind) {
    case NimboRestPowerStatus::waitingForAC: return NimboRestWakeWarning::Reason::waitingForAC;
    case NimboRestPowerStatus::lowBattery: return NimboRestWakeWarning::Reason::lowBattery;
    case NimboRestPowerStatus::powerUnavailable: return NimboRestWakeWarning::Reason::powerUnavailable;
    case NimboRestPowerStatus::failed: return NimboRestWakeWarning::Reason::failed;
    // The remaining states give no warning. Reaching the maximum length is among them, although
    // the history does record it as an interruption.
    default: return std::nullopt;
    }
}

bool placeWakeWarning(Nimbrella &n, const NimboDisplay &display, NimboRestWakeWarning::Reason reason)
{
    // 1-3.
    CoverWindow *cover = n.covers.value(display.displayID);
    // The cover must be visible with a surface to draw on. Covers showing online video and
    // surfaces kept purely black are passed over, and the caller then tries the next display.
    QScreen *screen = cover ? cover->screen() : nullptr;
    if (!cover || !cover->isVisible() || !screen || !cover->currentSurface() || cover->usesOnlineVideo
        || n.isPureBlackWakeSurface(display.identifier))
        return false;
    // 4. The countdown is placed in the same region: the warning keeps clear of it.
    QList<QRectF> obstacles = n.restCardObstacles(screen);
    for (const QRect &artwork : cover->fixedArtwork())
        obstacles.append(artwork);
    if (const std::optional<QRectF> countdown = cover->restCountdownFrame())
        obstacles.append(*countdown);
    if (const NimboPlayerPanel *player = n.nimboPlayerPanels.value(display.identifier); player && player->didShow())
        obstacles.append(player->frame());
    if (const NimboReminderToast *toast = n.reminderToasts.value(display.identifier);
        toast && !toast->items.isEmpty() && toast->panel()->isVisible())
        obstacles.append(toast->panel()->frameGeometry());
    if (const NimboCoverAgendaCards *agendaCards = NimboCoverAgendaCards::existing(cover))
        obstacles += agendaCards->visibleFrames();
    if (const std::optional<QRectF> battery = n.batteryCardFrame(cover))
        obstacles.append(*battery);
    // 5-7.
    const QRectF region = CoverWindow::restCardRegion(screen);
    // A warning already on the cover is reused and updated. Its measured size for this reason and
    // width goes into the placement, so the view has to exist before it is known whether there is
    // room.
    NimboRestWakeWarning *view = cover->wakeWarning ? cover->wakeWarning.data() : new NimboRestWakeWarning();
    const std::optional<QRectF> frame =
        NimboRestCountdownView::placement(view->update(reason, region.width()), region, obstacles);
    if (!frame) {
        // Without room, a view made just now has no owner and is deleted at once. One that was
        // already on the cover is left alone, since refreshRestWakeInterruption removes it
        // afterwards.
        if (!cover->wakeWarning)
            delete view;
        return false;
    }
    // 8.
    cover->placeOnSurface(view, *frame);
    cover->wakeWarning = view;
    return true;
}

} // namespace

// Gives the areas that rest cards must leave free on one screen. The restore button's place is
// reserved even when the button does not exist yet, with 38 by 38 as its size, so cards need not
// make way once it appears.
QList<QRectF> Nimbrella::restCardObstacles(QScreen *screen) const
{
    QList<QRectF> avoiding;
    const QSizeF buttonSize = restoreButton() ? QSizeF(restoreButton()->preferredSize()) : QSizeF(38, 38);
    avoiding.append(RestoreButtonPositions::frame(RestoreButtonPositions::fromDefaults(defaults), screen->availableGeometry(),
                                                  buttonSize, RestoreButtonPositions::customPoint(defaults),
                                                  QRectF(screen->geometry())));
    // The panel counts only where it overlaps this screen, so it does not push cards aside on the
    // others.
    if (RestorePanel *panel = restorePanel(); panel && panel->isOnScreen() && panel->screenFrame().intersects(screen->geometry()))
        avoiding.append(panel->screenFrame());
    return avoiding;
}

// Keeps the warning on one cover at most. It is placed on the first display that accepts it and
// then removed from the rest, so it can move: if the first display has no room any more, the
// second gets it and the old one is taken off. Without a reason, no cover is chosen and every
// warning goes.
void Nimbrella::refreshRestWakeInterruption()
{
    CoverWindow *shownOn = nullptr;
    if (const std::optional<NimboRestWakeWarning::Reason> reason = wakeWarningReason(*this)) {
        // The main display first, then the others in display-number order.
        QList<NimboDisplay> displays = orderedDisplays();
        std::stable_partition(displays.begin(), displays.end(), [this](const NimboDisplay &d) {
            const CoverWindow *cover = covers.value(d.displayID);
            return cover && cover->screen() == QGuiApplication::primaryScreen();
        });
        for (const NimboDisplay &display : std::as_const(displays)) {
            if (placeWakeWarning(*this, display, *reason)) {
                shownOn = covers.value(display.displayID);
                break;
            }
        }
    }
    for (CoverWindow *cover : std::as_const(covers)) {
        if (cover == shownOn || !cover->wakeWarning)
            continue;
        // Hidden first because deletion waits for the event loop. Clearing the pointer lets a new
        // warning be made before then, instead of the dying one being reused.
        cover->wakeWarning->hide();
        cover->wakeWarning->deleteLater();
        cover->wakeWarning = nullptr;
    }
}

// ---- The battery reading on rest covers ----------------------------------------------------

void Nimbrella::refreshBatteryIndicators()
{
    // Settles in turn whether a reading may be shown at all, which reading it is and whether some
    // covered display accepts it. Then it stores the result, applies it to the covers and starts
    // or stops listening to the power source. Calling it again is the way to bring the cards up to
    // date.
    PowerServices &power = services(m_powerServices);
    // 1, 2.
    const NimboRestBatteryPreferences preferences = NimboRestBatteryPreferences::fromDefaults(defaults);
    const std::optional<NimboRestScheduleOverlays> overrides = overlayOverridesInForce();
    // The scheduled rest's override where its schedule gives the display no
    // style, else the style in force, else the preference.
    const auto rule = [&](const NimboDisplay &display) -> std::optional<bool> {
        // The scheduled override applies to displays without a scheduled style. For one that has
        // such a style, the style decides, and if it says nothing the general preference does.
        // With an override of true, a styled display that says false still shows no card.
        if (overrides && overrides->battery && !coverLook.scheduledStyleIDs.contains(display.identifier))
            return overrides->battery;
        const std::optional<NimboDisplayStyle> style = assignedPresentation(display.identifier);
        return style ? style->showsBattery : std::nullopt;
    };
    const auto wants = [&](const NimboDisplay &display) { return rule(display).value_or(preferences.enabled); };
    const QList<NimboDisplay> displays = restDisplays();
    bool wanted = false;
    for (const NimboDisplay &display : displays) {
        // One covered display that wants the card is enough to go on; a display without a cover
        // has no say.
        if (covers.contains(display.displayID) && wants(display)) {
            wanted = true;
            break;
        }
    }
    // 3.
    const bool live = operationMode == OperationMode::daily && wanted && !positionEditor && systemAwake
        && playerSessionActive && playerDisplaysAwake && !screenIsLocked;
    // 4. A preview of a style or of a scheduled rest has a sample reading for
    //    a computer without a battery.
    const std::optional<NimboBatterySnapshot> sample =
        mode == NimboMode::preview && (coverLook.scheduledRestPreview || hasDisplayStylePreview())
        ? std::optional(NimboBatterySnapshot{68, NimboBatterySnapshot::battery})
        : std::nullopt;
    // 5. Only a style preview that shows content samples shows it in place
    //    of the real reading.
    const bool samplesShown = live && mode == NimboMode::preview && coverLook.displayStylePreview
                              && coverLook.displayStylePreview->showsContentSamples;
    // Example content in a style preview comes first, then the real battery, then the sample. A
    // preview on a computer without a battery therefore shows 68 percent, while a real rest on
    // that computer shows nothing, since the sample is empty outside previews.
    std::optional<NimboBatterySnapshot> reading;
    if (samplesShown)
        reading = sample;
    else if (live)
        reading = NimboBatterySnapshot::current(m_platform.powerSource().read());
    if (live && !reading)
        reading = sample;
    // 6.
    if (reading) {
        // The reading is dropped if no covered display accepts it. A display's own rule decides
        // outright, so a rule of true accepts the reading without asking preferences.allows, and
        // that test runs only where no rule exists.
        bool accepted = false;
        for (const NimboDisplay &display : displays) {
            if (!covers.contains(display.displayID))
                continue;
            const std::optional<bool> own = rule(display);
            accepted = own ? *own : preferences.allows(*reading);
            if (accepted)
                break;
        }
        if (!accepted)
            reading.reset();
    }
    // 7.
    power.presentedBattery = reading;
    // Frames are taken on both sides of each update and in the same order, so the lists can be
    // compared entry by entry. An empty entry stands for a cover without a card, which makes
    // appearing and vanishing count as changes too.
    QList<std::optional<QRectF>> before, after;
    for (CoverWindow *cover : std::as_const(covers)) {
        before.append(batteryCardFrame(cover));
        applyBattery(cover);
        after.append(batteryCardFrame(cover));
    }
    // The other cards keep clear of the battery card; one that came, went or
    // moved after them would otherwise lie under or over them.
    if (before != after && replacesCardsNow()) {
        refreshAgendaAndPlayerCards();
        refreshRestReminderCards(false);
    }
    // 8.
    if (live && !samplesShown && !isSelfCheckRun()) {
        // Without this test each refresh would add a further connection, and one power change
        // would run the handler several times, as the handler calls this method itself. A sample
        // or a self-check does not depend on the power source and listens to nothing.
        if (!power.batteryNotifications) {
            QPointer<Nimbrella> self(this);
            power.batteryNotifications = connect(&m_platform.powerSource(), &PowerSource::changed, &power, [self] {
                if (!self)
                    return;
                self->refreshBatteryIndicators();
                self->refreshAgendaPresentation();
            });
        }
    } else {
        stopBatteryNotifications();
    }
}

void Nimbrella::stopBatteryNotifications()
{
    PowerServices &power = services(m_powerServices);
    // The stored handle is emptied in the same step, so receivesBatteryNotifications turns false
    // and a later refresh can connect again.
    if (power.batteryNotifications)
        disconnect(std::exchange(power.batteryNotifications, {}));
}

bool Nimbrella::receivesBatteryNotifications() const
{
    return bool(services(m_powerServices).batteryNotifications);
}

// ---- The battery card preferences --------------------------------------------------------

NimboRestBatteryPreferences Nimbrella::batteryDisplayPreferences() const
{
    return NimboRestBatteryPreferences::fromDefaults(defaults);
}

void Nimbrella::setBatteryDisplay(const NimboRestBatteryPreferences &preferences)
{
    // Saved first, because the refreshes that follow read the preferences from the stored settings
    // and not from this argument.
    preferences.save(defaults);
    syncRestPowerPane();
    refreshBatteryIndicators();
    refreshAgendaPresentation();
    refreshOverlayOptions();
}

// ---- The settings pane -------------------------------------------------------------------

void Nimbrella::bindRestPowerSettings(NimbrellaSettings &window)
{
    auto *pane = qobject_cast<NimboRestPowerPane *>(window.restPowerPage());
    // An existing pane is kept and its callbacks are replaced, so binding the same window again
    // does not build a second page.
    if (!pane) {
        pane = new NimboRestPowerPane;
        window.setRestPowerPage(pane);
    }
    QPointer<Nimbrella> self(this);
    pane->onChange = [self](const NimboRestPowerPreferences &preferences) {
        if (self)
            self->applyRestPower(preferences);
    };
    pane->onKeepAwakeChange = [self](NimboRestPowerMode chosen) {
        // Success refreshes the menu and the pane inside setKeepAwakeMode. On refusal that has not
        // happened, so it is done here to put the pane's control back to the mode in force. The
        // timing callback follows the same pattern.
        if (self && !self->setKeepAwakeMode(chosen))
            self->refreshKeepAwakeMenu();
    };
    pane->onKeepAwakeTimingChange = [self](NimboKeepAwakeTiming timing) {
        if (self && !self->setKeepAwakeTiming(timing))
            self->refreshKeepAwakeMenu();
    };
    pane->onBatteryDisplayChange = [self](const NimboRestBatteryPreferences &preferences) {
        if (self)
            self->setBatteryDisplay(preferences);
    };
    pane->onOpenGlobalRestContent = [self] {
        if (self)
            self->settings().openGlobalRestContent();
    };
    pane->onEditBatteryPosition = [self](QScreen *screen) {
        if (self)
            self->editPosition(NimboPositionTarget::battery, screen);
    };
    refreshRestPowerPresentation();
}

void Nimbrella::syncRestPowerPane()
{
    if (!settingsOpened || !m_settings)
        return;
    auto *pane = qobject_cast<NimboRestPowerPane *>(m_settings->restPowerPage());
    if (!pane)
        return;
    pane->sync(restPower().preferences());
    // The second argument tells the pane whether a battery reading is available at present; the
    // reading itself is not passed on.
    pane->syncBatteryDisplay(batteryDisplayPreferences(),
                             NimboBatterySnapshot::current(m_platform.powerSource().read()).has_value());
}

void Nimbrella::syncKeepAwakePane()
{
    if (!settingsOpened || !m_settings)
        return;
    auto *pane = qobject_cast<NimboRestPowerPane *>(m_settings->restPowerPage());
    if (!pane)
        return;
    // Read at each sync, since a lock or a restore can begin while the settings window stays open.
    const bool blocked = powerChangesBlocked();
    const std::optional<NimboKeepAwakeStartup> startup = NimboKeepAwakeStartup::load(defaults);
    pane->syncKeepAwake(keepAwake().preferences().mode, keepAwake().status(), startup, !blocked,
                        startup.has_value() && !blocked);
}

// ---- Automation --------------------------------------------------------------------------

namespace {

NimboAutomationResult powerSettingsUnavailable()
{
    return NimboAutomationResult::failure(QStringLiteral("power_settings_unavailable"),
                                          QStringLiteral("Restore or unlock the display before changing Keep Awake settings."));
}

// The mode in effect can differ from the chosen one: a mode that waits for AC power is reported as
// system until it holds.
QString effectiveMode(const NimboRestPowerController &controller)
{
    const NimboRestPowerStatus &status = controller.status();
    return NimboRestPowerModes::rawValue(status.isHolding() ? status.mode : NimboRestPowerMode::system);
}

} // namespace

// Answers the tools it knows and returns nothing for other names. Arguments are checked before
// anything is applied, so an invalid call leaves the settings as they were, and a blocked change
// gets an error that tells how to proceed.
std::optional<NimboAutomationResult> Nimbrella::performPowerAutomation(const NimboAutomationCall &call)
{
    const QJsonObject &arguments = call.arguments;
    if (call.tool == QLatin1String("set_rest_power_mode")) {
        NimboRestPowerPreferences preferences = restPower().preferences();
        const QJsonValue modeValue = arguments.value(QStringLiteral("mode"));
        const QJsonValue warnings = arguments.value(QStringLiteral("shows_wake_interruptions"));
        // Both keys are optional, but a call with neither would change nothing and yet report
        // success, so it is rejected.
        if (modeValue.isUndefined() && warnings.isUndefined())
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("Give \"mode\", \"shows_wake_interruptions\" or both."));
        if (!modeValue.isUndefined()) {
            const auto chosen = modeValue.isString() ? NimboRestPowerModes::fromRawValue(modeValue.toString()) : std::nullopt;
            if (!chosen)
                return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("mode"));
            preferences.mode = *chosen;
        }
        if (!warnings.isUndefined()) {
            if (!warnings.isBool())
                return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("shows_wake_interruptions"));
            // Showing warnings is the default and is stored as no value; just the wish to hide
            // them is written out as false.
            preferences.wakeInterruptions = warnings.toBool() ? std::nullopt : std::optional<bool>(false);
        }
        if (!applyRestPower(preferences))
            return powerSettingsUnavailable();
        // The answer is taken from the controller after the change, not from the request, so it
        // also carries the settings the call did not mention.
        const NimboRestPowerPreferences &applied = restPower().preferences();
        return NimboAutomationResult::success({{QStringLiteral("mode"), NimboRestPowerModes::rawValue(applied.mode)},
                                               {QStringLiteral("effective_mode"), effectiveMode(restPower())},
                                               {QStringLiteral("only_on_ac"), applied.onlyOnAC},
                                               {QStringLiteral("shows_wake_interruptions"), applied.showsWakeInterruptions()},
                                               {QStringLiteral("low_battery_percent"), applied.lowBatteryPercent},
                                               {QStringLiteral("maximum_minutes"), applied.maximumMinutes}});
    }
    if (call.tool == QLatin1String("set_keep_awake_mode")) {
        const QJsonValue modeValue = arguments.value(QStringLiteral("mode"));
        const auto chosen = modeValue.isString() ? NimboRestPowerModes::fromRawValue(modeValue.toString()) : std::nullopt;
        if (!chosen)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("mode"));
        const auto flag = [&arguments](const char *key) -> std::optional<bool> {
            const QJsonValue v = arguments.value(QLatin1String(key));
            return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
        };
        // Both flags stay empty when they are not given, which setKeepAwakeMode reads as keep what
        // is stored. With no launch setting stored, a call with only_on_ac and no at_launch falls
        // back to false in the test below and is refused.
        const std::optional<bool> atLaunch = flag("at_launch");
        const std::optional<bool> onlyOnAC = flag("only_on_ac");
        // An AC-only choice belongs to the launch setting, which must stay on.
        if (onlyOnAC && !atLaunch.value_or(NimboKeepAwakeStartup::load(defaults).has_value()))
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("\"only_on_ac\" needs \"at_launch\" true, given or already set."));
        if (!setKeepAwakeMode(*chosen, atLaunch, onlyOnAC))
            return powerSettingsUnavailable();
        const std::optional<NimboKeepAwakeStartup> startup = NimboKeepAwakeStartup::load(defaults);
        return NimboAutomationResult::success({{QStringLiteral("mode"), NimboRestPowerModes::rawValue(*chosen)},
                                               {QStringLiteral("effective_mode"), effectiveMode(keepAwake())},
                                               {QStringLiteral("at_launch"), startup.has_value()},
                                               {QStringLiteral("only_on_ac"), startup && startup->onlyOnAC}});
    }
    if (call.tool == QLatin1String("set_battery_indicator")) {
        if (arguments.isEmpty())
            return NimboAutomationFrontEnd::invalidArguments(
                QStringLiteral("Give at least one of \"enabled\", \"shows_percentage\", \"shows_power_status\", \"visibility\"."));
        // Begins with the stored preferences, so a call that names one option leaves the others as
        // they are. An unknown visibility returns before saving, and the options read ahead of it
        // are then discarded as well.
        NimboRestBatteryPreferences preferences = batteryDisplayPreferences();
        if (call.enabled)
            preferences.enabled = *call.enabled;
        if (const QJsonValue v = arguments.value(QStringLiteral("shows_percentage")); v.isBool())
            preferences.showsPercentage = v.toBool();
        if (const QJsonValue v = arguments.value(QStringLiteral("shows_power_status")); v.isBool())
            preferences.showsPowerStatus = v.toBool();
        if (const QJsonValue v = arguments.value(QStringLiteral("visibility")); v.isString()) {
            if (v.toString() == QLatin1String("always"))
                preferences.visibility = NimboRestBatteryPreferences::always;
            else if (v.toString() == QLatin1String("onBattery"))
                preferences.visibility = NimboRestBatteryPreferences::onBattery;
            else
                return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("visibility"));
        }
        setBatteryDisplay(preferences);
        // Read back from the settings, so the answer reports what was actually saved.
        const NimboRestBatteryPreferences stored = batteryDisplayPreferences();
        return NimboAutomationResult::success({{QStringLiteral("enabled"), stored.enabled},
                                               {QStringLiteral("shows_percentage"), stored.showsPercentage},
                                               {QStringLiteral("visibility"), NimboRestBatteryPreferences::rawValue(stored.visibility)},
                                               {QStringLiteral("shows_power_status"), stored.showsPowerStatus}});
    }
    if (call.tool == QLatin1String("set_text"))
        return setTextForAutomation(call);
    if (call.tool == QLatin1String("set_clock_style"))
        return setClockStyleForAutomation(call);
    return std::nullopt;
}

NimboAutomationResult Nimbrella::setTextForAutomation(const NimboAutomationCall &call)
{
    const QJsonValue text = call.arguments.value(QStringLiteral("text"));
    if (!text.isString())
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("text"));
    // One edit serves both targets below, so the length limit and the handling of the enabled flag
    // stay the same for them. Longer text is cut to the limit, not refused, and the answer's
    // character count shows the length that was kept.
    const auto edit = [&](NimboTextConfiguration &configuration) {
        configuration.customText = StyleValues::prefixCharacters(text.toString(), NimboTextConfiguration::kMaxTextCharacters);
        if (call.enabled)
            configuration.enabled = *call.enabled;
    };
    // The library's default style when there is one, else the global cover text.
    NimboTextConfiguration result;
    // A false result means there is no default style to edit; the global text is then copied,
    // edited and set. Either way the result holds the final text for the settings window and the
    // answer.
    if (!updateDefaultDisplayStyle([&](NimboDisplayStyle &style) {
            edit(style.text);
            result = style.text;
        })) {
        result = nimboText;
        edit(result);
        setNimboText(result);
    }
    if (settingsOpened && m_settings)
        m_settings->syncAutomationText(result);
    return NimboAutomationResult::success({{QStringLiteral("enabled"), result.enabled},
                                           {QStringLiteral("characters"), StyleValues::characterCount(result.customText.value_or(QString()))}});
}

NimboAutomationResult Nimbrella::setClockStyleForAutomation(const NimboAutomationCall &call)
{
    const QJsonObject &arguments = call.arguments;
    const QJsonValue styleValue = arguments.value(QStringLiteral("style"));
    const auto style = styleValue.isString() ? NimboEnum::fromRawValue<NimboClockStyle>(styleValue.toString()) : std::nullopt;
    if (!style)
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("style"));
    const QJsonValue showsDate = arguments.value(QStringLiteral("shows_date"));
    if (!showsDate.isUndefined() && !showsDate.isBool())
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("shows_date"));

    // Every check runs on a copy of the options; the first failure applies nothing.
    const std::optional<NimboDisplayStyle> defaultStyle = defaultDisplayStyle();
    // Taken from the same place the result goes to later: the default style if there is one,
    // otherwise the global clock.
    NimboClockConfiguration clock = defaultStyle ? defaultStyle->clock : nimboClock;
    clock.style = *style;
    NimboClockStyleOptions options = clock.optionsFor(*style);
    if (const QJsonValue font = arguments.value(QStringLiteral("clock_font")); !font.isUndefined()) {
        const auto typeface = font.isString() ? NimboEnum::fromRawValue<NimboClockTypeface>(font.toString()) : std::nullopt;
        // Tested before the font's own value, so a flip clock refuses any font, even a valid one,
        // with the message that names the real conflict.
        if (*style == NimboClockStyle::flip)
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("\"clock_font\" goes only with \"style\" \"digital\"."));
        if (!typeface)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("clock_font"));
        options.typeface = *typeface;
    }
    // Pointers to members let one loop check both weights by the same rules. A key that is absent
    // keeps the present weight, while "automatic" clears it to no value.
    for (const auto &[key, weight] : {std::pair{"clock_weight", &NimboClockStyleOptions::clockWeight},
                                      std::pair{"date_weight", &NimboClockStyleOptions::dateWeight}}) {
        const QJsonValue value = arguments.value(QLatin1String(key));
        if (value.isUndefined())
            continue;
        if (!value.isString())
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QString::fromLatin1(key));
        if (value.toString() == QLatin1String("automatic")) {
            options.*weight = std::nullopt;
            continue;
        }
        const auto parsed = NimboEnum::fromRawValue<NimboTextWeight>(value.toString());
        if (!parsed)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QString::fromLatin1(key));
        options.*weight = *parsed;
    }
    if (showsDate.isBool())
        options.showsDate = showsDate.toBool();
    // Options are kept per clock style, so this replaces the entry of the chosen style and leaves
    // the settings of the others for when they are used again.
    clock.styleOptions.insert(*style, options);

    if (!updateDefaultDisplayStyle([&clock](NimboDisplayStyle &edited) { edited.clock = clock; }))
        setNimboClock(clock);
    if (settingsOpened && m_settings)
        m_settings->syncAutomationClock(clock);
    // The counterpart of the parsing above: no value is reported as "automatic", so an answer can
    // be sent back as an argument.
    const auto weightName = [](const std::optional<NimboTextWeight> &weight) {
        return weight ? NimboEnum::rawValue(*weight) : QStringLiteral("automatic");
    };
    return NimboAutomationResult::success(
        {{QStringLiteral("style"), NimboEnum::rawValue(*style)},
         {QStringLiteral("shows_date"), options.showsDate},
         {QStringLiteral("clock_font"), *style == NimboClockStyle::digital ? QJsonValue(NimboEnum::rawValue(options.typeface))
                                                                            : QJsonValue(QJsonValue::Null)},
         {QStringLiteral("clock_weight"), weightName(options.clockWeight)},
         {QStringLiteral("date_weight"), weightName(options.dateWeight)}});
}

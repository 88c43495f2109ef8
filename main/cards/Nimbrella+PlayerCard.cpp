// The player card members of the application controller: whether the card may
// show, one card per target display placed for that display's style, the
// engine's state into the cards and the cards' actions back to the engine,
// the card's switch, display target and presentation, and the sleep, wake
// and session changes that decide what on the covers may animate or poll.
#include "main/Nimbrella.h"

#include "main/system-schedules/NimboWakemond.h"

#include "main/cards/NimboCardPlacementGuideView.h"
#include "main/cards/NimboOverlayCardFrame.h"
#include "main/covers/CoverWindow.h"
#include "main/media/NimboPlayer.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "main/rest/NimboRestSoundPlayer.h"
#include "main/restore/PointerMotionWatch.h"
#include "main/restore/RestorePanel.h"
#include "main/settings/NimboPlayerCardOptions.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QTimer>

namespace {

// The engine polls this often and keeps a player paused from the card shown
// this long (seconds).
constexpr double kPlayerRefreshInterval = 2.5;
constexpr double kPlayerResumeWindow = 8;

// playerGuide names the guide with this and both guide functions search by it, so an existing
// guide is found again instead of a second one being made.
const QString kPlayerGuideName = QStringLiteral("nimboPlayerPlacementGuide");

// The placement guide on the cover of the edited display, made on first use.
NimboCardPlacementGuideView *playerGuide(CoverWindow *cover)
{
    // Without a cover or a current surface there is no guide, and the caller passes the null on to
    // the panel.
    QWidget *surface = cover ? cover->currentSurface() : nullptr;
    if (!surface)
        return nullptr;
    // Only direct children are searched, so a widget of the same name deeper in the surface is not
    // picked up.
    auto *guide = surface->findChild<NimboCardPlacementGuideView *>(kPlayerGuideName, Qt::FindDirectChildrenOnly);
    if (!guide) {
        // The surface is the parent and owns the guide, which therefore goes away with the surface
        // if it is not dropped earlier.
        guide = new NimboCardPlacementGuideView(surface);
        guide->setObjectName(kPlayerGuideName);
    }
    // The geometry is set on each call, so a guide that is reused follows a surface that changed
    // size. Raising it keeps it above the surface's other children.
    guide->setGeometry(surface->rect());
    guide->show();
    guide->raise();
    return guide;
}

// deleteLater keeps a guide alive until control is back in the event loop, so an event handler of
// the guide that is still running can finish.
void dropPlayerGuides(const QMap<quint32, CoverWindow *> &covers)
{
    for (CoverWindow *cover : covers)
        if (QWidget *surface = cover->currentSurface())
            if (auto *guide = surface->findChild<NimboCardPlacementGuideView *>(kPlayerGuideName,
                                                                               Qt::FindDirectChildrenOnly))
                guide->deleteLater();
}

} // namespace

// The engine is created on first use and belongs to the controller as its Qt parent. Any caller
// may be the first, so the callbacks are set here, before the reference is handed out.
NimboPlayer &Nimbrella::nimboPlayer()
{
    if (!m_nimboPlayer) {
        m_nimboPlayer = new NimboPlayer(m_platform.playerTransport(), m_platform.clock(), kPlayerRefreshInterval,
                                        kPlayerResumeWindow, this);
        QPointer<Nimbrella> self(this);
        m_nimboPlayer->onChange = [self](const std::optional<NimboPlayerState> &state) {
            if (self)
                self->showNimboPlayer(state);
        };
        // An access change only matters to an open settings window. The switch is read from the
        // settings at that moment, so both values reach the window together.
        m_nimboPlayer->onAccessChange = [self](NimboPlayerAccess access) {
            if (self && self->settingsOpened && self->m_settings)
                self->m_settings->syncNimboPlayer(self->defaults.boolValue(QStringLiteral("nimboPlayerEnabled")),
                                                  access);
        };
    }
    return *m_nimboPlayer;
}

// A preview shows this fixed state instead of the engine's, so the card has content even when no
// player is running.
NimboPlayerState Nimbrella::nimboPlayerSampleState()
{
    NimboPlayerState sample;
    sample.source = NimboPlayerSource::music;
    // A player people run on this system, through its media player interface.
    sample.playerName = QStringLiteral("Rhythmbox");
    sample.title = L("播放器控制");
    sample.isPlaying = true;
    sample.volume = 0.55;
    return sample;
}

bool Nimbrella::canPresentNimboPlayer()
{
    // An open position editor rules out the normal card. showNimboPlayer recognises the editing of
    // the player before it asks here, so the card being edited still appears.
    if (positionEditor)
        return false;
    if (operationMode == OperationMode::blackScreen)
        return false;
    // A protected rest shows the card only if both the controls and the track information are
    // allowed. Options that are missing or cannot be decoded count as the standard ones.
    if (mode != NimboMode::preview && isRestoreVerificationOn() && restDisplaySession) {
        const auto options = NimboProtectedRestOptions::decode(
            defaults.dataValue(QString::fromLatin1(NimboProtectedRestOptions::kDefaultsKey)))
                                 .value_or(NimboProtectedRestOptions::standard());
        if (!options.showsPlayerControls || !options.showsTrackInfo)
            return false;
    }
    // The first three flags are kept by nimboPlayerEnvironmentChanged. Any one of them being
    // false, or a locked screen, is enough to hide the card.
    if (!systemAwake || !playerSessionActive || !playerDisplaysAwake || screenIsLocked)
        return false;
    // A preview needs something to preview: a scheduled rest or a display style.
    if (mode == NimboMode::preview && !coverLook.scheduledRestPreview && !hasDisplayStylePreview())
        return false;
    if (covers.isEmpty())
        return false;
    if (restoreAuthenticationPending() || restoreButtonTransition)
        return false;
    // Destinations are worked out last, since that walks the displays and their styles while the
    // tests above mostly read flags.
    return !playerDestinations().ids.isEmpty();
}

void Nimbrella::refreshNimboPlayer()
{
    NimboPlayer &engine = nimboPlayer();
    // The engine is inactive in a preview even though cards may be shown, because those cards draw
    // the sample state.
    engine.setActive(canPresentNimboPlayer() && mode != NimboMode::preview);
    showNimboPlayer(engine.state());
}

QList<QRectF> Nimbrella::shownNimboPlayerFrames() const
{
    // showNimboPlayer compares this list from before and after its work to learn whether the
    // player cards moved, appeared or went away.
    QList<QRectF> frames;
    for (NimboPlayerPanel *panel : nimboPlayerPanels)
        if (panel->didShow())
            frames.append(panel->frame());
    return frames;
}

void Nimbrella::hideNimboPlayerPanel(NimboPlayerPanel *panel)
{
    if (panel->didShow())
        panel->hide();
}

void Nimbrella::followPointerWithPlayerCard(bool choseBefore)
{
    // Without an automatic choice there is nothing to correct, so a watch still waiting is ended.
    if (!automaticPlayerDisplay) {
        m_playerPointerWatch.reset();
        return;
    }
    // Where the session tells where the pointer is only over the program's
    // own windows (Wayland), a rest's first choice was made from where it
    // was last seen there. The covers appear beneath it, and the first they
    // hear of it says where it is.
    if (choseBefore || m_playerPointerWatch || m_platform.displays().tellsPointerEverywhere())
        return;
    m_playerPointerWatch = std::make_unique<PointerMotionWatch>();
    connect(m_playerPointerWatch.get(), &PointerMotionWatch::moved, this, [this](const QPoint &global) {
            for (const NimboDisplay &display : NimboDisplay::connected(m_platform.displays())) {
            const CoverWindow *cover = covers.value(display.displayID);
            // A movement over a display without a visible cover is passed over, and the watch goes
            // on waiting for one that can be placed.
            if (!cover || !cover->isVisible() || !display.frame().contains(global))
                continue;
            // The watch is in the middle of emitting its signal, so destroying it here would
            // delete the sender under its own call. Releasing it empties the pointer and lets the
            // event loop delete the object. It serves for one correction only.
            m_playerPointerWatch.release()->deleteLater();
            // If the first choice was already right, nothing is redrawn. Otherwise the refresh
            // finds a choice already made, so followPointerWithPlayerCard does not start another
            // watch.
            if (automaticPlayerDisplay && *automaticPlayerDisplay != display.identifier) {
                automaticPlayerDisplay = display.identifier;
                refreshNimboPlayer();
            }
            return;
        }
    });
}

void Nimbrella::showNimboPlayer(const std::optional<NimboPlayerState> &state)
{
    // 1.
    const QList<QRectF> before = shownNimboPlayerFrames();
    QPointer<Nimbrella> self(this);
    // The agenda is rendered again only if the player cards' frames differ from those at the
    // start. A poll that merely updates the track leaves the agenda alone.
    auto relayAgenda = [this, self, before] {
        if (shownNimboPlayerFrames() != before)
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->renderAgenda();
            });
    };
    // Panels are hidden before they are queued for deletion, so they leave the screen at once. The
    // map is emptied before relayAgenda runs, so the frames it compares no longer include them.
    auto hideEverywhere = [this, &relayAgenda] {
        for (NimboPlayerPanel *panel : std::as_const(nimboPlayerPanels)) {
            hideNimboPlayerPanel(panel);
            panel->deleteLater();
        }
        nimboPlayerPanels.clear();
        dropPlayerGuides(covers);
        relayAgenda();
    };
    // 2, 3.
    const bool preview = mode == NimboMode::preview;
    // Editing needs all three: preview mode, an open editor, and the player as its target. An
    // editor open for another card leads to the hiding branch below.
    const bool editing = preview && positionEditor && positionEditor->target == NimboPositionTarget::player;
    if (!editing && !canPresentNimboPlayer()) {
        hideEverywhere();
        return;
    }
    // 4.
    if (!preview && !state) {
        // Outside a preview an empty state means there is no player to show. This test also
        // guarantees that the dereference below has a value.
        hideEverywhere();
        return;
    }
    const NimboPlayerState shown = preview ? nimboPlayerSampleState() : *state;
    // 5.
    QSet<QString> targets;
    if (editing) {
        // Only the edited display shows the card, and the remembered automatic display is left
        // untouched.
        targets.insert(positionEditor->display);
    } else {
        const NimboCardDestinations::Destination destination = playerDestinations();
        targets = destination.ids;
        // This has to be read before the next line overwrites the choice. It tells a first choice,
        // which a pointer watch may correct, from a later one.
        const bool choseBefore = automaticPlayerDisplay.has_value();
        automaticPlayerDisplay = destination.automatic;
        followPointerWithPlayerCard(choseBefore);
    }
    // 6.
    for (auto it = nimboPlayerPanels.begin(); it != nimboPlayerPanels.end();) {
        // The iterator advances only past panels that stay. For a removed panel, erase returns the
        // next position, and advancing as well would skip an entry.
        if (targets.contains(it.key())) {
            ++it;
            continue;
        }
        hideNimboPlayerPanel(it.value());
        it.value()->deleteLater();
        it = nimboPlayerPanels.erase(it);
    }
    if (!editing)
        dropPlayerGuides(covers);
    // 7.
    const RestorePanel *restore = restorePanel();
    // Only connected displays are walked, so a target that has been unplugged gets no card.
    for (const NimboDisplay &display : NimboDisplay::connected(m_platform.displays())) {
        if (!targets.contains(display.identifier))
            continue;
        CoverWindow *cover = covers.value(display.displayID);
        // 7.1
        QList<QRectF> avoiding;
        // The card is given the areas to keep clear of: the cover's fixed artwork and, if it is on
        // screen and touches this display, the restore panel.
        if (cover)
            for (const QRect &artwork : cover->fixedArtwork())
                avoiding.append(artwork);
        if (restore && restore->isOnScreen() && restore->screenFrame().intersects(display.frame()))
            avoiding.append(restore->screenFrame());
        // 7.2
        NimboPlayerPanel *panel = nimboPlayerPanels.value(display.identifier);
        // One panel is kept for each display identifier and reused on later calls, so a poll
        // updates the card in place. The controller is the parent of a new panel and owns it.
        if (!panel) {
            panel = new NimboPlayerPanel(m_platform.clock());
            panel->setParent(this);
            panel->setWindowEffects(m_platform.windowEffects());
            panel->panel()->setDisplays(&m_platform.displays());
            nimboPlayerPanels.insert(display.identifier, panel);
        }
        // 7.3-7.5
        const std::optional<NimboDisplayStyle> style = assignedPresentation(display.identifier);
        // While editing, the position stays custom so that the card sits at its point. Otherwise
        // the style's position comes first and the stored one second: a style set to topRight wins
        // over any stored choice.
        NimboOverlayCardPosition position = NimboOverlayCardPosition::custom;
        if (!editing)
            position = style && style->playerPosition ? *style->playerPosition : overlayCardPosition(OverlayCard::player);
        // The style's point is used only if the style itself is set to custom and has a point. In
        // every other case the stored point is passed, even when the position makes no use of it.
        const QPointF point = style && style->playerPosition == NimboOverlayCardPosition::custom && style->playerCustomPosition
            ? *style->playerCustomPosition
            : NimboOverlayCardFrame::storedPoint(defaults, QStringLiteral("nimboPlayerCustomPosition"));
        // 7.6
        std::function<void(QPointF)> onPositionChange;
        // Outside editing the callback stays empty, so a move of the card is neither stored nor
        // written to a draft.
        if (editing)
            onPositionChange = [self](QPointF moved) {
                if (!self)
                    return;
                // An editor opened for a style draft receives the point in that draft. Any other
                // editor changes the stored setting shared by displays whose style has no point of
                // its own.
                if (self->positionEditor && self->positionEditor->commitToDraft)
                    self->saveStylePreviewPosition(moved);
                else
                    self->setOverlayCardPoint(moved, OverlayCard::player);
            };
        std::function<void(NimboPlayerPresentation)> onPresentationChange;
        if (!preview)
            onPresentationChange = [self](NimboPlayerPresentation chosen) {
                // The conditions are tested when the choice arrives, not when the callback is
                // made, because the rest may have ended or the mode changed since. Choosing the
                // current presentation again does nothing.
                if (!self || self->mode == NimboMode::preview || !self->canPresentNimboPlayer()
                    || self->shownNimboPlayerFrames().isEmpty() || chosen == self->playerPresentation)
                    return;
                self->playerPresentation = chosen;
                self->presentPlayerPresentationLater();
            };
        auto onAction = [self](const NimboPlayerAction &action) {
            if (!self || self->mode == NimboMode::preview || !self->canPresentNimboPlayer())
                return;
            // The engine acts on the next turn of the event loop, after the panel's own handler
            // has returned. Its state change may redraw or remove the very panel that sent the
            // action.
            QTimer::singleShot(0, self, [self, action] {
                if (self)
                    self->nimboPlayer().perform(action);
            });
        };
        // 7.7, 7.8
        NimboCardPlacementGuideView *guide = editing ? playerGuide(cover) : nullptr;
        // A preview is always compact and ignores the chosen presentation without changing it.
        const NimboPlayerPresentation presentation = preview ? NimboPlayerPresentation::compact : playerPresentation;
        // 7.9
        const QRectF visibleFrame = display.info.visibleFrame.isValid() ? QRectF(display.info.visibleFrame)
                                                                        : QRectF(display.frame());
        // This must be read before show(), which can change the answer. It limits the workspace
        // request to the call in which the card first appears.
        const bool appears = !panel->didShow();
        panel->panel()->placeOnCover(cover);
        panel->show(shown, visibleFrame, avoiding, position, point, onPositionChange, guide, presentation,
                    onPresentationChange, onAction);
        // Like the covers and the reminder cards, the card stays on screen
        // through a workspace switch.
        if (appears && panel->didShow() && !cover)
            m_platform.displays().showOnAllWorkspaces(panel->panel()->windowHandle());
    }
    // 8.
    relayAgenda();
}

void Nimbrella::refreshNimboPlayerLater()
{
    // Callers use this in the middle of their own changes, so the refresh sees the state they
    // leave behind. Each call queues its own refresh; they are not merged.
    QPointer<Nimbrella> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->refreshNimboPlayer();
    });
}

// The engine fetches artwork exactly for the album presentation; the card
// shows the change at once.
void Nimbrella::presentPlayerPresentationLater()
{
    QPointer<Nimbrella> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // The presentation is read when the timer fires, so after two quick changes both queued
        // calls apply the last one. The artwork setting goes first, so the card is drawn from the
        // engine's state after that change.
        self->nimboPlayer().setArtworkEnabled(self->playerPresentation == NimboPlayerPresentation::album);
        self->showNimboPlayer(self->nimboPlayer().state());
    });
}

bool Nimbrella::setPlayerPresentation(NimboPlayerPresentation presentation)
{
    // False means that no card is showing to apply the choice to, and the choice is not kept.
    // Asking for the presentation already in use returns true without queuing a redraw.
    if (mode == NimboMode::preview || !canPresentNimboPlayer() || shownNimboPlayerFrames().isEmpty())
        return false;
    if (presentation != playerPresentation) {
        playerPresentation = presentation;
        presentPlayerPresentationLater();
    }
    return true;
}

void Nimbrella::resetPlayerPresentation()
{
    // Only the album presentation needs undoing. Artwork is switched off directly and no redraw is
    // queued, so the card changes with its next showing.
    if (playerPresentation != NimboPlayerPresentation::album)
        return;
    playerPresentation = NimboPlayerPresentation::compact;
    nimboPlayer().setArtworkEnabled(false);
}

void Nimbrella::setNimboPlayerEnabled(bool enabled)
{
    // 1.
    const QString key = QStringLiteral("nimboPlayerEnabled");
    const QVariant stored = defaults.value(key);
    // Only a stored boolean of the same value ends the call. With nothing stored yet, switching
    // off still goes through and writes false, so an unset switch becomes an explicit one.
    if (stored.typeId() == QMetaType::Bool && stored.toBool() == enabled)
        return;
    // 2.
    defaults.setValue(key, enabled);
    // The access state is not known at this point, so none is passed. When the player is switched
    // on with the settings open, the check at the end asks for it.
    if (settingsOpened && m_settings)
        m_settings->syncNimboPlayer(enabled, std::nullopt);
    // 3.
    if (replacesCardsNow()) {
        refreshNimboPlayerLater();
    }
    // 4.
    refreshOverlayOptions();
    // 5.
    if (enabled && settingsOpened)
        checkNimboPlayerAccess();
}

void Nimbrella::setNimboPlayerDisplayTarget(const NimboRestReminderDisplayTarget &target)
{
    // 1.
    if (target == nimboPlayerDisplayTarget())
        return;
    // 2.
    target.save(defaults, QStringLiteral("nimboPlayerDisplayTarget"), QStringLiteral("nimboPlayerTargetDisplayID"));
    // 3.
    syncNimboPlayerDisplays();
    // 4.
    if (replacesCardsNow()) {
        // The player is refreshed on the next turn of the event loop, while the agenda is
        // refreshed within this call.
        refreshNimboPlayerLater();
        refreshAgendaPresentation();
    }
    // 5.
    refreshRestReminderCards(false);
}

// ---- The settings window's player rows ----------------------------------------------------------

void Nimbrella::syncNimboPlayerDisplays()
{
    // The rows are filled only while the window is open. bindNimboPlayerSettings calls this again
    // for a new window, so changes made in between are picked up then.
    if (!settingsOpened || !m_settings)
        return;
    const QList<NimboDisplay> displays = orderedDisplays();
    QList<QPair<QString, QString>> choices;
    // The name is made with the whole list at hand, not from the display alone, while the
    // identifier is what the choice stands for.
    for (const NimboDisplay &d : displays)
        choices.append({d.identifier, displayName(d, displays)});
    m_settings->playerCardOptions().syncNimboPlayerDisplays(nimboPlayerDisplayTarget(), choices);
}

void Nimbrella::checkNimboPlayerAccess()
{
    // A self-check run leaves the access state alone and does not go to the engine for it.
    if (isSelfCheckRun())
        return;
    NimbrellaSettings &window = settings();
    // A request already under way keeps its state in the window. Otherwise the last answer is
    // cleared and the controls show that a check is running, so an old answer is not taken for the
    // new one.
    if (!window.isRequestingNimboPlayerAccess) {
        window.nimboPlayerAccess.reset();
        window.isCheckingNimboPlayerAccess = true;
        window.refreshNimboPlayerControls();
    }
    QPointer<Nimbrella> self(this);
    QTimer::singleShot(0, this, [self] {
        // A request can start between queuing and running this, so the engine is asked once more.
        // The argument is false here and true when the window itself requests access.
        if (self && !self->nimboPlayer().isRequestingAccess())
            self->nimboPlayer().updateAccess(false);
    });
}

void Nimbrella::bindNimboPlayerSettings(NimbrellaSettings &window)
{
    NimboPlayerCardOptions &options = window.playerCardOptions();
    // Its rows are on the page before anything shows or hides them.
    window.refreshAgendaPage();
    // Each callback goes through this guarded pointer, so one that is called after the controller
    // is gone does nothing.
    QPointer<Nimbrella> self(this);
    window.onRequestNimboPlayerAccess = [self] {
        if (self)
            self->nimboPlayer().updateAccess(true);
    };
    window.onNimboPlayerDisplayTargetChange = [self](const NimboRestReminderDisplayTarget &target) {
        if (self)
            self->setNimboPlayerDisplayTarget(target);
    };
    window.onNimboPlayerPositionChange = [self](NimboOverlayCardPosition position) {
        if (self)
            self->setOverlayCardPosition(position, OverlayCard::player);
    };
    window.onEditNimboPlayerPosition = [self](QScreen *screen) {
        if (self)
            self->editPosition(NimboPositionTarget::player, screen);
    };
    // The current values are pushed once here so the rows start out right. The access state comes
    // later, through the engine's onAccessChange.
    window.syncNimboPlayer(defaults.boolValue(QStringLiteral("nimboPlayerEnabled")), std::nullopt);
    options.syncNimboPlayerPosition(overlayCardPosition(OverlayCard::player));
    syncNimboPlayerDisplays();
    checkNimboPlayerAccess();
}

// ---- Sleep, wake and session changes ------------------------------------------------------------

void Nimbrella::nimboPlayerEnvironmentChanged(EnvironmentChange change)
{
    using Change = EnvironmentChange;
    // 1. The system schedules' part comes first. Mode scripts and the mode
    //    rules follow sleep and wake through their own observers.
    if (change == Change::willSleep)
        noteSystemScheduleSleep(true);
    // The end of sleep is noted before the schedules are reconciled, so the reconciling does not
    // run while they still count as asleep.
    if (change == Change::didWake) {
        noteSystemScheduleSleep(false);
        wakemond().holdMacIfExpectedWake(systemScheduleNow());
        if (reconcileSystemSchedulesAfterInterruption)
            reconcileSystemSchedulesAfterInterruption();
    }
    // 2.1
    switch (change) {
    // Each change moves one flag and leaves the other two. If the displays slept and only didWake
    // arrives, systemAwake is true but playerDisplaysAwake stays false until screensDidWake.
    // Everything below relies on the flags being set first.
    case Change::sessionBecameActive: playerSessionActive = true; break;
    case Change::sessionResignedActive: playerSessionActive = false; break;
    case Change::screensDidSleep: playerDisplaysAwake = false; break;
    case Change::screensDidWake: playerDisplaysAwake = true; break;
    case Change::willSleep: systemAwake = false; break;
    case Change::didWake: systemAwake = true; break;
    }
    // 2.2
    refreshIdleMode(true);
    refreshDisplayBrightnessEnvironment(false);
    // 2.3
    const QDateTime now = m_platform.clock().now();
    // All three flags must hold before a rest is brought up to date. Without a rest session the
    // timed rest is checked against the current time; with one, its displays are reconciled.
    if (systemAwake && playerSessionActive && playerDisplaysAwake) {
        if (!restDisplaySession)
            refreshTimedRest(now);
        else
            reconcileRestDisplays(false);
    } else {
        // When the system, the session or the displays are not active, a sound preview's timer is
        // dropped and rest sounds are stopped.
        m_restSoundPreviewTimer.reset();
        restSounds().stopAll(0);
    }
    // 2.4 (the cover rendering brings the online video along)
    refreshCoverRendering();
    // The same moment is used here as for the timed rest above, so the countdowns agree with the
    // decision just made.
    refreshTimedRestCountdowns(now);
    refreshKeyboardProtection();
    refreshBatteryIndicators();
    // 2.5
    if (replacesCardsNow()) {
        refreshAgendaPresentation();
        refreshNimboPlayerLater();
    }
    // 2.6
    if (refreshSystemSchedules)
        refreshSystemSchedules();
    refreshDesktopReminders();
    // A reminder preview in progress is shown again with its own items. Refreshing the regular
    // reminder cards is left to the case without a preview.
    if (!reminderPreviewItems.isEmpty())
        displayReminderPreview();
    else
        refreshRestReminderCards(false);
    // The login and the displays gate update interface too.
    refreshUpdateInterruptionPolicy();
}

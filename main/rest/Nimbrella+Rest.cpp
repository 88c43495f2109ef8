// The rest-session members of the application controller: short rests with
// their countdown and extension, the rest scope and work display, the screen
// lock, and the short-rest and ambient sound choices.
#include "main/Nimbrella.h"

#include "main/cards/NimboCoverAgendaCards.h"
#include "main/covers/CoverWindow.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/rest/NimboRestCountdownView.h"
#include "main/rest/NimboRestAudioPlayer.h"
#include "main/rest/NimboRestSoundPlayer.h"
#include "main/restore/HeldKeyHint.h"
#include "main/restore/NimboKeyboardGuard.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboPINSetupSheet.h"
#include "main/restore/RestAnnouncer.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestoreButtonPosition.h"
#include "main/restore/RestorePanel.h"
#include "main/settings/NimboReminderListWindow.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/ScreenReaderStatus.h"
#include "platform/SessionMonitor.h"
#include "platform/UserDefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QDebug>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

namespace {

// Runs a short rest from start to end and keeps its sounds, keyboard focus and display choice in
// step. startRestSession sets the deadline, raises the covers and arms a timer whose ticks go to
// refreshTimedRest, which updates the countdowns and finishes the rest once. Most methods read the
// same controller state (mode, covers, timedRest, restDisplaySession and the lock, sleep and
// session flags) and return early when it does not fit. One sound player serves rest sounds,
// previews and ambient sound, so its source is checked before a rest or preview sound is stopped.
// Choices are saved in the user defaults.
QStringList sortedList(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// The next whole second of the wall clock, or the deadline of a short rest
// when that comes first.
QDateTime nextTimedRestTick(const QDateTime &now, const QDateTime &deadline)
{
    // The integer division drops the milliseconds: at 12:00:03.250 the result is 12:00:04.000. At
    // exactly 12:00:03.000 it is also 12:00:04.000, so the tick lies ahead of now and the timer is
    // never armed for the present moment.
    const QDateTime second = QDateTime::fromMSecsSinceEpoch((now.toMSecsSinceEpoch() / 1000 + 1) * 1000, Qt::UTC);
    // With now at 3.250 s, a deadline at 3.700 s wins over the full second at 4.000 s. A deadline
    // already passed is ignored, so a rest that could not finish on time is tried again on each
    // whole second.
    return deadline > now && deadline < second ? deadline : second;
}

// The covers hide every window during the rest: a notification says it,
// where it is still to be read once the rest is over.
void tellRestSoundCannotPlay(NotificationCenter &notifications)
{
    NotificationRequest request;
    request.identifier = QStringLiteral("restSoundCannotPlay");
    request.content.title = L("无法播放声音");
    request.content.body = L("声音无法播放，可能没有可用的音频输出或声音文件缺失。请检查音频设备和音量后再试。");
    request.content.sound = false;
    notifications.add(request, [](const QString &error) {
        if (!error.isEmpty())
            qWarning().noquote() << QStringLiteral("Nimbrella rest sound notice: %1").arg(error);
    });
}

// Holds the helpers that live as long as the controller. Being a QObject, it is also the context
// of the connections made in startRestServices, which end when it is destroyed.
class RestServices : public QObject
{
public:
    using QObject::QObject;
    RestAnnouncer announcer;
    HeldKeyHint heldKeys;
};

} // namespace

// Returns a plain QObject because RestServices is known in this unit alone. announceRestChanges
// and tellHowHeldKeysEndTheRest cast m_restServices back with static_cast, so that member must
// hold this object or null.
QObject *Nimbrella::startRestServices()
{
    auto *services = new RestServices(this);
    // After the covers' own handlers, which record the new session state.
    SessionMonitor &session = m_platform.sessionMonitor();
    connect(&session, &SessionMonitor::screenLocked, services, [this] { restScreenLockChanged(true); });
    connect(&session, &SessionMonitor::screenUnlocked, services, [this] { restScreenLockChanged(false); });
    // The countdowns follow sleep, wake and session switches through the
    // controller's environment handler.
    // A screen reader started or quit during a rest: the cover takes the
    // keyboard for it, or gives it back.
    if (ScreenReaderStatus *reader = m_platform.screenReader())
        connect(reader, &ScreenReaderStatus::changed, services, [this] { syncRestKeyboard(); });
    return services;
}

// ---- Short rest ---------------------------------------------------------------------------

bool Nimbrella::startRestSession(NimboRestDuration duration, std::optional<NimboRestSound> sound)
{
    // 1.
    if (!canStartCoveringDisplays() || mode != NimboMode::clear || !covers.isEmpty())
        return false;
    // 2.
    const QStringList scope = NimboDisplay::identifiers(targetDisplays());
    // With no display to cover, the start fails before any state has changed, so there is nothing
    // to undo here.
    if (scope.isEmpty())
        return false;
    // 3.
    workDisplaySessionScope = QSet<QString>(scope.begin(), scope.end());
    // 4.
    m_restSoundPreviewTimer.reset();
    // 5.
    const int D = NimboRestDurations::seconds(duration);
    // Set before toggleCover, so the covers come up with the rest already known. The deadline is a
    // point on the wall clock, not a count of ticks: a start at 12:00:00 with 300 seconds ends at
    // 12:05:00 however many ticks are late or missed.
    timedRest = NimboTimedRest{m_platform.clock().now().addSecs(D), D, false};
    // 6.
    toggleCover();
    // 7. A start that covered nothing leaves no scope behind either: the next
    //    toggle would otherwise cover this rest's displays instead of the
    //    configured ones.
    if (covers.isEmpty()) {
        // Undoes the deadline set above; the scope needs its own reset because clearRestSession
        // does not touch it.
        clearRestSession();
        workDisplaySessionScope.reset();
        return false;
    }
    // 8.
    NimboRestSoundPlayer &player = restSounds();
    // Ambient sound that is already playing goes on through the rest, and the rest sound passed in
    // is then not played.
    if (player.source() != NimboRestSoundPlayer::Source::ambient) {
        player.stopAll(0);
        // A value from play means failure. The rest goes on without sound and the person is told
        // by notification, so the method still returns true.
        if (sound && player.play(*sound, NimboRestSoundPlayer::Source::rest, 0.5))
            tellRestSoundCannotPlay(m_platform.notifications());
    }
    // 9. Ticks on the wall clock's whole seconds, where the covers' seconds
    //    clocks tick: a cover repaints its clock and countdown together.
    m_timedRestTimer = m_platform.clock().createTimer();
    connect(m_timedRestTimer.get(), &ClockTimer::timeout, this, [this] {
        refreshTimedRest(m_platform.clock().now());
        // Gone once the rest is complete.
        if (m_timedRestTimer && timedRest)
            m_timedRestTimer->startAt(nextTimedRestTick(m_platform.clock().now(), timedRest->deadline));
    });
    // The timer is armed for one tick at a time. Each tick works out the next one from the current
    // deadline, which is how an extension takes effect without arming it here again.
    m_timedRestTimer->startAt(nextTimedRestTick(m_platform.clock().now(), timedRest->deadline));
    refreshTimedRestCountdowns(m_platform.clock().now());
    refreshRestSessionMenus();
    // Comes after the countdowns are made, since the countdown is the first thing on the cover to
    // be given the focus.
    syncRestKeyboard();
    return true;
}

// Completes a rest whose deadline has passed, then brings countdowns and announcements up to date.
// While a restore verification is pending or the restore button is in transition, completion
// waits: the timer keeps ticking, and the first call after the block is gone completes the rest.
// It may be called at any time, also without a short rest.
void Nimbrella::refreshTimedRest(const QDateTime &at)
{
    // 1.
    const bool due = timedRest && at >= timedRest->deadline && restDisplaySession && !restoreAuthenticationPending()
        && !restoreButtonTransition;
    // 2.
    if (due && !timedRest->isComplete) {
        // Marked complete before anything else runs, so a refresh reached from the steps below
        // does not end the rest and play its sound a second time.
        timedRest->isComplete = true;
        m_timedRestTimer.reset();
        NimboRestSoundPlayer &player = restSounds();
        if (player.source() != NimboRestSoundPlayer::Source::ambient)
            player.stopAll(1.2);
        NimboDiagnostics::shared().record(NimboDiagnostics::Event::restTimedOut);
        // The end sound needs an unlocked, awake and active session with at least one of the
        // rest's displays online. A rest that runs out behind the lock screen ends silently.
        if (!screenIsLocked && systemAwake && playerSessionActive && playerDisplaysAwake && !onlineRestTargetIDs().isEmpty()
            && !isSelfCheckRun())
            player.playRestEndSound();
        // Three endings: a preview is cleared, a rest that needs verification keeps its covers
        // until the person restores the displays, and any other rest is cleared at once.
        if (mode == NimboMode::preview) {
            clearNimbos();
            refreshMenu();
        } else if (isRestoreVerificationOn() && restDisplaySession) {
            // The rest is over: a video stops with it, and its cover gets the button.
            syncYouTubePlayback(false);
            syncRestorePanel(visibleCoveredDisplays());
            refreshRestSessionMenus();
        } else {
            clearNimbos();
            refreshMenu();
        }
    }
    // 4.
    refreshTimedRestCountdowns(at);
    // Runs on each refresh, not just at completion, since the announcer needs the falling number
    // of seconds as well as the end.
    announceRestChanges();
}

// Builds the state afresh from the controller and passes it to the announcer. secondsLeft is
// filled in just for a running short rest; with no short rest, or one that is over, it keeps its
// default.
void Nimbrella::announceRestChanges()
{
    if (!m_restServices)
        return;
    RestAnnouncer::State state;
    state.resting = mode == NimboMode::covered && restDisplaySession && !covers.isEmpty();
    if (state.resting && timedRest) {
        state.timedRestOver = timedRest->isComplete;
        if (!timedRest->isComplete)
            state.secondsLeft = timedRest->secondsRemaining(m_platform.clock().now());
    }
    auto *services = static_cast<RestServices *>(m_restServices);
    services->announcer.follow(state);
    // Held keys counted in one rest must not carry over into the next.
    if (!state.resting)
        services->heldKeys.reset();
    syncRestKeyboard();
}

// Passes a held key on to the hint, together with the shortcut that ends the rest. Does nothing
// unless the displays are covered and the keyboard is really being held, because otherwise the
// keys reach their usual targets.
void Nimbrella::tellHowHeldKeysEndTheRest()
{
    // Held by the grab, or by the stand-in panel where the session allows none.
    const bool held = keyboardGuard().isActive() || (keyboardPanel && keyboardPanel->isVisible());
    if (!m_restServices || mode != NimboMode::covered || !held)
        return;
    // The key that ends a rest is the one the person gave All Displays, else
    // the one the configured displays toggle with; only a registered one works.
    std::optional<QString> key;
    // The order of the list is the priority: once key is set, the second identifier is skipped. If
    // neither shortcut is registered, key stays empty and is passed on like that.
    for (const QString &id : {allDisplaysShortcutID, scopeShortcutID})
        if (const auto it = hotKeys.constFind(id); !key && it != hotKeys.constEnd())
            key = shortcutDescription(it->binding);
    // Uses uptime rather than the wall clock, so a change of the system time does not distort how
    // long a key seems held.
    static_cast<RestServices *>(m_restServices)->heldKeys.keyHeld(key, m_platform.clock().uptime());
}

bool Nimbrella::holdsRestKeyboard() const
{
    return std::any_of(covers.cbegin(), covers.cend(), [](const CoverWindow *c) { return c->takesRestKeyboard; });
}

// Brings keyboard focus in line with the current state and can be repeated freely. At most one
// cover is chosen, marked by takesRestKeyboard; later calls keep that cover and move the focus
// only when what had it is gone.
void Nimbrella::syncRestKeyboard()
{
    const QList<NimboDisplay> displays = restDisplays();
    // Keyboard protection holds every key but the screen reader's own: Tab
    // would reach nothing there.
    // A screen reader, not any assistive technology that switched Qt's
    // accessibility on (a desktop may keep it on for its own tools).
    const ScreenReaderStatus *reader = m_platform.screenReader();
    // Each rest display must be covered. With two displays and one left uncovered for work, the
    // result is false, so the keyboard stays with the person's other windows.
    const bool wanted = reader && reader->isRunning() && QAccessible::isActive() && !keyboardProtectionEnabled()
        && mode == NimboMode::covered
        && restDisplaySession && !covers.isEmpty()
        && !restoreAuthenticationPending() && !restoreButtonTransition && !positionEditor
        && std::all_of(displays.cbegin(), displays.cend(), [this](const NimboDisplay &d) { return isNimboVisible(d); });
    // The cover's controls are Tab stops only meanwhile: elsewhere a key
    // held on a cover would press them.
    const auto reachable = [this](CoverWindow *cover, bool on) {
        const Qt::FocusPolicy policy = on ? Qt::TabFocus : Qt::NoFocus;
        if (cover->restCountdown)
            cover->restCountdown->setFocusPolicy(policy);
        if (NimboRestCountdownAction *extend = cover->restCountdownAction())
            extend->setFocusPolicy(policy);
        // The controller has a single restore button that can sit on any cover, so its policy
        // changes only while it belongs to this one.
        if (RestoreButton *button = restoreButton(); button && button->window() == cover)
            button->setFocusPolicy(policy);
    };
    if (!wanted) {
        // Covers that never took the keyboard are left as they are, since their controls were not
        // made Tab stops.
        for (CoverWindow *cover : std::as_const(covers)) {
            if (cover->takesRestKeyboard)
                reachable(cover, false);
            cover->takesRestKeyboard = false;
        }
        return;
    }
    RestorePanel *panel = restorePanel();
    if (panel && panel->isOnScreen() && !restoreButtonVisible)
        setRestoreButtonVisible(true, false);
    CoverWindow *chosen = nullptr;
    // Keeps the cover chosen earlier, so the focus does not jump between displays each time this
    // runs.
    for (CoverWindow *cover : std::as_const(covers))
        if (cover->takesRestKeyboard)
            chosen = cover;
    if (!chosen) {
        // The cover that shows the restore button, where there is one.
        chosen = panel && panel->isOnScreen() && covers.values().contains(panel->cover())
            ? panel->cover()
            : CoverWindow::previewKeyboardCover(covers.values());
        if (!chosen)
            return;
        chosen->takesRestKeyboard = true;
        chosen->makeKey();
    }
    // Repeated on each call, because a countdown or button created since the last one does not
    // have the Tab policy yet.
    reachable(chosen, true);
    // The focus goes to the countdown first, and where what had it went (the
    // countdown at the rest's end, a button made anew), to what is left.
    if (const QWidget *focused = chosen->focusWidget(); focused && focused->isVisible())
        return;
    // A short rest's countdown comes once its covers are up.
    if (timedRest && !timedRest->isComplete && !chosen->restCountdown && !isTimedRestTicking())
        return;
    // The countdown goes first while it exists; after the rest's end the restore button is what
    // remains. Either may be missing or on another cover, hence the checks before the focus is
    // set.
    QWidget *first = chosen->restCountdown ? static_cast<QWidget *>(chosen->restCountdown.data()) : restoreButton();
    if (first && first->window() == chosen && first->isVisible())
        first->setFocus(Qt::TabFocusReason);
}

// Handles the covers one by one. A cover that has lost its screen has its countdown removed, as
// there is nothing to place it on.
void Nimbrella::refreshTimedRestCountdowns(const QDateTime &at)
{
    for (CoverWindow *cover : std::as_const(covers)) {
        if (QScreen *screen = cover->screen())
            refreshTimedRestCountdown(cover, screen, at);
        else
            cover->removeRestCountdown();
    }
    refreshRestWakeInterruption();
}

// Decides anew on each call whether this cover shows the countdown, and removes it as soon as one
// condition fails. Thus a lock, sleep, session switch or verification needs no hiding code of its
// own, just a refresh.
void Nimbrella::refreshTimedRestCountdown(CoverWindow *cover, QScreen *screen, const QDateTime &at)
{
    if (!cover)
        return;
    // 1.
    const bool shows = timedRest && !timedRest->isComplete && timedRest->deadline > at && mode == NimboMode::covered
        && operationMode == OperationMode::daily && !screenIsLocked && systemAwake && playerSessionActive
        && playerDisplaysAwake && !restoreAuthenticationPending() && !restoreButtonAuthenticationActive
        && !restoreButtonTransition;
    if (!shows || !screen) {
        cover->removeRestCountdown();
        return;
    }
    // 2. The cards on the cover, the restore button and its panel; a player
    //    card placed anywhere, the top included, pushes the countdown aside.
    QList<QRectF> avoiding;
    if (const std::optional<QRectF> battery = batteryCardFrame(cover))
        avoiding.append(*battery);
    if (const NimboCoverAgendaCards *agendaCards = NimboCoverAgendaCards::existing(cover))
        avoiding += agendaCards->visibleFrames();
    if (const NimboPlayerPanel *player = nimboPlayerPanels.value(cover->displayIdentifier); player && player->didShow())
        avoiding.append(player->frame());
    avoiding += restCardObstacles(screen);
    // 3, 4.
    QPointer<Nimbrella> self(this);
    // Remaining and total seconds are passed together, so the view can relate one to the other.
    // The callback may outlive the controller, so it holds a QPointer and does nothing once that
    // is null.
    cover->showRestCountdown(timedRest->secondsRemaining(at), timedRest->durationSeconds, screen, avoiding, [self] {
        if (self)
            self->extendTimedRest(self->m_platform.clock().now());
    });
}

// Adds time to a running short rest and returns whether it did. It checks the conditions again
// instead of relying on the countdown being shown, because a click or menu choice can arrive after
// the state has changed. At exactly the deadline the request is refused.
bool Nimbrella::extendTimedRest(const QDateTime &at)
{
    // 1.
    const bool anyVisible = std::any_of(covers.cbegin(), covers.cend(), [](const CoverWindow *c) { return c->isVisible(); });
    if (!restDisplaySession || mode != NimboMode::covered || operationMode != OperationMode::daily || screenIsLocked
        || !systemAwake || !playerSessionActive || !playerDisplaysAwake || !anyVisible || restoreAuthenticationPending()
        || restoreButtonAuthenticationActive || restoreButtonTransition || !timedRest || timedRest->isComplete
        || !(at < timedRest->deadline))
        return false;
    // 2.
    timedRest->durationSeconds += NimboTimedRest::kExtensionSeconds;
    // Total and deadline grow by the same amount, so the elapsed part stays the same: 240 of 300
    // seconds elapsed is still 240 after the extension, with more left to run.
    timedRest->deadline = timedRest->deadline.addSecs(NimboTimedRest::kExtensionSeconds);
    // 3.
    refreshRestSessionMenus();
    refreshTimedRestCountdowns(at);
    return true;
}

// Drops what belongs to one rest: timer, deadline, countdowns, text and clock overrides, preview
// and rest sound. The covers themselves stay, and ambient sound plays on.
void Nimbrella::clearRestSession()
{
    // 1.
    m_timedRestTimer.reset();
    timedRest.reset();
    // 2.
    for (CoverWindow *cover : std::as_const(covers))
        cover->removeRestCountdown();
    // 3.
    coverLook.restTextVisibility.reset();
    coverLook.restClockVisibility.reset();
    // 4.
    m_restSoundPreviewTimer.reset();
    // 5.
    NimboRestSoundPlayer &player = restSounds();
    if (player.source() != NimboRestSoundPlayer::Source::ambient)
        player.stopAll(1.2);
}

// ---- Rest scope and work display ------------------------------------------------------------

bool Nimbrella::canChangeRestScope() const
{
    // The scope is frozen while anything is covered or being restored, so a rest keeps the
    // displays it started with.
    return mode == NimboMode::clear && covers.isEmpty() && operationMode == OperationMode::daily && !screenIsLocked
        && !restoreAuthenticationPending() && !restoreButtonTransition;
}

// Without a scope the saved list is removed, which is not the same as saving an empty one:
// selectRestScopeDisplay takes a missing list to mean all connected displays. Choosing a scope
// also turns the work display mode off.
void Nimbrella::applyRestScope(const std::optional<QSet<QString>> &scope)
{
    // 1.
    if (scope)
        defaults.setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariant(sortedList(*scope)));
    else
        defaults.remove(QStringLiteral("selectedDisplayIdentifiers"));
    // 2.
    setWorkDisplayMode(false, std::nullopt);
}

void Nimbrella::selectRestScopeDisplay(const QString &identifier)
{
    // 1.
    if (!canChangeRestScope())
        return;
    // 2.
    const QList<NimboDisplay> displays = restDisplays();
    const QStringList connected = NimboDisplay::identifiers(displays);
    // The identifier may come from a menu built before a display was unplugged.
    if (!connected.contains(identifier))
        return;
    // 3.
    if (keepsWorkDisplay()) {
        // A work display makes sense only if another display is left to cover, so with a single
        // one the choice is ignored.
        if (displays.size() >= 2)
            setWorkDisplayMode(true, identifier);
        return;
    }
    // 4.
    QSet<QString> current = selectedDisplays().value_or(QSet<QString>(connected.begin(), connected.end()));
    // Picking a display toggles it. With A and B connected and nothing saved, the set starts as A
    // and B; picking B leaves A, and picking B again saves A and B.
    if (current.contains(identifier))
        current.remove(identifier);
    else
        current.insert(identifier);
    applyRestScope(current);
}

// Has the same effect as applyRestScope without a scope: no saved list and no work display.
void Nimbrella::selectAllRestScopeDisplays()
{
    if (!canChangeRestScope())
        return;
    defaults.remove(QStringLiteral("selectedDisplayIdentifiers"));
    setWorkDisplayMode(false, std::nullopt);
}

void Nimbrella::setWorkDisplayMode(bool enabled, const std::optional<QString> &displayID)
{
    // 1.
    if (mode != NimboMode::clear || !covers.isEmpty() || restoreAuthenticationPending())
        return;
    // 2.
    defaults.setValue(QStringLiteral("keepWorkDisplay"), enabled);
    // Turning the mode off leaves the saved identifier alone, so the last work display is still
    // known when the mode comes back.
    if (enabled && displayID)
        defaults.setValue(QStringLiteral("workDisplayIdentifier"), *displayID);
    // 3.
    if (settingsOpened) {
        syncDisplayScopeSettings();
        refreshPreviewAvailability();
    }
    // 4.
    refreshMenu();
}

// True when the work display mode is on and displays are at hand, yet no target results from the
// saved choice. The person then has to pick a work display before a rest can cover the others.
bool Nimbrella::canChooseWorkDisplayToRest() const
{
    return keepsWorkDisplay() && restDisplays().size() >= 2 && canStartCoveringDisplays() && mode == NimboMode::clear
        && covers.isEmpty() && targetDisplays().isEmpty();
}

void Nimbrella::chooseWorkDisplayAndRest(const QString &identifier)
{
    // The targets are worked out before anything is saved, so an identifier that leaves nothing to
    // cover does not replace the current choice.
    if (!canChooseWorkDisplayToRest() || NimboWorkDisplay::targets(restDisplays(), identifier).isEmpty())
        return;
    setWorkDisplayMode(true, identifier);
    toggleCover();
}

// ---- Screen lock -------------------------------------------------------------------------------

void Nimbrella::restScreenLockChanged(bool locked)
{
    // Stored first, because the refreshes below read this flag to decide what may be shown or
    // played.
    screenIsLocked = locked;
    const QDateTime now = m_platform.clock().now();
    // 1. A PIN challenge on a cover fails with the lock.
    if (locked && activePINChallenge && restoreAuthenticationPending())
        cancelRestoreVerification();
    // The PIN setup sheet ends too, with what was typed in it.
    if (locked && pinSetupSheet)
        pinSetupSheet->cancelSheet();
    // 3.
    if (locked && m_reminderListWindow)
        m_reminderListWindow->closeList();
    // 4. The lock screen eats the key-up of a mode key held as it locks.
    pressedModeHotKeys.clear();
    // 5. An editor left open would be savable after unlock.
    if (locked && settingsOpened && m_settings)
        m_settings->endHealthReminderEditor();
    // 6.
    refreshDisplayBrightnessEnvironment(false);
    // 7.
    if (locked && restoreButtonTransition) {
        // An unfinished transition would keep refreshTimedRest from completing a rest that is due,
        // so it is dropped and the covers settled before that call below.
        restoreButtonTransition.reset();
        for (CoverWindow *cover : std::as_const(covers))
            cover->settleTransition();
        updateWindows(false, false);
    }
    // 8.
    refreshCoverRendering();
    // 9.
    if (locked) {
        m_restSoundPreviewTimer.reset();
        // A lock silences everything at once, ambient sound included. Clearing the selection below
        // records that none is playing; unlocking does not start it again here.
        restSounds().stopAll(0);
        playingAmbientSelection.reset();
        refreshTimedRest(now);
    } else if (restDisplaySession) {
        reconcileRestDisplays(false);
    } else {
        refreshTimedRest(now);
    }
    // 10. Cards hide while locked and come back in their order.
    refreshDesktopReminders();
    if (refreshSystemSchedules)
        refreshSystemSchedules();
    refreshBatteryIndicators();
    // 11.
    refreshAgendaAndPlayerCards();
    // 12.
    if (coverLook.previewsReminder)
        displayReminderPreview();
    else
        refreshRestReminderCards(false);
    refreshRestSessionMenus();
    // 13.
    if (!isSelfCheckRun())
        refreshUpdateInterruptionPolicy();
}

void Nimbrella::refreshAgendaAndPlayerCards()
{
    if (!replacesCardsNow())
        return;
    refreshAgendaPresentation();
    refreshNimboPlayer();
}

// ---- Sounds ----------------------------------------------------------------------------------

NimboRestSoundPlayer &Nimbrella::restSounds()
{
    // Created on first use, so a player handed to setRestSoundPlayer earlier is kept. Replacing
    // the player later destroys the old one, and references returned before then must not be used
    // any more.
    if (!m_restSounds) {
        NimboAudioVoiceFactory voices = nimboMediaVoices();
        // A fake platform gets silent voices, so the logic runs in full without audio output.
        if (m_platform.isFake())
            voices = [] { return std::make_unique<NimboSilentVoice>(); };
        m_restSounds = std::make_unique<NimboRestAudioPlayer>(m_platform.clock(), AppPaths::resources() + QStringLiteral("/sounds"),
                                                              std::move(voices));
    }
    return *m_restSounds;
}

void Nimbrella::setRestSoundPlayer(std::unique_ptr<NimboRestSoundPlayer> player) { m_restSounds = std::move(player); }

QString Nimbrella::preferredShortRestSound() const { return NimboRestSoundPreferences::preferredShortRestSound(defaults); }

void Nimbrella::setPreferredShortRestSound(const QString &selection)
{
    defaults.setValue(QStringLiteral("preferredShortRestSound"), selection);
}

NimboRestDuration Nimbrella::preferredShortRestDuration() const
{
    return NimboRestDurations::fromMinutes(NimboRestSoundPreferences::preferredShortRestDurationMinutes(defaults));
}

QString Nimbrella::preferredAmbientSound() const { return NimboRestSoundPreferences::preferredAmbientSound(defaults); }
int Nimbrella::ambientVolume() const { return NimboRestSoundPreferences::ambientVolume(defaults); }
int Nimbrella::ambientDuration() const { return NimboRestSoundPreferences::ambientDuration(defaults); }

// Ambient sound cannot be changed during a rest that needs verification to end, nor while a
// verification is pending. A preview is exempt from the first rule.
bool Nimbrella::canControlAmbientSound() const
{
    if (screenIsLocked || !systemAwake || !playerSessionActive || !playerDisplaysAwake)
        return false;
    if (mode != NimboMode::preview && isRestoreVerificationOn() && restDisplaySession)
        return false;
    return !restoreAuthenticationPending();
}

bool Nimbrella::restCouldStartNow() const
{
    return canStartCoveringDisplays() && mode == NimboMode::clear && covers.isEmpty();
}

// Returns a function that draws a number from 0 up to but not including n: for 5, one of 0 to 4.
// drawRandom takes precedence when set, which makes the draw predictable.
std::function<int(int)> Nimbrella::randomDraw() const
{
    if (drawRandom)
        return drawRandom;
    return [](int n) { return int(QRandomGenerator::system()->bounded(n)); };
}

// Saves the sound for short rests and applies it at once if a rest is on. Allowed when a rest
// could start or a short rest is still running; unknown selections are dropped before they reach
// the defaults.
void Nimbrella::selectRestSound(const QString &selection)
{
    // 1.
    if (!restCouldStartNow() && !(timedRest && !timedRest->isComplete))
        return;
    // 2.
    if (!NimboRestSounds::selections().contains(selection))
        return;
    // 3.
    const bool same = selection == preferredShortRestSound();
    // Comes after the comparison above, which would otherwise always find the two equal.
    setPreferredShortRestSound(selection);
    NimboRestSoundPlayer &player = restSounds();
    const bool ambient = player.source() == NimboRestSoundPlayer::Source::ambient;
    // 4.
    if (restDisplaySession) {
        // A selection that resolves to no sound stops the rest sound. While ambient sound plays,
        // the choice is saved for later and the player is left alone.
        const auto sound = NimboRestSounds::resolve(selection, player.activeSound(), randomDraw());
        if (!ambient) {
            if (sound)
                player.play(*sound, NimboRestSoundPlayer::Source::rest, 0.5);
            else
                player.stopAll(1.2);
        }
    } else if (!same && m_restSoundPreviewTimer) {
        // 5.
        m_restSoundPreviewTimer.reset();
        // Choosing a different sound ends a running preview of the old one; choosing the same one
        // again lets it play on.
        if (!ambient)
            player.stopAll(0.15);
    }
    // 6.
    refreshRestSessionMenus();
}

// With a selection, starts that ambient sound; without one, stops it. Returns a message when
// playing fails. An empty result means either success or a selection that resolved to no sound, in
// which case nothing is saved.
std::optional<QString> Nimbrella::changeAmbientSound(const std::optional<QString> &selection, std::optional<int> volume,
                                                     std::optional<int> minutes)
{
    NimboRestSoundPlayer &player = restSounds();
    if (selection) {
        // 1.
        const auto sound = NimboRestSounds::resolve(*selection, player.activeSound(), randomDraw());
        if (!sound)
            return std::nullopt;
        // Played before anything is saved, so a sound that fails does not become the preference.
        // The percentage becomes a fraction: 40 gives 0.4.
        if (auto failure = player.play(*sound, NimboRestSoundPlayer::Source::ambient, volume.value_or(ambientVolume()) / 100.0))
            return failure;
        playingAmbientSelection = *selection;
        defaults.setValue(QStringLiteral("ambientSound"), *selection);
        // Ends the preview by its timer alone; stopping the player here would silence the ambient
        // sound just started.
        m_restSoundPreviewTimer.reset();
        setAmbientTimer(minutes.value_or(ambientDuration()));
    } else {
        // 2.
        playingAmbientSelection.reset();
        // Just the playback ends. The saved ambientSound stays, so the preference is still there
        // next time.
        if (player.source() == NimboRestSoundPlayer::Source::ambient)
            player.stopAll(0.4);
    }
    // 3.
    if (volume)
        defaults.setValue(QStringLiteral("ambientSoundVolume"), qint64(*volume));
    if (minutes)
        defaults.setValue(QStringLiteral("ambientSoundDurationMinutes"), qint64(*minutes));
    // 4.
    refreshRestSessionMenus();
    return std::nullopt;
}

// Turns minutes into seconds, 30 into 1800, and refreshes the menus through the player's callback,
// guarded in case the controller is gone by then.
void Nimbrella::setAmbientTimer(int minutes)
{
    QPointer<Nimbrella> self(this);
    restSounds().setAmbientDuration(minutes * 60.0, [self] {
        if (self)
            self->refreshRestSessionMenus();
    });
}

// Starts or stops the preview; m_restSoundPreviewTimer being set is what marks one as running.
// Returns the reason when a preview cannot start, and nothing when it started or was stopped.
std::optional<QString> Nimbrella::toggleRestSoundPreview()
{
    NimboRestSoundPlayer &player = restSounds();
    const bool ambient = player.source() == NimboRestSoundPlayer::Source::ambient;
    // 1.
    if (m_restSoundPreviewTimer) {
        m_restSoundPreviewTimer.reset();
        // During a rest or with ambient sound, what is heard is no longer the preview, so only the
        // timer goes.
        if (!restDisplaySession && !ambient)
            player.stopAll(0.15);
        refreshRestSessionMenus();
        return std::nullopt;
    }
    // 2. A menu built before a rest, a mode or an ambient sound started still offers the preview.
    if (!restCouldStartNow()) {
        // The more specific reason comes first, then lock, sleep or session switch, and last the
        // request to end the rest or preview.
        if (const std::optional<QString> reason = settingsPreviewUnavailableReason())
            return reason;
        if (screenIsLocked || !systemAwake || !playerSessionActive || !playerDisplaysAwake)
            return L("锁屏、睡眠或会话切换期间无法试听。");
        return L("请先结束休息或预览");
    }
    if (ambient && player.activeSound())
        return L("环境音正在播放，请先停止环境音再试听。");
    // 3.
    const auto sound = NimboRestSounds::resolve(preferredShortRestSound(), player.activeSound(), randomDraw());
    if (!sound)
        return L("小憩声音已设为静音，没有可试听的声音。");
    // 4.
    if (!ambient && player.play(*sound, NimboRestSoundPlayer::Source::rest, 0.5))
        return L("声音无法播放，可能没有可用的音频输出或声音文件缺失。请检查音频设备和音量后再试。");
    // 5.
    m_restSoundPreviewTimer = m_platform.clock().createTimer();
    m_restSoundPreviewTimer->setSingleShot(true);
    ClockTimer *timer = m_restSoundPreviewTimer.get();
    // On timeout the toggle finds its timer still set and so takes the stopping branch. The
    // comparison ignores a timeout from a timer that has since been replaced, which would
    // otherwise cut a newer preview short.
    connect(timer, &ClockTimer::timeout, this, [this, timer] {
        if (m_restSoundPreviewTimer.get() == timer)
            toggleRestSoundPreview();
    });
    timer->start(8000);
    refreshRestSessionMenus();
    return std::nullopt;
}

void Nimbrella::selectAmbientVolume(int level)
{
    if (!canControlAmbientSound() || !NimboRestSounds::ambientVolumeLevels.contains(level))
        return;
    // Saved even when nothing is playing, so the level applies to the next ambient sound; one
    // already playing changes along with it.
    defaults.setValue(QStringLiteral("ambientSoundVolume"), qint64(level));
    if (restSounds().source() == NimboRestSoundPlayer::Source::ambient)
        restSounds().setAmbientVolume(level / 100.0, 0.2);
    refreshRestSessionMenus();
}

void Nimbrella::selectAmbientDuration(int minutes)
{
    // Picking the current duration again returns here, so the timer of a playing sound is not set
    // anew.
    if (!canControlAmbientSound() || !NimboRestSounds::ambientDurations.contains(minutes) || minutes == ambientDuration())
        return;
    defaults.setValue(QStringLiteral("ambientSoundDurationMinutes"), qint64(minutes));
    setAmbientTimer(minutes);
    refreshRestSessionMenus();
}

// Starts a short rest with the saved sound, unless a modal dialog is open, which the covers would
// hide while it still waits for an answer.
void Nimbrella::startShortRestWithPreferredSound(NimboRestDuration duration)
{
    // 1.
    if (QApplication::activeModalWidget())
        return;
    // 2.
    const QString preferred = preferredShortRestSound();
    std::optional<NimboRestSound> sound;
    // A random choice is drawn here, once per rest and with no sound to take into account; a fixed
    // choice is looked up directly.
    if (preferred == QLatin1String("random"))
        sound = NimboRestSounds::resolve(preferred, std::nullopt, randomDraw());
    else
        sound = NimboRestSounds::fromRawValue(preferred);
    // 3.
    startRestSession(duration, sound);
}


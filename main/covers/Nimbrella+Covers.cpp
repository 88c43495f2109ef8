// The covers' members of the application controller: the cover scope, the
// rest display session, the cover window set, covering and restoring with
// their animations, display changes, and what each cover shows.
#include "main/Nimbrella.h"

#include "main/covers/CoverFocusReturn.h"
#include "main/covers/CoverPlacementWatch.h"
#include "main/covers/CoverWindow.h"
#include "main/restore/PointerMotionWatch.h"
#include "main/media/NimboMediaView.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/notices/NimboReminderToast.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "main/media/NimboYouTubeCoverView.h"
#include "main/covers/NimboCoverMotion.h"
#include "main/covers/NimboCoverPresentation.h"
#include "main/covers/RestoreButtonStyle.h"
#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/RestoreButtonPosition.h"
#include "main/rest/NimboRestSoundPlayer.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/style-editor/NimboDisplayStyleSettings.h"
#include "main/style-editor/NimboOnboarding.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "main/styles/NimboRandomAppearance.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/FreedMemory.h"
#include "platform/Platform.h"
#include "platform/ResidentFilePages.h"
#include "platform/SessionMonitor.h"
#include "platform/UserDefaults.h"
#include "platform/WindowEffects.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// Owns what the covers keep for the life of the controller: the animation
// driver and the cover windows. The windows are top-level without a parent
// (a parent window would make the window manager treat covers as its
// dialogs); each leaves this set when deleted, and those left go with it.
class CoverServices : public QObject
{
public:
    CoverServices(Clock &clock, ActiveWindow *active, QObject *parent)
        : QObject(parent), motion(new NimboCoverMotion(clock, this)), focusReturn(new CoverFocusReturn(active, this))
    {
    }
    ~CoverServices() override { qDeleteAll(std::exchange(windows, {})); }
    CoverWindow *adopt(CoverWindow *cover)
    {
        windows.insert(cover);
        connect(cover, &QObject::destroyed, this, [this, cover] { windows.remove(cover); });
        return cover;
    }
    NimboCoverMotion *motion;
    CoverFocusReturn *focusReturn;
    QSet<CoverWindow *> windows;
};

CoverServices *services(QObject *object) { return static_cast<CoverServices *>(object); }

std::optional<QUuid> sessionID(const Nimbrella &c)
{
    return c.restDisplaySession ? std::optional(c.restDisplaySession->id) : std::nullopt;
}

QStringList sortedList(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

QObject *Nimbrella::startCoverServices()
{
    auto *s = new CoverServices(m_platform.clock(), m_platform.activeWindow(), this);
    connect(&m_platform.displays(), &DisplaySystem::displaysChanged, this, &Nimbrella::applicationDidChangeScreenParameters);
    restDisplayArrivals.update(std::nullopt, NimboDisplay::identifiers(restDisplays()));
    // Animated artwork pauses while the screen is locked, the system or the
    // displays sleep, or the session is inactive; a return brings the rest's
    // displays back in step.
    SessionMonitor &session = m_platform.sessionMonitor();
    auto follow = [this, &session](bool reconcile) {
        return [this, &session, reconcile] {
            screenIsLocked = session.isScreenLocked();
            systemAwake = session.isSystemAwake();
            playerSessionActive = session.isSessionActive();
            playerDisplaysAwake = session.areDisplaysAwake();
            refreshCoverRendering();
            if (reconcile)
                reconcileRestDisplays(false);
        };
    };
    connect(&session, &SessionMonitor::screenLocked, this, follow(false));
    connect(&session, &SessionMonitor::screenUnlocked, this, follow(true));
    // Sleep, wake, session and display sleep: one handler for all that follows them.
    using Change = EnvironmentChange;
    const std::pair<void (SessionMonitor::*)(), Change> changes[] = {
        {&SessionMonitor::systemWillSleep, Change::willSleep},
        {&SessionMonitor::systemDidWake, Change::didWake},
        {&SessionMonitor::sessionBecameActive, Change::sessionBecameActive},
        {&SessionMonitor::sessionResignedActive, Change::sessionResignedActive},
        {&SessionMonitor::displaysDidSleep, Change::screensDidSleep},
        {&SessionMonitor::displaysDidWake, Change::screensDidWake}};
    for (const auto &[signal, change] : changes)
        connect(&session, signal, this, [this, change] { nimboPlayerEnvironmentChanged(change); });
    return s;
}

bool Nimbrella::reducesMotion() const { return NimboAccessibilityDisplayOptions::shared().shouldReduceMotion(); }

// ---- Scope ------------------------------------------------------------------------------

std::optional<QSet<QString>> Nimbrella::selectedDisplays() const
{
    const QVariant value = defaults.value(QStringLiteral("selectedDisplayIdentifiers"));
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QSet<QString> set;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        set.insert(item.toString());
    }
    return set;
}

bool Nimbrella::keepsWorkDisplay() const { return defaults.boolValue(QStringLiteral("keepWorkDisplay")); }

std::optional<QString> Nimbrella::workDisplayID() const
{
    const QVariant value = defaults.value(QStringLiteral("workDisplayIdentifier"));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QList<NimboDisplay> Nimbrella::restDisplays() const
{
    return restDisplaysForTesting ? *restDisplaysForTesting : NimboDisplay::connected(m_platform.displays());
}

QList<NimboDisplay> Nimbrella::targetDisplays() const
{
    const QList<NimboDisplay> D = restDisplays();
    // 1.
    if (workDisplaySessionScope)
        return NimboDisplay::targets(D, workDisplaySessionScope);
    // 2.
    if (keepsWorkDisplay())
        return D.size() == 1 ? D : NimboWorkDisplay::targets(D, workDisplayID());
    // 3.
    return NimboDisplay::targets(D, selectedDisplays());
}

bool Nimbrella::isInScope(const QString &identifier) const
{
    if (workDisplaySessionScope)
        return workDisplaySessionScope->contains(identifier);
    if (keepsWorkDisplay())
        return NimboDisplay::identifiers(targetDisplays()).contains(identifier);
    const auto selection = selectedDisplays();
    return !selection || selection->contains(identifier);
}

bool Nimbrella::scopeIsCovered() const
{
    QSet<QString> S;
    if (workDisplaySessionScope) {
        S = *workDisplaySessionScope;
    } else {
        const QStringList ids = NimboDisplay::identifiers(targetDisplays());
        S = QSet<QString>(ids.begin(), ids.end());
    }
    if (!restDisplaySession || S.isEmpty())
        return false;
    return restDisplaySession->targets.contains(S);
}

QList<NimboDisplay> Nimbrella::visibleCoveredDisplays() const
{
    QList<NimboDisplay> visible;
    for (const NimboDisplay &d : restDisplays()) {
        CoverWindow *cover = covers.value(d.displayID);
        if (cover && cover->isVisible())
            visible.append(d);
    }
    return visible;
}

void Nimbrella::captureWorkDisplaySessionScope()
{
    if (!keepsWorkDisplay() || workDisplaySessionScope)
        return;
    const QStringList ids = NimboDisplay::identifiers(targetDisplays());
    workDisplaySessionScope = QSet<QString>(ids.begin(), ids.end());
}

bool Nimbrella::isNimboVisible(const NimboDisplay &display) const
{
    if (operationMode == OperationMode::meeting)
        return false;
    if (mode == NimboMode::preview) {
        if (coverLook.displayStylePreview)
            return coverLook.displayStylePreview->displayID == display.identifier;
        // A schedule's preview covers the displays of that schedule, kept as the session's scope.
        if (coverLook.scheduledRestPreview)
            return workDisplaySessionScope && workDisplaySessionScope->contains(display.identifier);
        if (positionEditor)
            return positionEditor->display == display.identifier;
        return isInScope(display.identifier) || onlineRestTargetIDs().contains(display.identifier);
    }
    return onlineRestTargetIDs().contains(display.identifier);
}

QList<std::pair<QString, QString>> Nimbrella::styleDisplays() const
{
    const QList<NimboDisplay> ordered = orderedDisplays();
    QList<std::pair<QString, QString>> result;
    for (const NimboDisplay &d : ordered)
        result.append({d.identifier, displayName(d, ordered)});
    return result;
}

// ---- Rest display session ------------------------------------------------------------------

QSet<QString> Nimbrella::onlineRestTargetIDs() const
{
    if (!restDisplaySession)
        return {};
    return restDisplaySession->onlineTargets(NimboDisplay::identifiers(restDisplays()));
}

int Nimbrella::waitingRestDisplayCount() const
{
    if (!restDisplaySession)
        return 0;
    return int(restDisplaySession->targets.size() - onlineRestTargetIDs().size());
}

void Nimbrella::reconcileRestDisplays(bool topologyChanged)
{
    // 1.
    if (!restDisplaySession)
        return;
    const QUuid id = restDisplaySession->id;
    // 2. During a protected rest a fallback-identified display stays covered:
    //    dropping it would uncover a screen without the owner's verification.
    const bool protectedRest = mode != NimboMode::preview && isRestoreVerificationOn();
    if (topologyChanged && !protectedRest)
        restDisplaySession->invalidateUnstableTargets();
    // 3.
    QSet<QString> covered;
    for (CoverWindow *cover : std::as_const(covers))
        if (!cover->displayIdentifier.isEmpty())
            covered.insert(cover->displayIdentifier);
    // 4.
    refreshTimedRest(m_platform.clock().now());
    // 5.
    if (!restDisplaySession || restDisplaySession->id != id)
        return;
    // 6.
    const QSet<QString> online = onlineRestTargetIDs();
    if (online != covered) {
        if (const auto gone = covered - online; !gone.isEmpty())
            NimboDiagnostics::shared().record(NimboDiagnostics::Event::restDisplaysDisconnected, std::min<int>(gone.size(), 100));
        if (const auto back = online - covered; !back.isEmpty())
            NimboDiagnostics::shared().record(NimboDiagnostics::Event::restDisplaysReconnected, std::min<int>(back.size(), 100));
    }
    // 7.
    updateWindows(false, false);
    refreshMenu();
}

void Nimbrella::updateRestDiagnostics()
{
    // 1.
    const std::optional<QUuid> current = sessionID(*this);
    // 2.
    if (current != reportedRestSessionID) {
        if (reportedRestSessionID)
            NimboDiagnostics::shared().record(NimboDiagnostics::Event::restEnded, std::clamp(reportedRestTargetCount, 0, 100));
        if (restDisplaySession)
            NimboDiagnostics::shared().record(NimboDiagnostics::Event::restStarted,
                                              std::min<int>(restDisplaySession->targets.size(), 100));
        reportedRestSessionID = current;
    }
    // 3.
    reportedRestTargetCount = restDisplaySession ? int(restDisplaySession->targets.size()) : 0;
    // 4. The rest power report joins here when it exists.
    observeRestHistory();
}

// ---- Cover window set --------------------------------------------------------------------------

bool Nimbrella::coverMousePassesThrough() const
{
    return operationMode != OperationMode::blackScreen
        && !(mode != NimboMode::preview && isRestoreVerificationOn())
        && defaults.boolValue(QStringLiteral("allowsMouseThrough")) && !coverLook.positionEditorOpen;
}

int Nimbrella::ownedCoverWindowCount() const { return int(services(m_coverServices)->windows.size()); }

void Nimbrella::removeCover(quint32 displayID)
{
    CoverWindow *cover = covers.take(displayID);
    if (!cover)
        return;
    cover->orderOut();
    cover->deleteLater();
    if (covers.isEmpty()) {
        // Gone before it showed: the keys are the user's again.
        m_platform.displays().holdKeyboardForCovers(false);
        releaseCoversMemorySoon();
    }
}

// Once the covers' entrance or exit is over, what the screen pictures and the
// windows took and left goes back to the system rather than staying with the
// program for the rest of its run, and so do the pages of code, data and fonts
// resident then: what the ticking clock or the tray runs next is read again
// as it runs. All of them, not those added since the first cover came: a
// reading of the page map taken as the covers come races their entrance, and
// under load saw most of what it brought in as already there.
void Nimbrella::releaseCoversMemorySoon(int milliseconds)
{
    QTimer::singleShot(milliseconds, this, [] {
        FreedMemory::release();
        ResidentFilePages::pageOutAddedSince(ResidentFilePages());
    });
}

void Nimbrella::updateWindows(bool animateEntry, bool refreshCurrentStyles)
{
    // 1.
    if (finishRestoreTransition())
        return;
    const bool hadCovers = !covers.isEmpty();
    // 2.
    services(m_coverServices)->motion->stop();

    // 3.
    const bool previewing = mode == NimboMode::preview;
    // A preview's hold on the keyboard ends with it, also where a cover stays.
    if (!previewing)
        for (CoverWindow *cover : std::as_const(covers))
            cover->takesPreviewKeyboard = false;
    const bool verify = isRestoreVerificationOn();
    std::optional<RestoreButtonStyle> E;
    if (animateEntry && ((!previewing && !verify) || (previewing && coverLook.previewsAppearanceTransition)) && !reducesMotion()
        && !isSelfCheckRun())
        E = RestoreButtonStyles::fromDefaults(defaults);

    // 4.
    const QList<NimboDisplay> D = restDisplays();
    QList<NimboDisplay> T;
    if (previewing) {
        for (const NimboDisplay &d : D) {
            if (coverLook.displayStylePreview ? d.identifier == coverLook.displayStylePreview->displayID : isNimboVisible(d))
                T.append(d);
        }
    } else if (restDisplaySession) {
        const QSet<QString> online = restDisplaySession->onlineTargets(NimboDisplay::identifiers(D));
        for (const NimboDisplay &d : D)
            if (online.contains(d.identifier))
                T.append(d);
    }
    if (!hadCovers && !T.isEmpty()) {
        services(m_coverServices)->focusReturn->noteBeforeCovers();
        m_platform.displays().holdKeyboardForCovers(true);
    }

    // 5.
    const NimboRandomAppearance R = NimboRandomAppearance::fromDefaults(defaults);
    if (previewing) {
        if (!coverLook.previewAppearance)
            coverLook.previewAppearance = R.choose(nimboStyle, nimboAppearance.mediaAsset.has_value(),
                                                   coverLook.previousRandomAppearance);
    } else {
        coverLook.previewAppearance.reset();
        if (operationMode != OperationMode::blackScreen && !T.isEmpty() && !coverLook.sessionAppearance) {
            std::optional<NimboDisplayStyle> L;
            if (const auto defaultID = displayStyles().defaultStyleID()) {
                for (const NimboDisplayStyle &style : displayStyles().styles())
                    if (style.id == *defaultID) {
                        L = style;
                        break;
                    }
            }
            const bool legacy = L && L->usesLegacyRandomBackground;
            const NimboStyle K = legacy ? L->background : nimboStyle;
            const NimboAppearance &A = legacy ? L->appearance : nimboAppearance;
            coverLook.sessionAppearance = R.choose(K, A.mediaAsset.has_value(), coverLook.previousRandomAppearance);
            if (R.enabled)
                coverLook.previousRandomAppearance = coverLook.sessionAppearance;
        } else if (!restDisplaySession && mode == NimboMode::clear) {
            coverLook.resetRestPresentation();
        }
    }

    // 6. Quick Setup does not stay open beneath covers a shortcut or a
    //    schedule starts; one hidden for its own preview is not open.
    if (!T.isEmpty() && onboarding && onboarding->window() && onboarding->window()->isVisible())
        onboarding->window()->close();
    // 8.
    QSet<quint32> wanted;
    for (const NimboDisplay &d : T)
        wanted.insert(d.displayID);
    for (const quint32 key : covers.keys())
        if (!wanted.contains(key))
            removeCover(key);
    if (hadCovers && covers.isEmpty())
        services(m_coverServices)->focusReturn->coversGone();
    // 9.
    if (T.isEmpty() || mode == NimboMode::preview || operationMode == OperationMode::blackScreen)
        resetPlayerPresentation();
    // The player card keeps its automatic display only while that display
    // stays covered: the next rest follows the pointer again.
    if (covers.isEmpty()) {
        automaticPlayerDisplay.reset();
        m_playerPointerWatch.reset();
    }
    // No player card stays behind on the desktop once the last cover is gone.
    if (covers.isEmpty() && !nimboPlayerPanels.isEmpty())
        refreshNimboPlayer();

    // 7, 10. The sound goes to one cover at most; the others are silenced first.
    const std::optional<quint32> M = mediaAudioDisplay(T);
    for (auto it = covers.cbegin(); it != covers.cend(); ++it) {
        if (M && it.key() == *M)
            continue;
        const bool had = it.value()->playsMediaAudio;
        it.value()->playsMediaAudio = false;
        if (had)
            if (NimboMediaView *media = it.value()->mediaSurface())
                media->updatePlayback(false);
    }

    // 11. What each display shows comes from one reading of the state.
    const NimboCoverPresentation presentation = coverPresentation();
    QHash<quint32, std::pair<NimboStyle, NimboAppearance>> looks;
    for (const NimboDisplay &d : T)
        looks.insert(d.displayID, presentation.surfacePresentation(d.identifier));
    // A frosted cover that nothing blurs behind draws its display as it is
    // now: every picture is taken before any new cover shows.
    const WindowEffects *effects = m_platform.windowEffects();
    const bool blurBehindOffered = effects && effects->isBlurBehindAvailable();
    // Each picture is reduced as it is taken: no full-size copy of a screen
    // outlives its own reading.
    QHash<quint32, CoverBackdrop> backdrops;
    for (const NimboDisplay &d : T) {
        const CoverWindow *existing = covers.value(d.displayID);
        const bool creates = !existing || existing->displayIdentifier != d.identifier;
        if (creates && !blurBehindOffered && looks.value(d.displayID).first == NimboStyle::frosted)
            backdrops.insert(d.displayID, CoverBackdrop(m_platform.displays().grabDisplay(d.info), d.frame().size()));
    }
    // The entrance's own pages (the clock's formats and faces as they are
    // made, the screen pictures) go once its transition has run, and a frame;
    // those the first seconds of the covers bring in after it, a moment later.
    if (!backdrops.isEmpty()) {
        releaseCoversMemorySoon(int(1000 * NimboCoverMotion::duration(E)) + 250);
        releaseCoversMemorySoon();
    }
    const bool renders = systemAwake && playerSessionActive && playerDisplaysAwake && !screenIsLocked;
    QList<CoverWindow *> entering;
    for (const NimboDisplay &d : T) {
        // 11.1
        CoverWindow *cover = covers.value(d.displayID);
        if (!cover || cover->displayIdentifier != d.identifier) {
            removeCover(d.displayID);
            cover = services(m_coverServices)->adopt(new CoverWindow(m_platform.clock()));
            cover->setWindowEffects(m_platform.windowEffects());
            cover->setDisplaySystem(&m_platform.displays());
            cover->setBackdrop(backdrops.value(d.displayID));
            cover->displayIdentifier = d.identifier;
            cover->setRendersAnimatedArtwork(renders);
            cover->setWindowTitle(L("品牌名称") + QStringLiteral(" — ") + d.info.name);
            if (QScreen *screen = d.screen())
                cover->setScreen(screen);
            cover->setGeometry(d.frame());
            cover->winId();
            m_platform.displays().showAsCover(cover->windowHandle());
            covers.insert(d.displayID, cover);
            QPointer<Nimbrella> self(this);
            if (m_platform.displays().letsCoversPlaceThemselves()) {
                m_platform.displays().askForDisplay(cover->windowHandle(), d.frame());
                // The restore button sits on the cover at a place on the screen.
                (new CoverPlacementWatch(*cover, m_platform.displays()))->onPlaced = [self] {
                    if (self && !self->covers.isEmpty())
                        self->syncRestorePanel(self->visibleCoveredDisplays());
                };
            }
            cover->onYouTubePlaybackLayoutChange = [self] {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self] {
                        if (self && !self->covers.isEmpty())
                            self->syncRestorePanel(self->visibleCoveredDisplays());
                    },
                    Qt::QueuedConnection);
            };
            // A preview ends with Escape as with its Close Preview button.
            cover->onEscape = [self] {
                if (self && self->mode == NimboMode::preview && !self->positionEditor)
                    self->restoreFromPanel();
            };
            // Only now is the keyboard the cover lost as it left the window
            // manager known to be with another program.
            cover->onKeyboardNotTakenBack = [self, weak = QPointer<CoverWindow>(cover)] {
                if (self && weak && !QGuiApplication::focusWindow())
                    self->keyboardCoverResigned(weak->windowHandle(), nullptr);
            };
            // Cards already on the cover follow it out of the window
            // manager's hands, which would keep them beneath it.
            cover->onLeftWindowManager = [self, weak = QPointer<CoverWindow>(cover)] {
                if (!self || !weak)
                    return;
                QList<NimboOverlayCardPanel *> cards;
                for (NimboReminderToast *toast : std::as_const(self->reminderToasts))
                    cards.append(toast->panel());
                for (NimboPlayerPanel *player : std::as_const(self->nimboPlayerPanels))
                    cards.append(player->panel());
                for (NimboOverlayCardPanel *card : std::as_const(cards))
                    if (card && card->windowHandle() && card->windowHandle()->transientParent() == weak->windowHandle())
                        card->placeOnCover(weak);
            };
            // The compositor may hand this cover the keyboard with keys
            // already typed, which come before the open prompt has followed
            // the keyboard here: the prompt comes now and takes them; to a
            // cover of a display plugged in as the PIN is typed it does not
            // come, the keys go to it where it is.
            if (restoreAuthenticationPending())
                m_coversJoinedPrompt.append(cover);
            cover->onKey = [self, cover](QKeyEvent *event) {
                if (!self || !self->restoreAuthenticationPending())
                    return false;
                QWidget *field = self->joinedPrompt(cover) ? self->keepVerificationWhereItIs() : self->moveVerificationTo(cover);
                if (!field)
                    return false;
                QCoreApplication::sendEvent(field, event);
                return true;
            };
            if (E)
                entering.append(cover);
        }
        // 11.2
        const auto [K, A] = looks.value(d.displayID);
        const std::optional<NimboYouTubeVideo> V = youTubeVideo(K, A);
        const NimboYouTubeCoverView *shownVideo = cover->onlineVideoSurface();
        const bool keeps = cover->appliedStyle == K
                           && ((!V && !shownVideo) || (V && shownVideo && shownVideo->video() == *V));
        if (refreshCurrentStyles || !keeps) {
            cover->applyStyle(K, A, V);
            applyCurrentOverlays(cover, d.screen(), presentation);
        }
        // 11.3 The video's own controls need the mouse.
        cover->setIgnoresMouseEvents(!V && coverMousePassesThrough());
        if (V)
            entering.removeAll(cover);
        // 11.4
        const bool sounds = M && *M == d.displayID;
        if (cover->playsMediaAudio != sounds) {
            cover->playsMediaAudio = sounds;
            if (NimboMediaView *media = cover->mediaSurface())
                media->updatePlayback(sounds);
        }
        // 11.5
        cover->settleTransition();
        cover->setFrame(d.frame());
        const QScreen *screen = d.screen();
        cover->setPrefersFullScreen(screen && screen->geometry() == d.frame());
        // 11.7
        if (E && entering.contains(cover))
            cover->beginTransition(*E, 1);
        // 11.8
        cover->orderFrontRegardless();
        if (positionEditor)
            cover->focusPositionEditor();
        refreshTimedRestCountdown(cover, d.screen(), m_platform.clock().now());
    }

    // 12. A PIN challenge or password prompt whose cover went with this
    //     update moves to a cover that stays, with what was typed; without
    //     one it can no longer be answered: the verification fails.
    if (restoreAuthenticationPending()) {
        QWidget *shown = activePINChallenge ? static_cast<QWidget *>(activePINChallenge.data()) : ownerPasswordPrompt();
        auto *host = shown ? qobject_cast<CoverWindow *>(shown->window()) : nullptr;
        if (host && !covers.values().contains(host)) {
            if (CoverWindow *to = coverForPrompt(pointerLocation ? pointerLocation() : QCursor::pos()))
                moveVerificationTo(to);
            else
                cancelRestoreVerification();
        }
    }
    // 13.
    syncYouTubePlayback();
    // 14.
    if (!entering.isEmpty()) {
        QList<QPointer<CoverWindow>> watched(entering.begin(), entering.end());
        animateCovers(entering, 0, [watched] {
            for (const QPointer<CoverWindow> &cover : watched)
                if (cover && cover->transitionStyle)
                    cover->settleTransition();
        });
    }
    // 16.
    updateRestDiagnostics();
    syncRestorePanel(visibleCoveredDisplays());
    refreshRestReminderCards(false);
    // An open settings window follows the first cover coming and the last one
    // going, not only the next menu refresh.
    if (hadCovers == covers.isEmpty() && settingsOpened) {
        QPointer<Nimbrella> self(this);
        QMetaObject::invokeMethod(this, [self] { if (self) self->refreshMenu(); }, Qt::QueuedConnection);
    }
}

// ---- Covering, toggling and restoring -------------------------------------------------------------

bool Nimbrella::canStartCoveringDisplays() const
{
    return operationMode == OperationMode::daily && !screenIsLocked && systemAwake && playerSessionActive
        && playerDisplaysAwake && !restoreAuthenticationPending() && !restoreButtonTransition;
}

void Nimbrella::setDisplayNimbos(const QStringList &identifiers, bool visible)
{
    // 1.
    if (identifiers.isEmpty() || (visible && operationMode == OperationMode::meeting))
        return;
    // 2. Covers set by hand are no longer idle mode's to take away.
    idleModeSession.reset();
    // 3.
    const QSet<QString> ids(identifiers.begin(), identifiers.end());
    if (!restDisplaySession) {
        if (visible) {
            restDisplaySession = NimboRestDisplaySession();
            restDisplaySession->targets = ids;
        }
    } else {
        restDisplaySession->invalidatedFallbacks -= ids;
        if (visible)
            restDisplaySession->targets += ids;
        else
            restDisplaySession->targets -= ids;
    }
    // 4.
    if (!restDisplaySession)
        return;
    // 5.
    if (!restDisplaySession->targets.isEmpty()) {
        // 5.1
        if (!visible && coverLook.activeRestScene && workDisplaySessionScope
            && std::any_of(coverLook.activeRestScene->begin(), coverLook.activeRestScene->end(),
                           [](const NimboSceneDisplay &d) { return d.styleID.has_value(); })
            && !workDisplaySessionScope->intersects(restDisplaySession->targets)) {
            changeOperationMode(OperationMode::daily, std::nullopt);
            workDisplaySessionScope.reset();
        }
        // 5.2
        mode = NimboMode::covered;
        updateWindows(visible, false);
        refreshMenu();
        return;
    }
    // 6.
    clearNimbos();
}

void Nimbrella::toggleCover()
{
    // 1.
    if (operationMode == OperationMode::meeting || restoreAuthenticationPending() || restoreButtonTransition)
        return;
    // 2.
    if (operationMode == OperationMode::blackScreen || mode == NimboMode::preview) {
        restoreFromPanel();
        return;
    }
    // 3.
    if (restDisplaySession && onlineRestTargetIDs().isEmpty()) {
        restore();
        return;
    }
    // 4.
    const QList<NimboDisplay> T = targetDisplays();
    if (T.isEmpty())
        return;
    // 5.
    QSet<QString> S;
    const QStringList targetIDs = NimboDisplay::identifiers(T);
    if (workDisplaySessionScope)
        S = *workDisplaySessionScope;
    else if (keepsWorkDisplay())
        S = QSet<QString>(targetIDs.begin(), targetIDs.end());
    else if (const auto selection = selectedDisplays())
        S = *selection;
    else
        S = QSet<QString>(targetIDs.begin(), targetIDs.end());
    // 6.
    if (scopeIsCovered()) {
        restoreCovers(sortedList(S), L("恢复显示验证原因"), [S](Nimbrella &c) {
            c.workDisplaySessionScope.reset();
            c.setDisplayNimbos(sortedList(S), false);
        });
        return;
    }
    // 7. A previewed rest sound would otherwise loop through the whole rest.
    if (canStartCoveringDisplays()) {
        NimboRestSoundPlayer &player = restSounds();
        if (player.source() != NimboRestSoundPlayer::Source::ambient)
            player.stopAll(0);
        workDisplaySessionScope = S;
        setDisplayNimbos(sortedList(S), true);
    }
}

void Nimbrella::toggleAllDisplays()
{
    const QList<NimboDisplay> D = restDisplays();
    // 1.
    if (restDisplaySession) {
        const bool allCovered = std::all_of(D.begin(), D.end(), [this](const NimboDisplay &d) { return isNimboVisible(d); });
        if (onlineRestTargetIDs().isEmpty() || allCovered) {
            restore();
            return;
        }
    }
    // 2.
    toggleNimbos(D);
}

void Nimbrella::toggleNimbos(const QList<NimboDisplay> &displays)
{
    // 1.
    if (operationMode == OperationMode::meeting || displays.isEmpty() || restoreAuthenticationPending() || restoreButtonTransition)
        return;
    // 2.
    if (operationMode == OperationMode::blackScreen || mode == NimboMode::preview) {
        restoreFromPanel();
        return;
    }
    const QStringList ids = NimboDisplay::identifiers(displays);
    // 3.
    if (std::any_of(displays.begin(), displays.end(), [this](const NimboDisplay &d) { return !isNimboVisible(d); })) {
        if (canStartCoveringDisplays())
            setDisplayNimbos(ids, true);
        return;
    }
    // 4.
    restoreCovers(ids, L("恢复显示验证原因"), [ids](Nimbrella &c) { c.setDisplayNimbos(ids, false); });
}

void Nimbrella::restore()
{
    // 1.
    cancelPendingModeScript();
    // 2.
    if (restoreAuthenticationPending() || restoreButtonTransition)
        return;
    // 3.
    if (mode == NimboMode::preview) {
        restoreFromPanel();
        return;
    }
    // 4.
    if (!restDisplaySession) {
        clearNimbos();
        return;
    }
    // 5.
    restoreCovers(std::nullopt, L("恢复显示验证原因"), [](Nimbrella &c) { c.clearNimbos(); });
}

void Nimbrella::restoreCovers(const std::optional<QStringList> &identifiers, const QString &reason,
                              std::function<void(Nimbrella &)> then)
{
    // 1. Also when the verification is then cancelled: the covers it would
    //    have run behind may be gone by the time it is due.
    cancelDelayedModeScript();
    // 2.
    const std::optional<QUuid> I = sessionID(*this);
    auto stillThisRest = [I](const Nimbrella &c) { return !c.screenIsLocked && sessionID(c) == I; };
    // 3.
    QPointer<Nimbrella> self(this);
    auto C = [self, identifiers, then, stillThisRest] {
        if (!self || !stillThisRest(*self))
            return;
        std::optional<QSet<quint32>> R;
        if (identifiers) {
            R = QSet<quint32>();
            for (const NimboDisplay &d : self->restDisplays())
                if (identifiers->contains(d.identifier))
                    R->insert(d.displayID);
        }
        self->animateRestoration(R, [then, stillThisRest](Nimbrella &c) {
            if (!stillThisRest(c)) {
                // The rest goes on: its covers must not stay revealed.
                for (CoverWindow *cover : std::as_const(c.covers))
                    cover->settleTransition();
                return;
            }
            then(c);
        });
    };
    // 4.
    if (!isRestoreVerificationOn()) {
        C();
        return;
    }
    // 5-8.
    verifyRestore(reason, [C](Nimbrella &) { C(); });
}

void Nimbrella::clearNimbos(std::optional<OperationMode> switchingTo)
{
    // 1. The timed part of the rest ends.
    clearRestSession();
    // 2, 3.
    OperationMode next = switchingTo.value_or(operationMode);
    if (operationMode == OperationMode::blackScreen)
        next = switchingTo.value_or(OperationMode::daily);
    changeOperationMode(next, std::nullopt);
    // 4.
    restDisplaySession.reset();
    // 5.
    finishPreview();
    // 6.
    updateRestDiagnostics();
    // What kept the computer awake for the rest goes with it, not at the next menu refresh.
    syncRestPowerActivity();
    if (refreshSystemSchedules)
        refreshSystemSchedules();
}

void Nimbrella::restoreFromPanel()
{
    if (restoreAuthenticationPending() || restoreButtonTransition)
        return;
    if (mode == NimboMode::preview) {
        closePreviewFromPanel(true);
        return;
    }
    if (!restDisplaySession)
        return;
    restoreCovers(std::nullopt, L("恢复显示验证原因"), [](Nimbrella &c) { c.clearNimbos(); });
}

void Nimbrella::finishPreview()
{
    coverLook.displayStylePreview.reset();
    coverLook.appearancePreviewDraft.reset();
    coverLook.scheduledRestPreview.reset();
    coverLook.previewsAgenda = coverLook.previewsReminder = coverLook.previewsTextPlaceholder = false;
    coverLook.previewsAppearanceTransition = false;
    previewShowsAgendaAndReminderSamples = true;
    reminderPreviewItems.clear();
    hiddenAgendaPreviewCards.clear();
    hiddenAgendaDisplayCards.clear();
    mode = NimboMode::clear;
    workDisplaySessionScope.reset();
    // An editing that ends other than by its finish button hands back nothing.
    if (positionEditor) {
        const auto commit = std::exchange(positionEditor->commitToDraft, nullptr);
        positionEditor.reset();
        coverLook.positionEditorOpen = false;
        if (commit)
            commit(std::nullopt);
    }
    updateWindows(false, false);
    // 7. What shows whether previews may start follows at once.
    refreshMenu();
    // A mode previewed from the settings window brings it back on its page.
    if (std::exchange(previewReturnsToModeSettings, false)) {
        QPointer<Nimbrella> self(this);
        QMetaObject::invokeMethod(this, [self] { if (self) self->showModeSettings(); }, Qt::QueuedConnection);
    }
}

// ---- Entry and restore animations ---------------------------------------------------------------

void Nimbrella::animateCovers(const QList<CoverWindow *> &animated, double target, std::function<void()> completion)
{
    services(m_coverServices)->motion->animate(animated, target, std::move(completion));
}

void Nimbrella::animateRestoration(const std::optional<QSet<quint32>> &restoring, std::function<void(Nimbrella &)> then)
{
    // 1.
    QList<CoverWindow *> selected;
    for (auto it = covers.cbegin(); it != covers.cend(); ++it)
        if ((!restoring || restoring->contains(it.key())) && !it.value()->usesOnlineVideo)
            selected.append(it.value());
    // 2.
    if (reducesMotion() || isSelfCheckRun() || selected.isEmpty()) {
        then(*this);
        return;
    }
    // 3.
    const RestoreButtonStyle S = RestoreButtonStyles::fromDefaults(defaults);
    // 4.
    const QUuid I = QUuid::createUuid();
    restoreButtonTransition = RestoreButtonTransition{I, std::move(then)};
    // 5. A video left on a cover would play on through the transition.
    syncYouTubePlayback(false);
    // 6. The player card leaves before the covers do.
    refreshNimboPlayer();
    // 7.
    setRestoreButtonVisible(false, true);
    // 8.
    for (CoverWindow *cover : std::as_const(covers)) {
        if (selected.contains(cover))
            cover->beginTransition(S, cover->transitionStyle == S ? cover->revealProgress : 0);
        else
            cover->settleTransition();
    }
    // 9.
    QPointer<Nimbrella> self(this);
    animateCovers(selected, 1, [self, I] {
        if (self && self->restoreButtonTransition && self->restoreButtonTransition->id == I)
            self->finishRestoreTransition();
    });
}

bool Nimbrella::finishRestoreTransition()
{
    if (!restoreButtonTransition)
        return false;
    auto finish = std::move(restoreButtonTransition->finish);
    restoreButtonTransition.reset();
    services(m_coverServices)->motion->stop();
    if (finish)
        finish(*this);
    return true;
}

// ---- Display changes and rendering ------------------------------------------------------------------

void Nimbrella::applicationDidChangeScreenParameters()
{
    // 3.
    NimboDiagnostics::shared().record(NimboDiagnostics::Event::displayConfigurationChanged,
                                      std::min<int>(restDisplays().size(), 100));
    // The workplace of the new display group comes once the group is stable.
    scheduleWorkplaceRecall();
    // 5. A verification asked before the change stays open: the cover update
    //    moves it off a cover that goes. Closed, it would take the PIN
    //    being typed nowhere, without a word.
    // 6.
    finishRestoreTransition();
    // 8. Display shortcuts follow the connected displays, also when a preview
    //    ends below; the shortcuts page follows them.
    refreshHotKeys();
    // 9. A preview whose displays left ends as its panel would end it, so the
    //    window it hid comes back and an editor's commit is answered.
    if (mode == NimboMode::preview && closePreviewWithoutDisplays())
        return;
    // 10. A display that joins a protected rest is covered with the others:
    //     left out, it would open the desktop to anyone.
    const QSet<QString> joined = restDisplayArrivals.update(
        restDisplaySession ? std::optional(restDisplaySession->id) : std::nullopt, NimboDisplay::identifiers(restDisplays()));
    if (restDisplaySession && hasProtectedRest())
        restDisplaySession->targets |= joined;
    if (!restDisplaySession)
        updateWindows(false, false);
    else
        reconcileRestDisplays(true);
    // 11.
    refreshMenu();
    displayReminderPreview();
    // 13. The settings' display pickers offer what is connected now.
    syncRestReminderDisplays();
    syncNimboPlayerDisplays();
}

bool Nimbrella::closePreviewWithoutDisplays()
{
    const QList<NimboDisplay> targets = targetDisplays();
    // 1. The schedule's displays are the preview's scope.
    if (coverLook.scheduledRestPreview && targets.isEmpty()) {
        closePreviewFromPanel(false);
        return true;
    }
    // 2.
    if (coverLook.displayStylePreview) {
        if (NimboDisplay::identifiers(restDisplays()).contains(coverLook.displayStylePreview->displayID))
            return false;
        if (displayStyleSettingsPane)
            displayStyleSettingsPane->updateDisplays(styleDisplays());
        closePreviewFromPanel(false);
        return true;
    }
    // 3.
    if (positionEditor) {
        if (!NimboDisplay::identifiers(targets).contains(positionEditor->display)) {
            restoreFromPanel();
            return true;
        }
        return false;
    }
    // 4.
    if (workDisplaySessionScope && targets.isEmpty()) {
        closePreviewFromPanel(false);
        return true;
    }
    return false;
}

void Nimbrella::refreshCoverRendering()
{
    const bool F = systemAwake && playerSessionActive && playerDisplaysAwake && !screenIsLocked;
    for (CoverWindow *cover : std::as_const(covers))
        cover->setRendersAnimatedArtwork(F);
    syncYouTubePlayback();
}

void Nimbrella::resetCoverPointer()
{
    coverPointerPosition.reset();
    if (coverPointerHidden)
        setPointerHiddenOnCovers(false);
}

// ---- Per-display presentation --------------------------------------------------------------------------

NimboCoverPresentation Nimbrella::coverPresentation() const
{
    NimboCoverPresentation::Context context;
    context.preview = mode == NimboMode::preview;
    context.blackScreen = operationMode == OperationMode::blackScreen;
    context.verifyRestore = isRestoreVerificationOn();
    const auto stored = NimboProtectedRestOptions::decode(defaults.dataValue(QString::fromLatin1(NimboProtectedRestOptions::kDefaultsKey)));
    const NimboProtectedRestOptions options = stored.value_or(NimboProtectedRestOptions::standard());
    context.protectedShowsCustomText = options.showsCustomText;
    context.protectedShowsClock = options.showsClock;
    context.randomAppearanceEnabled = NimboRandomAppearance::fromDefaults(defaults).enabled;

    NimboDisplayStyleLibrary &library = const_cast<Nimbrella *>(this)->displayStyles();
    NimboCoverStyleCatalog catalog;
    catalog.styles = library.styles();
    catalog.defaultStyleID = library.defaultStyleID();
    catalog.assignments = library.assignments();
    return NimboCoverPresentation(coverLook, NimboGlobalLook{nimboStyle, nimboAppearance, nimboText, nimboClock},
                                  std::move(catalog), context);
}

std::optional<NimboDisplayStyle> Nimbrella::assignedPresentation(const std::optional<QString> &identifier) const
{
    return coverPresentation().assignedPresentation(identifier);
}

std::pair<NimboStyle, NimboAppearance> Nimbrella::surfacePresentation(const std::optional<QString> &identifier) const
{
    return coverPresentation().surfacePresentation(identifier);
}

NimboTextConfiguration Nimbrella::presentedText(const std::optional<NimboDisplayStyle> &style,
                                                const std::optional<QString> &identifier) const
{
    return coverPresentation().presentedText(style, identifier);
}

NimboClockConfiguration Nimbrella::presentedClock(const std::optional<NimboDisplayStyle> &style,
                                                  const std::optional<QString> &identifier) const
{
    return coverPresentation().presentedClock(style, identifier);
}

bool Nimbrella::isPureBlackWakeSurface(const QString &identifier) const
{
    return coverPresentation().isPureBlackWakeSurface(identifier);
}

QSet<QString> Nimbrella::scheduleConfiguredDisplayIDs(const QList<NimboDisplay> &displays) const
{
    const QStringList ids = NimboDisplay::identifiers(keepsWorkDisplay() ? NimboWorkDisplay::targets(displays, workDisplayID())
                                                                         : NimboDisplay::targets(displays, selectedDisplays()));
    return QSet<QString>(ids.begin(), ids.end());
}

// ---- Overlays and the look of existing covers ----------------------------------------------------------

void Nimbrella::applyCurrentOverlays(CoverWindow *cover, QScreen *screen)
{
    applyCurrentOverlays(cover, screen, coverPresentation());
}

void Nimbrella::applyCurrentOverlays(CoverWindow *cover, QScreen *screen, const NimboCoverPresentation &presentation)
{
    // 1. The restore button at the bottom edge keeps the strip up to its top free of artwork.
    if (!screen)
        screen = cover->screen();
    double clearance = 0;
    if (screen && RestoreButtonPositions::fromDefaults(defaults) == RestoreButtonPosition::bottom) {
        const QRectF frame = screen->geometry(), visible = screen->availableGeometry();
        const QRectF button = RestoreButtonPositions::frame(RestoreButtonPosition::bottom, visible, QSizeF(38, 38), QPointF(0, 0));
        clearance = std::max(0.0, frame.bottom() - button.top()) + 12;
    }
    const std::optional<QString> id = cover->displayIdentifier.isEmpty() ? std::nullopt : std::optional(cover->displayIdentifier);
    // 2.
    const auto S = presentation.assignedPresentation(id);
    // 4.
    NimboTextConfiguration T = presentation.presentedText(S, id);
    // 5. A text being placed is shown, whatever would hide it, so there is something to drag.
    if (positionEditor && positionEditor->target == NimboPositionTarget::text) {
        if (NimboTextView::isBlank(T))
            T.customText = L("遮罩默认文字").left(NimboTextConfiguration::kMaxTextCharacters);
        T.enabled = true;
        if (T.opacity <= 0)
            T.opacity = 1;
    }
    // 6.
    if (coverLook.previewsTextPlaceholder && (mode == NimboMode::preview || !isRestoreVerificationOn())) {
        const QStringList scope = NimboDisplay::identifiers(targetDisplays());
        if (id && scope.contains(*id)) {
            T = nimboText;
            if (NimboTextView::isBlank(T))
                T.customText = L("遮罩默认文字").left(NimboTextConfiguration::kMaxTextCharacters);
        }
    }
    // 7.
    NimboClockConfiguration C = presentation.presentedClock(S, id);
    // 8. So is the clock of a previewed style.
    if (positionEditor && positionEditor->target == NimboPositionTarget::clock && coverLook.displayStylePreview) {
        NimboClockStyleOptions options = C.options();
        if (options.opacity <= 0)
            options.opacity = 1;
        C.styleOptions.insert(C.style, options);
        C.enabled = true;
    }
    // 10.
    delete cover->textOverlay.data();
    delete cover->clockOverlay.data();
    // 11. An online video has its own controls where the overlays would lie.
    QWidget *surface = cover->currentSurface();
    if (surface && !qobject_cast<NimboYouTubeCoverView *>(surface))
        addOverlays(cover, surface, T, C, clearance);
    // 12. The battery card keeps clear of the text and clock just drawn.
    applyBattery(cover);
    // 13. A countdown moved by the new overlays shows so at once, not at the next tick.
    if (screen)
        refreshTimedRestCountdown(cover, screen, m_platform.clock().now());
    // 14.
    if (positionEditor && cover->isVisible())
        cover->focusPositionEditor();
}

void Nimbrella::addOverlays(CoverWindow *cover, QWidget *surface, const NimboTextConfiguration &T,
                            const NimboClockConfiguration &C, double clearance)
{
    const bool textShown = T.enabled && T.opacity > 0 && !NimboTextView::isBlank(T);
    if (textShown) {
        auto *text = new NimboTextView(T, C.isVisible() && C.options().position == NimboClockPosition::automatic, clearance,
                                       m_platform.clock());
        text->setRenderingEnabled(cover->rendersAnimatedArtwork());
        CoverWindow::fill(surface, text);
        text->updateAnimation();
        cover->textOverlay = text;
    }
    if (C.isVisible()) {
        std::optional<NimboColor> backdrop;
        if (cover->appliedStyle == NimboStyle::solid) {
            const QColor c = cover->nimboBackground;
            backdrop = NimboColor{c.redF(), c.greenF(), c.blueF()};
        }
        auto *clock = new NimboClockView(C, textShown, clearance, backdrop, m_platform.clock());
        clock->followSession(m_platform.sessionMonitor());
        clock->setRenderingEnabled(cover->rendersAnimatedArtwork());
        CoverWindow::fill(surface, clock);
        clock->updateAnimation();
        cover->clockOverlay = clock;
    }
    enableOverlayEditing(cover);
}

void Nimbrella::followBlurAvailability()
{
    WindowEffects *effects = m_platform.windowEffects();
    if (!effects)
        return;
    QPointer<Nimbrella> self(this);
    effects->onBlurAvailabilityChanged = [self] {
        if (!self)
            return;
        // Frost over real blur, or opaque frost where nothing blurs any more.
        const NimboCoverPresentation presentation = self->coverPresentation();
        for (CoverWindow *cover : std::as_const(self->covers)) {
            if (cover->appliedStyle != NimboStyle::frosted)
                continue;
            const auto [kind, appearance] = presentation.surfacePresentation(cover->displayIdentifier);
            cover->applyStyle(kind, appearance, self->youTubeVideo(kind, appearance));
            self->applyCurrentOverlays(cover, nullptr, presentation);
        }
    };
}

void Nimbrella::applyNimboAppearance()
{
    const NimboCoverPresentation presentation = coverPresentation();
    // 1.
    QList<NimboDisplay> covered;
    for (const NimboDisplay &d : NimboDisplay::connected(m_platform.displays()))
        if (covers.contains(d.displayID))
            covered.append(d);
    // 2-4.
    assignMediaAudio(covered, [&] {
        for (CoverWindow *cover : std::as_const(covers)) {
            const auto [kind, appearance] = presentation.surfacePresentation(cover->displayIdentifier);
            const std::optional<NimboYouTubeVideo> video = youTubeVideo(kind, appearance);
            // An unchanged look keeps its surface, so its animation runs on.
            if (cover->appliedStyle != kind || cover->appliedAppearance != appearance)
                cover->applyStyle(kind, appearance, video);
            // An online video's own controls need the mouse.
            cover->setIgnoresMouseEvents(!cover->onlineVideoSurface() && coverMousePassesThrough()
                                         && !restoreAuthenticationPending());
            applyCurrentOverlays(cover, nullptr, presentation);
        }
    });
    // 5.
    syncYouTubePlayback();
    // 6. The panel's look and place follow the new surfaces (an online video's
    //    controls, for one).
    if (!covers.isEmpty())
        syncRestorePanel(visibleCoveredDisplays());
    // 7, 8.
    if (replacesCardsNow()) {
        refreshAgendaPresentation();
        refreshNimboPlayer();
    }
}

// The restore-protection members of the application controller: restore
// verification by system authentication or restore PIN, the PIN challenge
// on the covers, the restore button with its panel, and the pointer over
// the covers.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/media/NimboYouTubeCoverView.h"
#include "main/restore/NimboOfflinePINPanel.h"
#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboPINField.h"
#include "main/restore/NimboRestorePINStore.h"
#include "main/restore/PointerMotionWatch.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestoreButtonPosition.h"
#include "main/restore/RestorePanel.h"
#include "main/restore/RestoreSettingKeys.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/OwnerAuthentication.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {
using RestoreSettingKeys::kPINLength;
using RestoreSettingKeys::kVerifyRestore;

constexpr double kPointerHideAfter = 3.0;
// Where the pointer is taken to be once it left the covers for a place the
// session does not tell: over no display.
constexpr QPoint kPointerOffTheCovers(-(1 << 28), -(1 << 28));

// A challenge's frame in its cover's layout rectangle L (y downward): its
// bottom centre at the restore panel's, else 32 above L's bottom; kept 8
// from the sides and 12 from top and bottom where it fits.
QRect challengeFrame(const QRect &L, QSize size, const std::optional<QPoint> &panelBottom)
{
    const int w = std::min(size.width(), std::max(L.width() - 16, 1)), h = size.height();
    int x, y;
    if (panelBottom) {
        x = panelBottom->x() - w / 2;
        y = panelBottom->y() - h;
    } else {
        x = L.center().x() + 1 - w / 2;
        y = L.bottom() + 1 - 32 - h;
    }
    x = std::max(L.left() + 8, std::min(x, L.right() + 1 - w - 8));
    y = std::max(L.top() + 12, std::min(y, L.bottom() + 1 - h - 12));
    return {x, y, w, h};
}

QRect placedChallenge(const CoverWindow *cover, QSize size, const std::optional<QPoint> &panelBottom)
{
    return cover->clearOfArtwork(challengeFrame(cover->rect(), size, panelBottom));
}
} // namespace

// ---- State ---------------------------------------------------------------------------

RestoreAuthentication &Nimbrella::restoreAuthentication()
{
    if (!m_restoreAuthentication) {
        OwnerAuthentication &owner = m_platform.ownerAuthentication();
        QPointer<Nimbrella> self(this);
        m_restoreAuthentication = std::make_unique<RestoreAuthentication>([&owner, self] {
            auto context = std::make_unique<NimboOwnerPasswordPrompt::Context>(owner);
            // On the cover where the restore button was, else under the pointer.
            context->cover = [self]() -> CoverWindow * {
                if (!self)
                    return nullptr;
                const RestorePanel *panel = self->m_restorePanel;
                return self->coverForPrompt(panel && panel->isOnScreen() ? panel->screenFrame().center()
                                            : self->pointerLocation ? self->pointerLocation() : QCursor::pos());
            };
            return context;
        });
        m_restoreAuthentication->onUnavailable = [] {
            NimboDiagnostics::shared().record(NimboDiagnostics::Event::restoreVerificationUnavailable);
            QApplication::beep();
        };
    }
    return *m_restoreAuthentication;
}

NimboRestorePINStore &Nimbrella::restorePINStore()
{
    if (!m_restorePINStore)
        m_restorePINStore = std::make_unique<NimboRestorePINStore>(m_platform.secretStore(), QString::fromLatin1(AppPaths::kBundleIdentifier));
    return *m_restorePINStore;
}

bool Nimbrella::restoreAuthenticationPending() const
{
    return m_restoreAuthentication && m_restoreAuthentication->isPending();
}

bool Nimbrella::isRestoreVerificationOn() const
{
    const bool stored = defaults.boolValue(kVerifyRestore);
    if (!restDisplaySession)
        return stored;
    if (stored)
        m_protectedRestSessionID = restDisplaySession->id;
    return stored || m_protectedRestSessionID == restDisplaySession->id;
}

bool Nimbrella::verifiesProtectedRest() const { return mode != NimboMode::preview && isRestoreVerificationOn(); }

bool Nimbrella::hasProtectedRest() const { return verifiesProtectedRest() && restDisplaySession.has_value(); }

std::optional<int> Nimbrella::restorePINLength() const
{
    const QVariant value = defaults.value(kPINLength);
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        return std::nullopt;
    const qint64 length = value.toLongLong();
    return (length == 4 || length == 6) ? std::optional(int(length)) : std::nullopt;
}

// ---- Verification ------------------------------------------------------------------------

void Nimbrella::verifyRestore(const QString &reason, std::function<void(Nimbrella &)> then)
{
    // 1.
    if (screenIsLocked)
        return;
    QPointer<Nimbrella> self(this);
    auto done = [self, then = std::move(then)](bool success) {
        // 4.
        if (self && success && !self->screenIsLocked && then)
            then(*self);
    };
    // 2, 3. A PIN whose record cannot be read would leave every check
    //       unavailable and the covers up for good: the owner's password
    //       stands in for it then.
    const std::optional<int> length = restorePINLength();
    if (!length || !restorePINStore().isReadable(*length)) {
        requestRestAuthentication(reason, done);
        return;
    }
    requestPIN(*length, nullptr, done);
}

bool Nimbrella::requestRestAuthentication(const QString &reason, std::function<void(bool)> completion)
{
    QPointer<Nimbrella> self(this);
    const bool requested = restoreAuthentication().request(
        reason, [self] { if (self) self->setAuthenticationPresentation(true, false); },
        [self, completion = std::move(completion)](bool success) {
            if (self) {
                self->setAuthenticationPresentation(false, false);
                self->refreshKeyboardProtection();
            }
            if (completion)
                completion(success);
        });
    // The prompt shows now: it takes the keyboard.
    if (requested)
        refreshKeyboardProtection();
    return requested;
}

void Nimbrella::cancelRestoreVerification()
{
    if (restoreAuthenticationPending())
        restoreAuthentication().cancel();
}

bool Nimbrella::requestPIN(int length, QWidget *parent, std::function<void(bool)> completion)
{
    // 1.
    if (screenIsLocked || (parent && SettingsSheet::attachedSheet(parent)))
        return false;
    QPointer<Nimbrella> self(this);
    QPointer<QWidget> parentWindow(parent);
    const bool hasParent = parent != nullptr;

    // 6. Ending the request tears the presentation down, then reports.
    auto ended = [self, hasParent, completion = std::move(completion)](bool success) {
        if (!self)
            return;
        if (NimboPINChallengeView *challenge = self->activePINChallenge.data()) {
            for (CoverWindow *cover : std::as_const(self->covers))
                if (cover->pinChallenge == challenge)
                    cover->pinChallenge.clear();
            challenge->clearInput();
            challenge->hide();
            challenge->deleteLater();
        }
        self->activePINChallenge.clear();
        if (QWidget *panel = self->pinFallbackPanel.data()) {
            panel->hide();
            panel->deleteLater();
        }
        self->pinFallbackPanel.clear();
        if (auto *sheet = qobject_cast<QDialog *>(self->m_pinSheet.data()))
            SettingsSheet::end(sheet, success ? QDialog::Accepted : QDialog::Rejected);
        self->m_pinSheet.clear();
        if (!hasParent) {
            self->setAuthenticationPresentation(false, true);
            self->syncRestorePanel(self->visibleCoveredDisplays());
        }
        if (completion)
            completion(success);
    };

    // 3. The presentation step.
    auto present = [self, length, parentWindow, hasParent](std::function<void(bool)> finish) -> bool {
        if (!self)
            return false;
        Nimbrella &c = *self;
        const NimboRestorePIN::Moment now = NimboRestorePIN::Moment::now(c.m_platform.clock());
        const auto cooldown = c.restorePINStore().cooldown(length, now);
        // 4. Verify function.
        auto verify = [self, length](const QString &pin) {
            if (!self || self->screenIsLocked || !self->restoreAuthenticationPending())
                return NimboRestorePIN::Result::unavailable();
            return self->restorePINStore().verify(pin, length, NimboRestorePIN::Moment::now(self->m_platform.clock()));
        };
        // 5. Finish function: a sheet reports only through its own end.
        auto challengeFinish = [self, hasParent, finish](bool success) {
            if (!self)
                return;
            if (auto *sheet = qobject_cast<QDialog *>(self->m_pinSheet.data()); sheet && SettingsSheet::parentWindow(sheet)) {
                SettingsSheet::end(sheet, success ? QDialog::Accepted : QDialog::Rejected);
                return;
            }
            finish(hasParent ? false : success);
        };
        auto *challenge = new NimboPINChallengeView(c.m_platform.clock(), length, !hasParent, cooldown, verify, challengeFinish);
        if (hasParent) {
            if (!parentWindow)
                return false;
            auto *sheet = new QDialog;
            sheet->setWindowTitle(L("验证 Nimbrella PIN"));
            challenge->setParent(sheet);
            challenge->move(16, 14);
            sheet->setFixedSize(challenge->width() + 32, challenge->height() + 28);
            c.activePINChallenge = challenge;
            c.m_pinSheet = sheet;
            SettingsSheet::begin(parentWindow, sheet, [finish](int response) { finish(response == QDialog::Accepted); });
            challenge->field()->setFocus();
            return true;
        }
        return c.placeChallenge(challenge);
    };
    return restoreAuthentication().requestPIN(present, ended);
}

// The visible cover containing `anchor`, else the leftmost visible one (left
// edges ascending, equal edges in their order); none without a visible cover.
CoverWindow *Nimbrella::coverForPrompt(const QPoint &anchor) const
{
    QList<CoverWindow *> candidates;
    for (CoverWindow *cover : std::as_const(covers))
        if (cover->isVisible())
            candidates.append(cover);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CoverWindow *a, const CoverWindow *b) { return a->geometry().left() < b->geometry().left(); });
    for (CoverWindow *cover : std::as_const(candidates))
        if (cover->geometry().contains(anchor))
            return cover;
    return candidates.isEmpty() ? nullptr : candidates.first();
}

// Places a PIN challenge on the cover under the restore panel or the pointer
// (else the leftmost), or in the offline panel when no cover can take it.
bool Nimbrella::placeChallenge(NimboPINChallengeView *challenge)
{
    // 1.
    const bool attached = m_restorePanel && m_restorePanel->isOnScreen() && restoreButtonVisible;
    const QRect panelFrame = attached ? m_restorePanel->screenFrame() : QRect();
    const QPoint anchor = attached ? panelFrame.center() : (pointerLocation ? pointerLocation() : QCursor::pos());
    // 2.
    CoverWindow *host = coverForPrompt(anchor);
    // The challenge takes the keyboard: a click on its cover's restore button
    // gives it, else it is asked for; where the session lets no program move
    // it between its own windows, the challenge opens on the cover that has it.
    if (host && host != m_restoreClickCover && !m_platform.displays().giveCoverKeyboard(host->windowHandle()))
        for (CoverWindow *cover : std::as_const(covers))
            if (cover->isVisible() && cover->windowHandle() && cover->windowHandle() == QGuiApplication::focusWindow())
                host = cover;
    const bool onPanelCover = attached && m_restorePanel->cover() == host;

    if (!host) {
        // Offline panel.
        if (m_platform.displays().displays().isEmpty()) {
            delete challenge;
            return false;
        }
        auto *panel = new NimboOfflinePINPanel(challenge);
        pinFallbackPanel = panel;
        activePINChallenge = challenge;
        setAuthenticationPresentation(true, true);
        panel->present();
        challenge->field()->setFocus();
        return true;
    }
    // 3.
    challenge->updateOverlayBackdrop(host->appliedStyle == NimboStyle::solid ? std::optional(host->nimboBackground) : std::nullopt);
    // 4.
    const std::optional<QPoint> panelBottom =
        onPanelCover ? std::optional(host->mapFromGlobal(QPoint(panelFrame.center().x(), panelFrame.bottom() + 1))) : std::nullopt;
    // 5.
    host->addControl(challenge);
    challenge->setGeometry(placedChallenge(host, challenge->size(), panelBottom));
    // Its Cancel comes under the restore button just clicked.
    if (onPanelCover)
        challenge->holdOpeningClicksAt(QRect(host->mapFromGlobal(panelFrame.topLeft()), panelFrame.size()));
    challenge->show();
    host->pinChallenge = challenge;
    activePINChallenge = challenge;
    setAuthenticationPresentation(true, true);
    host->makeKey();
    challenge->field()->setFocus();
    return true;
}

NimboOwnerPasswordPrompt *Nimbrella::ownerPasswordPrompt()
{
    auto *context = m_restoreAuthentication ? dynamic_cast<NimboOwnerPasswordPrompt::Context *>(m_restoreAuthentication->context())
                                            : nullptr;
    return context ? context->prompt() : nullptr;
}

// The keyboard went to another cover (a click there, where the desktop
// focuses whatever is clicked): the open challenge or password prompt moves
// to that cover with what was typed, so typing goes on where it is seen.
QWidget *Nimbrella::moveVerificationTo(CoverWindow *to)
{
    QWidget *field = nullptr;
    if (NimboPINChallengeView *challenge = activePINChallenge.data()) {
        auto *from = qobject_cast<CoverWindow *>(challenge->parentWidget());
        if (!from || from == to)
            return nullptr;
        from->pinChallenge.clear();
        to->addControl(challenge);
        challenge->setGeometry(placedChallenge(to, challenge->size(), std::nullopt));
        challenge->show();
        to->pinChallenge = challenge;
        field = challenge->field();
    } else if (NimboOwnerPasswordPrompt *prompt = ownerPasswordPrompt()) {
        auto *from = qobject_cast<CoverWindow *>(prompt->parentWidget());
        if (!from || from == to)
            return nullptr;
        from->passwordPrompt.clear();
        to->addControl(prompt);
        prompt->setGeometry(to->clearOfArtwork(QRect(to->rect().center() - QPoint(prompt->width() / 2, prompt->height() / 2), prompt->size())));
        prompt->show();
        to->passwordPrompt = prompt;
        field = prompt->passwordField();
    }
    if (!field)
        return nullptr;
    to->makeKey();
    field->setFocus();
    refreshKeyboardProtection();
    return field;
}

bool Nimbrella::joinedPrompt(const CoverWindow *cover) const
{
    return std::any_of(m_coversJoinedPrompt.cbegin(), m_coversJoinedPrompt.cend(),
                       [cover](const QPointer<CoverWindow> &joined) { return joined && joined == cover; });
}

// The keyboard came to a cover the open prompt does not follow: it goes back
// to the prompt's cover and field.
QWidget *Nimbrella::keepVerificationWhereItIs()
{
    QWidget *field = nullptr;
    if (NimboPINChallengeView *challenge = activePINChallenge.data())
        field = challenge->field();
    else if (NimboOwnerPasswordPrompt *prompt = ownerPasswordPrompt())
        field = prompt->passwordField();
    auto *host = field ? qobject_cast<CoverWindow *>(field->window()) : nullptr;
    if (!host || !covers.values().contains(host))
        return nullptr;
    host->makeKey();
    field->setFocus();
    return field;
}

void Nimbrella::setAuthenticationPresentation(bool active, bool inlinePIN)
{
    Q_UNUSED(inlinePIN);
    // 1.
    if (active) {
        m_coversJoinedPrompt.clear();
        coverPointerPosition.reset();
        if (coverPointerHidden)
            setPointerHiddenOnCovers(false);
        // A PIN or password prompt never opens beneath a reminder card.
        if (!reminderToasts.isEmpty() && !coverLook.previewsReminder)
            dismissReminderToasts(false);
        // A cover caught in a reveal goes back to fully covered.
        for (CoverWindow *cover : std::as_const(covers))
            if (cover->transitionStyle)
                cover->settleTransition();
    }
    // 2-4. The owner's password dialog and the PIN need the mouse on the covers.
    for (CoverWindow *cover : std::as_const(covers))
        cover->setIgnoresMouseEvents(!active && coverMousePassesThrough());
    // 5.
    restoreButtonAuthenticationActive = active;
    // 6.
    if (!active && !covers.isEmpty()) {
        restoreButtonLastActivity = m_platform.clock().uptime();
        setRestoreButtonVisible(true, true);
    } else if (active && m_restorePanel) {
        restoreButtonVisible = false;
        m_restorePanel->fade(false, 0);
    }
    // 7.
    const QDateTime now = m_platform.clock().now();
    refreshTimedRestCountdowns(now);
    syncYouTubePlayback(false);
    // 8. A short rest that ran out during the verification ends now.
    QPointer<Nimbrella> self(this);
    if (!active) {
        if (std::any_of(covers.cbegin(), covers.cend(), [](const CoverWindow *c) { return c->usesOnlineVideo; }))
            syncRestorePanel(visibleCoveredDisplays());
        QMetaObject::invokeMethod(this, [self] { if (self) self->refreshTimedRest(self->m_platform.clock().now()); },
                                  Qt::QueuedConnection);
    }
    // 9.
    if (!isSelfCheckRun())
        refreshUpdateInterruptionPolicy();
    // 10. Reminders that came meanwhile wait for nothing else.
    if (!active && !queuedNimboReminders.isEmpty())
        QMetaObject::invokeMethod(this, [self] { if (self) self->refreshRestReminderCards(false); }, Qt::QueuedConnection);
    // 11.
    refreshMenu();
    // 12.
    refreshAgendaAndPlayerCards();
    // The button goes where the pointer went meanwhile.
    if (!active && isPointerTracking())
        tickPointerTracking();
}

// ---- Restore button and panel --------------------------------------------------------------

RestorePanel *Nimbrella::restorePanel() const { return m_restorePanel; }

RestoreButton *Nimbrella::restoreButton() const
{
    return m_restorePanel ? m_restorePanel->findChild<RestoreButton *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void Nimbrella::showRestoreButton(const NimboDisplay &display)
{
    // 1.
    //    The panel lives inside the cover it shows on, and goes with it.
    if (!m_restorePanel) {
        m_restorePanel = new RestorePanel(L("Nimbrella — 恢复显示"));
        connect(this, &QObject::destroyed, m_restorePanel.data(), &QObject::deleteLater);
    }
    // 2. The on-cover position editor's controls take the panel.
    if (positionEditor) {
        showPositionEditorControls(m_restorePanel, covers.value(display.displayID), display.info.visibleFrame,
                                   positionEditor->target);
        return;
    }
    delete m_restorePanel->findChild<QWidget *>(QStringLiteral("positionEditorStrip"), Qt::FindDirectChildrenOnly);
    // 3.
    QString title;
    if (mode == NimboMode::preview)
        title = L("关闭预览");
    else if (timedRest && timedRest->isComplete)
        title = L("小憩已结束 · 恢复显示");
    else if (covers.size() == 1)
        title = L("恢复单屏按钮");
    else
        title = L("恢复全部显示");
    // 4.
    delete restoreButton();
    auto *button = new RestoreButton(title, m_restorePanel);
    QPointer<Nimbrella> self(this);
    connect(button, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        self->m_restoreClickCover = self->m_restorePanel ? self->m_restorePanel->cover() : nullptr;
        self->restoreFromPanel();
        if (self)
            self->m_restoreClickCover.clear();
    });
    // The desktop's contrast changing while it shows restyles it where it is.
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, button, [self] {
        if (!self || !self->m_restorePanel)
            return;
        for (const NimboDisplay &d : self->restDisplays())
            if (self->covers.value(d.displayID) == self->m_restorePanel->cover()) {
                self->positionRestoreButton(d);
                return;
            }
    });
    // 5.
    const CoverWindow *cover = covers.value(display.displayID);
    button->applyStyle(cover && cover->usesOnlineVideo, restoreButtonImageStyle());
    button->show();
    positionRestoreButton(display);
    // 6.
    if (restoreButtonAuthenticationActive)
        return;
    restoreButtonPointer = pointerLocation ? pointerLocation() : QCursor::pos();
    restoreButtonLastActivity = m_platform.clock().uptime();
    if (!m_restorePanel->isOnScreen()) {
        setRestoreButtonVisible(false, false);
        m_restorePanel->orderIn();
    }
    setRestoreButtonVisible(true, true);
    startPointerTracking();
}

// A finished short rest says so in words, whatever symbol the user chose.
std::optional<RestoreButtonStyle> Nimbrella::restoreButtonImageStyle() const
{
    if (timedRest && timedRest->isComplete)
        return std::nullopt;
    return RestoreButtonStyles::fromDefaults(defaults);
}

void Nimbrella::positionRestoreButton(const NimboDisplay &display)
{
    RestoreButton *button = restoreButton();
    if (!m_restorePanel || !button)
        return;
    const CoverWindow *cover = covers.value(display.displayID);
    const bool video = cover && cover->usesOnlineVideo;
    // Over a video, and where the desktop asks for more contrast, the
    // button is the solid light one with its title.
    const bool highContrast = video || NimboAccessibilityDisplayOptions::shared().shouldIncreaseContrast();
    if (button->usesHighContrastStyle() != highContrast)
        button->applyStyle(highContrast, restoreButtonImageStyle());
    const QRect frame = restoreButtonFrame(display, button->preferredSize());
    // Where the pointer goes untold over covers that let clicks through, each
    // cover still hears it where the button would come to it.
    for (const NimboDisplay &d : restDisplays())
        if (CoverWindow *cover = covers.value(d.displayID)) {
            const QRect place = d.displayID == display.displayID ? frame : restoreButtonFrame(d, frame.size());
            cover->setPointerArea(QRect(cover->mapFromGlobal(place.topLeft()), place.size()));
        }
    if (CoverWindow *host = covers.value(display.displayID))
        m_restorePanel->place(host, frame);
    button->setGeometry(QRect(QPoint(0, 0), frame.size()));
}

QRect Nimbrella::restoreButtonFrame(const NimboDisplay &display, QSize size) const
{
    const CoverWindow *cover = covers.value(display.displayID);
    if (cover && cover->usesOnlineVideo) {
        // Clear of the video's own controls: centred in a 58-point band at the bottom.
        const QRect safe = display.frame();
        return QRect(safe.center().x() + 1 - size.width() / 2, safe.bottom() + 1 - 58 + (58 - size.height()) / 2, size.width(),
                     size.height());
    }
    const QRect visible = display.info.visibleFrame.isEmpty() ? display.frame() : display.info.visibleFrame;
    return RestoreButtonPositions::frame(RestoreButtonPositions::fromDefaults(defaults), QRectF(visible), QSizeF(size),
                                         RestoreButtonPositions::customPoint(defaults), QRectF(display.frame()))
        .toRect();
}

double Nimbrella::restoreButtonQuietSeconds() const { return mode == NimboMode::preview ? 1.8 : 3.0; }

void Nimbrella::setRestoreButtonVisible(bool visible, bool animated)
{
    // 1.
    if (!m_restorePanel)
        return;
    // 2.
    const bool was = restoreButtonVisible;
    restoreButtonVisible = visible;
    scheduleNextPointerCheck();
    // 3.
    if (was == visible && animated) {
        m_restorePanel->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
        return;
    }
    // 4.
    double duration = 0;
    if (animated && was != visible && !reducesMotion() && !isSelfCheckRun())
        duration = visible ? 0.27 : 0.32;
    // 5. The panel ignores the mouse as soon as it is to be hidden.
    m_restorePanel->fade(visible, int(duration * 1000));
}

void Nimbrella::syncRestorePanel(const QList<NimboDisplay> &displays)
{
    // The covers changed: keyboard protection follows them.
    refreshKeyboardProtection();
    const QPoint pointer = pointerLocation ? pointerLocation() : QCursor::pos();
    if (m_pointerWatch)
        m_trackedPointer = pointer;
    // 1.
    updateCoverPointer(m_platform.clock().uptime(), pointer);
    // 2.
    if (restoreButtonAuthenticationActive || restoreAuthenticationPending() || restoreButtonTransition)
        return;
    // 3. An online video that plays has its own controls; a paused one
    //    leaves its bottom band to the button.
    QList<NimboDisplay> candidates;
    for (const NimboDisplay &d : displays) {
        const CoverWindow *cover = covers.value(d.displayID);
        const NimboYouTubeCoverView *video = cover ? cover->onlineVideoSurface() : nullptr;
        if (!video || !video->isPlaying())
            candidates.append(d);
    }
    // 4.
    if (!candidates.isEmpty()) {
        const NimboDisplay *chosen = &candidates.first();
        for (const NimboDisplay &d : std::as_const(candidates))
            if (d.frame().contains(pointer)) {
                chosen = &d;
                break;
            }
        showRestoreButton(*chosen);
        return;
    }
    // 5.
    if (!displays.isEmpty())
        startPointerTracking();
    else
        stopPointerTracking();
    restoreButtonVisible = false;
    if (m_restorePanel)
        m_restorePanel->orderOut();
}

void Nimbrella::startPointerTracking()
{
    if (m_pointerWatch)
        return;
    m_pointerWatch = std::make_unique<PointerMotionWatch>();
    connect(m_pointerWatch.get(), &PointerMotionWatch::moved, this, &Nimbrella::trackPointer);
    // Off the program's windows the events stop: one look says where it
    // went, where the session tells; elsewhere it is over none of them.
    connect(m_pointerWatch.get(), &PointerMotionWatch::left, this, [this] {
        if (pointerLocation || m_platform.displays().tellsPointerEverywhere())
            trackPointer(pointerLocation ? pointerLocation() : QCursor::pos());
        else
            trackPointer(kPointerOffTheCovers);
    });
    m_pointerCheck = m_platform.clock().createTimer();
    m_pointerCheck->setSingleShot(true);
    connect(m_pointerCheck.get(), &ClockTimer::timeout, this, &Nimbrella::tickPointerTracking);
    m_trackedPointer = restoreButtonPointer;
    scheduleNextPointerCheck();
}

void Nimbrella::stopPointerTracking()
{
    m_pointerWatch.reset();
    m_pointerCheck.reset();
    m_trackedPointer.reset();
}

void Nimbrella::tickPointerTracking()
{
    // Covers that let clicks through get no pointer events: only then is the
    // pointer asked for, and not while a cover moves, as the answer would
    // wait behind the cover's frames; nor where the session tells it only
    // over the program's windows, whose events said all there is.
    const bool clicksThrough = std::any_of(covers.cbegin(), covers.cend(), [](const CoverWindow *c) { return c->ignoresMouseEvents(); });
    const bool moving = std::any_of(covers.cbegin(), covers.cend(), [](const CoverWindow *c) { return c->transitionStyle.has_value(); });
    const bool told = pointerLocation || m_platform.displays().tellsPointerEverywhere();
    if ((clicksThrough && !moving && told) || !m_trackedPointer)
        trackPointer(pointerLocation ? pointerLocation() : QCursor::pos());
    else
        trackPointer(*m_trackedPointer);
}

void Nimbrella::trackPointer(const QPoint &pointer)
{
    m_trackedPointer = pointer;
    // While a cover moves in or out nothing here may act on it.
    const bool moving = std::any_of(covers.cbegin(), covers.cend(), [](const CoverWindow *c) { return c->transitionStyle.has_value(); });
    if (!moving) {
        // 1.
        const double now = m_platform.clock().uptime();
        // 3, 4.
        updateCoverPointer(now, pointer);
        updateRestoreButton(now, pointer);
        updateAgendaCloseHover(pointer);
        // Where the covers let clicks through, the restore button still takes them.
        for (CoverWindow *cover : std::as_const(covers))
            cover->updateMouseThrough(pointer);
    }
    scheduleNextPointerCheck();
}

// The next time something changes without the pointer moving: a quiet spell
// ending, or the next look while covers move or let clicks through.
void Nimbrella::scheduleNextPointerCheck()
{
    if (!m_pointerCheck)
        return;
    const double now = m_platform.clock().uptime();
    double wait = INFINITY;
    for (const CoverWindow *cover : std::as_const(covers))
        if (cover->transitionStyle || cover->ignoresMouseEvents())
            wait = 0.1;
    if (restoreButtonVisible && m_restorePanel && m_restorePanel->isOnScreen() && RestoreButtonPositions::autoHides(defaults))
        wait = std::min(wait, restoreButtonLastActivity + restoreButtonQuietSeconds() - now);
    if (coverPointerPosition && !coverPointerHidden)
        wait = std::min(wait, coverPointerLastActivity + kPointerHideAfter - now);
    if (std::isinf(wait)) {
        m_pointerCheck->stop();
        return;
    }
    m_pointerCheck->start(std::max<qint64>(1, qint64(std::ceil(wait * 1000))));
}

void Nimbrella::updateRestoreButton(double now, const QPoint &pointer)
{
    // 2.
    if (restoreButtonAuthenticationActive || restoreButtonTransition || !m_restorePanel || !m_restorePanel->isOnScreen())
        return;
    // 3. A movement over a cover brings the button to that cover's screen.
    const bool moved = restoreButtonPointer != pointer;
    restoreButtonPointer = pointer;
    if (moved) {
        for (const NimboDisplay &d : restDisplays()) {
            CoverWindow *cover = covers.value(d.displayID);
            if (!cover || cover->transitionStyle || !cover->geometry().contains(pointer))
                continue;
            // A playing video has its own controls; a paused one takes the button.
            if (const NimboYouTubeCoverView *video = cover->onlineVideoSurface(); video && video->isPlaying())
                continue;
            positionRestoreButton(d);
            restoreButtonLastActivity = now;
            setRestoreButtonVisible(true, true);
            break;
        }
    }
    // 4.
    if (!RestoreButtonPositions::autoHides(defaults)) {
        if (!restoreButtonVisible)
            setRestoreButtonVisible(true, true);
        restoreButtonLastActivity = now;
        return;
    }
    // 5. Hovering keeps the button, except where the pointer hides in black-screen mode.
    if (restoreButtonVisible && m_restorePanel->screenFrame().contains(pointer)
        && !(operationMode == OperationMode::blackScreen && defaults.boolValue(QStringLiteral("hidePointerInBlackScreen"))))
        restoreButtonLastActivity = now;
    // 6. A finished short rest keeps telling the person they may come back.
    if (timedRest && timedRest->isComplete)
        return;
    // 7.
    for (CoverWindow *cover : std::as_const(covers))
        if (cover->usesOnlineVideo && cover->geometry().contains(m_restorePanel->screenFrame().center()))
            return;
    // 8. Without sight of it the keyboard is what finds it: it stays.
    if (restoreButtonVisible && now - restoreButtonLastActivity >= restoreButtonQuietSeconds() && !holdsRestKeyboard())
        setRestoreButtonVisible(false, true);
}

void Nimbrella::setPointerHiddenOnCovers(bool hidden)
{
    coverPointerHidden = hidden;
    // The self-check never hides or shows the system pointer.
    if (isSelfCheckRun())
        return;
    for (CoverWindow *cover : std::as_const(covers)) {
        if (hidden)
            cover->setCursor(Qt::BlankCursor);
        else
            cover->unsetCursor();
    }
    // A cover that lets clicks through shows the cursor of the window
    // beneath: where the session can, the pointer hides everywhere.
    m_platform.displays().setPointerHidden(hidden);
}

void Nimbrella::updateCoverPointer(double now, const QPoint &pointer)
{
    // 1.
    const bool may = defaults.boolValue(QStringLiteral("hidePointerInBlackScreen")) && !screenIsLocked
        && !restoreAuthenticationPending() && !restoreButtonAuthenticationActive && !restoreButtonTransition
        && !coverLook.positionEditorOpen && !QApplication::activeModalWidget();
    // 2.
    bool over = false;
    if (may)
        for (CoverWindow *cover : std::as_const(covers))
            if (cover->isVisible() && !cover->transitionStyle && cover->geometry().contains(pointer))
                over = true;
    if (over) {
        // 3.
        const bool buttonHeld = QApplication::mouseButtons() != Qt::NoButton;
        if (coverPointerPosition && coverPointerPosition->toPoint() == pointer && !buttonHeld) {
            if (now - coverPointerLastActivity >= kPointerHideAfter && !coverPointerHidden)
                setPointerHiddenOnCovers(true);
            return;
        }
        coverPointerPosition = QPointF(pointer);
        coverPointerLastActivity = now;
    } else {
        // 4.
        coverPointerPosition.reset();
    }
    // 5.
    if (coverPointerHidden)
        setPointerHiddenOnCovers(false);
}

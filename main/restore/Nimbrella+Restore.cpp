// The restore-protection members of the application controller: restore
// verification by system authentication or restore PIN, the PIN challenge
// on the covers, the restore button with its panel, and the pointer over
// the covers.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/restore/NimboOfflinePINPanel.h"
#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboPINField.h"
#include "main/restore/NimboRestorePINStore.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestoreButtonPosition.h"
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
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindow>

namespace {
using RestoreSettingKeys::kPINLength;
using RestoreSettingKeys::kVerifyRestore;

// Opacity alone hides nothing where no compositor runs: a faded-out panel
// also gets a window shape that leaves nothing of it on the screen.
void setRestorePanelShape(QWidget *panel, bool shown)
{
    if (shown)
        panel->clearMask();
    else
        panel->setMask(QRegion(-1, -1, 1, 1));
}

constexpr double kPointerHideAfter = 3.0;
} // namespace

// ---- State ---------------------------------------------------------------------------

RestoreAuthentication &Nimbrella::restoreAuthentication()
{
    if (!m_restoreAuthentication) {
        OwnerAuthentication &owner = m_platform.ownerAuthentication();
        m_restoreAuthentication = std::make_unique<RestoreAuthentication>(
            [&owner] { return std::make_unique<NimboOwnerPasswordPrompt::Context>(owner); });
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
    return restoreAuthentication().request(
        reason, [self] { if (self) self->setAuthenticationPresentation(true, false); },
        [self, completion = std::move(completion)](bool success) {
            if (self)
                self->setAuthenticationPresentation(false, false);
            if (completion)
                completion(success);
        });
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

// Places a PIN challenge on the cover under the restore panel or the pointer
// (else the leftmost), or in the offline panel when no cover can take it.
bool Nimbrella::placeChallenge(NimboPINChallengeView *challenge)
{
    // 1.
    const bool attached = m_restorePanel && m_restorePanel->isVisible() && restoreButtonVisible;
    const QPoint anchor = attached ? m_restorePanel->geometry().center() : (pointerLocation ? pointerLocation() : QCursor::pos());
    // 2. Left edges ascending; equal edges keep their order.
    QList<CoverWindow *> candidates;
    for (CoverWindow *cover : std::as_const(covers))
        if (cover->isVisible())
            candidates.append(cover);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CoverWindow *a, const CoverWindow *b) { return a->geometry().left() < b->geometry().left(); });
    CoverWindow *host = nullptr;
    for (CoverWindow *cover : std::as_const(candidates))
        if (cover->geometry().contains(anchor)) {
            host = cover;
            break;
        }
    if (!host && !candidates.isEmpty())
        host = candidates.first();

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
    // 4. In the window's coordinates (y downward).
    const QRect L = host->rect();
    const int w = std::min(challenge->width(), std::max(L.width() - 16, 1)), h = challenge->height();
    int x, y;
    if (attached) {
        const QPoint centre = host->mapFromGlobal(QPoint(m_restorePanel->geometry().center().x(), m_restorePanel->geometry().bottom() + 1));
        x = centre.x() - w / 2;
        y = centre.y() - h;
    } else {
        x = L.center().x() + 1 - w / 2;
        y = L.bottom() + 1 - 32 - h;
    }
    x = std::max(L.left() + 8, std::min(x, L.right() + 1 - w - 8));
    y = std::max(L.top() + 12, std::min(y, L.bottom() + 1 - h - 12));
    // 5.
    challenge->setParent(host);
    challenge->setGeometry(x, y, w, h);
    challenge->show();
    challenge->raise();
    host->pinChallenge = challenge;
    activePINChallenge = challenge;
    setAuthenticationPresentation(true, true);
    host->makeKey();
    challenge->field()->setFocus();
    return true;
}

void Nimbrella::setAuthenticationPresentation(bool active, bool inlinePIN)
{
    Q_UNUSED(inlinePIN);
    // 1.
    if (active) {
        coverPointerPosition.reset();
        if (coverPointerHidden)
            setPointerHiddenOnCovers(false);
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
        m_restorePanel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_restorePanel->setWindowOpacity(0);
        setRestorePanelShape(m_restorePanel, false);
    }
    refreshUpdateInterruptionPolicy();
    refreshMenu();
}

// ---- Restore button and panel --------------------------------------------------------------

RestoreButton *Nimbrella::restoreButton() const
{
    return m_restorePanel ? m_restorePanel->findChild<RestoreButton *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void Nimbrella::showRestoreButton(const NimboDisplay &display)
{
    // 1.
    if (!m_restorePanel) {
        auto *panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                               | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->setWindowTitle(L("Nimbrella — 恢复显示"));
        m_restorePanel = panel;
        connect(this, &QObject::destroyed, panel, &QObject::deleteLater);
    }
    // 2. The on-cover position editor's controls take the panel.
    if (positionEditor) {
        showPositionEditorControls(m_restorePanel, display.info.visibleFrame, positionEditor->target);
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
    connect(button, &QPushButton::clicked, this, [self] { if (self) self->restoreFromPanel(); });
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
    if (!m_restorePanel->isVisible()) {
        setRestoreButtonVisible(false, false);
        m_restorePanel->show();
        m_platform.displays().showOnAllWorkspaces(m_restorePanel->windowHandle());
    }
    m_restorePanel->raise();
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
    if (button->usesHighContrastStyle() != video)
        button->applyStyle(video, restoreButtonImageStyle());
    const QSize size = button->preferredSize();
    QRect frame;
    if (video) {
        // Clear of the video's own controls: centred in a 58-point band at the bottom.
        const QRect safe = display.frame();
        frame = QRect(safe.center().x() + 1 - size.width() / 2, safe.bottom() + 1 - 58 + (58 - size.height()) / 2, size.width(), size.height());
    } else {
        const QRect visible = display.info.visibleFrame.isEmpty() ? display.frame() : display.info.visibleFrame;
        frame = RestoreButtonPositions::frame(RestoreButtonPositions::fromDefaults(defaults), QRectF(visible), QSizeF(size),
                                              RestoreButtonPositions::customPoint(defaults), QRectF(display.frame()))
                    .toRect();
    }
    if (m_restorePanel->geometry() != frame)
        m_restorePanel->setGeometry(frame);
    button->setGeometry(QRect(QPoint(0, 0), frame.size()));
}

void Nimbrella::setRestoreButtonVisible(bool visible, bool animated)
{
    // 1.
    if (!m_restorePanel)
        return;
    // 2.
    const bool was = restoreButtonVisible;
    restoreButtonVisible = visible;
    m_restorePanel->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    if (QWindow *handle = m_restorePanel->windowHandle())
        handle->setFlag(Qt::WindowTransparentForInput, !visible);
    // 3.
    if (was == visible && animated)
        return;
    // 4.
    double duration = 0;
    if (animated && was != visible && !reducesMotion() && !isSelfCheckRun())
        duration = visible ? 0.27 : 0.32;
    // 5.
    auto *running = m_restorePanel->findChild<QPropertyAnimation *>(QStringLiteral("restoreButtonFade"));
    delete running;
    if (visible)
        setRestorePanelShape(m_restorePanel, true);
    if (duration == 0) {
        m_restorePanel->setWindowOpacity(visible ? 1 : 0);
        if (!visible)
            setRestorePanelShape(m_restorePanel, false);
        return;
    }
    auto *fade = new QPropertyAnimation(m_restorePanel, "windowOpacity", m_restorePanel);
    fade->setObjectName(QStringLiteral("restoreButtonFade"));
    fade->setDuration(int(duration * 1000));
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setEndValue(visible ? 1.0 : 0.0);
    if (!visible) {
        QPointer<QWidget> panel = m_restorePanel.data();
        connect(fade, &QPropertyAnimation::finished, panel, [panel] { setRestorePanelShape(panel, false); });
    }
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void Nimbrella::syncRestorePanel(const QList<NimboDisplay> &displays)
{
    // The covers changed: keyboard protection follows them.
    refreshKeyboardProtection();
    const QPoint pointer = pointerLocation ? pointerLocation() : QCursor::pos();
    // 1.
    updateCoverPointer(m_platform.clock().uptime(), pointer);
    // 2.
    if (restoreButtonAuthenticationActive || restoreAuthenticationPending() || restoreButtonTransition)
        return;
    // 3. An online video's cover has its own controls.
    QList<NimboDisplay> candidates;
    for (const NimboDisplay &d : displays) {
        CoverWindow *cover = covers.value(d.displayID);
        if (!cover || !cover->usesOnlineVideo)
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
        m_restoreButtonTimer.reset();
    restoreButtonVisible = false;
    if (m_restorePanel)
        m_restorePanel->hide();
}

void Nimbrella::startPointerTracking()
{
    if (m_restoreButtonTimer)
        return;
    m_restoreButtonTimer = m_platform.clock().createTimer();
    m_restoreButtonTimer->setSingleShot(false);
    connect(m_restoreButtonTimer.get(), &ClockTimer::timeout, this, &Nimbrella::tickPointerTracking);
    m_restoreButtonTimer->start(100);
}

void Nimbrella::tickPointerTracking()
{
    // While a cover moves in or out nothing here may act on it, and asking the
    // X server for the pointer would wait behind the cover's frames: under
    // load that stalled the animation itself.
    for (const CoverWindow *cover : std::as_const(covers))
        if (cover->transitionStyle)
            return;
    // 1.
    const double now = m_platform.clock().uptime();
    const QPoint pointer = pointerLocation ? pointerLocation() : QCursor::pos();
    // 3, 4.
    updateCoverPointer(now, pointer);
    updateRestoreButton(now, pointer);
    updateAgendaCloseHover(pointer);
}

void Nimbrella::updateRestoreButton(double now, const QPoint &pointer)
{
    // 2.
    if (restoreButtonAuthenticationActive || restoreButtonTransition || !m_restorePanel || !m_restorePanel->isVisible())
        return;
    // 3. A movement over a cover brings the button to that cover's screen.
    const bool moved = restoreButtonPointer != pointer;
    restoreButtonPointer = pointer;
    if (moved) {
        for (const NimboDisplay &d : restDisplays()) {
            CoverWindow *cover = covers.value(d.displayID);
            if (!cover || cover->transitionStyle || cover->usesOnlineVideo || !cover->geometry().contains(pointer))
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
    if (restoreButtonVisible && m_restorePanel->geometry().contains(pointer)
        && !(operationMode == OperationMode::blackScreen && defaults.boolValue(QStringLiteral("hidePointerInBlackScreen"))))
        restoreButtonLastActivity = now;
    // 7.
    for (CoverWindow *cover : std::as_const(covers))
        if (cover->usesOnlineVideo && cover->geometry().contains(m_restorePanel->geometry().center()))
            return;
    // 8.
    const double quiet = mode == NimboMode::preview ? 1.8 : 3.0;
    if (restoreButtonVisible && now - restoreButtonLastActivity >= quiet)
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

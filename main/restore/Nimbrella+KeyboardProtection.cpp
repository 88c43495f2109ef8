// Keyboard protection on the controller: while every display is covered the
// keyboard is held for a cover and only protected combinations pass.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/restore/KeyboardRefusalNote.h"
#include "main/restore/NimboKeyboardGuard.h"
#include "main/restore/NimboOfflinePINPanel.h"
#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/ShortcutKeys.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/HotKeyCodes.h"
#include "platform/KeyboardGuard.h"
#include "platform/Platform.h"
#include "platform/ScreenReaderStatus.h"
#include "platform/SessionMonitor.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

const QString kKeyboardProtection = QStringLiteral("nimboKeyboardProtection");

// The invisible window that takes the keyboard where the session allows no
// grab: key events come to the program and are dropped here.
class NimboKeyboardPanel : public QWidget
{
public:
    NimboKeyboardPanel()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QStringLiteral("Nimbrella"));
        resize(1, 1);
    }

    // A key it dropped, not its repeats.
    std::function<void()> onKeyHeld;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        event->accept();
        if (!event->isAutoRepeat() && onKeyHeld)
            onKeyHeld();
    }
    void keyReleaseEvent(QKeyEvent *event) override { event->accept(); }
};

Qt::KeyboardModifiers chordModifiers(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The desktops' screen-lock chords: Super+L, Ctrl+Alt+L.
bool isLockChord(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers mods = chordModifiers(modifiers);
    return key == Qt::Key_L && (mods == Qt::MetaModifier || mods == (Qt::ControlModifier | Qt::AltModifier));
}

// The immersive player's card when it is the active window.
NimboOverlayCardPanel *activeImmersivePlayerCard()
{
    auto *card = qobject_cast<NimboOverlayCardPanel *>(QApplication::activeWindow());
    return card && card->isVisible() && card->isImmersivePlayerKeyboardWindow() ? card : nullptr;
}

} // namespace

bool Nimbrella::keyboardProtectionEnabled() const { return defaults.boolValue(kKeyboardProtection); }

NimboKeyboardGuard &Nimbrella::keyboardGuard()
{
    if (!m_keyboardGuard) {
        m_keyboardGuard = new NimboKeyboardGuard(m_platform.keyboardGuard(), this);
        QPointer<Nimbrella> self(this);
        m_keyboardGuard->allowsShortcut = [self](int key, Qt::KeyboardModifiers modifiers) {
            return self && self->allowsProtectedShortcut(key, modifiers);
        };
        m_keyboardGuard->allowsScriptEvent = [self](const QKeyEvent &event) {
            return self && self->allowsDelayedModeScriptEvent(event);
        };
        if (KeyboardGuard *platformGuard = m_platform.keyboardGuard()) {
            platformGuard->passesSender = [self](qint64 sender) {
                return self && self->allowsDelayedModeScriptSender(sender);
            };
            platformGuard->passesSomeSender = [self] { return self && self->delayedModeScriptMayType(); };
            // The session's locker takes the keyboard while it locks; it is
            // taken back once the locker is done.
            connect(&m_platform.sessionMonitor(), &SessionMonitor::screenLocked, platformGuard, &KeyboardGuard::yieldToScreenLock);
            connect(platformGuard, &KeyboardGuard::screenLockChanged, this, [self] {
                if (self)
                    self->refreshKeyboardProtection();
            }, Qt::QueuedConnection);
            // The user answered the desktop's question, at this rest or in
            // the desktop's settings.
            connect(platformGuard, &KeyboardGuard::refusalChanged, this, [self] {
                if (!self)
                    return;
                self->syncKeyboardProtectionSettings();
                self->refreshKeyboardProtection();
            }, Qt::QueuedConnection);
        }
        // The desktop cannot see its lock chord while the keyboard is held, so
        // the session manager is asked here.
        m_keyboardGuard->onPassedKeyDown = [self](int key, Qt::KeyboardModifiers modifiers) {
            if (!self)
                return;
            if (isLockChord(key, modifiers)) {
                if (KeyboardGuard *platformGuard = self->m_platform.keyboardGuard(); platformGuard && platformGuard->isHeld())
                    platformGuard->lockSession();
                return;
            }
            // On X11 the program's own key grabs take its global keys before
            // any window sees them. On Wayland the compositor's key bindings,
            // those global keys among them, are held back while a cover has
            // the keyboard: such a key comes to the cover instead and is acted
            // on here, as the desktop would have. A mode's key also acts on
            // its release, which does not come this way: left alone.
            if (!Platform::isWaylandSession() || key <= 0 || key >= 0x7f)
                return;
            const std::optional<quint32> code = HotKeyCodes::code(quint32(key));
            if (!code)
                return;
            const ShortcutBinding binding{*code, shortcutModifierMask(modifiers)};
            for (auto it = self->hotKeys.cbegin(); it != self->hotKeys.cend(); ++it) {
                if (it->binding != binding || it.key().startsWith(QLatin1String("mode.")))
                    continue;
                // Later: the covers may go with it, and this key is still on its way to one.
                QMetaObject::invokeMethod(self, [self, id = it.key(), registration = it->registration] {
                    if (self)
                        self->performShortcut(id, registration);
                }, Qt::QueuedConnection);
                return;
            }
        };
        // The keyboard lost and not taken back at once: the panel stands in
        // while the grab is tried again.
        m_keyboardGuard->onHoldLost = [self] {
            QMetaObject::invokeMethod(self, [self] { if (self) self->refreshKeyboardProtection(); }, Qt::QueuedConnection);
        };
        // A key the guard swallowed over idle mode's covers ends idle mode at once.
        // A person pressing keys on a rest's covers learns which key ends it.
        m_keyboardGuard->onSuppressedKeyDown = [self] {
            QMetaObject::invokeMethod(self, [self] {
                if (!self)
                    return;
                self->restoreIdleModeAfterInput();
                self->tellHowHeldKeysEndTheRest();
            }, Qt::QueuedConnection);
        };
        // Another program coming to the front: protection is decided again.
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [self] {
            if (self)
                self->refreshKeyboardProtection();
        }, Qt::QueuedConnection);
        // Focus moving to another program ends a PIN challenge shown on a cover.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [self](QWindow *now) {
            if (!self)
                return;
            QPointer<QWindow> before = self->m_focusWindow;
            self->m_focusWindow = now;
            self->keyboardCoverResigned(before, now);
        });
    }
    return *m_keyboardGuard;
}

void Nimbrella::setKeyboardProtectionEnabled(bool enabled)
{
    defaults.setValue(kKeyboardProtection, enabled);
    syncKeyboardProtectionSettings();
    refreshKeyboardProtection();
}

void Nimbrella::syncKeyboardProtectionSettings()
{
    if (!m_settings)
        return;
    KeyboardGuard *guard = m_platform.keyboardGuard();
    m_settings->syncKeyboardProtection(keyboardProtectionEnabled(), guard && guard->isAvailable(), guard && guard->isRefused());
}

void Nimbrella::refreshKeyboardProtection()
{
    NimboKeyboardGuard &guard = keyboardGuard();
    // 1. While covers are up, Ctrl+Q reaches no Quit item.
    const bool setting = keyboardProtectionEnabled();
    const bool quitKey = !(setting && !covers.isEmpty());
    if (m_mainQuitItem)
        m_mainQuitItem->setShortcut(quitKey ? QKeySequence(Qt::CTRL | Qt::Key_Q) : QKeySequence());
    if (m_statusMenu)
        m_statusMenu->setQuitKeyEquivalentEnabled(quitKey);
    // 2. The keyboard is held for the cover that has the focus, else the
    //    first: a grab for another window than the focused one moves the
    //    toolkit's focus to it, behind the window manager's back, and the
    //    ungrab later moves it back.
    const QList<DisplayInfo> displays = m_platform.displays().displays();
    bool allCovered = !displays.isEmpty();
    CoverWindow *holder = nullptr;
    for (const DisplayInfo &display : displays) {
        CoverWindow *cover = covers.value(display.id);
        if (!cover || !cover->isVisible()) {
            allCovered = false;
            break;
        }
        if (!holder || (cover->windowHandle() && cover->windowHandle() == QGuiApplication::focusWindow()))
            holder = cover;
    }
    // 3.
    const KeyboardGuard *platformGuard = m_platform.keyboardGuard();
    const bool screenLocking = platformGuard && platformGuard->yieldsToScreenLock();
    const bool wanted = setting && allCovered && operationMode != OperationMode::meeting && !coverLook.positionEditorOpen
        && !positionEditor && !restoreAuthenticationPending() && !restoreButtonAuthenticationActive && systemAwake
        && playerSessionActive && playerDisplaysAwake && !screenLocking;
    // The immersive player's card, while it has the keyboard, holds it for
    // the covers: an X11 grab taken for a cover would move the focus off the
    // card. On Wayland only a cover's own layer can hold the keyboard.
    QWindow *holderWindow = holder ? holder->windowHandle() : nullptr;
    if (const NimboOverlayCardPanel *card = activeImmersivePlayerCard(); card && !Platform::isWaylandSession())
        holderWindow = card->windowHandle();
    // The desktop's own shortcuts act at this rest, as the user chose: the
    // user is told so on every cover.
    QList<CoverWindow *> refusalCovers;
    if (setting && allCovered && platformGuard && platformGuard->isRefused() && !isSelfCheckRun())
        refusalCovers = covers.values();
    if (!refusalCovers.isEmpty() && !m_keyboardRefusalNote)
        m_keyboardRefusalNote = std::make_unique<KeyboardRefusalNote>();
    if (m_keyboardRefusalNote)
        m_keyboardRefusalNote->show(refusalCovers);
    // 4. The self-check leaves the keyboard alone.
    if (!isSelfCheckRun()) {
        // 5.
        const bool ok = guard.setActive(wanted, holderWindow);
        // A holder the window manager has not mapped yet cannot be grabbed
        // for. The panel would be mapped no sooner, and would only take the
        // focus from the window an entry script aims at: tried again shortly.
        const bool holderUnmapped = holderWindow && !holderWindow->isExposed();
        retryKeyboardGrab(wanted && !ok, holderUnmapped);
        if (!wanted)
            holdKeyboardForPasswordPrompt();
        // 6.
        if (wanted && !ok && !holderUnmapped && !QApplication::activeModalWidget()) {
            if (!keyboardPanel) {
                auto *panel = new NimboKeyboardPanel;
                QPointer<Nimbrella> self(this);
                panel->onKeyHeld = [self] {
                    if (self)
                        self->tellHowHeldKeysEndTheRest();
                };
                keyboardPanel = panel;
                connect(this, &QObject::destroyed, keyboardPanel.data(), &QObject::deleteLater);
            }
            // An online video on a cover and the immersive player's card keep
            // the keyboard they were given: their keys are their own.
            auto *activeCover = qobject_cast<CoverWindow *>(QApplication::activeWindow());
            const bool keyboardStays = activeImmersivePlayerCard()
                || (activeCover && covers.values().contains(activeCover) && activeCover->onlineVideoSurface());
            if (!keyboardStays) {
                if (!keyboardPanel->isVisible())
                    keyboardPanel->show();
                if (QApplication::activeWindow() != keyboardPanel) {
                    keyboardPanel->raise();
                    keyboardPanel->activateWindow();
                    keyboardPanel->setFocus();
                }
            }
            return;
        }
    }
    // 7.
    if (keyboardPanel) {
        keyboardPanel->hide();
        keyboardPanel->deleteLater();
        keyboardPanel.clear();
    }
}

void Nimbrella::retryKeyboardGrab(bool failed, bool soon)
{
    // A grab fails for a while where a window manager maps the cover late, or
    // while another program holds the keyboard; the panel stands in meanwhile.
    KeyboardGuard *platformGuard = m_platform.keyboardGuard();
    // Without a grab at all, the panel waits only for the holder's mapping.
    if (!failed || ((!platformGuard || !platformGuard->isAvailable()) && !soon)) {
        m_keyboardGrabRetry.reset();
        return;
    }
    if (m_keyboardGrabRetry)
        return;
    m_keyboardGrabRetry = m_platform.clock().createTimer();
    m_keyboardGrabRetry->setSingleShot(true);
    QPointer<Nimbrella> self(this);
    connect(m_keyboardGrabRetry.get(), &ClockTimer::timeout, this, [self] {
        if (!self)
            return;
        // Deleted after this timeout returns, never inside it.
        self->m_keyboardGrabRetry.release()->deleteLater();
        self->refreshKeyboardProtection();
    });
    m_keyboardGrabRetry->start(soon ? 100 : 500);
}

// The owner's password prompt on a cover keeps the keyboard while it shows,
// whatever the protection setting: a window that activates itself meanwhile
// would otherwise receive the password being typed.
void Nimbrella::holdKeyboardForPasswordPrompt()
{
    KeyboardGuard *platformGuard = m_platform.keyboardGuard();
    const NimboOwnerPasswordPrompt *prompt = restoreAuthenticationPending() ? ownerPasswordPrompt() : nullptr;
    auto *cover = prompt && prompt->isVisible() ? qobject_cast<CoverWindow *>(prompt->parentWidget()) : nullptr;
    if (cover && platformGuard && platformGuard->isAvailable())
        platformGuard->grab(cover->windowHandle());
}

bool Nimbrella::allowsProtectedShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers mods = chordModifiers(modifiers);
    // 1. The mode picker's navigation.
    if (mods == Qt::NoModifier && isModeMenuOpen
        && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Return
            || key == Qt::Key_Escape || key == Qt::Key_Enter))
        return true;
    // 2. The desktop's force-quit chord.
    if (key == Qt::Key_Escape && mods == (Qt::ControlModifier | Qt::AltModifier))
        return true;
    // A video playing full screen in the active window takes Escape; a
    // preview, which is no rest, ends with it.
    if (key == Qt::Key_Escape && mods == Qt::NoModifier
        && (fullScreenVideoForEscape(QApplication::activeWindow()) || (mode == NimboMode::preview && !positionEditor)))
        return true;
    // 3. The immersive player's card is driven from the keyboard.
    if (activeImmersivePlayerCard() && canPresentNimboPlayer()) {
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return true;
        if (mods == Qt::NoModifier
            && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Escape
                || key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down))
            return true;
    }
    // 4. Locking the screen.
    if (isLockChord(key, modifiers))
        return true;
    // 5. The screen reader's own chords: its Insert and Caps Lock modifiers,
    //    and the keys pressed while one of them is held.
    if (const ScreenReaderStatus *reader = m_platform.screenReader(); reader && reader->isRunning()) {
        const NimboKeyboardGuard &guard = keyboardGuard();
        if (key == Qt::Key_Insert || key == Qt::Key_CapsLock || guard.isPassedKeyDown(Qt::Key_Insert)
            || guard.isPassedKeyDown(Qt::Key_CapsLock))
            return true;
    }
    // 6. The program's own hot keys, with exactly their modifiers.
    return isRegisteredHotKey && isRegisteredHotKey(key, mods);
}

bool Nimbrella::allowsDelayedModeScriptEvent(const QKeyEvent &event) const
{
    // 4. The program that made the key, as it was when it made it: a fast
    //    sender has often exited by the time its key is handled.
    const KeyboardGuard *platformGuard = m_platform.keyboardGuard();
    const std::optional<qint64> sender = platformGuard ? platformGuard->syntheticKeySender(event) : std::nullopt;
    // A modifier's own key is not passed, nor logged: the keys it changes carry it.
    return allowsDelayedModeScriptSender(sender.value_or(0), !isModifierKey(event.key()));
}

bool Nimbrella::delayedModeScriptMayType() const
{
    if (delayedModeScript && delayedModeScript->execution)
        return activeRestScene && activeRestScene->id == delayedModeScript->id && !delayedModeScript->execution->isCancelled();
    return endedModeScript && m_platform.clock().uptime() < endedModeScript->until && activeRestScene
        && activeRestScene->id == endedModeScript->id;
}

bool Nimbrella::allowsDelayedModeScriptSender(qint64 sender, bool logsHeld) const
{
    // 1, 2. A delayed entry script of the active mode runs, or has just ended
    //    by itself: keys it made just before its end may come after it.
    qint64 group = 0;
    if (delayedModeScript && delayedModeScript->execution) {
        if (!activeRestScene || activeRestScene->id != delayedModeScript->id)
            return false;
        // Read under the run's lock; a process that has just exited leaves its group.
        const NimboModeScript::Execution &execution = *delayedModeScript->execution;
        if (execution.isCancelled())
            return false;
        group = execution.processGroup() > 0 ? execution.processGroup() : execution.lastProcessGroup();
    } else if (endedModeScript && m_platform.clock().uptime() < endedModeScript->until) {
        if (!activeRestScene || activeRestScene->id != endedModeScript->id)
            return false;
        group = endedModeScript->processGroup;
    } else {
        return false;
    }
    const auto held = [this, logsHeld](const char *why) {
        if (logsHeld && delayedModeScript && !delayedModeScript->heldKeyLogged) {
            delayedModeScript->heldKeyLogged = true;
            qInfo("Nimbrella: while the entry script ran, keyboard protection held %s", why);
        }
        return false;
    };
    // 3.
    if (screenIsLocked || restoreAuthenticationPending() || restoreButtonTransition)
        return held("a key typed while the screen was locked or the rest was ending");
    // 4.
    if (sender <= 0 || sender > std::numeric_limits<qint32>::max())
        return held("a key from a keyboard or from a program it could not tell");
    // 5. It belongs to the script's process group.
    if (group <= 0 || sender != group)
        return held("a key another program made");
    return true;
}

void Nimbrella::keyboardCoverResigned(QWindow *previous, QWindow *current)
{
    // 1. The keyboard went to another cover: an open verification follows it
    //    there, once the application has taken the focus change in, and
    //    only while it is still there. A move meant for a focus that has
    //    gone on since would take the keyboard back to where it was, and
    //    two such moves would hand it to and fro for good.
    for (CoverWindow *cover : std::as_const(covers))
        if (current && cover->windowHandle() == current) {
            QPointer<Nimbrella> self(this);
            QPointer<CoverWindow> to(cover);
            QMetaObject::invokeMethod(this, [self, to] {
                if (!self || !to || !to->windowHandle() || to->windowHandle() != QGuiApplication::focusWindow())
                    return;
                if (self->joinedPrompt(to))
                    self->keepVerificationWhereItIs();
                else
                    self->moveVerificationTo(to);
            }, Qt::QueuedConnection);
        }
    // The immersive player's card took it: the keyboard is held for the
    // card from now on.
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto isImmersivePlayer = [&windows](const QWindow *handle) {
        return handle && std::any_of(windows.cbegin(), windows.cend(), [handle](const QWidget *window) {
                   const auto *panel = qobject_cast<const NimboOverlayCardPanel *>(window);
                   return panel && panel->windowHandle() == handle && panel->isImmersivePlayerKeyboardWindow();
               });
    };
    if (isImmersivePlayer(current)) {
        QPointer<Nimbrella> self(this);
        QMetaObject::invokeMethod(this, [self] { if (self) self->refreshKeyboardProtection(); }, Qt::QueuedConnection);
    }
    if (!previous)
        return;
    // 2. A PIN challenge whose cover or panel lost the keyboard to another
    //    program ends as failed; the covers stay. Where the loss may be the
    //    seat's own (a keyboard reconnecting), the challenge waits for the
    //    keyboard to come back instead.
    const KeyboardGuard *platformGuard = m_platform.keyboardGuard();
    const bool takenByAnotherProgram = !platformGuard || platformGuard->focusLossMeansAnotherProgram();
    if (activePINChallenge && !current && takenByAnotherProgram && restoreAuthenticationPending()) {
        QWidget *host = activePINChallenge->window();
        const auto *cover = qobject_cast<CoverWindow *>(host);
        const bool hostIsOurs = cover || host == pinFallbackPanel;
        // A cover the window manager let go of lost the keyboard by the
        // program's own doing, and is taking it back.
        if (hostIsOurs && host->windowHandle() == previous && !(cover && cover->isTakingKeyboardBack())) {
            if (RestoreAuthenticationContext *context = restoreAuthentication().context())
                context->invalidate();
            restoreAuthentication().finish(false);
        }
    }
    // 3. The keyboard panel, or the immersive player's card that held the
    //    keyboard for the covers, gave it away: take it back.
    if ((keyboardPanel && keyboardPanel->windowHandle() == previous) || isImmersivePlayer(previous)) {
        QPointer<Nimbrella> self(this);
        QMetaObject::invokeMethod(this, [self] { if (self) self->refreshKeyboardProtection(); }, Qt::QueuedConnection);
    }
}

#include "LaunchedControllerTest.h"

#include "main/covers/CoverWindow.h"
#include "main/rest/NimboModeScript.h"
#include "main/rest/NimboRestScene.h"
#include "main/restore/NimboKeyboardGuard.h"
#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboRestorePINStore.h"
#include "main/settings/NimboRestoreProtectionOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "support/SpokenNotices.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

namespace {

QKeyEvent press(int key, Qt::KeyboardModifiers mods = {}, bool repeat = false, quint32 scanCode = 0)
{
    return QKeyEvent(QEvent::KeyPress, key, mods, scanCode ? scanCode : quint32(key & 0xffff), 0, 0, QString(), repeat);
}

QKeyEvent release(int key, Qt::KeyboardModifiers mods = {}, quint32 scanCode = 0)
{
    return QKeyEvent(QEvent::KeyRelease, key, mods, scanCode ? scanCode : quint32(key & 0xffff), 0, 0, QString());
}

} // namespace

TEST(NimboKeyboardGuard, SwallowsAKeyWithItsRepeatsAndReleaseAndLetsAnEarlierHeldKeyGo)
{
    NimboKeyboardGuard guard(nullptr);
    int suppressed = 0, passed = 0;
    guard.allowsShortcut = [](int key, Qt::KeyboardModifiers) { return key == Qt::Key_F1; };
    guard.onSuppressedKeyDown = [&suppressed] { ++suppressed; };
    guard.onPassedKeyDown = [&passed](int, Qt::KeyboardModifiers) { ++passed; };

    // A fresh key: the press, its repeats and its release are all dropped; only
    // the press counts as input.
    EXPECT_TRUE(guard.filter(press(Qt::Key_A)));
    EXPECT_TRUE(guard.filter(press(Qt::Key_A, {}, true)));
    EXPECT_TRUE(guard.filter(press(Qt::Key_A, {}, true)));
    EXPECT_EQ(suppressed, 1);
    // The release carries another key value when a modifier changed meanwhile.
    EXPECT_TRUE(guard.filter(release(Qt::Key_Exclam, {}, Qt::Key_A)));
    EXPECT_TRUE(guard.suppressedKeys().isEmpty());

    // Held since before protection: its repeats go, its release passes.
    EXPECT_TRUE(guard.filter(press(Qt::Key_B, {}, true)));
    EXPECT_FALSE(guard.filter(release(Qt::Key_B)));
    EXPECT_EQ(suppressed, 1);

    // An allowed key passes both ways and is reported once.
    EXPECT_FALSE(guard.filter(press(Qt::Key_F1)));
    EXPECT_FALSE(guard.filter(press(Qt::Key_F1, {}, true)));
    EXPECT_FALSE(guard.filter(release(Qt::Key_F1)));
    EXPECT_EQ(passed, 1);

    // A stop forgets the keys still held.
    EXPECT_TRUE(guard.filter(press(Qt::Key_C)));
    guard.stop();
    EXPECT_FALSE(guard.filter(release(Qt::Key_C)));
}

class KeyboardProtectionTest : public LaunchedControllerTest
{
protected:
    QKeySequence quitShortcut() const { return controller->statusMenu()->items().statusQuitItem->shortcut(); }
    // A mode covering both displays whose delayed entry script starts now.
    void startModeWithDelayedScript()
    {
        QList<NimboRestScene::Display> covered;
        for (const quint32 display : {first, second})
            covered.append({platform.fakeDisplays->display(display)->identifier, QStringLiteral("Screen"), std::nullopt});
        const NimboRestScene scene = NimboRestScene::make(QStringLiteral("Typing"), covered, {}, NimboRestScene::Icon::moon);
        NimboRestScene::save({scene}, controller->defaults);
        NimboModeScript script;
        script.enabled = true;
        script.source = QStringLiteral("xdotool type abc");
        script.delaySeconds = 1;
        script.save(scene.id, controller->defaults);
        ASSERT_TRUE(controller->startRestSceneIfAvailable(scene).isSuccess());
        platform.fakeClock->advance(1.1);
    }
    // Restoring asks for the PIN "2468".
    void storePIN()
    {
        controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
        controller->defaults.setValue(QStringLiteral("nimbrellaRestorePINLength"), qint64(4));
        ASSERT_FALSE(controller->restorePINStore().save({NimboRestorePIN::record(QStringLiteral("2468"), 4).bytes, {}}, 4));
    }
    // The covers mapped, and the program's next look at the keyboard, which
    // waits for them.
    void coversMapped()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !controller->covers.isEmpty()
                && std::all_of(controller->covers.cbegin(), controller->covers.cend(),
                               [](const CoverWindow *cover) { return cover->windowHandle() && cover->windowHandle()->isExposed(); });
        }, 5000));
        platform.fakeClock->advance(0.1);
        QCoreApplication::processEvents();
    }
};

TEST_F(KeyboardProtectionTest, ProtectedCombinations)
{
    controller->isRegisteredHotKey = [](int key, Qt::KeyboardModifiers mods) {
        return key == Qt::Key_B && mods == (Qt::ControlModifier | Qt::AltModifier);
    };
    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        bool modeMenuOpen;
        bool allowed;
    };
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    const Case cases[] = {
        {Qt::Key_Escape, ctrlAlt, false, true},                  // the desktop's force-quit chord
        {Qt::Key_Escape, {}, false, false},
        {Qt::Key_L, Qt::MetaModifier, false, true},              // lock screen
        {Qt::Key_L, ctrlAlt, false, true},
        {Qt::Key_L, Qt::ControlModifier, false, false},
        {Qt::Key_Q, Qt::ControlModifier, false, false},          // quit
        {Qt::Key_B, ctrlAlt, false, true},                       // own hot key, exact modifiers
        {Qt::Key_B, ctrlAlt | Qt::ShiftModifier, false, false},
        {Qt::Key_B, Qt::ControlModifier, false, false},
        {Qt::Key_B, ctrlAlt | Qt::KeypadModifier, false, true},  // keypad is no chord modifier
        {Qt::Key_Left, {}, true, true},                          // the mode picker's navigation
        {Qt::Key_Enter, {}, true, true},
        {Qt::Key_Escape, {}, true, true},
        {Qt::Key_Left, Qt::ShiftModifier, true, false},
        {Qt::Key_Left, {}, false, false},
        {Qt::Key_A, {}, true, false},
    };
    for (const Case &c : cases) {
        controller->isModeMenuOpen = c.modeMenuOpen;
        EXPECT_EQ(controller->allowsProtectedShortcut(c.key, c.mods), c.allowed)
            << QKeySequence(c.key | c.mods.toInt()).toString().toStdString() << " menu " << c.modeMenuOpen;
    }
}

// A preview is no rest: Escape ends the agenda card's preview with the
// keyboard held, as it does without protection.
TEST_F(KeyboardProtectionTest, EscapeEndsAPreviewWhileTheKeyboardIsHeld)
{
    controller->setKeyboardProtectionEnabled(true);
    controller->previewAgenda();
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    coversMapped();
    ASSERT_TRUE(platform.fakeGuard->isHeld());
    EXPECT_FALSE(controller->allowsProtectedShortcut(Qt::Key_A, {}));
    CoverWindow *cover = CoverWindow::previewKeyboardCover(controller->covers.values());
    ASSERT_TRUE(cover);
    // Through the window, where the held keyboard decides.
    QTest::keyClick(cover->windowHandle(), Qt::Key_Escape);
    platform.fakeClock->advance(2);
    EXPECT_NE(controller->mode, Nimbrella::NimboMode::preview);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->covers.isEmpty(); }, 5000));
}

// A running screen reader gets its Insert and Caps Lock chords: the
// modifier itself and what is pressed while it is held, nothing after.
TEST_F(KeyboardProtectionTest, TheScreenReadersChordsPassOnlyWhileOneRuns)
{
    controller->setKeyboardProtectionEnabled(true);
    controller->toggleCover();
    NimboKeyboardGuard &guard = controller->keyboardGuard();
    ASSERT_TRUE(guard.isActive());
    for (const int modifier : {int(Qt::Key_Insert), int(Qt::Key_CapsLock)}) {
        SCOPED_TRACE(QKeySequence(modifier).toString().toStdString());
        platform.fakeScreenReader->setRunning(true);
        EXPECT_FALSE(guard.filter(press(modifier, {}, false, 118)));
        EXPECT_FALSE(guard.filter(press(Qt::Key_H, {}, false, 43)));
        EXPECT_FALSE(guard.filter(press(Qt::Key_Space, Qt::ShiftModifier, false, 65)));
        EXPECT_FALSE(guard.filter(release(Qt::Key_H, {}, 43)));
        EXPECT_FALSE(guard.filter(release(Qt::Key_Space, Qt::ShiftModifier, 65)));
        EXPECT_FALSE(guard.filter(release(modifier, {}, 118)));
        EXPECT_TRUE(guard.filter(press(Qt::Key_H, {}, false, 43))) << "once the modifier is up";
        EXPECT_TRUE(guard.filter(release(Qt::Key_H, {}, 43)));

        platform.fakeScreenReader->setRunning(false);
        EXPECT_TRUE(guard.filter(press(modifier, {}, false, 118)));
        EXPECT_TRUE(guard.filter(press(Qt::Key_H, {}, false, 43)));
        EXPECT_TRUE(guard.filter(release(Qt::Key_H, {}, 43)));
        EXPECT_TRUE(guard.filter(release(modifier, {}, 118)));
    }
    controller->restore();
}

// The window the keyboard is held for hiding ends the grab (the server ends
// it with the window): the owner is asked for another holder at once.
TEST(NimboKeyboardGuard, TheHoldingWindowHidingAsksForAnotherHolder)
{
    FakeKeyboardGuard fake;
    NimboKeyboardGuard guard(&fake);
    int lost = 0;
    guard.onHoldLost = [&lost] { ++lost; };
    QWidget holder;
    holder.show();
    ASSERT_TRUE(guard.setActive(true, holder.windowHandle()));
    holder.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost == 1; }, 2000));
    guard.stop();
}

TEST_F(KeyboardProtectionTest, HeldOnlyWhileEveryDisplayIsCoveredAndNothingNeedsTheKeyboard)
{
    controller->toggleCover();
    ASSERT_EQ(controller->covers.size(), 2);
    EXPECT_FALSE(platform.fakeGuard->isHeld()) << "the option is off";
    EXPECT_EQ(quitShortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    controller->setKeyboardProtectionEnabled(true);
    EXPECT_TRUE(controller->defaults.boolValue(QStringLiteral("nimboKeyboardProtection")));
    EXPECT_TRUE(platform.fakeGuard->isHeld());
    EXPECT_TRUE(controller->keyboardGuard().isActive());
    EXPECT_TRUE(quitShortcut().isEmpty()) << "Ctrl+Q reaches no Quit item while covered";

    // Each condition alone lets the keyboard go, and its end takes it back.
    const std::vector<std::pair<const char *, std::function<void(bool)>>> conditions = {
        {"meeting mode", [this](bool on) {
             controller->operationMode = on ? Nimbrella::OperationMode::meeting : Nimbrella::OperationMode::daily; }},
        {"asleep", [this](bool on) { controller->systemAwake = !on; }},
        {"session inactive", [this](bool on) { controller->playerSessionActive = !on; }},
        {"displays asleep", [this](bool on) { controller->playerDisplaysAwake = !on; }},
        {"position editor", [this](bool on) {
             if (on)
                 controller->positionEditor = Nimbrella::PositionEditor{};
             else
                 controller->positionEditor.reset(); }},
    };
    for (const auto &[name, set] : conditions) {
        set(true);
        controller->refreshKeyboardProtection();
        EXPECT_FALSE(platform.fakeGuard->isHeld()) << name;
        set(false);
        controller->refreshKeyboardProtection();
        EXPECT_TRUE(platform.fakeGuard->isHeld()) << name;
    }

    // One of two displays uncovered.
    controller->setDisplayNimbos({platform.fakeDisplays->displays().at(1).identifier}, false);
    ASSERT_EQ(controller->covers.size(), 1);
    EXPECT_FALSE(platform.fakeGuard->isHeld());
    EXPECT_TRUE(quitShortcut().isEmpty()) << "a cover is still up";

    controller->restore();
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->keyboardGuard().isActive());
    EXPECT_EQ(quitShortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// The user refused the desktop's question to hold its shortcuts back (GNOME's
// Deny), before or during a protected rest: every cover of the rest says what
// follows from it, also while the PIN challenge shows, and the settings page
// says it was refused; an answer of Allow given later takes both back.
TEST_F(KeyboardProtectionTest, ARefusedShortcutHoldIsToldOnEveryCoverAndInTheSettings)
{
    controller->setKeyboardProtectionEnabled(true);
    controller->openSettings();
    NimboRestoreProtectionOptions &options = *controller->settings().restoreProtection;
    platform.fakeGuard->setRefused(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return options.keyboardAccessStatus->text() == QStringLiteral("Refused in GNOME"); }, 2000))
        << options.keyboardAccessStatus->text().toStdString();
    EXPECT_TRUE(options.keyboardProtectionHint->text().contains(QStringLiteral("the answer was Deny")))
        << options.keyboardProtectionHint->text().toStdString();
    platform.fakeGuard->setRefused(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return options.keyboardAccessStatus->text() == L("当前版本已授权"); }, 2000));
    EXPECT_FALSE(options.keyboardProtectionHint->text().contains(QStringLiteral("Deny")));
    controller->settings().window()->close();

    storePIN();
    const auto notesShown = [&] {
        int shown = 0;
        for (const CoverWindow *cover : std::as_const(controller->covers))
            for (const QLabel *label : cover->findChildren<QLabel *>(QStringLiteral("keyboardRefusalNote")))
                shown += label->isVisible() && label->text().contains(QStringLiteral("Super+Page Down"));
        return shown;
    };
    controller->toggleCover();
    ASSERT_EQ(controller->covers.size(), 2);
    ASSERT_NO_FATAL_FAILURE(coversMapped());
    EXPECT_EQ(notesShown(), 0) << "nothing was refused";

    platform.fakeGuard->setRefused(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notesShown() == 2; }, 2000)) << "the refusal at this rest is told on each cover";
    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    EXPECT_EQ(notesShown(), 2) << "the challenge took the note away";
    controller->activePINChallenge->cancelPressed();
    platform.fakeGuard->setRefused(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notesShown() == 0; }, 2000)) << "Allow came later";
}

TEST_F(KeyboardProtectionTest, TheChallengeGetsTheKeyboardAndTheLockChordAsksTheSession)
{
    controller->setKeyboardProtectionEnabled(true);
    storePIN();
    controller->toggleCover();
    ASSERT_TRUE(platform.fakeGuard->isHeld());

    // The lock chord passes and asks the session manager, once per press.
    NimboKeyboardGuard &guard = controller->keyboardGuard();
    EXPECT_FALSE(guard.filter(press(Qt::Key_L, Qt::MetaModifier)));
    EXPECT_FALSE(guard.filter(press(Qt::Key_L, Qt::MetaModifier, true)));
    EXPECT_EQ(platform.fakeGuard->lockRequests, 1);
    EXPECT_TRUE(guard.filter(press(Qt::Key_Q, Qt::ControlModifier)));
    EXPECT_EQ(platform.fakeGuard->lockRequests, 1);

    // A key reaching a window while held goes nowhere, the program's own shortcuts included.
    QWidget *cover = controller->covers.value(first);
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
    override.ignore();
    QCoreApplication::sendEvent(cover, &override);
    EXPECT_TRUE(override.isAccepted()) << "a claimed override keeps shortcuts from firing";

    // The PIN challenge needs the keyboard: protection rests while it shows.
    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    EXPECT_FALSE(platform.fakeGuard->isHeld());
    controller->activePINChallenge->cancelPressed();
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    EXPECT_TRUE(platform.fakeGuard->isHeld());
}

// A key held on a protected rest's covers says which key ends the rest,
// once for a run of keys; that key brings the PIN prompt.
TEST_F(KeyboardProtectionTest, AKeyHeldOnTheCoversSaysWhichKeyEndsTheRest)
{
    SpokenNotices spoken;
    ASSERT_TRUE(spoken.isListening());
    controller->setKeyboardProtectionEnabled(true);
    storePIN();
    controller->toggleCover();
    coversMapped();
    ASSERT_TRUE(platform.fakeGuard->isHeld());
    spoken.said.clear(); // the rest's start
    ASSERT_TRUE(controller->hotKeys.contains(Nimbrella::allDisplaysShortcutID));
    const ShortcutBinding allDisplays = controller->hotKeys.value(Nimbrella::allDisplaysShortcutID).binding;
    const QString said = L("休息期间按键已被拦截。按 %@ 恢复显示。", shortcutDescription(allDisplays));
    QWindow *cover = controller->covers.value(first)->windowHandle();
    const auto pressOnCover = [&](int key) {
        QTest::keyClick(cover, Qt::Key(key));
        QCoreApplication::processEvents();
    };

    pressOnCover(Qt::Key_Space);
    ASSERT_EQ(spoken.said, QStringList{said}) << spoken.said.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(said.contains(shortcutDescription(allDisplays))) << said.toStdString();
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Tab), int(Qt::Key_Escape)})
        pressOnCover(key);
    EXPECT_EQ(spoken.said.size(), 1) << "a run of keys is told once";
    platform.fakeClock->advance(11);
    pressOnCover(Qt::Key_A);
    EXPECT_EQ(spoken.said, (QStringList{said, said})) << "a key a while later is told again";

    // The key it names asks for the PIN.
    ASSERT_TRUE(platform.fakeHotKeys->press(allDisplays.code, allDisplays.modifiers));
    platform.fakeHotKeys->release(allDisplays.code, allDisplays.modifiers);
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->activePINChallenge);
    controller->activePINChallenge->cancelPressed();

    // All Displays without a key: the configured displays' key; without
    // either, the button on the screen.
    controller->clearShortcut(Nimbrella::allDisplaysShortcutID);
    ASSERT_TRUE(controller->hotKeys.contains(Nimbrella::scopeShortcutID));
    platform.fakeClock->advance(11);
    pressOnCover(Qt::Key_A);
    EXPECT_EQ(spoken.said.value(2),
              L("休息期间按键已被拦截。按 %@ 恢复显示。",
                shortcutDescription(controller->hotKeys.value(Nimbrella::scopeShortcutID).binding)));
    controller->clearShortcut(Nimbrella::scopeShortcutID);
    platform.fakeClock->advance(11);
    pressOnCover(Qt::Key_A);
    EXPECT_EQ(spoken.said.value(3), L("休息期间按键已被拦截。屏幕上的恢复按钮可结束休息。"));
    EXPECT_EQ(spoken.said.size(), 4);
}

TEST_F(KeyboardProtectionTest, TheOwnersPasswordPromptKeepsTheKeyboardWhileItShows)
{
    // Protection off: only the prompt holds the keyboard, for its cover.
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    controller->toggleCover();
    ASSERT_FALSE(platform.fakeGuard->isHeld());
    controller->restoreFromPanel();
    auto *context = dynamic_cast<NimboOwnerPasswordPrompt::Context *>(controller->restoreAuthentication().context());
    NimboOwnerPasswordPrompt *prompt = context ? context->prompt() : nullptr;
    ASSERT_TRUE(prompt);
    CoverWindow *left = controller->covers.value(first), *right = controller->covers.value(second);
    ASSERT_EQ(prompt->parentWidget(), left);
    EXPECT_EQ(platform.fakeGuard->holder, left->windowHandle());

    // Whatever else refreshes protection meanwhile leaves it held.
    controller->refreshKeyboardProtection();
    EXPECT_EQ(platform.fakeGuard->holder, left->windowHandle());

    // The prompt moves to the other cover: the keyboard goes with it.
    // As the window system tells it, after a click there.
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(right->windowHandle());
    ASSERT_EQ(QGuiApplication::focusWindow(), right->windowHandle());
    QCoreApplication::processEvents();
    ASSERT_EQ(prompt->parentWidget(), right);
    EXPECT_EQ(platform.fakeGuard->holder, right->windowHandle());

    prompt->cancel();
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    EXPECT_FALSE(platform.fakeGuard->isHeld());
}

TEST_F(KeyboardProtectionTest, AChallengeEndsWhenAnotherProgramTakesTheKeyboardNotWhenTheSeatLosesIt)
{
    storePIN();
    controller->toggleCover();
    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    QWindow *host = controller->activePINChallenge->window()->windowHandle();

    platform.fakeGuard->focusLossIsAnotherProgram = false;
    controller->keyboardCoverResigned(host, nullptr);
    EXPECT_TRUE(controller->activePINChallenge) << "a keyboard reconnecting leaves the challenge open";
    EXPECT_TRUE(controller->restoreAuthenticationPending());

    platform.fakeGuard->focusLossIsAnotherProgram = true;
    controller->keyboardCoverResigned(host, nullptr);
    EXPECT_FALSE(controller->restoreAuthenticationPending()) << "another program's window took the keyboard";
    EXPECT_EQ(controller->covers.size(), 2);
}

// Let go of by the window manager (X11), the cover with the challenge loses
// the keyboard by the program's own doing: the challenge stays while the
// cover takes the keyboard back, and ends only once it stayed with another
// program.
TEST_F(KeyboardProtectionTest, AChallengeOutlivesTheKeyboardItsCoverLosesLeavingTheWindowManager)
{
    storePIN();
    controller->toggleCover();
    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    auto *cover = qobject_cast<CoverWindow *>(controller->activePINChallenge->window());
    ASSERT_TRUE(cover);
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(cover->windowHandle());
    ASSERT_EQ(QGuiApplication::focusWindow(), cover->windowHandle());

    cover->placeOutsideWindowManager();
    ASSERT_TRUE(cover->isTakingKeyboardBack());
    // The window manager handed the keyboard to a window beneath the covers.
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->restoreAuthenticationPending()) << "the challenge ended as the cover left the window manager";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == cover->windowHandle(); }, 1000))
        << "the cover took the keyboard back";
    EXPECT_TRUE(controller->activePINChallenge);

    // It stayed with another program after all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cover->isTakingKeyboardBack(); }, 4000));
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(nullptr);
    ASSERT_TRUE(cover->onKeyboardNotTakenBack);
    cover->onKeyboardNotTakenBack();
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    EXPECT_EQ(controller->covers.size(), 2);
}

TEST_F(KeyboardProtectionTest, WithoutAGrabAnInvisiblePanelTakesTheKeyboard)
{
    SpokenNotices spoken;
    platform.fakeGuard->available = false;
    controller->setKeyboardProtectionEnabled(true);
    controller->toggleCover();
    coversMapped();
    ASSERT_TRUE(controller->keyboardPanel);
    EXPECT_TRUE(controller->keyboardPanel->isVisible());
    EXPECT_LE(controller->keyboardPanel->width(), 1);
    // A key it holds says which key ends the rest, as a held key does.
    spoken.said.clear();
    QTest::keyClick(controller->keyboardPanel, Qt::Key_X);
    ASSERT_EQ(spoken.said.size(), 1);
    EXPECT_TRUE(spoken.said.first().startsWith(L("休息期间按键已被拦截。屏幕上的恢复按钮可结束休息。").left(8)))
        << spoken.said.first().toStdString();
    controller->restore();
    EXPECT_FALSE(controller->keyboardPanel);
}

TEST_F(KeyboardProtectionTest, TheImmersivePlayerLosingTheKeyboardHandsItBackToProtection)
{
    platform.fakeGuard->available = false;
    controller->setKeyboardProtectionEnabled(true);
    controller->toggleCover();
    coversMapped();
    ASSERT_TRUE(controller->keyboardPanel);
    NimboOverlayCardPanel player, card;
    player.setImmersivePlayerKeyboardWindow(true);
    player.winId();
    card.winId();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(controller->keyboardPanel);
    // The session would now allow a grab; only a new look at protection finds out.
    platform.fakeGuard->available = true;
    controller->keyboardCoverResigned(card.windowHandle(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(platform.fakeGuard->isHeld()) << "an ordinary card changes nothing";
    // The immersive player's card gives the keyboard away: protection takes it back.
    controller->keyboardCoverResigned(player.windowHandle(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(platform.fakeGuard->isHeld());
    EXPECT_FALSE(controller->keyboardPanel);
    controller->restore();
}

TEST_F(KeyboardProtectionTest, AFailedGrabIsTriedAgainWhileThePanelStandsIn)
{
    // As while another program holds the keyboard.
    platform.fakeGuard->refusals = 1000;
    controller->setKeyboardProtectionEnabled(true);
    controller->toggleCover();
    coversMapped();
    ASSERT_FALSE(platform.fakeGuard->isHeld());
    ASSERT_TRUE(controller->keyboardPanel && controller->keyboardPanel->isVisible());
    platform.fakeGuard->refusals = 1;
    platform.fakeClock->advance(0.5);
    QCoreApplication::processEvents();
    platform.fakeClock->advance(0.5);
    EXPECT_TRUE(platform.fakeGuard->isHeld());
    EXPECT_FALSE(controller->keyboardPanel);
    platform.fakeGuard->refusals = 5;
    platform.fakeClock->advance(5);
    EXPECT_EQ(platform.fakeGuard->refusals, 5) << "no retry once held";
}

TEST_F(KeyboardProtectionTest, SettingsSwitchStoresTheOptionAndShowsWhetherTheSessionAllowsAGrab)
{
    controller->openSettings();
    NimbrellaSettings &settings = controller->settings();
    NimboRestoreProtectionOptions &options = *settings.restoreProtection;
    EXPECT_FALSE(settings.keyboardProtectionToggle->isChecked());
    EXPECT_TRUE(options.keyboardAccessRow->isHidden());

    settings.keyboardProtectionToggle->click();
    EXPECT_TRUE(controller->keyboardProtectionEnabled());
    EXPECT_TRUE(settings.keyboardProtectionToggle->isChecked());
    EXPECT_FALSE(options.keyboardAccessRow->isHidden());
    EXPECT_EQ(options.keyboardAccessStatus->text(), L("当前版本已授权"));
    EXPECT_TRUE(options.keyboardAccessButton->isHidden());

    platform.fakeGuard->available = false;
    options.keyboardAccessButton->click(); // asks again
    EXPECT_EQ(options.keyboardAccessStatus->text(), L("当前版本未授权"));
    EXPECT_TRUE(options.keyboardAccessButton->isHidden());

    settings.keyboardProtectionToggle->click();
    EXPECT_FALSE(controller->keyboardProtectionEnabled());
    EXPECT_TRUE(options.keyboardAccessRow->isHidden());
    EXPECT_FALSE(settings.isKeyboardAccessPolling());
}

// A desktop that lets no program hold the keyboard: the row says so, the
// hint tells what follows from it and speaks of no permission, and no button
// offers to ask for one, which nothing could grant.
TEST_F(KeyboardProtectionTest, WhereTheDesktopOffersNoKeyboardHoldTheRowSaysSoAndOffersNothingToAsk)
{
    platform.fakeGuard->available = false;
    controller->openSettings();
    NimbrellaSettings &settings = controller->settings();
    NimboRestoreProtectionOptions &options = *settings.restoreProtection;
    settings.keyboardProtectionToggle->click();
    ASSERT_TRUE(controller->keyboardProtectionEnabled());
    EXPECT_FALSE(options.keyboardAccessRow->isHidden());
    EXPECT_EQ(options.keyboardAccessStatus->text(), QStringLiteral("Not available in this session"));
    EXPECT_TRUE(options.keyboardAccessButton->isHidden());
    const QString hint = options.keyboardProtectionHint->text();
    EXPECT_TRUE(hint.contains(QStringLiteral("This desktop lets no program hold the keyboard"))) << hint.toStdString();
    EXPECT_FALSE(hint.contains(QStringLiteral("permission"), Qt::CaseInsensitive) || hint.contains(QStringLiteral("allow"), Qt::CaseInsensitive))
        << hint.toStdString();
    // The desktop's answer does not change with another look.
    controller->applicationDidBecomeActive();
    EXPECT_TRUE(options.keyboardAccessButton->isHidden());
    EXPECT_EQ(options.keyboardProtectionHint->text(), hint);
    settings.keyboardProtectionToggle->click();
}

// Coming back to the program refreshes what may have changed meanwhile in the
// session: whether a keyboard grab is allowed, and the player card's access.
TEST_F(KeyboardProtectionTest, ReturningToTheProgramRefreshesTheSettingsInFront)
{
    controller->openSettings();
    NimbrellaSettings &settings = controller->settings();
    NimboRestoreProtectionOptions &options = *settings.restoreProtection;
    settings.keyboardProtectionToggle->click();
    ASSERT_EQ(options.keyboardAccessStatus->text(), L("当前版本已授权"));
    ASSERT_TRUE(settings.window()->isVisible());
    settings.isCheckingNimboPlayerAccess = false;

    platform.fakeGuard->available = false;
    controller->applicationDidBecomeActive();
    EXPECT_EQ(options.keyboardAccessStatus->text(), L("当前版本未授权"));
    EXPECT_TRUE(settings.isCheckingNimboPlayerAccess);
    settings.keyboardProtectionToggle->click();
}

// Keys made by the active mode's delayed entry script (a program of its
// process group when it made them, like xdotool) are sent on past the held
// keyboard; keys typed on a keyboard, synthetic keys of other programs or of
// an unknown one, and the script's keys once the screen is locked or the
// script is cancelled are swallowed.
TEST_F(KeyboardProtectionTest, ADelayedEntryScriptsOwnKeysPass)
{
    platform.fakeScripts->queue({}); // the syntax check
    platform.fakeScripts->queue({std::nullopt}); // runs until killed
    startModeWithDelayedScript();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return controller->delayedModeScript && controller->delayedModeScript->execution
            && controller->delayedModeScript->execution->processGroup() > 0;
    }, 5000));
    const qint64 group = controller->delayedModeScript->execution->processGroup();
    FakeKeyboardGuard &fake = *platform.fakeGuard;
    NimboKeyboardGuard &guard = controller->keyboardGuard();

    struct Case
    {
        const char *name;
        quint32 scanCode;
        std::optional<qint64> sender;
        bool locked;
        bool passes;
    };
    const Case cases[] = {
        {"the script's key", 40, group, false, true},
        {"another program's key", 41, group + 1, false, false},
        {"a key of an unknown program", 42, 0, false, false},
        {"a key typed on a keyboard", 43, std::nullopt, false, false},
        {"the script's key on a locked screen", 44, group, true, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        fake.passedOn.clear();
        if (test.sender)
            fake.syntheticKeySenders.insert(test.scanCode, *test.sender);
        controller->screenIsLocked = test.locked;
        EXPECT_TRUE(guard.filter(press(Qt::Key_A, {}, false, test.scanCode))) << "dropped here either way";
        EXPECT_EQ(fake.passedOn.size(), test.passes ? 1 : 0);
        EXPECT_EQ(guard.suppressedKeys().contains(test.scanCode), !test.passes);
        controller->screenIsLocked = false;
    }

    // The script's keys no longer pass once it is cancelled.
    controller->cancelDelayedModeScript();
    fake.passedOn.clear();
    EXPECT_TRUE(guard.filter(press(Qt::Key_A, {}, false, 40)));
    EXPECT_TRUE(fake.passedOn.isEmpty());
}

// A pop-up of the program takes the keyboard while it shows (on X11 the
// program has one grab, and the pop-up's ends with it): every pop-up a rest
// can show gives it back to the covers however it closes.
TEST_F(KeyboardProtectionTest, EveryPopUpGivesTheKeyboardBackHoweverItCloses)
{
    controller->setKeyboardProtectionEnabled(true);
    controller->toggleCover();
    FakeKeyboardGuard &fake = *platform.fakeGuard;
    ASSERT_TRUE(fake.isHeld());
    QPointer<QWindow> holder = fake.holder;
    NimboOverlayCardPanel card;
    card.show();
    QMenu cardMenu(&card);
    cardMenu.addAction(QStringLiteral("Card action"));
    QAction *picker = controller->statusMenu()->items().operationModeItem;
    ASSERT_TRUE(picker && picker->menu());
    const std::pair<const char *, QMenu *> popups[] = {
        {"the mode picker", picker->menu()},
        {"a card's menu", &cardMenu},
        {"the tray menu", controller->statusMenu()->menu()},
    };
    const std::pair<const char *, std::function<void(QMenu &)>> ways[] = {
        {"Escape", [](QMenu &menu) { QTest::keyClick(&menu, Qt::Key_Escape); }},
        {"a click beside", [](QMenu &menu) { QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(-20, -20)); }},
        {"an item chosen", [](QMenu &menu) {
             menu.setActiveAction(menu.actions().constLast());
             QTest::keyClick(&menu, Qt::Key_Return);
         }},
    };
    for (const auto &[popupName, menu] : popups)
        for (const auto &[wayName, close] : ways) {
            SCOPED_TRACE(testing::Message() << popupName << ", " << wayName);
            // Chosen items here do nothing.
            QPointer<QAction> harmless = menu->addAction(QStringLiteral("Nothing"));
            menu->popup(QPoint(200, 200));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            fake.holder.clear(); // the pop-up's grab replaced the cover's
            close(*menu);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return fake.holder == holder; }, 2000));
            delete harmless; // unless the menu's refresh already did
        }
    controller->restore();
}

// The platform losing the keyboard by itself (a grab it could not take back)
// never ends protection silently: it is taken back, or the panel stands in
// while it is tried again, with one warning.
TEST_F(KeyboardProtectionTest, AKeyboardLostByThePlatformIsTakenBackOrTriedAgain)
{
    controller->setKeyboardProtectionEnabled(true);
    controller->toggleCover();
    FakeKeyboardGuard &fake = *platform.fakeGuard;
    ASSERT_TRUE(fake.isHeld());
    QPointer<QWindow> holder = fake.holder;

    fake.holder.clear();
    emit fake.lost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.holder == holder; }, 2000));

    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg && text.contains(QLatin1String("keyboard")))
            ++warnings;
    });
    fake.holder.clear();
    fake.refusals = 4;
    emit fake.lost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->keyboardPanel && controller->keyboardPanel->isVisible(); }, 2000));
    for (int i = 0; i < 6 && !fake.isHeld(); ++i) {
        platform.fakeClock->advance(0.5);
        QCoreApplication::processEvents();
    }
    qInstallMessageHandler(before);
    EXPECT_TRUE(fake.isHeld());
    EXPECT_FALSE(controller->keyboardPanel);
    EXPECT_EQ(warnings, 1);
    controller->restore();
}

// The last keys a script made are often handled after its end: they still
// pass for a moment after it ended by itself, never long after.
TEST_F(KeyboardProtectionTest, AScriptsLastKeysPassJustAfterItEnded)
{
    startModeWithDelayedScript(); // exits at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->delayedModeScript && controller->endedModeScript; }, 5000));
    const qint64 group = controller->endedModeScript->processGroup;
    ASSERT_GT(group, 0);
    FakeKeyboardGuard &fake = *platform.fakeGuard;
    NimboKeyboardGuard &guard = controller->keyboardGuard();
    fake.syntheticKeySenders.insert(40, group);
    EXPECT_TRUE(guard.filter(press(Qt::Key_A, {}, false, 40)));
    EXPECT_EQ(fake.passedOn.size(), 1);

    platform.fakeClock->advance(2.5);
    EXPECT_TRUE(guard.filter(press(Qt::Key_A, {}, false, 40)));
    EXPECT_EQ(fake.passedOn.size(), 1) << "not long after";
    EXPECT_TRUE(guard.suppressedKeys().contains(40));
}

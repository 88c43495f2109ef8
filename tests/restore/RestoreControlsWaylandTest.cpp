// The real program on headless sway with two outputs: a rest started through
// "nimbrella --automation" ends by a click on the restore button, made with
// a virtual pointer; the owner's password prompt shows on the cover and goes
// where the keyboard goes; a PIN challenge opened by a double-click takes
// what is typed (also on KWin and mutter). Run by
// tests/support/run-on-wayland.sh; skipped elsewhere.
#include "RestoreControlsProcess.h"
#include "main/restore/OpeningClickGuard.h"
#include "support/MutterRemoteInput.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace RestoreControlsProcess;
using namespace WaylandTest;

namespace {

bool onSway() { return QGuiApplication::platformName() == QLatin1String("wayland") && compositor() == QLatin1String("sway"); }

// The grey level an output shows at `p` (its own coordinates), -1 without a shot.
int brightnessAt(const QString &output, QPoint p)
{
    const QImage shot = shootOutput(output);
    if (shot.isNull() || !shot.rect().contains(p))
        return -1;
    return qGray(shot.pixel(p));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QPoint pupilOn(QSize output) { return restoreButtonPupil(QRect(QPoint(0, 0), output)); }

// A rest over both outputs, once both covers are on screen. The program
// answers as soon as it has made them; until a cover's first picture
// arrives sway shows what lies beneath, and a first start's setup guide,
// tiled over the whole first output, is as light as the restore button
// where the button goes: a click there would reach the guide.
bool startRest(AutomationProcess &app, WaylandVirtualInput &input)
{
    input.moveTo({400, 400});
    if (!RestoreControlsProcess::startRest(app, 2))
        return false;
    // The cover's dark ground, where the background is magenta and the guide light.
    auto covered = [](const char *output, QPoint p) {
        const int level = brightnessAt(QString::fromLatin1(output), p);
        return level >= 0 && level < 100;
    };
    return waitFor([&] { return covered("HEADLESS-1", {100, 540}) && covered("HEADLESS-2", {100, 512}); });
}

} // namespace

TEST(RestoreControlsOnWayland, ARestEndsByAClickOnTheRestoreButton)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(QSize(3200, 1080));
    ASSERT_TRUE(input.isReady());
    AutomationProcess app;
    start(app, QStringLiteral("wayland"), false);
    ASSERT_TRUE(startRest(app, input));
    const QPoint pupil = pupilOn({1920, 1080});
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), pupil) > 200; }))
        << "the restore button is drawn on the cover";
    input.click(pupil);
    EXPECT_TRUE(waitFor([&] { return restingDisplays(app) == 0; })) << "a click on it ends the rest";
}

// A seat with a mouse and no keyboard: the program has no keymap and no
// modifier state, and pointer motions, clicks and wheel turns over a cover
// still reach it; the click ends the rest.
TEST(RestoreControlsOnWayland, ARestEndsByAClickOnASeatWithoutAKeyboard)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(QSize(3200, 1080), WaylandVirtualInput::Devices::pointerOnly);
    ASSERT_TRUE(input.isReady());
    ASSERT_TRUE(waitFor([&] { return input.seatCapabilities() == WL_SEAT_CAPABILITY_POINTER; }))
        << "the seat still has a keyboard: the check would prove nothing";
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    AutomationProcess app;
    app.errorFile = logs.filePath(QStringLiteral("wayland.log"));
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("nimboKeyboardProtection"), true); };
    start(app, QStringLiteral("wayland"), false, {{QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client")}});
    ASSERT_TRUE(startRest(app, input));
    const QPoint pupil = pupilOn({1920, 1080});
    // The last motion rests on the button, which hovering keeps, beside its
    // pupil: the pointer's arrow, drawn down and right of its tip, would
    // hide the pupil from the screenshot.
    for (QPoint p : {QPoint(300, 300), QPoint(1920 + 300, 300), pupil - QPoint(40, 40), pupil - QPoint(14, -6)})
        input.moveTo(p);
    input.scroll(1);
    ASSERT_EQ(app.app.state(), QProcess::Running) << "the program ended at a pointer motion over a cover";
    // With no keyboard to be had, the covers do not keep asking for one.
    const auto askedForKeys = [&] { return int(readAll(app.errorFile).count("set_keyboard_interactivity")); };
    const int asked = askedForKeys();
    QThread::msleep(2500);
    EXPECT_LE(askedForKeys() - asked, 1) << "the covers ask the compositor for a keyboard the seat does not have";
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), pupil) > 200; }))
        << "the restore button is drawn on the cover";
    input.click(pupil);
    EXPECT_TRUE(waitFor([&] { return restingDisplays(app) == 0; })) << "a click on it ends the rest";
    EXPECT_EQ(app.app.state(), QProcess::Running);
}

TEST(RestoreControlsOnWayland, ThePasswordPromptShowsOnTheCoverAndFollowsTheKeyboard)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(QSize(3200, 1080));
    ASSERT_TRUE(input.isReady());
    AutomationProcess app;
    start(app, QStringLiteral("wayland"), true);
    ASSERT_TRUE(startRest(app, input));
    const QPoint pupil = pupilOn({1920, 1080});
    ASSERT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), pupil) > 200; }));
    input.click(pupil);
    input.moveTo({200, 200}); // its arrow off the points looked at
    // On the first output's cover, found where it shows (clear of the
    // cover's text and clock); the restore button is gone meanwhile.
    std::optional<QPoint> found;
    auto promptShowsOn = [&found](const char *output) {
        return waitFor([&] { return (found = promptGround(shootOutput(QString::fromLatin1(output)))).has_value(); });
    };
    ASSERT_TRUE(promptShowsOn("HEADLESS-1")) << "the password prompt shows on the cover";
    const QPoint ground = *found;
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), pupil) < 200; }))
        << "the hidden restore button is not drawn";

    // A click on the other output's cover gives it the keyboard: the prompt goes there.
    input.click({1920 + 640, 300});
    input.moveTo({1920 + 100, 100});
    ASSERT_TRUE(promptShowsOn("HEADLESS-2")) << "the prompt shows where the keyboard went";
    const QPoint movedGround = *found;
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), ground) < 100; }));
    // Escape reaches it there: the check is cancelled, the rest goes on.
    input.press(KEY_ESC);
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-2"), movedGround) < 100; }))
        << "the prompt had the keyboard";
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-2"), pupilOn({1280, 1024})) > 200; }))
        << "the rest goes on, its restore button back under the pointer";
}

namespace {

// A PIN-protected rest over both outputs through automation, the pointer on
// the first; the program's answers straight over its socket, which come
// within a double-click.
class PINProtectedRest
{
public:
    template<typename Input>
    void start(Input &input)
    {
        preparePIN(app, QStringLiteral("2468"));
        RestoreControlsProcess::start(app, QStringLiteral("wayland"), true);
        input.moveTo({400, 400});
        ASSERT_TRUE(RestoreControlsProcess::startRest(app, 2));
        const QJsonObject started = app.result(QStringLiteral("get_status"));
        ASSERT_EQ(started.value(QStringLiteral("restore_verification_method")).toString(), QStringLiteral("nimbrella_pin"));
    }
    bool pending()
    {
        return app.callOverSocket(QStringLiteral("get_status"))
            .value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("verification_pending"))
            .toBool();
    }
    static bool within(int ms, const std::function<bool()> &condition)
    {
        QElapsedTimer waited;
        waited.start();
        do {
            if (condition())
                return true;
            QThread::msleep(5);
        } while (waited.elapsed() < ms);
        return false;
    }
    // The restore button's pupil on the first output, once it shows where
    // the test can see it (KWin and mutter show the test no picture).
    QPoint button()
    {
        const QPoint pupil = pupilOn({1920, 1080});
        if (onSway())
            EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), pupil) > 200; }));
        return pupil;
    }
    // The open prompt takes the PIN typed now, without a click in it.
    template<typename Input>
    void expectThePINToEndTheRest(Input &input)
    {
        for (uint32_t key : {KEY_2, KEY_4, KEY_6, KEY_8})
            input.press(key);
        EXPECT_TRUE(waitFor([&] { return !app.result(QStringLiteral("get_status")).value(QStringLiteral("resting")).toBool(); }))
            << "the typed PIN did not reach the challenge";
    }

    AutomationProcess app;
};

// A double-click on the restore button of a PIN-protected rest: the second
// click, `laterMs` after the first, lands on the opening challenge's Cancel
// button, dropped there, and must leave the keyboard with the first box, as
// a single click does.
template<typename Input>
void expectADoubleClickedPINPromptToTakeThePIN(Input &input, int laterMs)
{
    PINProtectedRest rest;
    rest.start(input);
    const QPoint pupil = rest.button();
    // The first click opens the challenge (KWin and mutter show the test no
    // picture: until the cover and its button are on screen a click meets
    // nothing), the second lands on it. One that cancels is made again.
    ASSERT_TRUE(waitFor(
        [&] {
            QElapsedTimer sinceFirst;
            sinceFirst.start();
            input.click(pupil);
            if (!PINProtectedRest::within(300, [&] { return rest.pending(); }))
                return false;
            QThread::msleep(std::max<qint64>(0, laterMs - sinceFirst.elapsed()));
            input.button(true);
            input.button(false, 50);
            return !PINProtectedRest::within(1000, [&] { return !rest.pending(); });
        },
        30000))
        << "the double-click left no PIN challenge open";
    rest.expectThePINToEndTheRest(input);
}

// A PIN challenge asked for by automation, with no click on a cover.
template<typename Input>
void expectAnAutomationPINPromptToTakeThePIN(Input &input)
{
    PINProtectedRest rest;
    rest.start(input);
    rest.button();
    // A script asks a while after the rest began: the compositor has given
    // one of the covers the keyboard by then, often not the one with the
    // restore button, where the challenge opens.
    QThread::msleep(1500);
    ASSERT_EQ(rest.app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}})
                  .value(QStringLiteral("state"))
                  .toString(),
              QStringLiteral("awaiting_verification"));
    rest.expectThePINToEndTheRest(input);
}

// A PIN challenge opened by a click on the restore button, whose Cancel
// comes under the pointer: a right-click there once the opening click is
// over (a second click then counts) neither cancels nor takes the keyboard
// from the PIN boxes.
template<typename Input>
void expectARightClickOnThePINPromptToLeaveItTheKeyboard(Input &input)
{
    PINProtectedRest rest;
    rest.start(input);
    const QPoint pupil = rest.button();
    ASSERT_TRUE(waitFor(
        [&] {
            input.click(pupil);
            return PINProtectedRest::within(1000, [&] { return rest.pending(); });
        },
        30000))
        << "a click on the restore button opened no PIN challenge";
    QThread::msleep(OpeningClickGuard::spotHoldMs() + 500);
    input.button(true, 1000, BTN_RIGHT);
    input.button(false, 50, BTN_RIGHT);
    QThread::msleep(300);
    ASSERT_TRUE(rest.pending()) << "a right-click cancelled the challenge";
    rest.expectThePINToEndTheRest(input);
}

template<typename Check>
void onEachCompositor(Check check)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland") || compositor().isEmpty())
        GTEST_SKIP() << "needs headless sway, KWin or mutter (tests/support/run-on-wayland.sh)";
    if (compositor() == QLatin1String("mutter")) {
        MutterRemoteInput input;
        ASSERT_TRUE(input.isReady()) << "mutter's remote desktop lends the test no pointer";
        check(input);
        return;
    }
    WaylandVirtualInput input(QSize(compositor() == QLatin1String("kwin") ? 3840 : 3200, 1080));
    ASSERT_TRUE(input.isReady());
    check(input);
}

} // namespace

// On sway and KWin through a virtual pointer and keyboard, on mutter through its remote desktop.
TEST(RestoreControlsOnWayland, ThePINPromptOpenedByADoubleClickTakesTheTypedPIN)
{
    onEachCompositor([](auto &input) { expectADoubleClickedPINPromptToTakeThePIN(input, 0); });
}

// The second click of a slow double-click comes after the double-click
// interval, on the spot where the button was.
TEST(RestoreControlsOnWayland, ThePINPromptOpenedByASlowDoubleClickTakesTheTypedPIN)
{
    onEachCompositor([](auto &input) { expectADoubleClickedPINPromptToTakeThePIN(input, 600); });
}

TEST(RestoreControlsOnWayland, ThePINPromptOpenedByAutomationTakesTheTypedPIN)
{
    onEachCompositor([](auto &input) { expectAnAutomationPINPromptToTakeThePIN(input); });
}

TEST(RestoreControlsOnWayland, ThePINPromptOpenedByAClickKeepsTheKeyboardThroughARightClickOnIt)
{
    onEachCompositor([](auto &input) { expectARightClickOnThePINPromptToLeaveItTheKeyboard(input); });
}

// The real program on headless sway with two outputs: a rest started through
// "nimbrella --automation" ends by a click on the restore button, made with
// a virtual pointer; the owner's password prompt shows on the cover and goes
// where the keyboard goes. Run by tests/support/run-on-wayland.sh; skipped
// elsewhere.
#include "RestoreControlsProcess.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include <QGuiApplication>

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
    // On the first output's cover; the restore button is gone meanwhile.
    const QPoint ground = promptGround(QRect(0, 0, 1920, 1080));
    ASSERT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), ground) > 200; }))
        << "the password prompt shows on the cover";
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), pupil) < 200; }))
        << "the hidden restore button is not drawn";

    // A click on the other output's cover gives it the keyboard: the prompt goes there.
    input.click({1920 + 640, 300});
    input.moveTo({1920 + 100, 100});
    const QPoint movedGround = promptGround(QRect(0, 0, 1280, 1024));
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-2"), movedGround) > 200; }))
        << "the prompt shows where the keyboard went";
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), ground) < 100; }));
    // Escape reaches it there: the check is cancelled, the rest goes on.
    input.press(KEY_ESC);
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-2"), movedGround) < 100; }))
        << "the prompt had the keyboard";
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-2"), pupilOn({1280, 1024})) > 200; }))
        << "the rest goes on, its restore button back under the pointer";
}

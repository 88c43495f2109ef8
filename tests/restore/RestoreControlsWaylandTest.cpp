// The real program on headless sway with two outputs: a rest started through
// "nimbrella --automation" ends by a click on the restore button, made with
// a virtual pointer; the owner's password prompt shows on the cover and goes
// where the keyboard goes. Run by tests/support/run-on-wayland.sh; skipped
// elsewhere.
#include "support/AutomationProcess.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include "main/restore/RestoreButtonPosition.h"

#include <QGuiApplication>
#include <QJsonArray>

#include <functional>

#include <gtest/gtest.h>

using namespace WaylandTest;

namespace {

bool onSway() { return QGuiApplication::platformName() == QLatin1String("wayland") && compositor() == QLatin1String("sway"); }

// Displays resting now (asked only outside a protected rest, where
// automation answers nothing but the rest switch itself).
int restingDisplays(AutomationProcess &app)
{
    int resting = 0;
    const QJsonArray displays = app.result(QStringLiteral("list_rest_displays")).value(QStringLiteral("displays")).toArray();
    for (const QJsonValue &display : displays)
        resting += display.toObject().value(QStringLiteral("resting")).toBool() ? 1 : 0;
    return resting;
}

bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The grey level an output shows at `p` (its own coordinates), -1 without a shot.
int brightnessAt(const QString &output, QPoint p)
{
    const QImage shot = shootOutput(output);
    if (shot.isNull() || !shot.rect().contains(p))
        return -1;
    return qGray(shot.pixel(p));
}

void startOnWayland(AutomationProcess &app, bool verifyRestore)
{
    app.prepareSettings = [verifyRestore](UserDefaults &settings) {
        settings.setValue(QStringLiteral("restoreButtonStyle"), QStringLiteral("eye"));
        settings.setValue(QStringLiteral("restoreButtonAutoHide"), false);
        settings.setValue(QStringLiteral("verifyRestore"), verifyRestore);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
}

// The pupil of the eye button at the bottom of an output of `size`, in its coordinates.
QPoint restoreButtonPupil(QSize size = {1920, 1080})
{
    const QRectF output(QPointF(0, 0), size);
    return RestoreButtonPositions::frame(RestoreButtonPosition::bottom, output, QSizeF(38, 38), QPointF(0.5, 1), output)
        .center()
        .toPoint();
}

bool startRest(AutomationProcess &app, WaylandVirtualInput &input)
{
    // The button comes to the output under the pointer.
    input.moveTo({400, 400});
    const QJsonObject started = app.result(QStringLiteral("set_rest_mode"),
                                           {{QStringLiteral("enabled"), true}, {QStringLiteral("scope"), QStringLiteral("all")}});
    return started.value(QStringLiteral("covered_displays")).toInt() == 2;
}

} // namespace

TEST(RestoreControlsOnWayland, ARestEndsByAClickOnTheRestoreButton)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(QSize(3200, 1080));
    ASSERT_TRUE(input.isReady());
    AutomationProcess app;
    startOnWayland(app, false);
    ASSERT_TRUE(startRest(app, input));
    const QPoint pupil = restoreButtonPupil();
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
    startOnWayland(app, true);
    ASSERT_TRUE(startRest(app, input));
    const QPoint pupil = restoreButtonPupil();
    ASSERT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), pupil) > 200; }));
    input.click(pupil);
    input.moveTo({200, 200}); // its arrow off the points looked at
    // A light card in the middle of the first output's cover; a point inside
    // its left margin shows its ground. The restore button is gone meanwhile.
    const QPoint promptGround(960 - 180 + 8, 540);
    ASSERT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), promptGround) > 200; }))
        << "the password prompt shows on the cover";
    EXPECT_LT(brightnessAt(QStringLiteral("HEADLESS-1"), pupil), 200) << "the hidden restore button is not drawn";

    // A click on the other output's cover gives it the keyboard: the prompt goes there.
    input.click({1920 + 640, 300});
    input.moveTo({1920 + 100, 100});
    const QPoint movedGround(640 - 180 + 8, 512);
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-2"), movedGround) > 200; }))
        << "the prompt shows where the keyboard went";
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-1"), promptGround) < 100; }));
    // Escape reaches it there: the check is cancelled, the rest goes on.
    input.press(KEY_ESC);
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-2"), movedGround) < 100; }))
        << "the prompt had the keyboard";
    EXPECT_TRUE(waitFor([&] { return brightnessAt(QStringLiteral("HEADLESS-2"), restoreButtonPupil({1280, 1024})) > 200; }))
        << "the rest goes on, its restore button back under the pointer";
}

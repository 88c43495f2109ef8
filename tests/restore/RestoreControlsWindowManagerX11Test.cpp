// The real program under a window manager (openbox) on two X monitors: the
// restore button is seen and takes a click when a rest starts, and the
// owner's password prompt stays on top, with the keyboard, after clicks on
// the covers. Run by tests/support/run-on-xvfb.sh --two-monitors
// --window-manager; skipped without X11, xdotool or a window manager.
#include "support/AutomationProcess.h"

#include "main/restore/RestoreButtonPosition.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

bool underWindowManager()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable("xdotool").isEmpty()
        && qEnvironmentVariableIsSet("NIMBRELLA_TEST_WINDOW_MANAGER");
}

void xdotool(const QStringList &arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

void clickAt(QPoint p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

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

// The grey level of what the screen shows at `p` (0..255).
int brightnessAt(QPoint p)
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return -1;
    XImage *image = XGetImage(x, DefaultRootWindow(x), p.x(), p.y(), 1, 1, AllPlanes, ZPixmap);
    int level = -1;
    if (image) {
        const unsigned long pixel = XGetPixel(image, 0, 0);
        level = int((((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff)) / 3);
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return level;
}

// The real platform on the test's X server, the eye button kept shown.
void startOnX11(AutomationProcess &app, bool verifyRestore)
{
    app.prepareSettings = [verifyRestore](UserDefaults &settings) {
        settings.setValue(QStringLiteral("restoreButtonStyle"), QStringLiteral("eye"));
        settings.setValue(QStringLiteral("restoreButtonAutoHide"), false);
        settings.setValue(QStringLiteral("verifyRestore"), verifyRestore);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
}

// The pupil of the eye button at the bottom of the left monitor: white on
// the dark cover.
QPoint restoreButtonPupil()
{
    const QRectF left(0, 0, 1920, 1080);
    return RestoreButtonPositions::frame(RestoreButtonPosition::bottom, left, QSizeF(38, 38), QPointF(0.5, 1), left)
        .center()
        .toPoint();
}

bool startRest(AutomationProcess &app)
{
    // The button comes to the monitor under the pointer.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("400")});
    const QJsonObject started = app.result(QStringLiteral("set_rest_mode"),
                                           {{QStringLiteral("enabled"), true}, {QStringLiteral("scope"), QStringLiteral("all")}});
    return started.value(QStringLiteral("covered_displays")).toInt() == 2;
}

// Whether every cover window (named "Nimbrella — <monitor>") tells the
// window manager to leave it out of task lists and the window switcher.
bool coversSkipWindowLists()
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    const Atom state = XInternAtom(x, "_NET_WM_STATE", False), skip = XInternAtom(x, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False), netName = XInternAtom(x, "_NET_WM_NAME", False);
    int covers = 0, skipping = 0;
    std::function<void(Window)> visit = [&](Window w) {
        unsigned char *name = nullptr;
        Atom type;
        int format;
        unsigned long count, after;
        if (XGetWindowProperty(x, w, netName, 0, 256, False, utf8, &type, &format, &count, &after, &name) == Success && name) {
            if (QString::fromUtf8(reinterpret_cast<char *>(name)).startsWith(QStringLiteral("Nimbrella — "))) {
                ++covers;
                unsigned char *atoms = nullptr;
                if (XGetWindowProperty(x, w, state, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &atoms) == Success && atoms) {
                    const auto *list = reinterpret_cast<Atom *>(atoms);
                    skipping += std::count(list, list + count, skip) > 0 ? 1 : 0;
                    XFree(atoms);
                }
            }
            XFree(name);
        }
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(x, w, &root, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n; ++i)
                visit(children[i]);
            if (children)
                XFree(children);
        }
    };
    visit(DefaultRootWindow(x));
    XCloseDisplay(x);
    return covers == 2 && skipping == 2;
}

} // namespace

TEST(RestoreControlsUnderAWindowManager, TheRestoreButtonShowsAboveTheCoverAndTakesAClick)
{
    if (!underWindowManager())
        GTEST_SKIP() << "needs X11, xdotool and a window manager (tests/support/run-on-xvfb.sh --window-manager)";
    AutomationProcess app;
    startOnX11(app, false);
    ASSERT_TRUE(startRest(app));
    const QPoint pupil = restoreButtonPupil();
    EXPECT_TRUE(waitFor([&] { return brightnessAt(pupil) > 200; })) << "the restore button shows above the cover";
    EXPECT_TRUE(waitFor(coversSkipWindowLists)) << "the covers stay out of Alt+Tab";
    clickAt(pupil);
    EXPECT_TRUE(waitFor([&] { return restingDisplays(app) == 0; })) << "and a click on it ends the rest";
}

TEST(RestoreControlsUnderAWindowManager, ThePasswordPromptKeepsTopAndKeyboardAfterClicksOnTheCovers)
{
    if (!underWindowManager())
        GTEST_SKIP() << "needs X11, xdotool and a window manager (tests/support/run-on-xvfb.sh --window-manager)";
    AutomationProcess app;
    startOnX11(app, true);
    ASSERT_TRUE(startRest(app));
    const QPoint pupil = restoreButtonPupil();
    ASSERT_TRUE(waitFor([&] { return brightnessAt(pupil) > 200; }));
    clickAt(pupil);
    // The prompt is a light card in the middle of the left cover; a point
    // inside its left margin shows its ground.
    const QPoint promptGround(960 - 180 + 8, 540);
    ASSERT_TRUE(waitFor([&] { return brightnessAt(promptGround) > 200; })) << "the password prompt shows above the cover";

    // Clicks on the other monitor's cover and beside the prompt on its own.
    clickAt({2500, 500});
    clickAt({200, 200});
    QThread::msleep(500);
    EXPECT_GT(brightnessAt(promptGround), 200) << "the prompt stays on top";
    // Escape reaches the prompt: the check is cancelled, the covers stay and
    // the restore button is back.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([&] { return brightnessAt(promptGround) < 100; })) << "the prompt kept the keyboard";
    EXPECT_TRUE(waitFor([&] { return brightnessAt(pupil) > 200; })) << "the rest goes on, its restore button back";
}

// The real program on a real X server with its Linux platform: the default
// scope shortcut pressed with xdotool toggles the covers, and a combination
// another client holds is reported. Run by tests/support/run-on-xvfb.sh;
// skipped without X11 or xdotool.
#include "support/AutomationProcess.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QStandardPaths>

#include <functional>

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

bool canPress()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable("xdotool").isEmpty();
}

void xdotool(const QStringList &arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

// The real platform on the test's X server; the session bus of the test run.
QHash<QString, QString> realPlatform()
{
    return {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}};
}

int restingDisplays(AutomationProcess &app)
{
    int resting = 0;
    const QJsonArray displays = app.result(QStringLiteral("list_rest_displays")).value(QStringLiteral("displays")).toArray();
    for (const QJsonValue &display : displays)
        resting += display.toObject().value(QStringLiteral("resting")).toBool() ? 1 : 0;
    return resting;
}

bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

TEST(HotKeysProcessOnX11, TheDefaultScopeShortcutTogglesTheCovers)
{
    if (!canPress())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    AutomationProcess app;
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {}, realPlatform());
    ASSERT_EQ(restingDisplays(app), 0);

    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+shift+z")}); // Super+Alt+Shift+Z
    EXPECT_TRUE(waitFor([&] { return restingDisplays(app) > 0; })) << "the shortcut covers the scope";
    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+shift+z")});
    EXPECT_TRUE(waitFor([&] { return restingDisplays(app) == 0; })) << "and takes the covers away again";
}

TEST(HotKeysProcessOnX11, ACombinationHeldByAnotherClientIsReportedAndDoesNothing)
{
    if (!canPress())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    Display *other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const KeyCode z = XKeysymToKeycode(other, XK_z);
    // Every lock-key variant, as a program that wants the combination would.
    for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(other, z, Mod4Mask | Mod1Mask | ShiftMask | locks, DefaultRootWindow(other), False, GrabModeAsync,
                 GrabModeAsync);
    XSync(other, False);

    AutomationProcess app;
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {}, realPlatform());
    const QString events = app.home + QStringLiteral("/data/local.prototype.nimbrella/Diagnostics/events.json");
    EXPECT_TRUE(waitFor([&] {
        QFile file(events);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("shortcutRegistrationFailed");
    })) << "the refused registration is in the diagnostics log";

    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+shift+z")});
    QThread::msleep(500);
    EXPECT_EQ(restingDisplays(app), 0) << "the other client has the key";
    XCloseDisplay(other);
}

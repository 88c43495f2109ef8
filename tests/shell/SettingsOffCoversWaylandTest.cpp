// Application windows kept off covered outputs on Wayland, as a person sees
// them: the real program on headless sway and KWin
// (tests/support/run-on-wayland.sh), sway's window tree telling where each
// window lies, grim and KWin's screenshots what the outputs show, the
// program's own tray menu (waybar's tray) opening the rest history. Skipped
// elsewhere.
#include "support/AutomationProcess.h"
#include "support/KWinScreenshot.h"
#include "support/KWinWindows.h"
#include "support/WaitUntil.h"
#include "support/WaylandMenuSurfaces.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandTrayHosts.h"
#include "support/WaylandVirtualInput.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace WaylandTest;

namespace {

bool onKWin() { return QGuiApplication::platformName() == QLatin1String("wayland") && compositor() == QLatin1String("kwin"); }
bool onSway() { return QGuiApplication::platformName() == QLatin1String("wayland") && compositor() == QLatin1String("sway"); }

// The frame sway gives the window of process `pid`, if it shows one.
QRect swayFrameOf(qint64 pid)
{
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished(10000);
    QRect frame;
    std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
        if (node.value(QLatin1String("pid")).toInteger() == pid && node.value(QLatin1String("visible")).toBool()) {
            const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
            frame = QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                          rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt());
        }
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
    return frame;
}

QRect outputFrame(const QString &name)
{
    const QJsonObject rect = swayOutput(name).value(QLatin1String("rect")).toObject();
    return QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(), rect.value(QLatin1String("width")).toInt(),
                 rect.value(QLatin1String("height")).toInt());
}

// A second launch of the program, which opens its settings window and ends.
bool launchAgain(AutomationProcess &app)
{
    QProcess again;
    again.setProcessEnvironment(app.environment);
    again.start(app.executable(), {});
    return again.waitForFinished(15000);
}

// The identifier of the display the program numbers `number`, or empty.
QString displayNumbered(AutomationProcess &app, int number)
{
    for (const QJsonValue &display : app.result(QStringLiteral("list_rest_displays")).value("displays").toArray())
        if (display.toObject().value("number").toInt() == number)
            return display.toObject().value("id").toString();
    return {};
}

QList<QScreen *> screensLeftToRight()
{
    QList<QScreen *> screens = QGuiApplication::screens();
    std::sort(screens.begin(), screens.end(), [](const QScreen *a, const QScreen *b) { return a->geometry().x() < b->geometry().x(); });
    return screens;
}

// The share of `output`'s pixels that show something: KWin's desktop here is black.
double shownShare(const QImage &output)
{
    qint64 shown = 0;
    for (int y = 0; y < output.height(); y += 4)
        for (int x = 0; x < output.width(); x += 4) {
            const QRgb p = output.pixel(x, y);
            shown += qRed(p) > 12 || qGreen(p) > 12 || qBlue(p) > 12 ? 1 : 0;
        }
    return double(shown) / (((output.height() + 3) / 4) * ((output.width() + 3) / 4));
}

// Opens "Rest and Wake History" from the program's tray menu on `screen`'s
// bar (waybar's tray at its right end): the last item of the Rest Settings
// submenu, the only submenu of two submenus and one command. The menus'
// frames are on that output; the pointer moves on the whole layout.
bool openRestHistoryFromTray(WaylandVirtualInput &input, LayerSurfaces &surfaces, const QScreen *screen,
                             const std::function<void()> &beforeChoosing = {})
{
    const QPoint origin = screen->geometry().topLeft();
    const auto shot = [&] { return onKWin() ? shootKWinOutput(screen->name()) : shootOutput(screen->name()); };
    QPoint icon;
    if (!waitUntil([&] { return !(icon = rightmostTrayIcon(shot())).isNull(); }, 30000))
        return false;
    const std::optional<LayerSurfaces::Surface> menu = openTrayMenu(input, surfaces, origin + icon);
    if (!menu)
        return false;
    const auto row = [&](const LayerSurfaces::Surface &m, int y) { return origin + QPoint(m.frame.left() + m.frame.width() / 3, y); };
    std::optional<int> restSettingsRow;
    for (int y : arrowRows(shot(), menu->frame)) {
        const int before = surfaces.lastSerial();
        hover(input, row(*menu, y));
        const std::optional<LayerSurfaces::Surface> submenu = surfaces.newSince(before, 3000);
        if (submenu && arrowRows(shot(), submenu->frame).size() == 2)
            restSettingsRow = y;
    }
    if (!restSettingsRow)
        return false;
    const int before = surfaces.lastSerial();
    hover(input, row(*menu, *restSettingsRow));
    const std::optional<LayerSurfaces::Surface> restSettings = surfaces.newSince(before, 3000);
    if (!restSettings)
        return false;
    const QPoint history = row(*restSettings, restSettings->frame.bottom() - 14);
    hover(input, history);
    settle(300);
    if (beforeChoosing)
        beforeChoosing();
    input.click(history);
    return true;
}

// The share of the middle of `output` (a third of its width and height, where
// a centred 590 x 420 window lies) that shows something.
double middleShownShare(const QImage &output)
{
    if (output.isNull())
        return 0;
    const QSize size = output.size() / 3;
    return shownShare(output.copy(QRect(QPoint(output.width() / 2, output.height() / 2) - QPoint(size.width() / 2, size.height() / 2), size)));
}

// Whether the program's log of its Wayland requests shows a window titled `title`.
bool titledWindowShown(const QString &log, const QString &title)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly)
        && file.readAll().contains(QStringLiteral("set_title(\"%1").arg(title).toUtf8());
}

// The program on the compositor the suite runs, with automation on; on KWin
// on KWin's bus, where KWin's scripting answers. With a `log`, its Wayland
// requests go there (LayerSurfaces reads its menus from them).
void startOnWayland(AutomationProcess &app, const QString &log = {})
{
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    QHash<QString, QString> extra{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QString()}};
    if (onKWin())
        extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_BUS"));
    if (!log.isEmpty()) {
        app.errorFile = log;
        extra.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    }
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {}, extra);
}

// Where the compositor shows the program's settings window (its title holds
// the program's name, whatever the language), or a null rect.
QRect settingsFrame(qint64 pid)
{
    const QString name = QStringLiteral("Nimbrella");
    if (onKWin())
        return kwinFrameOf(pid, name);
    for (const SwayWindow &window : swayWindows(pid))
        if (window.name.contains(name))
            return window.frame;
    return {};
}

// Closes it as its close button would.
bool closeSettings(qint64 pid)
{
    if (onKWin())
        return kwinCloseWindow(pid, QStringLiteral("Nimbrella"));
    return run(QStringLiteral("swaymsg"), {QStringLiteral("[pid=%1 title=\"Nimbrella\"] kill").arg(pid)});
}

// The two outputs, left first, on the layout.
QList<QRect> outputFrames()
{
    QList<QRect> frames;
    for (const QScreen *screen : screensLeftToRight())
        frames << screen->geometry();
    return frames;
}

QString describe(const QRect &r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

void restDisplay(AutomationProcess &app, int number, bool enabled)
{
    const QString display = displayNumbered(app, number);
    ASSERT_FALSE(display.isEmpty());
    app.result(QStringLiteral("set_display_rest"), {{"display_id", display}, {"enabled", enabled}});
    // Covers come and go with a fade, during which no window opens.
    ASSERT_TRUE(waitUntil([&] { return app.result(QStringLiteral("get_status")).value("covered_displays").toInt() == (enabled ? 1 : 0); }, 10000));
    settle(1000);
}

} // namespace

// Where the compositor put the settings window decides, not the place the
// program last asked for: the window reopened during a rest, after an earlier
// rest had moved it to the second output, lands on the free output again
// (sway and KWin mapped it on the covered first output, under the cover and
// with the keyboard), and a window the compositor put on the second output
// leaves it when that output rests (it stayed under the cover).
TEST(WindowsOffCoversOnWayland, TheSettingsWindowLandsWhereNoCoverIsWhereverTheCompositorPutIt)
{
    if (!onSway() && !onKWin())
        GTEST_SKIP() << "needs headless sway or KWin (tests/support/run-on-wayland.sh [--kwin])";
    const QList<QRect> outputs = outputFrames();
    ASSERT_EQ(outputs.size(), 2);
    if (onSway())
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}));
    AutomationProcess app;
    startOnWayland(app);
    const qint64 pid = app.app.processId();
    const auto settingsOn = [&](int output) {
        QRect frame;
        const bool there = waitUntil([&] { return outputs.at(output).contains(frame = settingsFrame(pid)); }, 10000);
        if (!there)
            ADD_FAILURE() << "the settings window lies at " << describe(frame).toStdString() << ", not on output " << output + 1;
        return there;
    };

    // Reopened during a rest, after a rest moved it to the second output and a close.
    ASSERT_TRUE(launchAgain(app));
    ASSERT_TRUE(settingsOn(0));
    restDisplay(app, 1, true);
    ASSERT_TRUE(settingsOn(1));
    restDisplay(app, 1, false);
    // Back at work on the first output, where the compositor maps what opens next.
    if (onSway())
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}));
    ASSERT_TRUE(closeSettings(pid));
    ASSERT_TRUE(waitUntil([&] { return settingsFrame(pid).isNull(); }, 10000)) << "the settings window did not close";
    restDisplay(app, 1, true);
    ASSERT_TRUE(launchAgain(app));
    EXPECT_TRUE(settingsOn(1)) << "reopened during the rest";
    restDisplay(app, 1, false);

    // Put on the second output by the compositor (KWin: as a user's drag),
    // then that output rests.
    if (onKWin())
        ASSERT_TRUE(kwinMoveWindow(pid, QStringLiteral("Nimbrella"), outputs.at(1).topLeft() + QPoint(100, 100)));
    ASSERT_TRUE(settingsOn(1));
    restDisplay(app, 2, true);
    EXPECT_TRUE(settingsOn(0)) << "the second output rests";
    restDisplay(app, 2, false);
}

// The same for a window sway mapped on the second output, where sway had the
// focus when the program opened it.
TEST(WindowsOffCoversOnWayland, TheSettingsWindowSwayOpenedOnTheSecondOutputLeavesItsRest)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    const QList<QRect> outputs = outputFrames();
    ASSERT_EQ(outputs.size(), 2);
    ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-2")}));
    AutomationProcess app;
    startOnWayland(app);
    const qint64 pid = app.app.processId();
    ASSERT_TRUE(launchAgain(app));
    QRect frame;
    ASSERT_TRUE(waitUntil([&] { return outputs.at(1).contains(frame = settingsFrame(pid)); }, 10000))
        << "sway put the settings window at " << describe(frame).toStdString();
    restDisplay(app, 2, true);
    EXPECT_TRUE(waitUntil([&] { return outputs.at(0).contains(frame = settingsFrame(pid)); }, 10000))
        << "the settings window lies at " << describe(frame).toStdString();
    keepShot(shootOutput(QStringLiteral("HEADLESS-1")), QStringLiteral("settings-off-second-output-rest"));
    restDisplay(app, 2, false);
    ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}));
}

// "Rest and Wake History" first opened during a rest, from the free output's
// bar, lands whole on that output at its own size: sway tiled it on the
// covered output's workspace first, and it kept that tile's 1920 x 1057 on
// the 1280 x 1024 output, its buttons past the output's edges.
TEST(WindowsOffCoversOnWayland, TheRestHistoryFirstMadeDuringARestLandsWholeOnTheFreeOutput)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    const QList<QScreen *> screens = screensLeftToRight();
    ASSERT_EQ(screens.size(), 2);
    const QRect second = screens.at(1)->geometry();
    ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}));
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady()) << "sway lends the test no pointer";
    SwayBar bar;
    ASSERT_TRUE(bar.start()) << "swaybar offers no tray";
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    const QString log = logs.filePath(QStringLiteral("wayland.log"));
    AutomationProcess app;
    startOnWayland(app, log);
    LayerSurfaces surfaces{log};
    const qint64 pid = app.app.processId();

    restDisplay(app, 1, true);
    // sway maps a new window on the output it has focused: the covered one,
    // as when the history is chosen from the exported menu.
    const auto focusCoveredOutput = [] { run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}); };
    ASSERT_TRUE(openRestHistoryFromTray(input, surfaces, screens.at(1), focusCoveredOutput))
        << "the tray menu on the second output did not open";
    const QString title = QStringLiteral("Rest and Wake History");
    QRect frame;
    const auto historyFrame = [&] {
        for (const SwayWindow &window : swayWindows(pid))
            if (window.name == title)
                return window.frame;
        return QRect();
    };
    ASSERT_TRUE(waitUntil([&] { return !(frame = historyFrame()).isNull(); }, 10000)) << "no rest history window";
    // Where it ends up once sway has placed it.
    EXPECT_TRUE(waitUntil([&] { return second.contains(frame = historyFrame()) && frame.width() < second.width(); }, 10000))
        << "the rest history lies at " << describe(frame).toStdString();
    EXPECT_LT(frame.width(), 800) << "drawn at a size it did not ask for";
    keepShot(shootOutput(QStringLiteral("HEADLESS-2")), QStringLiteral("rest-history-first-made-during-rest"));
    restDisplay(app, 1, false);
}

// The settings window open on the first output when a rest comes over that
// output alone moves, whole, to the free second output: sway ignores a
// window's own move, and the window was left under the cover.
TEST(WindowsOffCoversOnWayland, TheSettingsWindowLeavesAnOutputARestCovers)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}));
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QString()}});
    const qint64 pid = app.app.processId();
    const QRect first = outputFrame(QStringLiteral("HEADLESS-1"));
    const QRect second = outputFrame(QStringLiteral("HEADLESS-2"));
    ASSERT_TRUE(first.isValid() && second.isValid());

    // A second launch opens the settings window, where sway has the focus.
    ASSERT_TRUE(launchAgain(app));
    ASSERT_TRUE(waitUntil([&] { return first.contains(swayFrameOf(pid)); }, 10000))
        << "the settings window did not open on the first output";

    const QString firstDisplay = displayNumbered(app, 1);
    ASSERT_FALSE(firstDisplay.isEmpty());
    app.result(QStringLiteral("set_display_rest"), {{"display_id", firstDisplay}, {"enabled", true}});
    QRect frame;
    EXPECT_TRUE(waitUntil([&] {
        frame = swayFrameOf(pid);
        return second.contains(frame);
    }, 10000)) << "the settings window lies at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // And it shows there.
    const QImage shot = shootOutput(QStringLiteral("HEADLESS-2"));
    ASSERT_FALSE(shot.isNull());
    const QPoint inside = frame.center() - second.topLeft();
    EXPECT_FALSE(isBackground(shot.pixel(inside))) << "nothing shows where sway says the window is";
    app.result(QStringLiteral("set_display_rest"), {{"display_id", firstDisplay}, {"enabled", false}});
}

// The same on KWin, which moves a program's window only through its own
// scripting: the program on KWin's bus. What shows on each output is read
// from KWin's screenshots: the window's place on the second output showed
// nothing but the desktop, as it stayed under the cover.
TEST(WindowsOffCoversOnWayland, TheSettingsWindowLeavesAnOutputARestCoversOnKWin)
{
    if (!onKWin())
        GTEST_SKIP() << "needs headless KWin (tests/support/run-on-wayland.sh --kwin)";
    const QList<QScreen *> screens = screensLeftToRight();
    ASSERT_EQ(screens.size(), 2);
    const QString first = screens.at(0)->name();
    const QString second = screens.at(1)->name();
    if (shootKWinOutput(second).isNull())
        GTEST_SKIP() << "needs KWin's screenshots (tests/support/run-on-wayland.sh --kwin --screenshots)";
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
               {QStringLiteral("NIMBRELLA_PLATFORM"), QString()},
               {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_BUS")}});

    // A second launch opens the settings window, on the first output.
    ASSERT_TRUE(launchAgain(app));
    ASSERT_TRUE(waitUntil([&] { return shownShare(shootKWinOutput(first)) > 0.05; }, 10000))
        << "the settings window did not show on the first output";
    ASSERT_LT(shownShare(shootKWinOutput(second)), 0.01) << "the second output shows something before the rest";

    const QString firstDisplay = displayNumbered(app, 1);
    ASSERT_FALSE(firstDisplay.isEmpty());
    app.result(QStringLiteral("set_display_rest"), {{"display_id", firstDisplay}, {"enabled", true}});
    // The window, whole, and no cover there.
    double share = 0;
    EXPECT_TRUE(waitUntil([&] {
        share = shownShare(shootKWinOutput(second));
        return share > 0.15 && share < 0.9;
    }, 10000)) << "the second output shows something on " << int(share * 100) << "% of it";
    app.result(QStringLiteral("set_display_rest"), {{"display_id", firstDisplay}, {"enabled", false}});
}

// The rest history open on the first output, opened again from the tray on
// the free second output while a rest covers the first, moves there whole
// on KWin: a window's own move is ignored, and it stayed under the cover.
TEST(WindowsOffCoversOnWayland, TheRestHistoryOpenedAgainDuringARestLeavesTheCoveredOutputOnKWin)
{
    if (!onKWin())
        GTEST_SKIP() << "needs headless KWin (tests/support/run-on-wayland.sh --kwin)";
    const QList<QScreen *> screens = screensLeftToRight();
    ASSERT_EQ(screens.size(), 2);
    if (shootKWinOutput(screens.at(1)->name()).isNull() || QStandardPaths::findExecutable(QStringLiteral("waybar")).isEmpty())
        GTEST_SKIP() << "needs KWin's screenshots and waybar (tests/support/run-on-wayland.sh --kwin --screenshots)";
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady()) << "KWin lends the test no pointer";
    const QString kwinBus = qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_BUS");
    Waybar waybar;
    ASSERT_TRUE(waybar.start(Waybar::Tray::right, kwinBus)) << "waybar offers no tray";
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    const QString log = logs.filePath(QStringLiteral("wayland.log"));
    AutomationProcess app;
    startOnWayland(app, log);
    LayerSurfaces surfaces{log};

    // Opened from the first output's bar, KWin puts it on that output. What
    // shows is read once the menus have gone.
    const auto menusClosed = [&] { return waitUntil([&] { return surfaces.shown().isEmpty(); }, 5000); };
    ASSERT_TRUE(openRestHistoryFromTray(input, surfaces, screens.at(0))) << "the tray menu on the first output did not open";
    ASSERT_TRUE(waitUntil([&] { return titledWindowShown(log, QStringLiteral("Rest and Wake History")); }, 10000))
        << "no rest history window";
    ASSERT_TRUE(menusClosed()) << "the menu stayed open";
    ASSERT_TRUE(waitUntil([&] { return middleShownShare(shootKWinOutput(screens.at(0)->name())) > 0.9; }, 10000))
        << "the rest history did not show on the first output";
    ASSERT_LT(middleShownShare(shootKWinOutput(screens.at(1)->name())), 0.05) << "the second output shows a window before the rest";

    const QString firstDisplay = displayNumbered(app, 1);
    ASSERT_FALSE(firstDisplay.isEmpty());
    app.result(QStringLiteral("set_display_rest"), {{"display_id", firstDisplay}, {"enabled", true}});
    ASSERT_TRUE(openRestHistoryFromTray(input, surfaces, screens.at(1))) << "the tray menu on the second output did not open";
    ASSERT_TRUE(menusClosed()) << "the menu stayed open";
    double share = 0;
    QImage shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = shootKWinOutput(screens.at(1)->name());
        share = middleShownShare(shot);
        return share > 0.9;
    }, 10000)) << "the middle of the second output shows something on " << int(share * 100) << "% of it";
    keepShot(shot, QStringLiteral("rest-history-during-rest-") + screens.at(1)->name());
    app.result(QStringLiteral("set_display_rest"), {{"display_id", firstDisplay}, {"enabled", false}});
}

// KWin numbers a new script by how many it holds: once other programs'
// scripts below the last have gone, the number given can be one a loaded
// script shows already, and the new script never runs. With such gaps the
// script that moves Settings off a covered output never ran, and Settings
// stayed under the cover.
TEST(WindowsOffCoversOnWayland, TheSettingsWindowLeavesACoveredOutputWhateverScriptsKWinHolds)
{
    if (!onKWin())
        GTEST_SKIP() << "needs headless KWin (tests/support/run-on-wayland.sh --kwin)";
    const QList<QRect> outputs = outputFrames();
    ASSERT_EQ(outputs.size(), 2);
    // Five scripts of another program, loaded and never run; the first three go.
    QDBusConnection bus = detail::kwinBus();
    QDBusInterface scripting(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"), bus);
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/kwin-other-XXXXXX.js"));
    ASSERT_TRUE(script.open());
    script.write("print('another program');\n");
    script.flush();
    const QStringList others{QStringLiteral("other-a"), QStringLiteral("other-b"), QStringLiteral("other-c"), QStringLiteral("other-d"),
                             QStringLiteral("other-e")};
    for (const QString &name : others)
        ASSERT_TRUE(QDBusReply<int>(scripting.call(QStringLiteral("loadScript"), script.fileName(), name)).isValid());
    for (const QString &name : others.mid(0, 3))
        scripting.call(QStringLiteral("unloadScript"), name);
    const auto unloadOthers = qScopeGuard([&] {
        for (const QString &name : others.mid(3))
            scripting.call(QStringLiteral("unloadScript"), name);
    });

    AutomationProcess app;
    startOnWayland(app);
    const qint64 pid = app.app.processId();
    ASSERT_TRUE(launchAgain(app));
    // KWin opens it on the output it deems active; that output rests.
    QRect frame;
    int shownOn = -1;
    ASSERT_TRUE(waitUntil([&] {
        frame = settingsFrame(pid);
        shownOn = outputs.at(0).contains(frame) ? 0 : outputs.at(1).contains(frame) ? 1 : -1;
        return shownOn >= 0;
    }, 10000)) << "the settings window lies at " << describe(frame).toStdString();
    restDisplay(app, shownOn + 1, true);
    EXPECT_TRUE(waitUntil([&] { return outputs.at(1 - shownOn).contains(frame = settingsFrame(pid)); }, 10000))
        << "the settings window lies at " << describe(frame).toStdString() << " during the rest of output " << shownOn + 1;
    restDisplay(app, shownOn + 1, false);
}

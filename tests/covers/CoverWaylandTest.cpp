// Covers and idle time on a real Wayland compositor: run by
// tests/support/run-on-wayland.sh (headless sway with two outputs, or mutter
// or KWin); skipped on any other platform. The compositor's background is
// magenta, so a pixel of it in a screenshot is a pixel left uncovered.
#include "CoversTestSupport.h"

#include "main/covers/CoverWindow.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/WaylandDisplaySystem.h"
#include "platform/linux/wayland/WaylandIdleMonitor.h"
#include "platform/linux/wayland/WaylandWindowEffects.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

class WaylandTestPlatform : public RealDisplayTestPlatform
{
public:
    WaylandTestPlatform() : RealDisplayTestPlatform(std::make_unique<WaylandDisplaySystem>(), std::make_unique<WaylandWindowEffects>()) {}
};

bool onWayland() { return Platform::isWaylandSession(); }

// The compositor, as the script names it: sway, mutter or kwin.
QString compositor() { return qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR"); }

bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One output as the compositor shows it (grim, on wlroots), or null.
QImage shootOutput(const QString &name)
{
    QProcess grim;
    grim.start(QStringLiteral("grim"), {QStringLiteral("-o"), name, QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        return {};
    return QImage::fromData(grim.readAllStandardOutput(), "PPM");
}

bool isBackground(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) > 200; }

// Background pixels on a grid over the whole shot.
int uncoveredPoints(const QImage &shot)
{
    int n = 0;
    for (int y = 2; y < shot.height(); y += shot.height() / 16)
        for (int x = 2; x < shot.width(); x += shot.width() / 16)
            n += isBackground(shot.pixel(x, y)) ? 1 : 0;
    // The last row and column too: an output's edge must be covered.
    n += isBackground(shot.pixel(shot.width() - 1, shot.height() - 1)) ? 1 : 0;
    return n;
}

CoverWindow *coverOn(const Nimbrella &controller, const QScreen *screen)
{
    for (CoverWindow *cover : controller.covers)
        if (cover->isVisible() && cover->windowHandle() && cover->windowHandle()->screen() == screen
            && cover->geometry() == screen->geometry())
            return cover;
    return nullptr;
}

bool everyScreenCovered(const Nimbrella &controller)
{
    const auto screens = QGuiApplication::screens();
    return std::all_of(screens.cbegin(), screens.cend(), [&](const QScreen *s) { return coverOn(controller, s) != nullptr; })
           && std::none_of(controller.covers.cbegin(), controller.covers.cend(),
                           [](const CoverWindow *c) { return c->transitionStyle.has_value(); });
}

} // namespace

TEST(CoversOnWayland, OneCoverPerOutputAboveEveryWorkspaceAndAnAddedOutputIsCovered)
{
    if (!onWayland() || QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs Wayland with two outputs (tests/support/run-on-wayland.sh)";
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    const bool wlroots = compositor() == QLatin1String("sway");
    WaylandTestPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    const auto screens = QGuiApplication::screens();
    if (wlroots) {
        for (const QScreen *screen : screens)
            ASSERT_TRUE(waitUntil([&] { return uncoveredPoints(shootOutput(screen->name())) > 200; }))
                << "the background is not on " << screen->name().toStdString();
    }

    // The rest also names the output sway will add next: a display known by
    // its output name is covered whenever it is connected during the rest,
    // the rule that brings a monitor back after a reconnect.
    QStringList scope;
    for (const DisplayInfo &d : platform.displays().displays())
        scope.append(d.identifier);
    ASSERT_EQ(scope.size(), screens.size());
    if (wlroots)
        scope.append(QScreenDisplaySystem::nameIdentifier(QStringLiteral("HEADLESS-3")));
    controller.setDisplayNimbos(scope, true);
    ASSERT_TRUE(waitUntil([&] { return everyScreenCovered(controller); })) << controller.covers.size() << " covers";
    EXPECT_EQ(controller.covers.size(), screens.size());
    for (const QScreen *screen : screens) {
        CoverWindow *cover = coverOn(controller, screen);
        ASSERT_TRUE(cover) << screen->name().toStdString();
        EXPECT_TRUE(waitUntil([&] { return bool(cover->windowState() & Qt::WindowFullScreen); }));
        // Each output's window gets its output's size.
        EXPECT_TRUE(waitUntil([&] { return cover->windowHandle()->geometry().size() == screen->geometry().size(); }))
            << screen->name().toStdString();
    }
    if (wlroots) {
        ASSERT_TRUE(LayerShellMirror::isOffered());
        for (const QScreen *screen : screens) {
            EXPECT_TRUE(waitUntil([&] {
                const QImage shot = shootOutput(screen->name());
                return shot.size() == screen->geometry().size() * screen->devicePixelRatio() && uncoveredPoints(shot) == 0;
            })) << screen->name().toStdString();
        }
        // A workspace switch hides fullscreen windows; the overlay stays.
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("workspace"), QStringLiteral("9")}));
        settle(300);
        for (const QScreen *screen : screens)
            EXPECT_EQ(uncoveredPoints(shootOutput(screen->name())), 0) << "after a workspace switch on " << screen->name().toStdString();

        // An output added during the rest is covered.
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("create_output")}));
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::screens().size() == screens.size() + 1; }));
        QScreen *added = QGuiApplication::screens().constLast();
        EXPECT_EQ(added->name(), QStringLiteral("HEADLESS-3"));
        EXPECT_TRUE(waitUntil([&] { return coverOn(controller, added) != nullptr; })) << added->name().toStdString();
        EXPECT_TRUE(waitUntil([&] {
            const QImage shot = shootOutput(added->name());
            return !shot.isNull() && uncoveredPoints(shot) == 0;
        })) << added->name().toStdString();
    }

    controller.clearNimbos();
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    if (wlroots) {
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(screens.cbegin(), screens.cend(), [](const QScreen *s) { return uncoveredPoints(shootOutput(s->name())) > 200; });
        })) << "the background returns when the rest ends";
    }
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
}

// The compositor reports "idle for a second" and "input again"; the clock
// moves the rest of the way.
TEST(IdleTimeOnWayland, AdvancesWithoutInputAndResetsOnAKey)
{
    if (!onWayland() || !WaylandIdleMonitor::isOffered())
        GTEST_SKIP() << "needs a Wayland compositor with an idle protocol (tests/support/run-on-wayland.sh)";
    FakeClock clock;
    WaylandIdleMonitor monitor(clock);
    ASSERT_FALSE(monitor.protocol().isEmpty());
    ASSERT_TRUE(monitor.idleSeconds().has_value());
    ASSERT_TRUE(waitUntil([&] { return *monitor.idleSeconds() > 0; }, 10000)) << "no idle event";
    clock.advance(60);
    EXPECT_GE(*monitor.idleSeconds(), 60.0);
    EXPECT_LE(*monitor.idleSeconds(), 62.0);

    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("x")}));
    EXPECT_TRUE(waitUntil([&] { return *monitor.idleSeconds() == 0; }, 10000)) << "input did not reset the idle time";
    // A pause afterwards counts again.
    EXPECT_TRUE(waitUntil([&] { return *monitor.idleSeconds() > 0; }, 10000));
}

// Real X11 windows on two RandR monitors: run by tests/support/run-on-xvfb.sh --two-monitors;
// skipped on any other platform.
#include "CoversTestSupport.h"

#include "main/covers/CoverWindow.h"
#include "main/shell/Localization.h"
#include "platform/linux/QScreenDisplaySystem.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/X11WindowEffects.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace {

// Joins Qt's real screens and the X11 window effects to the base's system clock and fakes, so
// covers open as real windows while input, notifications and secrets stay simulated.
class X11Platform : public RealDisplayTestPlatform
{
public:
    X11Platform() : RealDisplayTestPlatform(std::make_unique<QScreenDisplaySystem>(), std::make_unique<X11WindowEffects>()) {}
};

bool onTwoMonitors()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::screens().size() >= 2;
}

// Gives null when no screen bears the name, which the monitor test uses as a reason to skip.
QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// Blocks until xrandr ends. QProcess::execute returns -2 when the program cannot start and -1 when
// it crashes, so only a run that exits with 0 counts as true.
bool xrandr(const QStringList &arguments) { return QProcess::execute(QStringLiteral("xrandr"), arguments) == 0; }

// What a user must not be able to read through a cover, in a window.
class TestPattern : public QWidget
{
public:
    explicit TestPattern(const QRect &frame) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        // The image is drawn at the widget's own size and covers every pixel, so Qt need not clear
        // the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(frame);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, coverTestScreen(size())); }
};

// A compositing manager holds the _NET_WM_CM_S0 selection.
bool compositorRuns()
{
    // The interface is null when Qt does not run on X11; the function then answers false. The
    // answer only words a failure message.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *dpy = x11 ? x11->display() : nullptr;
    return dpy && XGetSelectionOwner(dpy, XInternAtom(dpy, "_NET_WM_CM_S0", False)) != None;
}

// Mapped top-level windows with a geometry, as the X server reports them.
QList<QRect> mappedWindowFrames()
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    // A run that does not start or takes over five seconds yields an empty list.
    if (!xwininfo.waitForFinished(5000))
        return {};
    QList<QRect> frames;
    // Captures 1 and 2 are the size, 3 and 4 the offset within the parent window, 5 and 6 the
    // position on the root window. "1280x1024+0+0  +1920+0" becomes QRect(1920, 0, 1280, 1024).
    // Using the last pair keeps the result comparable with screen geometry even if a window
    // manager has reparented the window.
    static const QRegularExpression line(QStringLiteral("(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    for (const QString &l : QString::fromLocal8Bit(xwininfo.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // The restore panel is kept (hidden) between rests; xwininfo lists it too.
        if (!l.contains(QLatin1String("Nimbrella")) || l.contains(L("Nimbrella — 恢复显示")))
            continue;
        const auto m = line.match(l);
        if (m.hasMatch())
            frames.append(QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(1).toInt(), m.captured(2).toInt()));
    }
    return frames;
}

// Also true when there are no covers, so a caller that needs covers must check for them
// separately.
bool noTransitionRuns(const Nimbrella &controller)
{
    return std::none_of(controller.covers.cbegin(), controller.covers.cend(),
                        [](const CoverWindow *cover) { return cover->transitionStyle.has_value(); });
}

} // namespace

TEST(CoversOnX11, OneWindowPerMonitorWithItsGeometryAndRestoringRemovesThem)
{
    if (!onTwoMonitors())
        GTEST_SKIP() << "needs X11 with two monitors (tests/support/run-on-xvfb.sh --two-monitors)";
    // Settings persist in a shared store, so they are cleared before the controller is built and
    // again at the end; otherwise the "raise" style set below could reach another test.
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    X11Platform platform;
    Nimbrella controller(platform, {});
    // Replaced with an empty function so that the controller cannot end the test process through
    // it.
    controller.terminateProcess = [] {};

    controller.toggleCover();
    const auto screens = QGuiApplication::screens();
    // The outcome is not asserted here: the checks below run either way and name the monitor or
    // frame that is missing.
    waitUntil([&] {
        const QList<QRect> mapped = mappedWindowFrames();
        for (QScreen *screen : screens) {
            if (!mapped.contains(screen->geometry()))
                return false;
        }
        return true;
    });
    ASSERT_EQ(controller.covers.size(), screens.size());
    QList<QRect> expected;
    for (QScreen *screen : screens) {
        expected.append(screen->geometry());
        bool found = false;
        // Covers are matched to screens by geometry, so their order in the list does not matter.
        for (CoverWindow *cover : std::as_const(controller.covers)) {
            if (cover->geometry() != screen->geometry())
                continue;
            found = true;
            EXPECT_TRUE(cover->isVisible());
            // Asserted rather than expected, because the next line dereferences the handle.
            ASSERT_TRUE(cover->windowHandle());
            EXPECT_EQ(cover->windowHandle()->screen(), screen);
            EXPECT_TRUE(cover->windowState() & Qt::WindowFullScreen);
            EXPECT_TRUE(cover->windowFlags() & Qt::WindowStaysOnTopHint);
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(cover->winId()), QStringLiteral("_NET_WM_DESKTOP")});
            // Checked only when xprop ran successfully. In _NET_WM_DESKTOP, 4294967295
            // (0xFFFFFFFF) means that the window is on all desktops.
            if (xprop.waitForFinished(5000) && xprop.exitCode() == 0) {
                EXPECT_TRUE(xprop.readAllStandardOutput().contains("= 4294967295"));
            }
        }
        EXPECT_TRUE(found) << screen->name().toStdString();
    }
    QList<QRect> mapped = mappedWindowFrames();
    for (const QRect &frame : expected)
        EXPECT_TRUE(mapped.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();

    controller.toggleCover();
    // Two waits, because the controller's list and the X server are separate: a cover can have
    // left the list while its window is still mapped.
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    EXPECT_TRUE(waitUntil([] { return mappedWindowFrames().isEmpty(); }));

    // The lift leaves full screen while it raises the cover, and returns to it.
    controller.defaults.setValue(QStringLiteral("restoreButtonStyle"), QStringLiteral("raise"));
    controller.toggleCover();
    EXPECT_TRUE(waitUntil([&] {
        // The count comes first, since the loop below would pass at once over an empty list.
        if (controller.covers.size() != screens.size())
            return false;
        for (CoverWindow *cover : std::as_const(controller.covers)) {
            // A cover is ready only when its transition has ended and it is full screen again;
            // either condition alone could hold midway.
            if (cover->transitionStyle || !(cover->windowState() & Qt::WindowFullScreen))
                return false;
        }
        return true;
    }));
    for (CoverWindow *cover : std::as_const(controller.covers)) {
        EXPECT_FALSE(cover->transitionStyle);
        EXPECT_TRUE(cover->windowState() & Qt::WindowFullScreen);
        EXPECT_TRUE(expected.contains(cover->geometry()));
    }
    controller.toggleCover();
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    EXPECT_TRUE(waitUntil([] { return mappedWindowFrames().isEmpty(); }));
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
}

// Monitors without EDID keep their identity while another comes and goes:
// removing one during a rest leaves the other covered, and adding it back
// covers it again.
TEST(CoversOnX11, AMonitorLeavingAndReturningDuringARestKeepsTheCovers)
{
    // The name matters as well as the count, because RIGHT is removed and added again by name
    // below.
    if (!onTwoMonitors() || !screenNamed(QStringLiteral("RIGHT")))
        GTEST_SKIP() << "needs the LEFT and RIGHT monitors of tests/support/run-on-xvfb.sh --two-monitors";
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    X11Platform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    // Copied as rectangles, because Qt deletes the QScreen of a removed monitor and a pointer to
    // it would dangle.
    const QRect left = screenNamed(QStringLiteral("LEFT"))->geometry();
    const QRect right = screenNamed(QStringLiteral("RIGHT"))->geometry();
    auto coverOn = [&controller](const QRect &frame) -> CoverWindow * {
        for (CoverWindow *cover : std::as_const(controller.covers))
            if (cover->geometry() == frame && cover->isVisible())
                return cover;
        return nullptr;
    };

    controller.toggleCover();
    waitUntil([&] { return noTransitionRuns(controller); });
    ASSERT_TRUE(coverOn(left));
    ASSERT_TRUE(coverOn(right));
    // Kept to compare by address later: the left cover must stay the same object throughout, not
    // be replaced by a new one in the same place.
    CoverWindow *leftCover = coverOn(left);

    ASSERT_TRUE(xrandr({QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")}));
    waitUntil([&] { return QGuiApplication::screens().size() == 1; });
    // Qt's screen list may shrink before the covers have followed, so there is a further pause
    // before they are counted.
    settle(500);
    EXPECT_EQ(controller.covers.size(), 1);
    EXPECT_EQ(coverOn(left), leftCover);
    EXPECT_FALSE(coverOn(right));
    EXPECT_TRUE(mappedWindowFrames().contains(left));

    // The format is width/mm x height/mm + x + y: 1280 by 1024 pixels, 338 by 270 mm, at x 1920
    // and y 0. "none" ties the monitor to no output. coverOn(right) compares whole rectangles, so
    // this must reproduce the geometry recorded at the start.
    ASSERT_TRUE(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"), QStringLiteral("1280/338x1024/270+1920+0"),
                        QStringLiteral("none")}));
    EXPECT_TRUE(waitUntil([&] { return coverOn(right) != nullptr; }));
    EXPECT_EQ(coverOn(left), leftCover);
    EXPECT_TRUE(waitUntil([&] {
        const QList<QRect> mapped = mappedWindowFrames();
        return mapped.contains(left) && mapped.contains(right);
    }));

    controller.clearNimbos();
    settle(300);
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
}

// A frosted cover hides the screen where the window manager blurs nothing
// (a compositor without blur, or none): what lay beneath shows only blurred.
TEST(CoversOnX11, FrostedCoverHidesTheScreenWithoutWindowManagerBlur)
{
    // One monitor is enough here, so onTwoMonitors() is not asked.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect frame = screen->geometry();
    TestPattern pattern(frame);
    pattern.show();
    // A loaded machine can take a while to map and paint; wait for what is asked, not a fixed time.
    const auto stepOnScreen = [&] { return largestStep(screen->grabWindow(0).toImage(), frame.height() / 4); };
    ASSERT_TRUE(waitUntil([&] { return stepOnScreen() > 200; })) << "the pattern is not on screen";

    X11Platform platform;
    // A precondition: with blur from the window manager, the cover would not be put to the test
    // this one is about.
    ASSERT_FALSE(platform.windowEffects()->isBlurBehindAvailable());
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    controller.nimboStyle = NimboStyle::frosted;
    // A light frost shows most of what is beneath it.
    controller.nimboAppearance.strength = 0.2;
    controller.nimboAppearance.opacity = 0.1;
    controller.toggleCover();
    // The check for covers is needed because noTransitionRuns() is true of an empty list.
    ASSERT_TRUE(waitUntil([&] { return !controller.covers.isEmpty() && noTransitionRuns(controller); }));
    waitUntil([&] { return stepOnScreen() <= 8; });
    // One last grab serves both checks below, so they judge the same picture.
    const QImage covered = screen->grabWindow(0).toImage();
    const int row = covered.height() / 4;
    EXPECT_LE(largestStep(covered, row), 8) << (compositorRuns() ? "with" : "without") << " a compositor";
    // Not a flat pane either: the large halves below still tell apart.
    const int low = covered.height() * 3 / 4;
    // Samples the lower half far from its central edge: on 1920 by 1080, x 240 over white and x
    // 1680 over black, both at y 810. Their greys differ by 255 uncovered, and more than 40 of
    // that must survive the frost.
    EXPECT_GT(qGray(covered.pixel(covered.width() / 8, low)) - qGray(covered.pixel(covered.width() * 7 / 8, low)), 40);

    controller.clearNimbos();
    settle(300);
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
}

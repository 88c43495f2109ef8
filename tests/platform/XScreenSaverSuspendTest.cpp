// Holding the displays awake on an X server without any screen saver service
// on the bus: the server's own saver must not start. Run on Xvfb by
// tests/support/run-on-xvfb.sh; skipped without X11.
#include "platform/fake/FakeClock.h"
#include "platform/linux/LogindPowerAssertions.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <QtGui/qguiapplication_platform.h>

namespace {

Display *xDisplay()
{
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

bool saverOn(Display *display)
{
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    bool on = false;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        on = info->state == ScreenSaverOn;
    XFree(info);
    return on;
}

// Waits up to `ms` for the saver to come on.
bool saverComesOnWithin(Display *display, int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms) {
        if (saverOn(display))
            return true;
        QTest::qWait(200);
    }
    return saverOn(display);
}

} // namespace

TEST(XScreenSaverSuspend, keepingTheDisplaysOnHoldsTheServersSaverOffUntilReleased)
{
    Display *display = xDisplay();
    if (!display)
        GTEST_SKIP() << "needs X11";
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        GTEST_SKIP() << "the X server has no screen saver extension";
    // `xset s 1 1` on a session without any inhibit service.
    XSetScreenSaver(display, 1, 1, DontPreferBlanking, AllowExposures);
    XResetScreenSaver(display);
    XFlush(display);

    FakeClock clock;
    const QDBusConnection noBus(QStringLiteral("no bus"));
    auto assertions = std::make_unique<LogindPowerAssertions>(noBus, noBus, clock);

    // Keeping only the computer awake leaves blanking alone.
    const auto computer = assertions->create(PowerAssertions::Kind::preventIdleSystemSleep, QStringLiteral("computer"), 0);
    EXPECT_FALSE(computer);
    EXPECT_TRUE(saverComesOnWithin(display, 4000));

    XResetScreenSaver(display);
    XFlush(display);
    const auto displays = assertions->create(PowerAssertions::Kind::preventIdleDisplaySleep, QStringLiteral("displays"), 0);
    ASSERT_TRUE(displays);
    const auto second = assertions->create(PowerAssertions::Kind::preventIdleDisplaySleep, QStringLiteral("second"), 0);
    ASSERT_TRUE(second);
    EXPECT_FALSE(saverComesOnWithin(display, 3000));

    // One of two holds ended: the other still keeps the saver off.
    assertions->release(*displays);
    EXPECT_FALSE(saverComesOnWithin(display, 2500));

    assertions->release(*second);
    EXPECT_TRUE(saverComesOnWithin(display, 4000));

    // A hold that ends with the program gives the saver back too.
    XResetScreenSaver(display);
    XFlush(display);
    ASSERT_TRUE(assertions->create(PowerAssertions::Kind::preventIdleDisplaySleep, QStringLiteral("at exit"), 0));
    EXPECT_FALSE(saverComesOnWithin(display, 2500));
    assertions.reset();
    EXPECT_TRUE(saverComesOnWithin(display, 4000));

    XSetScreenSaver(display, 0, 0, DontPreferBlanking, AllowExposures);
    XFlush(display);
}

#include "platform/linux/XScreenSaverInputMonitor.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// Outside an X11 session the idle time is reported as unavailable, never as 0;
// on X11 (run under xvfb-run with QT_QPA_PLATFORM=xcb) it is a reading.
TEST(XScreenSaverInputMonitor, IdleTimeOnlyFromX11)
{
    XScreenSaverInputMonitor monitor;
    const auto idle = monitor.idleSeconds();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        ASSERT_TRUE(idle.has_value());
        EXPECT_GE(*idle, 0.0);
    } else {
        EXPECT_FALSE(idle.has_value());
    }
}

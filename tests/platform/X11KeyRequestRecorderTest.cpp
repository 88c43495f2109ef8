// The recorder that tells which program made an XTEST key, on a real X
// server: run by tests/support/run-on-xvfb.sh; skipped without X11.
#include "platform/linux/X11KeyRequestRecorder.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <unistd.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// A key made the moment the recorder has started is told, however late the
// recorder's own thread reads that the server records.
TEST(X11KeyRequestRecorder, AKeyMadeAsSoonAsItStartsIsTold)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    Display *display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const KeyCode code = XKeysymToKeycode(display, XK_F20);
    X11KeyRequestRecorder recorder{QByteArray(DisplayString(display))};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(recorder.start());
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        const std::optional<X11KeyRequestRecorder::Sender> pressed = recorder.takeSender(quint8(code), true, 0, 5000);
        ASSERT_TRUE(pressed);
        EXPECT_EQ(pressed->group, qint64(::getpgrp()));
        const std::optional<X11KeyRequestRecorder::Sender> released = recorder.takeSender(quint8(code), false, 0, 5000);
        ASSERT_TRUE(released);
        EXPECT_EQ(released->group, qint64(::getpgrp()));
        recorder.stop();
        // Stopped, nothing is told and nothing is waited for.
        EXPECT_FALSE(recorder.takeSender(quint8(code), true, 0, 5000));
    }
    XCloseDisplay(display);
}

// Hot keys grabbed on a real X server: run by tests/support/run-on-xvfb.sh,
// pressed with xdotool; skipped without X11 or xdotool.
#include "platform/linux/X11HotKeys.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

constexpr quint32 kOptionShiftCommand = 0xB00;

bool canPress()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable("xdotool").isEmpty();
}

void xdotool(const QStringList &arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

} // namespace

TEST(X11HotKeys, AGrabbedCombinationFiresWhateverTheLockKeysAndEndsOnRelease)
{
    if (!canPress())
        GTEST_SKIP() << "needs X11 and xdotool";
    X11HotKeys keys;
    ASSERT_EQ(keys.registerHotKey(7, 6, kOptionShiftCommand), 0); // ⌥⇧⌘Z
    QSignalSpy pressed(&keys, &HotKeys::pressed), released(&keys, &HotKeys::released);

    xdotool({"key", "super+alt+shift+z"});
    ASSERT_TRUE(!pressed.isEmpty() || pressed.wait(5000));
    EXPECT_EQ(pressed.first().at(0).toUInt(), 7u);
    EXPECT_FALSE(pressed.first().at(1).toBool());
    EXPECT_TRUE(!released.isEmpty() || released.wait(5000));

    // Num Lock on: still the same shortcut.
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "super+alt+shift+z"});
    EXPECT_TRUE(pressed.size() >= 2 || pressed.wait(5000));
    xdotool({"key", "Num_Lock"});

    // Other modifiers are another combination, and an unregistered one is
    // gone: only the sentinel ⌥⇧⌘X arrives after them.
    ASSERT_EQ(keys.registerHotKey(8, 7, kOptionShiftCommand), 0);
    keys.unregisterHotKey(7);
    pressed.clear();
    xdotool({"key", "ctrl+alt+shift+z"});
    xdotool({"key", "super+alt+shift+z"});
    xdotool({"key", "super+alt+shift+x"});
    ASSERT_TRUE(!pressed.isEmpty() || pressed.wait(5000));
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed.first().at(0).toUInt(), 8u);
}

TEST(X11HotKeys, ACombinationAnotherClientHoldsIsRefused)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11";
    Display *other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const KeyCode k = XKeysymToKeycode(other, XK_k);
    XGrabKey(other, k, Mod4Mask | Mod1Mask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    X11HotKeys keys;
    EXPECT_EQ(keys.registerHotKey(1, 40, kOptionShiftCommand), HotKeys::kTaken); // ⌥⇧⌘K
    // 52 is a stored code that names no place on any keyboard (10 did, until
    // the ISO key beside the left Shift joined the table).
    EXPECT_EQ(keys.registerHotKey(2, 52, kOptionShiftCommand), HotKeys::kInvalidKey) << "no key has that code here";
    XCloseDisplay(other);
    EXPECT_EQ(keys.registerHotKey(3, 40, kOptionShiftCommand), 0) << "free again once the other client is gone";
}

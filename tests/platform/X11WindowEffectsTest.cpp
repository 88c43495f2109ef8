// Real X11 windows: run by tests/support/run-on-xvfb.sh; without X11
// only the "nothing offered" case runs.
#include "platform/linux/X11WindowEffects.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

// After gtest: Xlib's macros (None, Bool, ...) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

Display *display()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

// The blur property of `window`: its rectangles as x, y, w, h values, or
// nothing when the property is absent.
std::optional<QList<long>> blurProperty(QWindow &window)
{
    Display *dpy = display();
    XSync(dpy, False);
    const Atom atom = XInternAtom(dpy, "_KDE_NET_WM_BLUR_BEHIND_REGION", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, Window(window.winId()), atom, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after, &data) != Success)
        return std::nullopt;
    std::optional<QList<long>> values;
    if (type == XA_CARDINAL && format == 32) {
        values.emplace();
        const auto *longs = reinterpret_cast<const long *>(data);
        for (unsigned long i = 0; i < items; ++i)
            values->append(longs[i]);
    }
    if (data)
        XFree(data);
    return values;
}

} // namespace

TEST(X11WindowEffects, NothingIsOfferedWithoutAWindowManagerThatAdvertisesBlur)
{
    // Offscreen has no X11 at all; a bare Xvfb has no window manager.
    X11WindowEffects effects;
    EXPECT_FALSE(effects.isBlurBehindAvailable());
    QWindow window;
    window.resize(100, 80);
    effects.setBlurBehind(&window, true);
    if (onX11()) {
        EXPECT_FALSE(blurProperty(window));
    }
}

TEST(X11WindowEffects, WritesAndRemovesTheBlurRegionProperty)
{
    if (!onX11())
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    X11WindowEffects effects([] { return true; });
    EXPECT_TRUE(effects.isBlurBehindAvailable());
    QWindow window;
    window.resize(300, 200);
    window.create();
    const qreal dpr = window.devicePixelRatio();
    ASSERT_EQ(dpr, 1.0) << "the expected rectangles assume device pixels equal logical ones";

    effects.setBlurBehind(&window, true);
    EXPECT_EQ(blurProperty(window), QList<long>{}); // the whole window

    QRegion region(QRect(10, 20, 30, 40));
    region += QRect(100, 120, 50, 60);
    effects.setBlurBehind(&window, true, region);
    EXPECT_EQ(blurProperty(window), (QList<long>{10, 20, 30, 40, 100, 120, 50, 60}));

    effects.setBlurBehind(&window, false);
    EXPECT_FALSE(blurProperty(window));
}

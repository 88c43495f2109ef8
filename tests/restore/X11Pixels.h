#pragma once

// What a real X server shows, for tests that look at the screen. Xlib's
// macros clash with gtest's and Qt's names: include this last.
#include <QPoint>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The grey level of what the screen shows at `p` (0..255), -1 without a server.
inline int brightnessAt(QPoint p)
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

#pragma once

// What a real X server shows, for tests that look at the screen. Xlib's
// macros clash with gtest's and Qt's names: include this last.
#include <QPoint>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// What the screen shows over `area`.
inline QImage shotOf(const QRect &area)
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return {};
    QImage shot;
    if (XImage *image = XGetImage(x, DefaultRootWindow(x), area.x(), area.y(), area.width(), area.height(), AllPlanes, ZPixmap)) {
        shot = QImage(area.size(), QImage::Format_RGB32);
        for (int row = 0; row < area.height(); ++row) {
            auto *line = reinterpret_cast<QRgb *>(shot.scanLine(row));
            for (int column = 0; column < area.width(); ++column) {
                const unsigned long pixel = XGetPixel(image, column, row);
                line[column] = qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return shot;
}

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

// The median grey level of what the screen shows in `area`, -1 without a
// server: a cover's clock drawn over part of it does not count.
inline int medianBrightnessIn(const QRect &area)
{
    Display *x = XOpenDisplay(nullptr);
    if (!x || area.isEmpty()) {
        if (x)
            XCloseDisplay(x);
        return -1;
    }
    XImage *image = XGetImage(x, DefaultRootWindow(x), area.x(), area.y(), unsigned(area.width()), unsigned(area.height()),
                              AllPlanes, ZPixmap);
    int level = -1;
    if (image) {
        std::vector<int> levels;
        levels.reserve(size_t(area.width()) * size_t(area.height()));
        for (int y = 0; y < area.height(); ++y)
            for (int px = 0; px < area.width(); ++px) {
                const unsigned long pixel = XGetPixel(image, px, y);
                levels.push_back(int((((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff)) / 3));
            }
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        level = levels[levels.size() / 2];
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return level;
}

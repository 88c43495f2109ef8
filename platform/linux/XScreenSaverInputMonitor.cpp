/*
 * Asks the X server how long the user has given no input and returns seconds, or no value when the
 * display, the extension or the query fails.
 */
#include "platform/linux/XScreenSaverInputMonitor.h"

#include "platform/linux/X11Connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

XScreenSaverInputMonitor::XScreenSaverInputMonitor(QObject *parent) : InputMonitor(parent) {}

std::optional<double> XScreenSaverInputMonitor::idleSeconds() const
{
    Display *display = X11Connection::display();
    if (!display)
        return std::nullopt;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return std::nullopt;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    std::optional<double> idle;
    // The server counts milliseconds: 90500 becomes 90.5.
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = double(info->idle) / 1000.0;
    // Reached on a failed query too, so the structure is freed either way.
    XFree(info);
    return idle;
}

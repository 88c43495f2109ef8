#include "platform/WindowActivation.h"

#include "platform/linux/wayland/XdgActivation.h"

#include <QGuiApplication>
#include <QWidget>

void WindowActivation::showActive(QWidget *window, const QString &token)
{
    if (!window)
        return;
    const bool wasShown = window->isVisible();
    window->show();
    window->raise();
    window->activateWindow();
    // X11 window managers take Qt's own request: it carries the time of the
    // last event from the X server, which the root window's changes keep
    // fresh. A Wayland compositor wants a token.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        XdgActivation::activate(window->windowHandle(), token, wasShown);
}

#include "platform/WindowActivation.h"

#include "platform/linux/wayland/WlrToplevelActivation.h"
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

void WindowActivation::followUserInput()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        XdgActivation::followUserInput();
}

void WindowActivation::showRequested(QWidget *window)
{
    if (!window)
        return;
    const bool wasShown = window->isVisible();
    showActive(window, {});
    // A window shown just now opens where the user is. One shown before may
    // be on another workspace, where sway answers the program's own request
    // with attention alone: it is brought as a taskbar brings it.
    if (wasShown && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        WlrToplevelActivation::activate(window->windowHandle());
}

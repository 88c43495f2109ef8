#include "platform/linux/X11KeyboardGuard.h"

#include "platform/linux/Logind.h"
#include "platform/linux/X11Connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/Xlib.h>

namespace {
Display *x11Display() { return X11Connection::display(); }
} // namespace

X11KeyboardGuard::~X11KeyboardGuard() { release(); }

bool X11KeyboardGuard::isAvailable() const { return x11Display() != nullptr; }

bool X11KeyboardGuard::grab(QWindow *window)
{
    Display *dpy = x11Display();
    if (!dpy || !window || !window->isVisible())
        return false;
    // Grabbed again even for the same window: a popup menu of the program
    // takes the grab and drops it when it closes.
    const int status = XGrabKeyboard(dpy, Window(window->winId()), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFlush(dpy);
    if (status != GrabSuccess) {
        m_window.clear();
        return false;
    }
    m_window = window;
    return true;
}

void X11KeyboardGuard::release()
{
    if (!m_window)
        return;
    m_window.clear();
    if (Display *dpy = x11Display()) {
        XUngrabKeyboard(dpy, CurrentTime);
        XFlush(dpy);
    }
}

bool X11KeyboardGuard::isHeld() const { return m_window && m_window->isVisible(); }

void X11KeyboardGuard::lockSession() { Logind::lockSession(); }

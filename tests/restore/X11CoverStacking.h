#pragma once

// Where the real program's covers lie on a real X server and what stacks
// above them, for tests under a window manager. Xlib's macros clash with
// gtest's and Qt's names: include this last.
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Where a window lies on the screen.
inline QRect placeOf(unsigned long window)
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return {};
    XWindowAttributes attributes;
    QRect place;
    if (XGetWindowAttributes(x, window, &attributes)) {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &rx, &ry, &child);
        place = QRect(rx, ry, attributes.width, attributes.height);
    }
    XCloseDisplay(x);
    return place;
}

// The root window's child that holds `window` (its frame, when managed).
inline Window topLevelOf(Display *x, Window window)
{
    const Window root = DefaultRootWindow(x);
    for (;;) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(x, window, &rootReturn, &parent, &children, &n))
            return None;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return window;
        window = parent;
    }
}

// Each viewable cover window (named "Nimbrella — <monitor>"): where it lies,
// and the root window's child that holds it.
inline QList<std::pair<QRect, Window>> coverTopLevels(Display *x)
{
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False), netName = XInternAtom(x, "_NET_WM_NAME", False);
    QList<std::pair<QRect, Window>> found;
    std::function<void(Window)> visit = [&](Window w) {
        unsigned char *name = nullptr;
        Atom type;
        int format;
        unsigned long count, after;
        XWindowAttributes attributes;
        if (XGetWindowProperty(x, w, netName, 0, 256, False, utf8, &type, &format, &count, &after, &name) == Success && name
            && QString::fromUtf8(reinterpret_cast<char *>(name)).startsWith(QStringLiteral("Nimbrella — "))
            && XGetWindowAttributes(x, w, &attributes) && attributes.map_state == IsViewable) {
            int rx = 0, ry = 0;
            Window child;
            XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &rx, &ry, &child);
            found.append({QRect(rx, ry, attributes.width, attributes.height), topLevelOf(x, w)});
        }
        if (name)
            XFree(name);
        Window rootReturn, parent, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(x, w, &rootReturn, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n; ++i)
                visit(children[i]);
            if (children)
                XFree(children);
        }
    };
    visit(DefaultRootWindow(x));
    return found;
}

// Whether `window` or a window inside it (a frame's client) is one of process `pid`'s.
inline bool isOfProcess(Display *x, Window window, qint64 pid)
{
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    bool found = XGetWindowProperty(x, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data && count == 1 && qint64(*reinterpret_cast<unsigned long *>(data)) == pid;
    if (data)
        XFree(data);
    Window rootReturn, parent, *children = nullptr;
    unsigned int n = 0;
    if (!found && XQueryTree(x, window, &rootReturn, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i)
            found = isOfProcess(x, children[i], pid);
        if (children)
            XFree(children);
    }
    return found;
}

// The other programs' viewable windows that lie above the cover of a monitor
// they show on, in the server's stacking order; empty when there are none.
inline QString windowsAboveCovers(qint64 program)
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return QStringLiteral("no display");
    const QList<std::pair<QRect, Window>> covers = coverTopLevels(x);
    Window rootReturn, parent, *children = nullptr;
    unsigned int n = 0;
    QStringList above;
    if (XQueryTree(x, DefaultRootWindow(x), &rootReturn, &parent, &children, &n)) {
        // Bottom to top.
        QHash<Window, unsigned> level;
        for (unsigned i = 0; i < n; ++i)
            level.insert(children[i], i);
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable
                || attributes.width < 40 || attributes.height < 20)
                continue;
            const QRect place(attributes.x, attributes.y, attributes.width, attributes.height);
            if (isOfProcess(x, children[i], program))
                continue;
            for (const auto &[monitor, cover] : covers)
                if (monitor.intersects(place) && i > level.value(cover))
                    above << QStringLiteral("0x%1 %2,%3 %4x%5").arg(children[i], 0, 16).arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(x);
    return above.join(QStringLiteral("; "));
}

// Where each viewable cover window (named "Nimbrella — <monitor>") lies on the screen.
inline QList<QRect> coverPlaces()
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return {};
    QList<QRect> places;
    for (const auto &[place, topLevel] : coverTopLevels(x))
        places.append(place);
    XCloseDisplay(x);
    return places;
}

// The program's pop-up windows on screen (menus are override-redirect and
// smaller than the screen, the covers are neither).
inline int shownPopups()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int shown = 0;
    XWindowAttributes rootAttributes;
    XGetWindowAttributes(display, DefaultRootWindow(display), &rootAttributes);
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
                && attributes.override_redirect && attributes.width > 20 && attributes.width < rootAttributes.width)
                ++shown;
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return shown;
}

/*
 * Follows blanking and locking of the session through a status property on the root window and the
 * X server's own screen saver events. watch() has to come first: it interns the atoms, selects the
 * events and installs the filter. From then on the filter answers a property change with
 * readStatus(), which emits changed() when the state differs, and a saver coming on with
 * saverStarted(). isScreenSaverClient() instead queries the server when called, to tell whether a
 * client owns the daemon's window.
 */
#include "platform/linux/X11ScreenLocker.h"

#include "platform/linux/X11Connection.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <xcb/xcb.h>

namespace {

Display *x11Display() { return X11Connection::display(); }

// Asks for zero length, so no value is transferred; the type alone tells, being None when the
// window lacks the property.
bool hasProperty(Display *dpy, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(dpy, window, property, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                          &after, &data)
            == Success
        && type != None;
    if (data)
        XFree(data);
    return found;
}

// The daemon's window among the root's children, as its command tool finds it.
Window findSaverWindow(Display *dpy, Atom version)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == None; ++i)
            if (hasProperty(dpy, children[i], version))
                found = children[i];
        XFree(children);
    }
    return found;
}

} // namespace

X11ScreenLocker::X11ScreenLocker() = default;

X11ScreenLocker::~X11ScreenLocker()
{
    if (m_watching && qApp)
        qApp->removeNativeEventFilter(this);
}

void X11ScreenLocker::watch()
{
    Display *dpy = x11Display();
    // Later calls end here, so the filter is installed once. Without a display nothing is marked,
    // and a later call tries again.
    if (m_watching || !dpy)
        return;
    m_watching = true;
    m_statusAtom = XInternAtom(dpy, "_SCREENSAVER_STATUS", False);
    m_versionAtom = XInternAtom(dpy, "_SCREENSAVER_VERSION", False);
    m_lockAtom = XInternAtom(dpy, "LOCK", False);
    m_blankAtom = XInternAtom(dpy, "BLANK", False);
    // The toolkit already follows the root window's properties.
    int error = 0;
    if (XScreenSaverQueryExtension(dpy, &m_saverEvent, &error))
        XScreenSaverSelectInput(dpy, DefaultRootWindow(dpy), ScreenSaverNotifyMask);
    else
        m_saverEvent = -1;
    XFlush(dpy);
    qApp->installNativeEventFilter(this);
    // A status set before this point brings no event, so it is read once here; changed() may
    // therefore be emitted from within watch().
    readStatus();
}

void X11ScreenLocker::readStatus()
{
    Display *dpy = x11Display();
    if (!dpy)
        return;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // Both stay false when the property is missing or of another type, so its deletion ends a
    // blank or lock.
    bool active = false, locked = false;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), m_statusAtom, 0, 1, False, XA_INTEGER, &type, &format, &items,
                           &after, &data)
            == Success
        && type == XA_INTEGER && format == 32 && items >= 1) {
        // Xlib hands 32-bit items over as longs.
        const auto state = Atom(reinterpret_cast<const long *>(data)[0]);
        locked = state == m_lockAtom;
        active = locked || state == m_blankAtom;
    }
    if (data)
        XFree(data);
    if (active == m_active && locked == m_locked)
        return;
    // Stored before the signal, so that its receivers already see the new state.
    m_active = active;
    m_locked = locked;
    emit changed();
}

bool X11ScreenLocker::isScreenSaverClient(quint32 client)
{
    Display *dpy = x11Display();
    if (!dpy || !m_watching)
        return false;
    if (m_saverWindow == None || !hasProperty(dpy, m_saverWindow, m_versionAtom))
        m_saverWindow = findSaverWindow(dpy, m_versionAtom);
    if (m_saverWindow == None)
        return false;
    int count = 0;
    XResClient *clients = nullptr;
    // Unlike the newer calls of the extension, this one is true on success.
    if (!XResQueryClients(dpy, &count, &clients))
        return false;
    bool owns = false;
    // The mask covers the id bits a client picks itself; clearing them leaves its base. With mask
    // 0x1fffff, window 0x1e00001 gives 0x1e00000, which must equal `client`.
    for (int i = 0; i < count && !owns; ++i)
        owns = clients[i].resource_base == client && (m_saverWindow & ~clients[i].resource_mask) == client;
    if (clients)
        XFree(clients);
    return owns;
}

bool X11ScreenLocker::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const int type = event->response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
        Display *dpy = x11Display();
        if (dpy && property->atom == m_statusAtom && property->window == DefaultRootWindow(dpy))
            readStatus();
    } else if (m_saverEvent >= 0 && type == m_saverEvent + ScreenSaverNotify) {
        // Its state is the event's second byte.
        const quint8 state = reinterpret_cast<const quint8 *>(message)[1];
        if (state == ScreenSaverOn)
            emit saverStarted();
    }
    // The toolkit still gets each event, since this filter only observes.
    return false;
}

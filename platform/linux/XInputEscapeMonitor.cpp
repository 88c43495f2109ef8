/*
 * Listens for raw key presses on a separate X connection and reports a plain Escape press. start()
 * sets up the connection and a socket notifier, which calls readEvents() when data arrives; stop()
 * undoes both and may be followed by another start(). m_display doubles as the running flag, so it
 * is set only once the setup has succeeded.
 */
#include "platform/linux/XInputEscapeMonitor.h"

#include "platform/linux/X11Connection.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

XInputEscapeMonitor::XInputEscapeMonitor(QObject *parent)
    : GlobalEscapeMonitor(parent)
{
}

XInputEscapeMonitor::~XInputEscapeMonitor() { stop(); }

bool XInputEscapeMonitor::isAvailable() const
{
    return X11Connection::display() != nullptr;
}

bool XInputEscapeMonitor::start()
{
    if (m_display)
        return true;
    if (!isAvailable())
        return false;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // major and minor go in as the version this client speaks, 2.0, and the server must be told it
    // before other XInput2 requests. A key code of 0 means no key on this keyboard produces
    // Escape.
    int event = 0, error = 0, major = 2, minor = 0;
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    if (!XQueryExtension(display, "XInputExtension", &m_opcode, &event, &error)
        || XIQueryVersion(display, &major, &minor) != Success || escape == 0) {
        XCloseDisplay(display);
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
    m_display = display;
    m_escapeCode = escape;
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XInputEscapeMonitor::readEvents);
    return true;
}

void XInputEscapeMonitor::stop()
{
    // The notifier watches the connection's socket, so it goes before the connection is closed.
    m_notifier.reset();
    if (m_display) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

void XInputEscapeMonitor::readEvents()
{
    bool pressed = false;
    // Empties the whole queue: events Xlib has already read from the socket would not wake the
    // notifier again.
    while (m_display && XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_opcode || cookie->evtype != XI_RawKeyPress)
            continue;
        if (!XGetEventData(m_display, cookie))
            continue;
        const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
        // For a raw key event, detail is the key code. Repeats are skipped, so a held Escape
        // counts once.
        if (unsigned(raw->detail) == m_escapeCode && !(raw->flags & XIKeyRepeat)) {
            XkbStateRec state;
            // Caps Lock and Num Lock are not in the mask as such, so an active lock does not by
            // itself suppress the press.
            constexpr unsigned modifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
            if (XkbGetState(m_display, XkbUseCoreKbd, &state) == Success && !(state.mods & modifiers))
                pressed = true;
        }
        XFreeEventData(m_display, cookie);
    }
    // Several presses read in one batch give one signal.
    if (pressed)
        emit escapePressed();
}

#include "platform/linux/X11KeyboardGuard.h"

#include "platform/linux/Logind.h"
#include "platform/linux/X11Connection.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QWindow>

namespace {
// Ahead of Xlib, whose KeyPress macro hides the event type's name.
bool isKeyPress(const QKeyEvent &event) { return event.type() == QEvent::KeyPress; }
} // namespace

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <unistd.h>

namespace {

Display *x11Display() { return X11Connection::display(); }

constexpr int kKeptKeys = 64;
constexpr int kPassageCheckMs = 100;
const char *const kUngrabMarker = "_NIMBRELLA_KEYBOARD_UNGRABBED";

// The first bytes of an XInput2 raw event as they come over the wire.
struct RawKeyEvent
{
    quint8 type;
    quint8 extension;
    quint16 sequence;
    quint32 length;
    quint16 evtype;
    quint16 deviceid;
    quint32 time;
    quint32 detail;
};

bool isXTestDevice(Display *display, int device)
{
    const Atom property = XInternAtom(display, "XTEST Device", True);
    if (property == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    const bool found = XIGetProperty(display, device, property, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                     &after, &data) == Success
        && type != None;
    if (data)
        XFree(data);
    return found;
}

// The keyboards of the session, the XTEST ones or all the others.
QList<int> keyboards(Display *display, bool xtest)
{
    QList<int> found;
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
        if (devices[i].use == XISlaveKeyboard && devices[i].enabled
            && isXTestDevice(display, devices[i].deviceid) == xtest)
            found.append(devices[i].deviceid);
    if (devices)
        XIFreeDeviceInfo(devices);
    return found;
}

template<typename T>
void keepLast(QList<T> &list)
{
    if (list.size() > kKeptKeys)
        list.remove(0, list.size() - kKeptKeys);
}

} // namespace

X11KeyboardGuard::X11KeyboardGuard()
{
    m_passageCheck.setInterval(kPassageCheckMs);
    connect(&m_passageCheck, &QTimer::timeout, this, &X11KeyboardGuard::checkPassage);
}

X11KeyboardGuard::~X11KeyboardGuard()
{
    release();
    if (!m_watchedDevices.isEmpty() && qApp)
        qApp->removeNativeEventFilter(this);
    m_ownEvents.reset();
    if (m_own)
        XCloseDisplay(m_own);
}

bool X11KeyboardGuard::isAvailable() const { return x11Display() != nullptr; }

bool X11KeyboardGuard::grab(QWindow *window)
{
    Display *dpy = x11Display();
    if (!dpy || !window || !window->isVisible())
        return false;
    // A script's keys are going past the grab for this window already.
    if (m_narrowed && window == m_window)
        return true;
    widen(false);
    // Grabbed again even for the same window: a popup menu of the program
    // takes the grab and drops it when it closes.
    const int status = XGrabKeyboard(dpy, Window(window->winId()), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFlush(dpy);
    if (status != GrabSuccess) {
        m_window.clear();
        return false;
    }
    m_window = window;
    watchSyntheticKeys();
    return true;
}

void X11KeyboardGuard::release()
{
    widen(false);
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

// ---- Synthetic keys ----------------------------------------------------------------------

void X11KeyboardGuard::watchSyntheticKeys()
{
    Display *dpy = x11Display();
    if (!dpy || !m_watchedDevices.isEmpty())
        return;
    int event = 0, error = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &m_xiOpcode, &event, &error))
        return;
    m_watchedDevices = keyboards(dpy, true);
    if (m_watchedDevices.isEmpty())
        return;
    // Raw events come to every client that asks, grab or not, and ahead of
    // the key event they belong to. Selected per device, so that the
    // toolkit's own selections on the root window stay as they are.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    QList<XIEventMask> masks;
    for (int device : std::as_const(m_watchedDevices))
        masks.append(XIEventMask{device, int(sizeof bits), bits});
    XISelectEvents(dpy, DefaultRootWindow(dpy), masks.data(), int(masks.size()));
    XFlush(dpy);
    qApp->installNativeEventFilter(this);
}

bool X11KeyboardGuard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        const auto *raw = static_cast<const RawKeyEvent *>(message);
        if (raw->extension != m_xiOpcode || (raw->evtype != XI_RawKeyPress && raw->evtype != XI_RawKeyRelease)
            || !m_watchedDevices.contains(raw->deviceid))
            return false;
        m_rawSynthetic.append({raw->time, raw->detail, raw->evtype == XI_RawKeyPress});
        keepLast(m_rawSynthetic);
        return true;
    }
    if (type == XCB_PROPERTY_NOTIFY && m_markerPending) {
        const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
        if (m_window && property->window == xcb_window_t(m_window->winId()) && property->atom == m_marker) {
            m_markerPending = false;
            return true;
        }
        return false;
    }
    // Sent events are the program's own hand-over of held keys.
    if ((type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) || (event->response_type & 0x80))
        return false;
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    const Key seen{key->time, key->detail, type == XCB_KEY_PRESS};
    if (const qsizetype at = m_rawSynthetic.indexOf(seen); at >= 0) {
        m_rawSynthetic.remove(0, at + 1);
        // Before the marker of a narrowing comes back, keys still came through the grab.
        m_synthetic.append({seen, m_window && (!m_narrowed || m_markerPending)});
        keepLast(m_synthetic);
    }
    return false;
}

const X11KeyboardGuard::SyntheticKey *X11KeyboardGuard::synthetic(const QKeyEvent &event) const
{
    const Key key{quint32(event.timestamp()), event.nativeScanCode(), isKeyPress(event)};
    for (const SyntheticKey &seen : m_synthetic)
        if (seen.key == key)
            return &seen;
    return nullptr;
}

bool X11KeyboardGuard::isSynthetic(const QKeyEvent &event) const { return synthetic(event) != nullptr; }

QList<qint64> X11KeyboardGuard::syntheticKeyMakers() const
{
    // Any client may use XTEST; which one did is not told.
    QList<qint64> makers;
    auto *self = const_cast<X11KeyboardGuard *>(this);
    if (!self->openOwnConnection())
        return makers;
    XResClientIdSpec every{0, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *ids = nullptr;
    if (XResQueryClientIds(m_own, 1, &every, &count, &ids) != Success)
        return makers;
    const pid_t own = getpid();
    for (long i = 0; i < count; ++i)
        if (const pid_t pid = XResGetClientPid(&ids[i]); pid > 0 && pid != own && !makers.contains(pid))
            makers.append(pid);
    XResClientIdsDestroy(count, ids);
    return makers;
}

bool X11KeyboardGuard::passSyntheticKey(const QKeyEvent &event, std::function<bool()> stillAllowed)
{
    const SyntheticKey *key = synthetic(event);
    // A key that came by the focus was meant for the program.
    if (!key || !key->viaGrab)
        return false;
    const Key sent = key->key;
    if (!narrow())
        return true; // held: better lost than typed where it was not meant to go
    // The key is still down on the XTEST keyboard when its press came through
    // the grab, and a second press of a key that is down goes nowhere.
    if (sent.press)
        XTestFakeKeyEvent(m_own, sent.code, False, CurrentTime);
    XTestFakeKeyEvent(m_own, sent.code, sent.press, CurrentTime);
    XFlush(m_own);
    m_stillAllowed = std::move(stillAllowed);
    m_passageCheck.start();
    return true;
}

bool X11KeyboardGuard::openOwnConnection()
{
    if (m_own)
        return true;
    if (!x11Display())
        return false;
    Display *display = XOpenDisplay(DisplayString(x11Display()));
    if (!display)
        return false;
    int event = 0, error = 0, major = 2, minor = 0;
    int testEvent = 0, testError = 0, testMajor = 0, testMinor = 0;
    if (!XQueryExtension(display, "XInputExtension", &m_ownXiOpcode, &event, &error)
        || XIQueryVersion(display, &major, &minor) != Success
        || !XTestQueryExtension(display, &testEvent, &testError, &testMajor, &testMinor)
        || !XResQueryExtension(display, &event, &error)) {
        XCloseDisplay(display);
        return false;
    }
    m_own = display;
    m_ownEvents = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    connect(m_ownEvents.get(), &QSocketNotifier::activated, this, &X11KeyboardGuard::readOwnEvents);
    return true;
}

bool X11KeyboardGuard::narrow()
{
    if (m_narrowed)
        return true;
    Display *dpy = x11Display();
    if (!dpy || !m_window || !openOwnConnection())
        return false;
    const Window window = Window(m_window->winId());
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
    XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
    // Each keyboard grabbed on its own leaves the core keyboard for as long
    // as the grab lasts; every one must be held before the core one goes.
    for (const int device : keyboards(m_own, false)) {
        mask.deviceid = device;
        if (XIGrabDevice(m_own, device, window, CurrentTime, None, XIGrabModeAsync, XIGrabModeAsync, False, &mask)
            != GrabSuccess) {
            for (const int held : std::as_const(m_heldDevices))
                XIUngrabDevice(m_own, held, CurrentTime);
            XFlush(m_own);
            m_heldDevices.clear();
            return false;
        }
        m_heldDevices.append(device);
    }
    XSync(m_own, False);
    // Keys the grabs' replies brought along wait in Xlib's queue, unseen by
    // the socket's notifier.
    if (XEventsQueued(m_own, QueuedAlready) > 0)
        QMetaObject::invokeMethod(this, &X11KeyboardGuard::readOwnEvents, Qt::QueuedConnection);
    XUngrabKeyboard(dpy, CurrentTime);
    // Keys that reach the program before this marker still came through the grab.
    if (!m_marker)
        m_marker = XInternAtom(dpy, kUngrabMarker, False);
    XChangeProperty(dpy, window, m_marker, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
    // Keys sent on afterwards must not meet the grab still there.
    XSync(dpy, False);
    m_narrowed = true;
    m_markerPending = true;
    return true;
}

void X11KeyboardGuard::widen(bool regrab)
{
    if (!m_narrowed)
        return;
    if (regrab) {
        Display *dpy = x11Display();
        if (!dpy || !m_window || !m_window->isVisible())
            return;
        // Until the whole keyboard is held again, its devices stay held.
        const int status =
            XGrabKeyboard(dpy, Window(m_window->winId()), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XFlush(dpy);
        if (status != GrabSuccess)
            return;
    }
    for (const int device : std::as_const(m_heldDevices))
        XIUngrabDevice(m_own, device, CurrentTime);
    XFlush(m_own);
    m_heldDevices.clear();
    m_narrowed = false;
    m_markerPending = false;
    m_stillAllowed = nullptr;
    m_passageCheck.stop();
}

void X11KeyboardGuard::checkPassage()
{
    const bool allowed = m_stillAllowed && m_stillAllowed();
    // The check's requests on our connection read any key typed meanwhile
    // into Xlib's queue, where the socket no longer tells of it: it goes to
    // the cover now, while its keyboard is still held.
    readOwnEvents();
    if (!allowed)
        widen(true);
}

void X11KeyboardGuard::readOwnEvents()
{
    while (m_own && XPending(m_own)) {
        XEvent event;
        XNextEvent(m_own, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_ownXiOpcode
            || (cookie->evtype != XI_KeyPress && cookie->evtype != XI_KeyRelease) || !XGetEventData(m_own, cookie))
            continue;
        const auto *held = static_cast<const XIDeviceEvent *>(cookie->data);
        // A key typed while the keyboards are held goes to the cover as the
        // grab would have delivered it, so the guard decides on it as ever.
        if (m_window && m_heldDevices.contains(held->deviceid)) {
            XEvent out{};
            XKeyEvent &key = out.xkey;
            key.type = cookie->evtype == XI_KeyPress ? KeyPress : KeyRelease;
            key.display = m_own;
            key.window = Window(m_window->winId());
            key.root = held->root;
            key.subwindow = None;
            key.time = held->time;
            key.x = int(held->event_x);
            key.y = int(held->event_y);
            key.x_root = int(held->root_x);
            key.y_root = int(held->root_y);
            key.state = unsigned(held->mods.effective) | (unsigned(held->group.effective & 3) << 13);
            key.keycode = unsigned(held->detail);
            key.same_screen = True;
            XSendEvent(m_own, key.window, False, key.type == KeyPress ? KeyPressMask : KeyReleaseMask, &out);
        }
        XFreeEventData(m_own, cookie);
    }
    if (m_own)
        XFlush(m_own);
}

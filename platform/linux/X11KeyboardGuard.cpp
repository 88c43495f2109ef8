#include "platform/linux/X11KeyboardGuard.h"

#include "platform/linux/Logind.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyRequestRecorder.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {
// Ahead of Xlib, whose KeyPress macro hides the event type's name.
bool isKeyPress(const QKeyEvent &event) { return event.type() == QEvent::KeyPress; }
} // namespace

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <limits>

namespace {

Display *x11Display() { return X11Connection::display(); }

constexpr int kKeptKeys = 64;
// The modifiers a key is made again with; the locks stay as they are.
constexpr quint16 kChordModifiers = ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;
// How long a synthetic key waits for its request to be recorded; the
// recorder reads on a thread of its own and is normally there first. The
// key and those after it wait meanwhile, the program goes on.
constexpr int kRecordWaitMs = 1000;
// A locker refused the keyboard tries again for some seconds, about once a
// second (the screen saver daemon for eight); a loaded machine is slower.
constexpr int kLockStartMs = 5000;

// The first bytes of an XInput2 event as they come over the wire.
struct XIEventHead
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

// The keyboards of the session, the XTEST ones or the enabled others.
QList<int> keyboards(Display *display, bool xtest)
{
    QList<int> found;
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
        if (devices[i].use == XISlaveKeyboard && isXTestDevice(display, devices[i].deviceid) == xtest
            && (xtest || devices[i].enabled))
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

bool isOwnWindow(Window window)
{
    for (const QWindow *own : QGuiApplication::allWindows())
        if (own->handle() && Window(own->winId()) == window)
            return true;
    return false;
}

} // namespace

X11KeyboardGuard::X11KeyboardGuard()
{
    m_recordWait.setSingleShot(true);
    connect(&m_recordWait, &QTimer::timeout, this, &X11KeyboardGuard::resolveSenders);
    m_lockStarting.setSingleShot(true);
    m_lockStarting.setInterval(kLockStartMs);
    connect(&m_lockStarting, &QTimer::timeout, this, &KeyboardGuard::screenLockChanged);
    connect(&m_locker, &X11ScreenLocker::changed, this, &KeyboardGuard::screenLockChanged);
    connect(&m_locker, &X11ScreenLocker::saverStarted, this, &X11KeyboardGuard::yieldToScreenLock);
}

X11KeyboardGuard::~X11KeyboardGuard()
{
    release();
    if (m_watching && qApp)
        qApp->removeNativeEventFilter(this);
}

bool X11KeyboardGuard::isAvailable() const { return x11Display() != nullptr; }

bool X11KeyboardGuard::grab(QWindow *window)
{
    Display *dpy = x11Display();
    // A window not mapped yet is not viewable, and X refuses the grab: asked
    // again shortly, the recorder is not started and stopped each time.
    if (!dpy || !window || !window->isVisible() || !window->isExposed())
        return false;
    m_locker.watch();
    if (yieldsToScreenLock())
        return false;
    // Recording before the grab: a key that reaches the grab was then made
    // while the server records, and its sender can be told. Started after
    // it, a script typing as the grab was taken lost its keys to the moment
    // the recorder needs to start (long on a busy machine). Without the
    // extensions every synthetic key counts as one of an unknown program.
    if (!m_recorder) {
        m_recorder = std::make_unique<X11KeyRequestRecorder>(QByteArray(DisplayString(dpy)));
        // The recorder's thread ends before this guard does.
        m_recorder->onKeyboardGrabRequest = [this](quint32 client) {
            QMetaObject::invokeMethod(this, [this, client] { keyboardGrabRequested(client); }, Qt::QueuedConnection);
        };
        m_recorder->onKeyRecorded = [this] {
            if (m_awaitingRecord)
                QMetaObject::invokeMethod(this, &X11KeyboardGuard::resolveSenders, Qt::QueuedConnection);
        };
    }
    m_recorder->start();
    // Grabbed again even for the same window: a popup menu of the program
    // takes the grab and drops it when it closes.
    const int status = XGrabKeyboard(dpy, Window(window->winId()), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFlush(dpy);
    if (status != GrabSuccess) {
        m_window.clear();
        return false;
    }
    m_window = window;
    readModifierMap();
    watchSyntheticKeys();
    return true;
}

void X11KeyboardGuard::release()
{
    if (m_recorder)
        m_recorder->stop();
    // Keys still waiting for their senders go on as keys of unknown programs.
    resolveSenders();
    m_syntheticDown.clear();
    m_ownFocusLogged = m_unknownSenderLogged = false;
    if (!m_window)
        return;
    m_window.clear();
    if (Display *dpy = x11Display()) {
        XUngrabKeyboard(dpy, CurrentTime);
        XFlush(dpy);
    }
}

bool X11KeyboardGuard::isHeld() const { return m_window && m_window->isVisible(); }

void X11KeyboardGuard::lockSession()
{
    yieldToScreenLock();
    Logind::lockSession();
}

bool X11KeyboardGuard::yieldsToScreenLock() const { return m_lockStarting.isActive() || m_locker.isActive(); }

void X11KeyboardGuard::yieldToScreenLock()
{
    const bool was = yieldsToScreenLock();
    m_lockStarting.start();
    if (m_window)
        qInfo("Nimbrella: the session is locking; keyboard protection lets the keyboard go to its locker");
    release();
    if (!was)
        emit screenLockChanged();
}

void X11KeyboardGuard::keyboardGrabRequested(quint32 client)
{
    // Only the screen saver daemon's own request: another program behind the
    // covers gets no keys by asking.
    if (m_window && m_locker.isScreenSaverClient(client))
        yieldToScreenLock();
}

// ---- Synthetic keys ----------------------------------------------------------------------

void X11KeyboardGuard::watchSyntheticKeys()
{
    Display *dpy = x11Display();
    if (!dpy || m_watching)
        return;
    int event = 0, error = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &m_xiOpcode, &event, &error))
        return;
    m_watching = true;
    selectRawKeys();
    // The toolkit's selection brings the hierarchy's changes along.
    qApp->installNativeEventFilter(this);
}

void X11KeyboardGuard::selectRawKeys()
{
    Display *dpy = x11Display();
    if (!dpy)
        return;
    const QList<int> devices = keyboards(dpy, true);
    m_keyboards = keyboards(dpy, false);
    // Raw events come to every client that asks, grab or not, and ahead of
    // the key event they belong to. Selected per device, so that the
    // toolkit's own selections on the root window stay as they are.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    QList<XIEventMask> masks;
    for (int device : devices)
        if (!m_watchedDevices.contains(device))
            masks.append(XIEventMask{device, int(sizeof bits), bits});
    if (!masks.isEmpty())
        XISelectEvents(dpy, DefaultRootWindow(dpy), masks.data(), int(masks.size()));
    XFlush(dpy);
    m_watchedDevices = devices;
}

bool X11KeyboardGuard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        const auto *head = static_cast<const XIEventHead *>(message);
        if (head->extension != m_xiOpcode)
            return false;
        // A keyboard plugged in or out, or a master added with XTEST devices
        // of its own.
        if (head->evtype == XI_HierarchyChanged) {
            QMetaObject::invokeMethod(this, &X11KeyboardGuard::selectRawKeys, Qt::QueuedConnection);
            return false;
        }
        if ((head->evtype != XI_RawKeyPress && head->evtype != XI_RawKeyRelease)
            || !m_watchedDevices.contains(head->deviceid))
            return false;
        const Key key{head->time, head->detail, head->evtype == XI_RawKeyPress};
        RawKey raw{key, 0, 0, ++m_rawCount, true, head->deviceid};
        // Its sender is looked up once its request is recorded, in order,
        // where it may matter: such a key and those after it wait meanwhile.
        raw.known = !(m_window && m_recorder && key.code <= 255 && (!passesSomeSender || passesSomeSender()));
        m_rawSynthetic.append(raw);
        keepLast(m_rawSynthetic);
        if (raw.known)
            noteDown(raw);
        else
            m_unresolved.append({raw.number, raw.device, key, QDeadlineTimer(m_unresolved.isEmpty() ? kRecordWaitMs : -1)});
        resolveSenders();
        return true;
    }
    // Sent events are no keyboard's (those handed back here included).
    if ((type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) || (event->response_type & 0x80))
        return false;
    const auto *core = static_cast<const xcb_key_press_event_t *>(message);
    const Key seen{core->time, core->detail, type == XCB_KEY_PRESS};
    std::optional<RawKey> raw;
    for (qsizetype at = 0; at < m_rawSynthetic.size(); ++at)
        if (m_rawSynthetic[at].key == seen) {
            raw = m_rawSynthetic[at];
            m_rawSynthetic.remove(0, at + 1);
            break;
        }
    // A key whose sender, or whose earlier keys' senders, are not known yet
    // waits, and so do the keys after it: they are handed back in order.
    if (!m_deferred.isEmpty() || !m_unresolved.isEmpty()) {
        Deferred later{*core, raw, m_rawCount, bool(m_window)};
        m_deferred.append(later);
        deliverDeferred();
        return true;
    }
    return passOn(*core, raw, bool(m_window));
}

bool X11KeyboardGuard::passOn(const xcb_key_press_event_t &core, std::optional<RawKey> raw, bool viaGrab)
{
    const Key seen{core.time, core.detail, (core.response_type & 0x7f) == XCB_KEY_PRESS};
    // A repeat of a synthetic key that is down.
    if (!raw && seen.press && m_syntheticDown.contains(seen.code))
        raw = m_syntheticDown.value(seen.code);
    if (!raw)
        return false;
    // The program's own keys, made again for a script, went past the grab.
    if (raw->own)
        return true;
    // Made again with its sender's modifiers, whatever others hold.
    const quint16 state = (core.state & ~kChordModifiers) | raw->modifiers;
    const SyntheticKey key{seen, raw->sender, viaGrab, state};
    // Passed on here, before the toolkit makes a key event of it.
    if (key.viaGrab && key.sender > 0 && passesSender && passesSender(key.sender) && resend(key))
        return true;
    m_synthetic.append(key);
    keepLast(m_synthetic);
    return false;
}

void X11KeyboardGuard::noteDown(const RawKey &raw)
{
    if (raw.own)
        return;
    if (raw.key.press)
        m_syntheticDown.insert(raw.key.code, raw);
    else
        m_syntheticDown.remove(raw.key.code);
}

void X11KeyboardGuard::resolveSenders()
{
    m_recordWait.stop();
    // Set before looking: a request recorded after the look then wakes this.
    m_awaitingRecord = !m_unresolved.isEmpty();
    const bool recording = m_recorder && m_recorder->isRecording();
    while (!m_unresolved.isEmpty()) {
        const Unresolved next = m_unresolved.constFirst();
        std::optional<X11KeyRequestRecorder::Sender> sender;
        if (recording)
            sender = m_recorder->takeSender(quint8(next.key.code), next.key.press, next.device, 0);
        if (!sender && recording && !next.deadline.hasExpired()) {
            // The recorder wakes this up sooner once it has the request.
            m_recordWait.start(int(qMax<qint64>(1, next.deadline.remainingTime())));
            break;
        }
        m_unresolved.removeFirst();
        // Each waits its time from when the one before it is settled, as the
        // recorder hands them over in order.
        if (!m_unresolved.isEmpty())
            m_unresolved.first().deadline.setRemainingTime(kRecordWaitMs);
        // Such a key counts as one of an unknown program, and is held. Once
        // the keyboard is let go, those left go on so, unlogged.
        if (recording && !m_unknownSenderLogged && (!sender || !sender->group)) {
            m_unknownSenderLogged = true;
            qInfo(!sender ? "Nimbrella: a synthetic key's request was not recorded in time; its program is unknown"
                          : "Nimbrella: the program that made a synthetic key could not be asked who it is");
        }
        const auto settle = [&](RawKey &raw) {
            raw.known = true;
            raw.sender = sender ? sender->group : 0;
            raw.modifiers = sender ? modifiersOf(sender->held) : quint16(0);
            raw.own = sender && sender->group == qint64(::getpgrp());
        };
        RawKey settled{next.key, 0, 0, next.number, false, next.device};
        settle(settled);
        for (RawKey &raw : m_rawSynthetic)
            if (raw.number == next.number)
                settle(raw);
        for (Deferred &later : m_deferred)
            if (later.raw && later.raw->number == next.number)
                settle(*later.raw);
        // Own keys leave the record at once: no key event of theirs comes here.
        m_rawSynthetic.removeIf([](const RawKey &raw) { return raw.own; });
        noteDown(settled);
    }
    m_awaitingRecord = !m_unresolved.isEmpty();
    deliverDeferred();
}

void X11KeyboardGuard::deliverDeferred()
{
    const quint64 firstUnknown = m_unresolved.isEmpty() ? std::numeric_limits<quint64>::max() : m_unresolved.constFirst().number;
    xcb_connection_t *connection = X11Connection::connection();
    bool sent = false;
    while (!m_deferred.isEmpty() && m_deferred.constFirst().rawsBefore < firstUnknown) {
        const Deferred later = m_deferred.takeFirst();
        if (passOn(later.event, later.raw, later.viaGrab) || !connection)
            continue;
        // Handed back to the toolkit as the server sends it, to the window it
        // came to; the toolkit takes it as it would have then.
        const bool press = (later.event.response_type & 0x7f) == XCB_KEY_PRESS;
        xcb_key_press_event_t copy = later.event;
        copy.response_type &= 0x7f;
        xcb_send_event(connection, false, copy.event, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char *>(&copy));
        sent = true;
    }
    if (sent)
        xcb_flush(connection);
}

void X11KeyboardGuard::readModifierMap()
{
    m_modifierKeys.clear();
    XModifierKeymap *map = XGetModifierMapping(x11Display());
    if (!map)
        return;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < map->max_keypermod; ++i)
            if (const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i])
                m_modifierKeys.insert(code, quint16(1u << modifier));
    XFreeModifiermap(map);
}

quint16 X11KeyboardGuard::modifiersOf(const QList<quint8> &held) const
{
    quint16 state = 0;
    for (const quint8 code : held)
        state |= m_modifierKeys.value(code);
    return state & kChordModifiers;
}

const X11KeyboardGuard::SyntheticKey *X11KeyboardGuard::synthetic(const QKeyEvent &event) const
{
    const Key key{quint32(event.timestamp()), event.nativeScanCode(), isKeyPress(event)};
    for (qsizetype i = m_synthetic.size() - 1; i >= 0; --i)
        if (m_synthetic[i].key == key)
            return &m_synthetic[i];
    return nullptr;
}

std::optional<qint64> X11KeyboardGuard::syntheticKeySender(const QKeyEvent &event) const
{
    const SyntheticKey *key = synthetic(event);
    if (!key || key->sender <= 0)
        return std::nullopt;
    return key->sender;
}

bool X11KeyboardGuard::passSyntheticKey(const QKeyEvent &event)
{
    const SyntheticKey *key = synthetic(event);
    // A key that came by the focus was meant for the program.
    if (!key || !key->viaGrab)
        return false;
    return resend(*key);
}

bool X11KeyboardGuard::resend(const SyntheticKey &sent)
{
    Display *dpy = x11Display();
    if (!dpy || !m_window)
        return false;
    // No other client's request comes in between: a later key of the script
    // meets the grab, and nothing else passes while it is lifted.
    XGrabServer(dpy);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    if (focus != None && isOwnWindow(focus)) {
        XUngrabServer(dpy);
        XFlush(dpy);
        if (!m_ownFocusLogged)
            qInfo("Nimbrella: an entry script typed while a window of Nimbrella had the focus; its keys went there");
        m_ownFocusLogged = true;
        return false;
    }
    bool lost = false;
    XModifierKeymap *modifiers = XGetModifierMapping(dpy);
    const int perModifier = modifiers ? modifiers->max_keypermod : 0;
    bool isModifier = false;
    for (int i = 0; i < 8 * perModifier; ++i)
        isModifier = isModifier || modifiers->modifiermap[i] == sent.key.code;
    // The keyboard's state runs ahead of the keys made again here, and the
    // script's program shares that keyboard: each key is made with the
    // modifiers it was made with, and the keyboard is then put back as it
    // was, the key itself included (a key left down would swallow the
    // program's next press of it). So a press is made as a press and a
    // release (a release and a press where the program still holds the key,
    // as it does while the server repeats it); a release has been made then,
    // and a modifier's own key is in the state of the keys it changes.
    if (focus != None && modifiers && sent.key.press && !isModifier && sent.key.code < 256) {
        char keymap[32] = {};
        XQueryKeymap(dpy, keymap);
        const auto isDown = [&](unsigned code) { return (keymap[code / 8] >> (code % 8)) & 1; };
        // Keys typed meanwhile are lost rather than let through: a grabbed
        // keyboard leaves the core keyboard while it is held.
        unsigned char none[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask nothing{XIAllDevices, int(sizeof none), none};
        QList<int> held;
        for (const int device : std::as_const(m_keyboards)) {
            nothing.deviceid = device;
            if (XIGrabDevice(dpy, device, DefaultRootWindow(dpy), CurrentTime, None, XIGrabModeAsync, XIGrabModeAsync,
                             False, &nothing)
                == GrabSuccess)
                held.append(device);
        }
        XUngrabKeyboard(dpy, CurrentTime);
        QList<std::pair<KeyCode, bool>> putBack;
        // Shift, Control and Mod1, Mod3 to Mod5; the locks stay as they are.
        for (const int modifier : {ShiftMapIndex, ControlMapIndex, Mod1MapIndex, Mod3MapIndex, Mod4MapIndex, Mod5MapIndex}) {
            const KeyCode *codes = modifiers->modifiermap + modifier * perModifier;
            const bool wanted = sent.state & (1u << modifier);
            bool live = false;
            for (int i = 0; i < perModifier; ++i)
                live = live || (codes[i] && isDown(codes[i]));
            for (int i = 0; i < perModifier && wanted != live; ++i)
                if (codes[i] && (wanted || isDown(codes[i]))) {
                    XTestFakeKeyEvent(dpy, codes[i], wanted, CurrentTime);
                    putBack.prepend({codes[i], !wanted});
                    if (wanted)
                        break;
                }
        }
        const bool down = isDown(sent.key.code);
        XTestFakeKeyEvent(dpy, sent.key.code, !down, CurrentTime);
        XTestFakeKeyEvent(dpy, sent.key.code, down, CurrentTime);
        for (const auto &[code, press] : std::as_const(putBack))
            XTestFakeKeyEvent(dpy, code, press, CurrentTime);
        lost = XGrabKeyboard(dpy, Window(m_window->winId()), False, GrabModeAsync, GrabModeAsync, CurrentTime)
            != GrabSuccess;
        for (const int device : std::as_const(held))
            XIUngrabDevice(dpy, device, CurrentTime);
    }
    if (modifiers)
        XFreeModifiermap(modifiers);
    XUngrabServer(dpy);
    XFlush(dpy);
    if (lost) {
        m_window.clear();
        emit this->lost();
    }
    return true;
}

/*
 * Binds a seat of its own and turns the raw pointer and keyboard events of registered surfaces
 * into Qt window system events for the QWindow each surface stands for. The listeners note which
 * surface has the pointer or the keyboard, look it up in m_targets, and hand over to sendMouse and
 * sendKey, which send nothing where no target is found. Keys are read through an xkb state that
 * the compositor's keymap creates and its modifiers events keep current. Presses on Qt's own
 * windows are seen too, but only leave as the signals buttonInput and keyInput. An event handler
 * and a message handler, installed by the constructor, keep Qt's view of the active window and its
 * warnings in step with this second focus.
 */
#include "platform/linux/wayland/WaylandInputForwarder.h"

#include "platform/linux/wayland/WaylandClient.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>
#include <QtGui/private/qxkbcommon_p.h>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Qt's own keyboard focus leaves its windows when one of our surfaces takes
// the keyboard, and it then reports "no active window" a round trip later;
// while our surface holds the keyboard its window stays the active one.
class ActivationKeeper : public QWindowSystemEventHandler
{
public:
    // Only a deactivation is rewritten, in place, before Qt handles it; the activation of a
    // particular window passes unchanged. Code that really wants no active window must therefore
    // clear m_keyboardFocus first, as keyboardLeave and removeSurface do.
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent *event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::ActivatedWindow) {
            auto *activated = static_cast<QWindowSystemInterfacePrivate::ActivatedWindowEvent *>(event);
            WaylandInputForwarder *forwarder = WaylandInputForwarder::instance();
            if (!activated->activated && forwarder && forwarder->keyboardTarget())
                activated->activated = forwarder->keyboardTarget();
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }
};

// Qt 6.4 takes every surface the keyboard enters for its own focus, ours
// too, which it knows nothing of: it warns twice as the keyboard enters or
// leaves one of ours, and then ignores it, as it should. A surface of ours
// that goes away with the keyboard stays Qt's focus (the compositor names no
// surface in its leave), and Qt warns twice more as the keyboard next enters
// one of its own windows. Quiet while our surfaces exist, while Qt's focus is
// one of ours, and for the events that came with a change from or to one.
QtMessageHandler previousHandler = nullptr;
// Kept by addSurface and removeSurface: true while m_targets has an entry.
bool ownSurfacesExist = false;
// Kept by followQtFocus: the surface Qt holds as its focus belongs to no QWindow.
bool qtFocusIsOurs = false;
// Set by quietThisFocusChange and cleared by its timer once the event loop runs again.
bool focusChangeOfOurs = false;

void quietForeignFocus(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The first text is compared by its beginning only, the others in full. Every other message,
    // and these same texts at another severity, goes on to the previous handler.
    if ((ownSurfacesExist || qtFocusIsOurs || focusChangeOfOurs) && type == QtWarningMsg
        && (message.startsWith(QLatin1String("QObject::connect(QtWaylandClient::QWaylandWindow, QtWaylandClient::QWaylandInputDevice::Keyboard)"))
            || message == QLatin1String("QObject::disconnect: Unexpected nullptr parameter")
            || message == QLatin1String("Unexpected wl_keyboard.enter event. Keyboard already has focus")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Qt's keyboard hears the same events as ours, in the same dispatch, before
// or after it.
void quietThisFocusChange()
{
    if (focusChangeOfOurs)
        return;
    focusChangeOfOurs = true;
    // A zero timer fires after the current dispatch has returned, so the flag covers Qt's listener
    // whichever of the two runs second.
    QTimer::singleShot(0, qGuiApp, [] { focusChangeOfOurs = false; });
}

// Compares with hidden windows as well, unlike isLiveSurface, which wants visible ones.
bool isQtSurface(wl_surface *surface)
{
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [surface](QWindow *window) { return WaylandClient::surface(window) == surface; });
}

// Follows Qt's focus through an event of the keyboard: `entered` or left.
void followQtFocus(wl_surface *&qtFocus, wl_surface *surface, bool entered)
{
    // A surface gone meanwhile comes as null, which Qt ignores.
    if (!surface)
        return;
    if (entered) {
        // Tests the old focus and the new one, so this must come before both are overwritten.
        // Going from one of our surfaces to a Qt window still counts, through qtFocusIsOurs,
        // although the surface entered is Qt's.
        if (qtFocusIsOurs || !isQtSurface(surface))
            quietThisFocusChange();
        qtFocus = surface;
        qtFocusIsOurs = !isQtSurface(surface);
    } else if (surface == qtFocus) {
        if (qtFocusIsOurs)
            quietThisFocusChange();
        qtFocus = nullptr;
        qtFocusIsOurs = false;
    }
}

// Maps the kernel's button codes; NoButton marks a code without a counterpart here, which
// pointerButton then drops.
Qt::MouseButton qtButton(uint32_t button)
{
    switch (button) {
    case BTN_LEFT: return Qt::LeftButton;
    case BTN_RIGHT: return Qt::RightButton;
    case BTN_MIDDLE: return Qt::MiddleButton;
    case BTN_SIDE: return Qt::BackButton;
    case BTN_EXTRA: return Qt::ForwardButton;
    default: return Qt::NoButton;
    }
}

} // namespace

// Plain functions the C listener tables point at.
struct WaylandInputListeners
{
    static void seatCapabilities(void *data, wl_seat *, uint32_t caps) { static_cast<WaylandInputForwarder *>(data)->capabilities(caps); }
    // Has to exist though it does nothing: libwayland aborts when an event arrives for a null
    // entry of the table.
    static void seatName(void *, wl_seat *, const char *) {}

    static void pointerEnter(void *data, wl_pointer *, uint32_t serial, wl_surface *surface, wl_fixed_t x, wl_fixed_t y)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        // Noted for every surface of the program, Qt's windows included, because buttonInput
        // reports those as well. m_pointerFocus below is for registered surfaces only.
        self->m_programPointerFocus = surface;
        const auto it = self->m_targets.constFind(surface);
        if (it == self->m_targets.cend())
            return;
        self->m_pointerFocus = surface;
        // wl_pointer_set_cursor needs the serial of the latest enter, and the cursor image is
        // undefined after an enter until it is set, so applyCursor follows at once.
        self->m_enterSerial = serial;
        self->m_pointerLocal = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
        self->applyCursor();
        const QPointF global = self->globalAt(*it, self->m_pointerLocal.x(), self->m_pointerLocal.y());
        self->m_lastPointer = global.toPoint();
        if (QWindow *window = it->window)
            QWindowSystemInterface::handleEnterEvent(window, WaylandInputForwarder::localAt(*it, global), global);
        emit self->pointerEntered(surface, global.toPoint());
    }
    static void pointerLeave(void *data, wl_pointer *, uint32_t, wl_surface *surface)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        // A surface the program destroyed meanwhile comes as null.
        if (!surface || surface == self->m_programPointerFocus)
            self->m_programPointerFocus = nullptr;
        // After removeSurface has cleared the focus, a leave with a null surface gets past this
        // test; the lookup then gives an empty target, and only the button state is reset.
        if (surface != self->m_pointerFocus)
            return;
        const WaylandInputForwarder::Target target = self->m_targets.value(surface);
        self->m_pointerFocus = nullptr;
        // The release of a button still held may go to another surface, and the button would
        // otherwise stay pressed in later events.
        self->m_buttons = Qt::NoButton;
        if (QWindow *window = target.window)
            QWindowSystemInterface::handleLeaveEvent(window);
    }
    // A motion event names no surface, so it belongs to the one entered last. Over a Qt window
    // m_pointerFocus is null and sendMouse drops it.
    static void pointerMotion(void *data, wl_pointer *, uint32_t time, wl_fixed_t x, wl_fixed_t y)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        self->m_time = time;
        self->m_pointerLocal = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
        self->sendMouse(QEvent::MouseMove, Qt::NoButton);
    }
    static void pointerButton(void *data, wl_pointer *, uint32_t serial, uint32_t time, uint32_t button, uint32_t state)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        const Qt::MouseButton b = qtButton(button);
        if (b == Qt::NoButton)
            return;
        self->m_time = time;
        const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
        if (self->m_programPointerFocus)
            emit self->buttonInput(self->m_programPointerFocus, serial, pressed);
        // Changed before sending, because Qt expects the buttons as they are after the event: a
        // left press carries LeftButton in both button and buttons, its release carries it in
        // button only.
        self->m_buttons.setFlag(b, pressed);
        if (pressed && self->m_pointerFocus)
            emit self->pointerPressed(self->m_pointerFocus);
        self->sendMouse(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, b);
    }
    static void pointerAxis(void *data, wl_pointer *, uint32_t time, uint32_t axis, wl_fixed_t value)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        const WaylandInputForwarder::Target target = self->m_targets.value(self->m_pointerFocus);
        QWindow *window = target.window;
        if (!window)
            return;
        // One wheel notch is 10 here and 120 in Qt's angle units.
        const int delta = -int(wl_fixed_to_double(value) * 12);
        // The sign is turned because Wayland's axis grows downwards and to the right, Qt's angle
        // upwards and to the left: a vertical value of 10 becomes QPoint(0, -120).
        const QPoint angle = axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? QPoint(0, delta) : QPoint(delta, 0);
        const QPointF global = self->globalAt(target, self->m_pointerLocal.x(), self->m_pointerLocal.y());
        QWindowSystemInterface::handleWheelEvent(window, time, WaylandInputForwarder::localAt(target, global), global, QPoint(), angle,
                                                 self->modifiers());
    }

    static void keymap(void *data, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            // The descriptor belongs to the receiver, so each path closes it, this refusal
            // included.
            close(fd);
            return;
        }
        void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        // A mapping stays valid after its descriptor is closed.
        close(fd);
        if (map == MAP_FAILED)
            return;
        xkb_keymap *keymap = xkb_keymap_new_from_string(self->m_xkb, static_cast<const char *>(map), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
        munmap(map, size);
        // A keymap that does not compile leaves the earlier one and its state in use, which is why
        // they are released only below.
        if (!keymap)
            return;
        if (self->m_state)
            xkb_state_unref(self->m_state);
        if (self->m_keymap)
            xkb_keymap_unref(self->m_keymap);
        self->m_keymap = keymap;
        // The new state starts without modifiers and in the first layout; the next modifiers event
        // fills it in.
        self->m_state = xkb_state_new(keymap);
    }
    // The array of keys already held down is not used, so a key pressed before the keyboard came
    // here makes no press event for the target.
    static void keyboardEnter(void *data, wl_keyboard *, uint32_t, wl_surface *surface, wl_array *)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        followQtFocus(self->m_qtKeyboardFocus, surface, true);
        // As with the pointer, this covers Qt's windows too, for keyInput, while m_keyboardFocus
        // stays with registered surfaces.
        self->m_programKeyboardFocus = surface;
        const auto it = self->m_targets.constFind(surface);
        if (it == self->m_targets.cend())
            return;
        self->m_keyboardFocus = surface;
        self->activate(it->window);
    }
    static void keyboardLeave(void *data, wl_keyboard *, uint32_t, wl_surface *surface)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        followQtFocus(self->m_qtKeyboardFocus, surface, false);
        // A surface the program destroyed meanwhile comes as null.
        if (!surface || surface == self->m_programKeyboardFocus)
            self->m_programKeyboardFocus = nullptr;
        if (surface != self->m_keyboardFocus)
            return;
        const QPointer<QWindow> window = self->m_targets.value(surface).window;
        // Must be cleared before the deactivation below, or ActivationKeeper would find a keyboard
        // target and put the window back.
        self->m_keyboardFocus = nullptr;
        // The release of a held key will not come here any more, so nothing else would end the
        // repeat in time.
        self->m_repeat.stop();
        // Where the keyboard went to one of Qt's windows, Qt activates that one next.
        if (window && QGuiApplication::focusWindow() == window)
            QWindowSystemInterface::handleWindowActivated(nullptr);
        emit self->keyboardLeft(surface);
    }
    static void key(void *data, wl_keyboard *, uint32_t serial, uint32_t time, uint32_t key, uint32_t state)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
        if (pressed && self->m_programKeyboardFocus)
            emit self->keyInput(self->m_programKeyboardFocus, serial);
        self->sendKey(time, key, pressed);
    }
    static void modifiers(void *data, wl_keyboard *, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        // The compositor works out the modifiers and the state only mirrors them; single keys are
        // never fed into it. The group goes in as the locked layout, with the depressed and
        // latched layouts left at zero.
        if (self->m_state)
            xkb_state_update_mask(self->m_state, depressed, latched, locked, 0, 0, group);
    }
    static void repeatInfo(void *data, wl_keyboard *, int32_t rate, int32_t delay)
    {
        auto *self = static_cast<WaylandInputForwarder *>(data);
        // The rate is in repeats per second and the delay in milliseconds. A rate of 0 means no
        // repeat, which sendKey checks before starting the timer.
        self->m_repeatRate = qMax(0, rate);
        self->m_repeatDelay = qMax(0, delay);
    }
};

// The pointer is only compared and never dereferenced, so a surface that may be gone can be asked
// about.
bool WaylandInputForwarder::isLiveSurface(wl_surface *surface) const
{
    if (!surface)
        return false;
    if (m_targets.contains(surface))
        return true;
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [surface](QWindow *w) { return w->isVisible() && WaylandClient::surface(w) == surface; });
}

WaylandInputForwarder *WaylandInputForwarder::instance()
{
    // Runs once, so a null result is remembered as well: a seat that appears later is not picked
    // up, and callers must expect null.
    static WaylandInputForwarder *forwarder = [] () -> WaylandInputForwarder * {
        WaylandClient *client = WaylandClient::instance();
        // Asking for a seat where the compositor has none would fail.
        if (!client || !client->offers("wl_seat"))
            return nullptr;
        // Version 4 fits the listener tables: it brings repeatInfo for the keyboard, while the
        // pointer events from version 5 on have null entries in capabilities and must not arrive.
        // Raising it means filling those entries first.
        auto *seat = static_cast<wl_seat *>(client->bind(&wl_seat_interface, 4));
        return seat ? new WaylandInputForwarder(seat) : nullptr;
    }();
    return forwarder;
}

WaylandInputForwarder::WaylandInputForwarder(wl_seat *seat) : QObject(qGuiApp), m_seat(seat)
{
    m_xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    m_repeat.setSingleShot(true);
    connect(&m_repeat, &QTimer::timeout, this, &WaylandInputForwarder::repeatKey);
    static const wl_seat_listener listener = {&WaylandInputListeners::seatCapabilities, &WaylandInputListeners::seatName};
    // The capabilities come as an event in a later dispatch, so there is no pointer or keyboard
    // yet when the constructor returns.
    wl_seat_add_listener(m_seat, &listener, this);
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(new ActivationKeeper);
    // The handler before ours is kept so that quietForeignFocus can pass messages on.
    previousHandler = qInstallMessageHandler(quietForeignFocus);
    WaylandClient::instance()->flush();
}

// Gives 0, the first layout, until a keymap has arrived.
quint32 WaylandInputForwarder::layoutGroup() const
{
    return m_state ? xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE) : 0;
}

WaylandInputForwarder::~WaylandInputForwarder()
{
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_xkb)
        xkb_context_unref(m_xkb);
}

void WaylandInputForwarder::capabilities(uint32_t caps)
{
    // A virtual pointer or keyboard may come and go while the program runs.
    const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    // Each event carries the full set of capabilities, so it is compared with the objects held: a
    // device is created or released only when its bit changed, and a repeated event does nothing.
    if (pointer && !m_pointer) {
        m_pointer = wl_seat_get_pointer(m_seat);
        static const wl_pointer_listener listener = {
            &WaylandInputListeners::pointerEnter, &WaylandInputListeners::pointerLeave, &WaylandInputListeners::pointerMotion,
            &WaylandInputListeners::pointerButton, &WaylandInputListeners::pointerAxis,
            nullptr, nullptr, nullptr, nullptr, nullptr, // frame and axis details: version 5 and later
        };
        wl_pointer_add_listener(m_pointer, &listener, this);
    } else if (!pointer && m_pointer) {
        wl_pointer_release(m_pointer);
        m_pointer = nullptr;
        // No leave event follows for a released pointer, so the focus is dropped here.
        m_pointerFocus = nullptr;
    }
    const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (keyboard && !m_keyboard) {
        m_keyboard = wl_seat_get_keyboard(m_seat);
        static const wl_keyboard_listener listener = {
            &WaylandInputListeners::keymap, &WaylandInputListeners::keyboardEnter, &WaylandInputListeners::keyboardLeave,
            &WaylandInputListeners::key,    &WaylandInputListeners::modifiers,     &WaylandInputListeners::repeatInfo,
        };
        wl_keyboard_add_listener(m_keyboard, &listener, this);
        // Sends the request for the keyboard before the signal, so that slots of keyboardArrived
        // run with it already on its way.
        WaylandClient::instance()->flush();
        emit keyboardArrived();
    } else if (!keyboard && m_keyboard) {
        // A keyboard reconnecting leaves the window active: the seat comes back.
        wl_keyboard_release(m_keyboard);
        m_keyboard = nullptr;
        // The release of the held key can no longer arrive on this keyboard.
        m_repeat.stop();
    }
    WaylandClient::instance()->flush();
}

void WaylandInputForwarder::addSurface(wl_surface *surface, QWindow *target, std::function<QPoint()> origin,
                                       std::function<QPoint()> targetOrigin)
{
    // The origins are kept as functions and called for each event, so a surface that moves needs
    // no new registration. Adding a surface again replaces its entry.
    m_targets.insert(surface, {target, std::move(origin), std::move(targetOrigin)});
    ownSurfacesExist = true;
    // Qt tells a window of its cursor changing (a widget's hovered, one set
    // on the whole window) whether or not it is mapped.
    if (target)
        target->installEventFilter(this);
}

bool WaylandInputForwarder::eventFilter(QObject *watched, QEvent *event)
{
    // Only the window under the pointer matters; a change on another one is picked up when the
    // pointer enters it, since pointerEnter applies the cursor anyway.
    if (event->type() == QEvent::CursorChange && m_pointerFocus && watched == m_targets.value(m_pointerFocus).window)
        applyCursor();
    return QObject::eventFilter(watched, event);
}

void WaylandInputForwarder::removeSurface(wl_surface *surface)
{
    // Taken out as a copy, because its window is still needed below to decide on the deactivation.
    const Target target = m_targets.take(surface);
    ownSurfacesExist = !m_targets.isEmpty();
    if (surface == m_pointerFocus)
        m_pointerFocus = nullptr;
    if (surface == m_programKeyboardFocus)
        m_programKeyboardFocus = nullptr;
    // Does the work of keyboardLeave right away, as the later leave event may name no surface. The
    // focus is again cleared before the deactivation, for ActivationKeeper's sake. keyboardLeft is
    // not emitted on this path.
    if (surface == m_keyboardFocus) {
        m_keyboardFocus = nullptr;
        if (target.window && QGuiApplication::focusWindow() == target.window)
            QWindowSystemInterface::handleWindowActivated(nullptr);
    }
}

// Null both when no registered surface has the keyboard and when the one that has it stands for no
// window.
QWindow *WaylandInputForwarder::keyboardTarget() const
{
    return m_keyboardFocus ? m_targets.value(m_keyboardFocus).window.data() : nullptr;
}

namespace {

// The names cursor themes give a shape, the most common first.
QList<const char *> cursorNames(Qt::CursorShape shape)
{
    switch (shape) {
    case Qt::UpArrowCursor: return {"up_arrow", "default"};
    case Qt::CrossCursor: return {"crosshair", "cross"};
    case Qt::WaitCursor: return {"watch", "wait"};
    case Qt::IBeamCursor: return {"xterm", "text"};
    case Qt::SizeVerCursor: return {"sb_v_double_arrow", "ns-resize"};
    case Qt::SizeHorCursor: return {"sb_h_double_arrow", "ew-resize"};
    case Qt::SizeBDiagCursor: return {"fd_double_arrow", "nesw-resize"};
    case Qt::SizeFDiagCursor: return {"bd_double_arrow", "nwse-resize"};
    case Qt::SizeAllCursor: return {"fleur", "move"};
    case Qt::SplitVCursor: return {"sb_v_double_arrow", "row-resize"};
    case Qt::SplitHCursor: return {"sb_h_double_arrow", "col-resize"};
    case Qt::PointingHandCursor: return {"hand2", "pointer", "pointing_hand"};
    case Qt::ForbiddenCursor: return {"crossed_circle", "not-allowed"};
    case Qt::WhatsThisCursor: return {"question_arrow", "help"};
    case Qt::BusyCursor: return {"left_ptr_watch", "progress"};
    case Qt::OpenHandCursor: return {"openhand", "grab"};
    case Qt::ClosedHandCursor: return {"closedhand", "grabbing"};
    case Qt::DragCopyCursor: return {"dnd-copy", "copy"};
    case Qt::DragMoveCursor: return {"dnd-move", "move"};
    case Qt::DragLinkCursor: return {"dnd-link", "alias"};
    // The plain arrow ends up here too, and applyCursor then goes on with its fallback names.
    default: return {};
    }
}

} // namespace

void WaylandInputForwarder::applyCursor()
{
    WaylandClient *client = WaylandClient::instance();
    if (!m_pointer || !m_pointerFocus)
        return;
    const QWindow *window = m_targets.value(m_pointerFocus).window;
    const Qt::CursorShape shape = window ? window->cursor().shape() : Qt::ArrowCursor;
    if (shape == Qt::BlankCursor) {
        // A null surface hides the pointer.
        wl_pointer_set_cursor(m_pointer, m_enterSerial, nullptr, 0, 0);
        client->flush();
        return;
    }
    // Loaded at the first cursor needed and then kept, so later changes to the two environment
    // variables have no effect. A size that is unset, not a number or not positive becomes 24, and
    // an empty theme name selects the default theme.
    if (!m_cursorTheme && client->shm()) {
        const int size = qEnvironmentVariableIntValue("XCURSOR_SIZE");
        const QByteArray theme = qgetenv("XCURSOR_THEME");
        m_cursorTheme = wl_cursor_theme_load(theme.isEmpty() ? nullptr : theme.constData(), size > 0 ? size : 24, client->shm());
    }
    if (!m_cursorTheme)
        return;
    wl_cursor *cursor = nullptr;
    // A shape the theme lacks, and a bitmap cursor, show as the arrow.
    for (const char *name : cursorNames(shape) + QList<const char *>{"left_ptr", "default"})
        if (!cursor)
            cursor = wl_cursor_theme_get_cursor(m_cursorTheme, name);
    if (!cursor || cursor->image_count == 0 || !client->compositor())
        return;
    // Only the first image is used, so an animated cursor stands still.
    wl_cursor_image *image = cursor->images[0];
    // One surface serves every shape; each change attaches another buffer to it.
    if (!m_cursorSurface)
        m_cursorSurface = wl_compositor_create_surface(client->compositor());
    wl_pointer_set_cursor(m_pointer, m_enterSerial, m_cursorSurface, int32_t(image->hotspot_x), int32_t(image->hotspot_y));
    wl_surface_attach(m_cursorSurface, wl_cursor_image_get_buffer(image), 0, 0);
    wl_surface_damage(m_cursorSurface, 0, 0, int32_t(image->width), int32_t(image->height));
    wl_surface_commit(m_cursorSurface);
    // Needed because eventFilter also calls this, outside the handling of any Wayland event.
    client->flush();
}

// Adds the surface's origin to a point on it: with the origin at (100, 50), the point (20, 30) is
// (120, 80) globally. Without an origin function the point is taken as global already.
QPointF WaylandInputForwarder::globalAt(const Target &target, double x, double y) const
{
    return QPointF(target.origin ? target.origin() : QPoint()) + QPointF(x, y);
}

// The way back, but relative to the target window, whose origin may differ from the surface's.
// With targetOrigin at (90, 40), the global (120, 80) becomes (30, 40); without one the surface's
// origin is used and the surface's own coordinates come out again.
QPointF WaylandInputForwarder::localAt(const Target &target, QPointF global)
{
    const auto &origin = target.targetOrigin ? target.targetOrigin : target.origin;
    return global - QPointF(origin ? origin() : QPoint());
}

Qt::KeyboardModifiers WaylandInputForwarder::modifiers() const
{
    return m_state ? QXkbCommon::modifiers(m_state) : Qt::NoModifier;
}

void WaylandInputForwarder::sendMouse(QEvent::Type type, Qt::MouseButton button)
{
    // An unregistered or null focus gives an empty target, which ends the call below.
    const Target target = m_targets.value(m_pointerFocus);
    QWindow *window = target.window;
    if (!window)
        return;
    const QPointF global = globalAt(target, m_pointerLocal.x(), m_pointerLocal.y());
    m_lastPointer = global.toPoint();
    QWindowSystemInterface::handleMouseEvent(window, m_time, localAt(target, global), global, m_buttons, button, type, modifiers());
}

void WaylandInputForwarder::sendKey(uint32_t time, uint32_t key, bool pressed, bool repeated)
{
    QWindow *window = keyboardTarget();
    // This is also what ends a repeat whose surface was removed: the next timeout gets here with
    // no target and stops the timer.
    if (!window || !m_state) {
        m_repeat.stop();
        return;
    }
    // XKB keycodes lie 8 above the kernel's codes the compositor sends: KEY_A, 30, becomes 38.
    const xkb_keycode_t code = key + 8;
    // Repeated events must not touch the timer, or each made-up release from repeatKey would stop
    // it.
    if (!repeated) {
        // The latest repeating key takes over: with A held and B pressed, B repeats, and letting
        // go of A changes nothing because it is no longer m_repeatKey. Keys the keymap marks as
        // not repeating, usually the modifiers, leave a running repeat alone.
        if (pressed && m_repeatRate > 0 && xkb_keymap_key_repeats(m_keymap, code)) {
            m_repeatKey = key;
            m_repeatTime = time;
            m_repeat.start(m_repeatDelay);
        } else if (!pressed && key == m_repeatKey) {
            m_repeat.stop();
        }
    }
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(m_state, code);
    const Qt::KeyboardModifiers modifiers = QXkbCommon::modifiers(m_state);
    const int qtKey = QXkbCommon::keysymToQtKey(sym, modifiers, m_state, code);
    const QString text = QXkbCommon::lookupString(m_state, code);
    QWindowSystemInterface::handleExtendedKeyEvent(window, time, pressed ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, modifiers, code,
                                                   sym, 0, text, repeated);
}

// Continues the timestamps from the interval just elapsed. A press at 1000 with a delay of 600 and
// a rate of 25 repeats at 1600, then every 1000 / 25 = 40 ms, at 1640 and 1680.
void WaylandInputForwarder::repeatKey()
{
    // Qt's own windows see a repeat as a release and a press, both marked.
    m_repeatTime += uint32_t(m_repeat.interval());
    sendKey(m_repeatTime, m_repeatKey, false, true);
    sendKey(m_repeatTime, m_repeatKey, true, true);
    // Asked again after sending, since the key may have closed the surface. The timer is
    // single-shot because the first wait is the delay and later ones come from the rate; the outer
    // qMax keeps rates above 1000 from giving an interval of 0, the inner one avoids a division by
    // zero.
    if (keyboardTarget())
        m_repeat.start(qMax(1, 1000 / qMax(1, m_repeatRate)));
}

void WaylandInputForwarder::activate(QWindow *window)
{
    // A window already in focus is not activated again, as when the keyboard returns after a
    // reconnect.
    if (window && QGuiApplication::focusWindow() != window)
        QWindowSystemInterface::handleWindowActivated(window, Qt::ActiveWindowFocusReason);
}

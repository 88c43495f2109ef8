#include "platform/linux/X11HotKeys.h"

#include "platform/HotKeyCodes.h"
#include "platform/linux/X11Connection.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

QNativeInterface::QX11Application *x11()
{
    return X11Connection::display() ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : XCB_WINDOW_NONE;
}

quint16 xModifiers(quint32 modifiers)
{
    quint16 mask = 0;
    if (modifiers & HotKeyCodes::kCommand)
        mask |= XCB_MOD_MASK_4;
    if (modifiers & HotKeyCodes::kOption)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & HotKeyCodes::kShift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotKeyCodes::kControl)
        mask |= XCB_MOD_MASK_CONTROL;
    return mask;
}

constexpr quint16 kRelevantModifiers = XCB_MOD_MASK_4 | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL;

} // namespace

X11HotKeys::X11HotKeys(QObject *parent)
    : HotKeys(parent)
{
    if (auto *app = x11()) {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(app->display(), True, &supported);
        qGuiApp->installNativeEventFilter(this);
    }
}

X11HotKeys::~X11HotKeys()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    for (const Grab &grab : std::as_const(m_grabs))
        ungrab(grab);
}

QList<quint16> X11HotKeys::lockVariants() const
{
    // Caps Lock and Num Lock must not keep a shortcut from firing.
    quint16 numLock = XCB_MOD_MASK_2;
    if (auto *app = x11())
        if (const unsigned mask = XkbKeysymToModifiers(app->display(), XK_Num_Lock))
            numLock = quint16(mask);
    return {0, XCB_MOD_MASK_LOCK, numLock, quint16(XCB_MOD_MASK_LOCK | numLock)};
}

int X11HotKeys::registerHotKey(quint32 number, quint32 code, quint32 modifiers, const QString &, const QString &)
{
    auto *app = x11();
    // The key at the stored place, whatever the layout types there.
    const std::optional<quint32> place = HotKeyCodes::xkbKeycode(code);
    if (!app || !place || *place > 255)
        return kInvalidKey;
    const KeyCode keycode = KeyCode(*place);
    xcb_connection_t *connection = app->connection();
    const xcb_window_t root = rootWindow(connection);
    const Grab grab{quint8(keycode), xModifiers(modifiers)};
    const QList<quint16> variants = lockVariants();
    for (int i = 0; i < variants.size(); ++i) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, quint16(grab.modifiers | variants[i]),
                                                              grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            const int status = error->error_code;
            std::free(error);
            for (int done = 0; done < i; ++done)
                xcb_ungrab_key(connection, grab.keycode, root, quint16(grab.modifiers | variants[done]));
            xcb_flush(connection);
            return status;
        }
    }
    m_grabs.insert(number, grab);
    return 0;
}

void X11HotKeys::ungrab(const Grab &grab)
{
    auto *app = x11();
    if (!app)
        return;
    xcb_connection_t *connection = app->connection();
    const xcb_window_t root = rootWindow(connection);
    for (quint16 variant : lockVariants())
        xcb_ungrab_key(connection, grab.keycode, root, quint16(grab.modifiers | variant));
    xcb_flush(connection);
}

void X11HotKeys::unregisterHotKey(quint32 number)
{
    const auto it = m_grabs.constFind(number);
    if (it == m_grabs.constEnd())
        return;
    const Grab grab = *it;
    m_grabs.erase(it);
    m_held.remove(number);
    ungrab(grab);
}

bool X11HotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || m_grabs.isEmpty())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    const quint16 state = key->state & kRelevantModifiers;
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it->keycode != key->detail)
            continue;
        const quint32 number = it.key();
        if (type == XCB_KEY_PRESS) {
            if (state != it->modifiers)
                continue;
            const bool repeated = m_held.contains(number);
            m_held.insert(number);
            emit pressed(number, repeated);
            return true;
        }
        // Modifiers let go first still end the press.
        if (m_held.remove(number)) {
            emit released(number);
            return true;
        }
    }
    return false;
}

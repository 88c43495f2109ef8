#include "platform/linux/X11ActiveWindow.h"

#include "platform/linux/X11Connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return found;
}

// The first 32-bit value of a property, when it has one.
std::optional<quint32> cardinal(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<quint32> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// Whether the window manager lists `wanted` among what it supports.
bool supported(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t wanted)
{
    const xcb_atom_t list = atom(connection, "_NET_SUPPORTED");
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, root, list, XCB_ATOM_ATOM, 0, 4096);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i)
            found = atoms[i] == wanted;
    }
    std::free(reply);
    return found;
}

// Whether the keys typed now go to `window` or a window inside it. A window
// manager names the window it last gave the keyboard: a window it does not
// manage may have taken the keyboard since, and on unmapping handed it to the
// root. With the focus following the pointer the server cannot tell.
bool keyboardGoesTo(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window)
{
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus)
        return true;
    xcb_window_t at = focus->focus;
    std::free(focus);
    if (at == XCB_INPUT_FOCUS_POINTER_ROOT)
        return true;
    for (int depth = 0; depth < 32 && at != XCB_WINDOW_NONE && at != root; ++depth) {
        if (at == window)
            return true;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, at), nullptr);
        if (!tree)
            return false;
        at = tree->parent;
        std::free(tree);
    }
    return false;
}

} // namespace

std::unique_ptr<X11ActiveWindow> X11ActiveWindow::offered()
{
    xcb_connection_t *connection = X11Connection::connection();
    if (!connection)
        return nullptr;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return nullptr;
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE || !supported(connection, screen->root, active))
        return nullptr;
    return std::unique_ptr<X11ActiveWindow>(new X11ActiveWindow(screen->root, active, atom(connection, "_NET_WM_PID")));
}

X11ActiveWindow::X11ActiveWindow(quint32 root, quint32 activeAtom, quint32 pidAtom)
    : m_root(root), m_activeAtom(activeAtom), m_pidAtom(pidAtom)
{
    // Property changes of the root window; Qt asks for them too, this keeps
    // them whatever Qt's own mask is.
    xcb_connection_t *connection = X11Connection::connection();
    const xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes(connection, m_root);
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(connection, cookie, nullptr);
    const quint32 mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    qGuiApp->installNativeEventFilter(this);
}

X11ActiveWindow::~X11ActiveWindow()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

std::optional<ActiveWindow::Window> X11ActiveWindow::current() const
{
    xcb_connection_t *connection = X11Connection::connection();
    if (!connection)
        return std::nullopt;
    const std::optional<quint32> id = cardinal(connection, m_root, m_activeAtom, XCB_ATOM_WINDOW);
    if (!id || *id == XCB_WINDOW_NONE || !keyboardGoesTo(connection, m_root, *id))
        return std::nullopt;
    Window window;
    window.id = *id;
    if (const std::optional<quint32> pid = cardinal(connection, *id, m_pidAtom, XCB_ATOM_CARDINAL))
        window.pid = qint64(*pid);
    // WM_CLASS: instance and class, each ending in a zero byte.
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, *id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const QByteArray names(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        const QList<QByteArray> parts = names.split('\0');
        if (parts.size() >= 2)
            window.className = QString::fromUtf8(parts[1]);
        std::free(reply);
    }
    return window;
}

bool X11ActiveWindow::requestActivation(quint64 id)
{
    xcb_connection_t *connection = X11Connection::connection();
    if (!connection || id == XCB_WINDOW_NONE)
        return false;
    const xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes(connection, xcb_window_t(id));
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(connection, cookie, nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!shown)
        return false;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(id);
    event.type = m_activeAtom;
    event.data.data32[0] = 2; // a pager: the user's own choice
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    // A window manager asked for the window it believes has the keyboard does
    // nothing (xfwm4 after a window it did not manage took the keyboard and
    // went): the server's focus goes where the window manager has it.
    const std::optional<quint32> named = cardinal(connection, m_root, m_activeAtom, XCB_ATOM_WINDOW);
    if (named && *named == id && !keyboardGoesTo(connection, m_root, xcb_window_t(id)))
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(id), XCB_CURRENT_TIME);
    xcb_flush(connection);
    return true;
}

bool X11ActiveWindow::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
    if (property->window == m_root && property->atom == m_activeAtom)
        emit changed();
    return false;
}

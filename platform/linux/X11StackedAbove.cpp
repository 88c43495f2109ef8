/*
 * Puts one X11 window directly above another by asking the server for a sibling restack, and asks
 * again as events disturb the order. keep() records a pair and tries at once; nativeEventFilter()
 * then looks up the window named in a map or configure event among the recorded pairs and calls
 * restack() for the matches. Both hashes share their keys and are filled and pruned with the pair.
 * The filter is installed once, with the first pair, so the application object must exist by then.
 */
#include "platform/linux/X11StackedAbove.h"

#include "platform/linux/X11Connection.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

X11StackedAbove &X11StackedAbove::shared()
{
    static X11StackedAbove instance;
    return instance;
}

void X11StackedAbove::keep(QWindow *window, QWindow *beneath)
{
    if (!window || !beneath || !X11Connection::display())
        return;
    if (!m_filtering) {
        qApp->installNativeEventFilter(this);
        m_filtering = true;
    }
    // Drops pairs that lost a window on either side: the QPointer values turn null with their
    // window, while the raw key is only compared.
    for (auto it = m_beneath.begin(); it != m_beneath.end();)
        it = it.value() && m_windows.value(it.key()) ? std::next(it) : m_beneath.erase(it);
    m_beneath.insert(window, beneath);
    m_windows.insert(window, window);
    restack(window, beneath);
}

bool X11StackedAbove::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || m_beneath.isEmpty())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    xcb_window_t changed = XCB_NONE;
    bool raised = false;
    // The top bit marks events another client sent with XSendEvent; masking it lets those match
    // too.
    switch (event->response_type & ~0x80) {
    case XCB_MAP_NOTIFY:
        changed = reinterpret_cast<const xcb_map_notify_event_t *>(event)->window;
        break;
    case XCB_CONFIGURE_NOTIFY:
        // Only the window beneath: restacking the one above reports it too.
        changed = reinterpret_cast<const xcb_configure_notify_event_t *>(event)->window;
        raised = true;
        break;
    default:
        return false;
    }
    for (auto it = m_beneath.cbegin(); it != m_beneath.cend(); ++it) {
        QWindow *window = m_windows.value(it.key());
        QWindow *beneath = it.value();
        // winId() would create a native window where there is none yet, so handle() is tested
        // first.
        if (!window || !beneath || !window->handle() || !beneath->handle())
            continue;
        const bool isBeneath = beneath->winId() == changed;
        const bool isAbove = !raised && window->winId() == changed;
        if (isBeneath || isAbove)
            restack(window, beneath);
    }
    return false;
}

void X11StackedAbove::restack(QWindow *window, QWindow *beneath)
{
    Display *dpy = X11Connection::display();
    // A pair recorded before its windows are created stops here; their map events bring it back.
    if (!dpy || !window->handle() || !beneath->handle())
        return;
    // A managed window lies in its frame, no sibling of the cover: the
    // server would refuse the request.
    const auto unmanagedAndShown = [dpy](QWindow *w) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(dpy, Window(w->winId()), &attributes) && attributes.override_redirect
            && attributes.map_state == IsViewable;
    };
    if (!unmanagedAndShown(window) || !unmanagedAndShown(beneath))
        return;
    XWindowChanges changes{};
    changes.sibling = Window(beneath->winId());
    changes.stack_mode = Above;
    XConfigureWindow(dpy, Window(window->winId()), CWSibling | CWStackMode, &changes);
    XFlush(dpy);
}

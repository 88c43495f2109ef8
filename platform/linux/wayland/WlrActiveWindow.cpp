#include "platform/linux/wayland/WlrActiveWindow.h"

#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/WaylandClient.h"

#include <wayland-client.h>

#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace {

void ignoreTitle(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
void ignoreOutput(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
void ignoreParent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}

} // namespace

std::unique_ptr<WlrActiveWindow> WlrActiveWindow::offered()
{
    WaylandClient *client = WaylandClient::instance();
    if (!client || !client->offers(zwlr_foreign_toplevel_manager_v1_interface.name))
        return nullptr;
    // The present toplevels come through a queue of our own, so that the
    // first answer is there at once; later changes go through Qt's dispatch,
    // which the compositor's messages wake.
    wl_event_queue *queue = wl_display_create_queue(client->display());
    auto *manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
        client->bind(&zwlr_foreign_toplevel_manager_v1_interface, 3, queue));
    if (!manager) {
        wl_event_queue_destroy(queue);
        return nullptr;
    }
    std::unique_ptr<WlrActiveWindow> active(new WlrActiveWindow(manager));
    active->m_firstListing = queue;
    wl_display_roundtrip_queue(client->display(), queue);
    // Moved first, so that what arrives from now on lands in Qt's queue; what
    // already waits in ours is handled here, in order.
    active->m_firstListing = nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(manager), nullptr);
    for (const Toplevel &toplevel : std::as_const(active->m_toplevels))
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(toplevel.handle), nullptr);
    wl_display_dispatch_queue_pending(client->display(), queue);
    wl_event_queue_destroy(queue);
    return active;
}

WlrActiveWindow::WlrActiveWindow(zwlr_foreign_toplevel_manager_v1 *manager) : m_manager(manager)
{
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {&WlrActiveWindow::toplevel,
                                                                      &WlrActiveWindow::finished};
    zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &listener, this);
}

WlrActiveWindow::~WlrActiveWindow()
{
    for (const Toplevel &toplevel : std::as_const(m_toplevels))
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
    if (m_manager) {
        zwlr_foreign_toplevel_manager_v1_stop(m_manager);
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    }
    if (WaylandClient *client = WaylandClient::instance())
        client->flush();
}

std::optional<ActiveWindow::Window> WlrActiveWindow::current() const
{
    for (const Toplevel &toplevel : m_toplevels)
        if (toplevel.id == m_lastActivated)
            return Window{toplevel.id, 0, toplevel.appId};
    return std::nullopt;
}

bool WlrActiveWindow::activate(const Window &window)
{
    WaylandClient *client = WaylandClient::instance();
    wl_seat *seat = client ? client->seat() : nullptr;
    if (!seat)
        return false;
    // A surface of ours hidden since the loop last ran would take the
    // keyboard back as it goes (sway then leaves it with the workspace).
    LayerShellMirror::applyPending();
    for (const Toplevel &toplevel : std::as_const(m_toplevels)) {
        if (toplevel.id == window.id) {
            zwlr_foreign_toplevel_handle_v1_activate(toplevel.handle, seat);
            client->flush();
            return true;
        }
    }
    return false;
}

void WlrActiveWindow::refresh()
{
    // A cover hidden since the loop last ran still holds the keyboard in the
    // compositor's eyes, and keeps the window the user would be back in from
    // being activated.
    LayerShellMirror::applyPending();
    // Everything the compositor did before it answers a roundtrip, a window
    // closed or another one activated, is in by its end; a toplevel's "done"
    // comes once the compositor falls idle after answering, hence a second.
    // The same as Qt's own forced roundtrips, from the main thread.
    wl_display *display = WaylandClient::instance()->display();
    if (wl_display_roundtrip(display) >= 0)
        wl_display_roundtrip(display);
}

WlrActiveWindow::Toplevel *WlrActiveWindow::find(zwlr_foreign_toplevel_handle_v1 *handle)
{
    for (Toplevel &toplevel : m_toplevels)
        if (toplevel.handle == handle)
            return &toplevel;
    return nullptr;
}

void WlrActiveWindow::remove(zwlr_foreign_toplevel_handle_v1 *handle)
{
    bool wasActive = false;
    for (qsizetype i = 0; i < m_toplevels.size(); ++i) {
        if (m_toplevels[i].handle == handle) {
            wasActive = m_toplevels[i].id == m_lastActivated;
            m_toplevels.removeAt(i);
            break;
        }
    }
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (wasActive) {
        m_lastActivated = 0;
        emit changed();
    }
}

void WlrActiveWindow::toplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle)
{
    auto *self = static_cast<WlrActiveWindow *>(data);
    static const zwlr_foreign_toplevel_handle_v1_listener listener = {
        &ignoreTitle, &WlrActiveWindow::appId, &ignoreOutput, &ignoreOutput,
        &WlrActiveWindow::state, &WlrActiveWindow::done, &WlrActiveWindow::closed, &ignoreParent};
    // It comes on the queue its announcement came through; once the first
    // listing is read, Qt's.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(handle), self->m_firstListing);
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, self);
    self->m_toplevels.append(Toplevel{handle, self->m_nextId++, {}, false});
}

void WlrActiveWindow::finished(void *data, zwlr_foreign_toplevel_manager_v1 *)
{
    auto *self = static_cast<WlrActiveWindow *>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(self->m_manager);
    self->m_manager = nullptr;
}

void WlrActiveWindow::appId(void *data, zwlr_foreign_toplevel_handle_v1 *handle, const char *id)
{
    if (Toplevel *toplevel = static_cast<WlrActiveWindow *>(data)->find(handle))
        toplevel->appId = QString::fromUtf8(id);
}

void WlrActiveWindow::state(void *data, zwlr_foreign_toplevel_handle_v1 *handle, wl_array *states)
{
    Toplevel *toplevel = static_cast<WlrActiveWindow *>(data)->find(handle);
    if (!toplevel)
        return;
    toplevel->pendingActivated = false;
    const auto *values = static_cast<const uint32_t *>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
        if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
            toplevel->pendingActivated = true;
}

void WlrActiveWindow::done(void *data, zwlr_foreign_toplevel_handle_v1 *handle)
{
    auto *self = static_cast<WlrActiveWindow *>(data);
    Toplevel *toplevel = self->find(handle);
    if (!toplevel || !toplevel->pendingActivated || toplevel->id == self->m_lastActivated)
        return;
    self->m_lastActivated = toplevel->id;
    emit self->changed();
}

void WlrActiveWindow::closed(void *data, zwlr_foreign_toplevel_handle_v1 *handle)
{
    static_cast<WlrActiveWindow *>(data)->remove(handle);
}

#include "platform/linux/wayland/PlasmaActiveWindow.h"

#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/WaylandClient.h"

#include <wayland-client.h>

#include "plasma-window-management-client.h"

namespace {

// Windows are announced by uuid from version 13 on; the highest this code knows.
constexpr quint32 kFirstVersion = 13;
constexpr quint32 kVersion = 16;

void ignoreText(void *, org_kde_plasma_window *, const char *) {}
void ignoreNumber(void *, org_kde_plasma_window *, int32_t) {}
void ignoreEvent(void *, org_kde_plasma_window *) {}
void ignoreParent(void *, org_kde_plasma_window *, org_kde_plasma_window *) {}
void ignoreGeometry(void *, org_kde_plasma_window *, int32_t, int32_t, uint32_t, uint32_t) {}
void ignoreMenu(void *, org_kde_plasma_window *, const char *, const char *) {}

void ignoreShowDesktop(void *, org_kde_plasma_window_management *, uint32_t) {}
// Announced again, by uuid, through window_with_uuid.
void ignoreWindowNumber(void *, org_kde_plasma_window_management *, uint32_t) {}
void ignoreStacking(void *, org_kde_plasma_window_management *, wl_array *) {}
void ignoreStackingUuids(void *, org_kde_plasma_window_management *, const char *) {}

} // namespace

std::unique_ptr<PlasmaActiveWindow> PlasmaActiveWindow::offered()
{
    WaylandClient *client = WaylandClient::instance();
    constexpr const char *name = "org_kde_plasma_window_management";
    if (!client || !client->offers(name) || client->offeredVersion(name) < kFirstVersion)
        return nullptr;
    // The present windows come through a queue of our own, so that the first
    // answer is there at once; later changes go through Qt's dispatch.
    wl_event_queue *queue = wl_display_create_queue(client->display());
    auto *manager = static_cast<org_kde_plasma_window_management *>(
        client->bind(&org_kde_plasma_window_management_interface, kVersion, queue));
    if (!manager) {
        wl_event_queue_destroy(queue);
        return nullptr;
    }
    std::unique_ptr<PlasmaActiveWindow> active(new PlasmaActiveWindow(manager));
    // The list, then what KWin tells of each window listed.
    if (wl_display_roundtrip_queue(client->display(), queue) >= 0)
        wl_display_roundtrip_queue(client->display(), queue);
    // Moved first, so that what arrives from now on lands in Qt's queue; what
    // already waits in ours is handled here, in order. Windows asked for from
    // now on are made on Qt's queue, the manager's.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(manager), nullptr);
    for (const Listed &window : std::as_const(active->m_windows))
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(window.handle), nullptr);
    wl_display_dispatch_queue_pending(client->display(), queue);
    wl_event_queue_destroy(queue);
    return active;
}

PlasmaActiveWindow::PlasmaActiveWindow(org_kde_plasma_window_management *manager) : m_manager(manager)
{
    static const org_kde_plasma_window_management_listener listener = {
        &ignoreShowDesktop, &ignoreWindowNumber, &ignoreStacking, &ignoreStackingUuids, &PlasmaActiveWindow::listed};
    org_kde_plasma_window_management_add_listener(m_manager, &listener, this);
}

PlasmaActiveWindow::~PlasmaActiveWindow()
{
    for (const Listed &window : std::as_const(m_windows))
        org_kde_plasma_window_destroy(window.handle);
    // The interface has no request that lets go of the list.
    wl_proxy_destroy(reinterpret_cast<wl_proxy *>(m_manager));
    if (WaylandClient *client = WaylandClient::instance())
        client->flush();
}

std::optional<ActiveWindow::Window> PlasmaActiveWindow::current() const
{
    for (const Listed &window : m_windows)
        if (window.id == m_lastActivated)
            return Window{window.id, window.pid, window.appId};
    return std::nullopt;
}

void PlasmaActiveWindow::refresh()
{
    // A cover hidden since the loop last ran still holds the keyboard in the
    // compositor's eyes, and keeps the window the user would be back in from
    // being activated.
    LayerShellMirror::applyPending();
    // Everything KWin did before it answers a roundtrip is in by its end; a
    // window that appeared meanwhile is described one roundtrip after it is
    // asked for. Bounded, in case windows keep coming.
    wl_display *display = WaylandClient::instance()->display();
    for (int round = 0; round < 4; ++round) {
        m_asked = 0;
        if (wl_display_roundtrip(display) < 0 || (round > 0 && m_asked == 0))
            break;
    }
}

PlasmaActiveWindow::Listed *PlasmaActiveWindow::find(org_kde_plasma_window *handle)
{
    for (Listed &window : m_windows)
        if (window.handle == handle)
            return &window;
    return nullptr;
}

void PlasmaActiveWindow::activated(Listed &window)
{
    if (window.id == m_lastActivated)
        return;
    m_lastActivated = window.id;
    emit changed();
}

void PlasmaActiveWindow::remove(org_kde_plasma_window *handle)
{
    bool wasActive = false;
    for (qsizetype i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i].handle == handle) {
            wasActive = m_windows[i].id == m_lastActivated;
            m_windows.removeAt(i);
            break;
        }
    }
    org_kde_plasma_window_destroy(handle);
    if (wasActive) {
        m_lastActivated = 0;
        emit changed();
    }
}

void PlasmaActiveWindow::listed(void *data, org_kde_plasma_window_management *manager, uint32_t, const char *uuid)
{
    auto *self = static_cast<PlasmaActiveWindow *>(data);
    static const org_kde_plasma_window_listener listener = {
        &ignoreText, &PlasmaActiveWindow::appIdChanged, &PlasmaActiveWindow::stateChanged, &ignoreNumber,
        &ignoreText, &PlasmaActiveWindow::unmapped, &PlasmaActiveWindow::initialState, &ignoreParent,
        &ignoreGeometry, &ignoreEvent, &PlasmaActiveWindow::pidChanged, &ignoreText,
        &ignoreText, &ignoreMenu, &ignoreText, &ignoreText,
        &ignoreText};
    org_kde_plasma_window *handle = org_kde_plasma_window_management_get_window_by_uuid(manager, uuid);
    if (!handle)
        return;
    org_kde_plasma_window_add_listener(handle, &listener, self);
    self->m_windows.append(Listed{handle, self->m_nextId++, {}, 0, false, false});
    ++self->m_asked;
}

void PlasmaActiveWindow::appIdChanged(void *data, org_kde_plasma_window *handle, const char *appId)
{
    if (Listed *window = static_cast<PlasmaActiveWindow *>(data)->find(handle))
        window->appId = QString::fromUtf8(appId);
}

void PlasmaActiveWindow::stateChanged(void *data, org_kde_plasma_window *handle, uint32_t flags)
{
    auto *self = static_cast<PlasmaActiveWindow *>(data);
    Listed *window = self->find(handle);
    if (!window)
        return;
    window->active = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
    if (window->active && window->described)
        self->activated(*window);
}

void PlasmaActiveWindow::unmapped(void *data, org_kde_plasma_window *handle)
{
    static_cast<PlasmaActiveWindow *>(data)->remove(handle);
}

void PlasmaActiveWindow::initialState(void *data, org_kde_plasma_window *handle)
{
    auto *self = static_cast<PlasmaActiveWindow *>(data);
    Listed *window = self->find(handle);
    if (!window)
        return;
    window->described = true;
    if (window->active)
        self->activated(*window);
}

void PlasmaActiveWindow::pidChanged(void *data, org_kde_plasma_window *handle, uint32_t pid)
{
    if (Listed *window = static_cast<PlasmaActiveWindow *>(data)->find(handle))
        window->pid = pid;
}

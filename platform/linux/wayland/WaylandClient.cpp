/*
 * Wraps Qt's wl_display in one shared object that keeps a table of the compositor's globals by
 * interface name. The constructor fills the table before it returns; later registry events update
 * it and then tell the listeners. Binding looks a global up there, and the accessors for shared
 * globals bind on first use and keep the result. Surfaces, regions and shared-memory buffers are
 * made from those, while outputs and window surfaces are borrowed from Qt.
 */
#include "platform/linux/wayland/WaylandClient.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

// The protocol names an argument "namespace".
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

namespace {

QPlatformNativeInterface *native()
{
    // The prefix also matches variants such as "wayland-egl". On other platforms the resources
    // asked for below do not exist.
    return qGuiApp && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
               ? QGuiApplication::platformNativeInterface()
               : nullptr;
}

} // namespace

WaylandClient *WaylandClient::instance()
{
    // Runs once, and a null result is kept too: the first call must come after the QGuiApplication
    // exists, or the client stays null for the rest of the run.
    static WaylandClient *client = [] () -> WaylandClient * {
        QPlatformNativeInterface *n = native();
        auto *display = n ? static_cast<wl_display *>(n->nativeResourceForIntegration("wl_display")) : nullptr;
        return display ? new WaylandClient(display) : nullptr;
    }();
    return client;
}

WaylandClient::WaylandClient(wl_display *display) : m_display(display)
{
    // The first listing comes through a queue of our own, so that waiting
    // for it never dispatches Qt's events out of turn; the registry then
    // moves to the default queue, where Qt dispatches later changes.
    wl_event_queue *queue = wl_display_create_queue(display);
    // A new proxy inherits the queue of the one it is made from. The wrapper lets the registry
    // start on the private queue without moving Qt's own display proxy there.
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    m_registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    // Static because libwayland keeps the pointer, not a copy.
    static const wl_registry_listener listener = {&WaylandClient::global, &WaylandClient::globalRemove};
    wl_registry_add_listener(m_registry, &listener, this);
    // Blocks until the compositor has answered, so `global` has run for everything on offer by
    // then. No listener can be registered yet, hence none hears of the first listing.
    wl_display_roundtrip_queue(display, queue);
    // Must come before the queue is destroyed, as no proxy may still be attached to it; null means
    // the default queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(m_registry), nullptr);
    wl_event_queue_destroy(queue);
}

void WaylandClient::global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
{
    auto *self = static_cast<WaylandClient *>(data);
    const QString offered = QString::fromLatin1(interface);
    // One entry for each interface: when two outputs are announced as 5 and 9, the entry holds 9.
    // It is stored before the listeners are told, so they can bind it at once.
    self->m_globals.insert(offered, {name, version});
    self->tellListeners(offered, true);
}

void WaylandClient::globalRemove(void *data, wl_registry *, uint32_t name)
{
    auto *self = static_cast<WaylandClient *>(data);
    QString removed;
    // The event carries only the number, so the table is searched by value; the number of a
    // replaced entry matches nothing and no listener is told.
    self->m_globals.removeIf([&](const auto &entry) {
        if (entry.value().name != name)
            return false;
        removed = entry.key();
        return true;
    });
    if (!removed.isEmpty())
        self->tellListeners(removed, false);
}

void WaylandClient::tellListeners(const QString &interface, bool offered)
{
    // A listener may remove itself or others while told.
    const std::map<int, GlobalsListener> listeners = m_listeners;
    for (const auto &[id, listener] : listeners)
        if (m_listeners.count(id))
            listener(interface, offered);
}

int WaylandClient::addGlobalsListener(GlobalsListener listener)
{
    // Ids start at 1 and are not reused, so an old id cannot remove a newer listener.
    const int id = ++m_nextListener;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void WaylandClient::removeGlobalsListener(int id) { m_listeners.erase(id); }

void *WaylandClient::bind(const wl_interface *interface, quint32 wantedVersion, wl_event_queue *queue)
{
    const auto it = m_globals.constFind(QString::fromLatin1(interface->name));
    if (it == m_globals.cend())
        return nullptr;
    // Asking for more than is offered is a protocol error: offered 4 and wanted 3 binds 3, offered
    // 1 and wanted 3 binds 1.
    if (!queue)
        return wl_registry_bind(m_registry, it->name, interface, std::min(it->version, wantedVersion));
    // The queue is set before the object exists, so none of its events can land on the default
    // queue first.
    auto *wrapper = static_cast<wl_registry *>(wl_proxy_create_wrapper(m_registry));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    void *bound = wl_registry_bind(wrapper, it->name, interface, std::min(it->version, wantedVersion));
    wl_proxy_wrapper_destroy(wrapper);
    return bound;
}

wl_seat *WaylandClient::seat()
{
    // Only a successful bind is kept; while the global is absent, each call looks again and so
    // finds one that appears later. The other accessors work alike.
    if (!m_seat)
        m_seat = static_cast<wl_seat *>(bind(&wl_seat_interface, 1));
    return m_seat;
}

wl_compositor *WaylandClient::compositor()
{
    if (!m_compositor)
        m_compositor = static_cast<wl_compositor *>(bind(&wl_compositor_interface, 4));
    return m_compositor;
}

wl_shm *WaylandClient::shm()
{
    if (!m_shm)
        m_shm = static_cast<wl_shm *>(bind(&wl_shm_interface, 1));
    return m_shm;
}

zwlr_layer_shell_v1 *WaylandClient::layerShell()
{
    if (!m_layerShell)
        m_layerShell = static_cast<zwlr_layer_shell_v1 *>(bind(&zwlr_layer_shell_v1_interface, 3));
    return m_layerShell;
}

wl_subcompositor *WaylandClient::subcompositor()
{
    if (!m_subcompositor)
        m_subcompositor = static_cast<wl_subcompositor *>(bind(&wl_subcompositor_interface, 1));
    return m_subcompositor;
}

wl_surface *WaylandClient::createPassThroughSurface()
{
    if (!compositor())
        return nullptr;
    wl_surface *surface = wl_compositor_create_surface(m_compositor);
    wl_region *none = wl_compositor_create_region(m_compositor);
    // An empty region takes no input, whereas a null one would make the whole surface take it. The
    // compositor copies the region, so it can go at once; the change applies with the surface's
    // next commit.
    wl_surface_set_input_region(surface, none);
    wl_region_destroy(none);
    return surface;
}

wl_region *WaylandClient::createRegion(const QRegion &area)
{
    if (!compositor())
        return nullptr;
    wl_region *region = wl_compositor_create_region(m_compositor);
    for (const QRect &r : area)
        wl_region_add(region, r.x(), r.y(), r.width(), r.height());
    return region;
}

wl_output *WaylandClient::output(QScreen *screen)
{
    QPlatformNativeInterface *n = native();
    return n && screen ? static_cast<wl_output *>(n->nativeResourceForScreen("output", screen)) : nullptr;
}

wl_surface *WaylandClient::surface(QWindow *window)
{
    QPlatformNativeInterface *n = native();
    return n && window && window->handle() ? static_cast<wl_surface *>(n->nativeResourceForWindow("surface", window)) : nullptr;
}

QScreen *WaylandClient::screenNamed(const QString &name)
{
    const auto screens = QGuiApplication::screens();
    const auto it = std::find_if(screens.cbegin(), screens.cend(), [&](const QScreen *s) { return s->name() == name; });
    return it == screens.cend() ? nullptr : *it;
}

void WaylandClient::flush()
{
    wl_display_flush(m_display);
}

bool WaylandClient::createShmBuffer(const QSize &size, ShmBuffer &out)
{
    // Overwrites without releasing: a buffer still held in `out` must go through destroyShmBuffer
    // first.
    out = ShmBuffer();
    if (size.isEmpty() || !shm())
        return false;
    // Four bytes a pixel, rows without padding: 300 by 200 gives a stride of 1200 and 240000
    // bytes.
    const size_t stride = size_t(size.width()) * 4;
    const size_t bytes = stride * size_t(size.height());
    const int fd = memfd_create("nimbrella-surface", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    // A new memfd is empty; growing it fills it with zeros, so the buffer starts fully
    // transparent.
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        return false;
    }
    void *data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool *pool = wl_shm_create_pool(m_shm, fd, int32_t(bytes));
    out.buffer = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), int32_t(stride), WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive, and the mapping outlasts the descriptor, so
    // neither pool nor descriptor is needed further.
    wl_shm_pool_destroy(pool);
    close(fd);
    out.data = static_cast<uchar *>(data);
    out.bytes = bytes;
    out.size = size;
    return true;
}

void WaylandClient::destroyShmBuffer(ShmBuffer &b)
{
    if (b.buffer)
        wl_buffer_destroy(b.buffer);
    if (b.data)
        munmap(b.data, b.bytes);
    // Clearing the fields makes a second call do nothing.
    b = ShmBuffer();
}

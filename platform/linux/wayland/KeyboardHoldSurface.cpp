#include "platform/linux/wayland/KeyboardHoldSurface.h"

#include "platform/linux/wayland/WaylandClient.h"

#include <QPointer>

#include <wayland-client.h>

// The protocol names an argument "namespace".
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

QPointer<KeyboardHoldSurface> &current()
{
    static QPointer<KeyboardHoldSurface> hold;
    return hold;
}

// Covers normally show well within this; one that never does must not keep
// the user's keys for long.
constexpr int kMostMs = 5000;

struct Globals
{
    wl_compositor *compositor = nullptr;
    wl_shm *shm = nullptr;
    zwlr_layer_shell_v1 *shell = nullptr;
};

void announced(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        globals->compositor = static_cast<wl_compositor *>(wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        globals->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        globals->shell = static_cast<zwlr_layer_shell_v1 *>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
}

void withdrawn(void *, wl_registry *, uint32_t) {}

// One transparent pixel.
wl_buffer *clearPixel(wl_shm *shm)
{
    const int fd = memfd_create("nimbrella-keyboard-hold", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    wl_buffer *buffer = nullptr;
    if (ftruncate(fd, 4) == 0) {
        // A new file reads as zeros: transparent.
        wl_shm_pool *pool = wl_shm_create_pool(shm, fd, 4);
        buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
        wl_shm_pool_destroy(pool);
    }
    close(fd);
    return buffer;
}

} // namespace

void KeyboardHoldSurface::hold()
{
    WaylandClient *client = WaylandClient::instance();
    if (current() || !client || !client->offers(zwlr_layer_shell_v1_interface.name))
        return;
    auto *hold = new KeyboardHoldSurface;
    if (!hold->map()) {
        delete hold;
        return;
    }
    current() = hold;
}

void KeyboardHoldSurface::release()
{
    delete current().data();
}

KeyboardHoldSurface::KeyboardHoldSurface()
{
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(kMostMs);
    connect(&m_expiry, &QTimer::timeout, this, &QObject::deleteLater);
}

KeyboardHoldSurface::~KeyboardHoldSurface()
{
    if (!m_display)
        return;
    if (m_layerSurface)
        zwlr_layer_surface_v1_destroy(m_layerSurface);
    if (m_surface)
        wl_surface_destroy(m_surface);
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    // Everything else goes with the connection.
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

// A layer surface shows nothing before the compositor has configured it: the
// surface is configured and mapped at once, still within the caller's turn
// of the event loop (the covers are made in that same turn).
bool KeyboardHoldSurface::map()
{
    // Qt's own connection was made from the same environment.
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return false;
    Globals globals;
    wl_registry *registry = wl_display_get_registry(m_display);
    static const wl_registry_listener registryListener = {&announced, &withdrawn};
    wl_registry_add_listener(registry, &registryListener, &globals);
    const bool listed = wl_display_roundtrip(m_display) >= 0;
    m_compositor = globals.compositor;
    m_shm = globals.shm;
    m_shell = globals.shell;
    if (!listed || !m_compositor || !m_shm || !m_shell)
        return false;
    m_buffer = clearPixel(m_shm);
    if (!m_buffer)
        return false;
    m_surface = wl_compositor_create_surface(m_compositor);
    wl_region *none = wl_compositor_create_region(m_compositor);
    wl_surface_set_input_region(m_surface, none);
    wl_region_destroy(none);
    // The output the compositor likes: the speck shows nothing anywhere.
    m_layerSurface = zwlr_layer_shell_v1_get_layer_surface(m_shell, m_surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "nimbrella");
    struct Answer
    {
        bool configured = false;
        bool closed = false;
    } answer;
    static const zwlr_layer_surface_v1_listener listener = {
        [](void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t, uint32_t) {
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            static_cast<Answer *>(data)->configured = true;
        },
        [](void *data, zwlr_layer_surface_v1 *) { static_cast<Answer *>(data)->closed = true; },
    };
    zwlr_layer_surface_v1_add_listener(m_layerSurface, &listener, &answer);
    zwlr_layer_surface_v1_set_anchor(m_layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_size(m_layerSurface, 1, 1);
    zwlr_layer_surface_v1_set_exclusive_zone(m_layerSurface, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layerSurface, 1); // exclusive
    wl_surface_commit(m_surface);
    const bool answered = wl_display_roundtrip(m_display) >= 0 && answer.configured && !answer.closed;
    // Nothing more is read from this connection: the answer on the stack
    // is never reached again.
    if (!answered)
        return false;
    wl_surface_attach(m_surface, m_buffer, 0, 0);
    wl_surface_damage(m_surface, 0, 0, 1, 1);
    wl_surface_commit(m_surface);
    wl_display_flush(m_display);
    m_expiry.start();
    return true;
}

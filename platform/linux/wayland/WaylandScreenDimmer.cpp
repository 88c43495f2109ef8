/*
 * Darkens a screen with a translucent black surface in the compositor's overlay layer. show()
 * repaints the surface it has, or builds a new one when the screen or the area changes. A new
 * surface gets no pixels until the compositor's configure brings its size; the listener then calls
 * paint(). The alpha last committed is kept beside the wanted one, so a repeated opacity sends
 * nothing. hide() takes everything down and also serves destruction, rebuilding and a surface the
 * compositor closes.
 */
#include "platform/linux/wayland/WaylandScreenDimmer.h"

#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/WaylandClient.h"

#include <QPointer>
#include <QScreen>
#include <QSize>

#include <wayland-client.h>

// The generated header uses `namespace` as a parameter name, which is a keyword in C++, so it is
// renamed for this include alone.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

#include <algorithm>
#include <cmath>

namespace {

// A layer surface anchored to every edge of its output, filled with one
// premultiplied colour. The compositor tells its size in a configure; each
// change of opacity sends a new buffer, the old one going once replaced.
class LayerVeil final : public ScreenVeil
{
public:
    // The listener holds a bare pointer to this object, so the layer surface must not outlive it.
    ~LayerVeil() override { hide(); }

    void show(QScreen *screen, double opacity, bool withinAvailableArea) override
    {
        // 0.5 gives 127.5, rounded to 128; 1.7 is clamped to 1.0 and gives 255.
        m_alpha = quint8(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
        // A destroyed screen turns m_screen null, and a create() that gave up leaves m_surface
        // null: both lead to a new attempt here.
        if (screen != m_screen || !m_surface || withinAvailableArea != m_withinAvailableArea) {
            hide();
            m_withinAvailableArea = withinAvailableArea;
            create(screen);
            return;
        }
        paint();
    }

    void hide() override
    {
        // The role object goes before its wl_surface, as the protocol demands.
        if (m_layer)
            zwlr_layer_surface_v1_destroy(m_layer);
        if (m_surface)
            wl_surface_destroy(m_surface);
        WaylandClient::destroyShmBuffer(m_buffer);
        m_layer = nullptr;
        m_surface = nullptr;
        m_screen = nullptr;
        m_size = QSize();
        m_shownAlpha = -1;
        if (WaylandClient *client = WaylandClient::instance())
            client->flush();
    }

private:
    void create(QScreen *screen)
    {
        WaylandClient *client = WaylandClient::instance();
        wl_output *output = WaylandClient::output(screen);
        zwlr_layer_shell_v1 *shell = client ? client->layerShell() : nullptr;
        if (!client || !shell || !client->compositor() || !output)
            return;
        m_screen = screen;
        m_surface = client->createPassThroughSurface();
        m_layer = zwlr_layer_shell_v1_get_layer_surface(shell, m_surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                        "nimbrella-dimming");
        static const zwlr_layer_surface_v1_listener listener = {
            [](void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t width, uint32_t height) {
                auto *self = static_cast<LayerVeil *>(data);
                zwlr_layer_surface_v1_ack_configure(layer, serial);
                self->m_size = QSize(int(width), int(height));
                // A new size needs a new buffer even at the same alpha; -1 matches no alpha, so
                // paint() does not skip it.
                self->m_shownAlpha = -1;
                self->paint();
            },
            [](void *data, zwlr_layer_surface_v1 *) {
                // The output went away; the caller hides or moves the veil.
                static_cast<LayerVeil *>(data)->hide();
            },
        };
        zwlr_layer_surface_v1_add_listener(m_layer, &listener, this);
        zwlr_layer_surface_v1_set_anchor(m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                                      | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // Zero leaves both dimensions to the compositor, allowed only because opposite edges are
        // anchored.
        zwlr_layer_surface_v1_set_size(m_layer, 0, 0);
        // -1 spreads over the whole output, bars included; 0 keeps to the
        // area the bars and panels leave free.
        zwlr_layer_surface_v1_set_exclusive_zone(m_layer, m_withinAvailableArea ? 0 : -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(m_layer, 0);
        // This first commit carries no buffer: it asks for the configure, before which attaching
        // one is a protocol error.
        wl_surface_commit(m_surface);
        client->flush();
    }

    void paint()
    {
        WaylandClient *client = WaylandClient::instance();
        // Before the first configure the size is empty, so show() has only recorded the alpha for
        // later.
        if (!client || !m_surface || m_size.isEmpty() || m_alpha == m_shownAlpha)
            return;
        WaylandClient::ShmBuffer next;
        // On failure the old buffer stays up and m_shownAlpha stays as it was, so the next call
        // tries again.
        if (!client->createShmBuffer(m_size, next))
            return;
        // Black, premultiplied: only the alpha byte is set.
        const quint32 pixel = quint32(m_alpha) << 24;
        auto *pixels = reinterpret_cast<quint32 *>(next.data);
        std::fill(pixels, pixels + size_t(m_size.width()) * size_t(m_size.height()), pixel);
        wl_surface_attach(m_surface, next.buffer, 0, 0);
        wl_surface_damage(m_surface, 0, 0, INT32_MAX, INT32_MAX);
        wl_surface_commit(m_surface);
        // The buffer shown before is no longer attached once this commit is in.
        WaylandClient::destroyShmBuffer(m_buffer);
        m_buffer = next;
        m_shownAlpha = m_alpha;
        client->flush();
    }

    QPointer<QScreen> m_screen;
    wl_surface *m_surface = nullptr;
    zwlr_layer_surface_v1 *m_layer = nullptr;
    WaylandClient::ShmBuffer m_buffer;
    QSize m_size;
    quint8 m_alpha = 255;
    int m_shownAlpha = -1;
    bool m_withinAvailableArea = false;
};

} // namespace

bool WaylandScreenDimmer::isAvailable() const
{
    return LayerShellMirror::isOffered();
}

std::unique_ptr<ScreenVeil> WaylandScreenDimmer::createVeil()
{
    if (!isAvailable())
        return nullptr;
    return std::make_unique<LayerVeil>();
}

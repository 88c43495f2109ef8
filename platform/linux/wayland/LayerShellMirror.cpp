#include "platform/linux/wayland/LayerShellMirror.h"

#include "platform/linux/wayland/WaylandClient.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformbackingstore.h>

#include <wayland-client.h>

#include "blur-client.h"
// The protocol names an argument "namespace".
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

#include <cstring>


namespace {

// What the window drew last: its backing store once it has painted into it
// (before that Qt's Wayland store has no buffer to hand out) and where it
// has the window's device size, else a fresh rendering.
QImage windowPicture(QWidget *window, bool painted)
{
    const QSize device = window->size() * window->devicePixelRatio();
    if (QBackingStore *store = window->backingStore(); painted && store && store->handle()) {
        const QImage image = store->handle()->toImage();
        if (image.size() == device)
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

bool LayerShellMirror::isOffered()
{
    WaylandClient *client = WaylandClient::instance();
    return client && client->offers(zwlr_layer_shell_v1_interface.name) && client->offers("wl_shm");
}

LayerShellMirror *LayerShellMirror::attach(QWidget *window)
{
    if (!window || !isOffered())
        return nullptr;
    if (auto *existing = window->findChild<LayerShellMirror *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new LayerShellMirror(window);
}

LayerShellMirror::LayerShellMirror(QWidget *window) : QObject(window), m_window(window)
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, &LayerShellMirror::update);
    window->installEventFilter(this);
    schedule();
}

LayerShellMirror::~LayerShellMirror()
{
    destroySurface();
}

bool LayerShellMirror::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Hide:
            m_painted = false;
            schedule();
            break;
        case QEvent::Paint:
            // Only a paint proves the backing store holds a buffer: an update
            // request may come before the window is exposed, with nothing drawn.
            m_painted = true;
            schedule();
            break;
        case QEvent::UpdateRequest:
            schedule();
            break;
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ScreenChangeInternal:
        case QEvent::WindowStateChange:
            // After the window has painted: the copy follows in the same turn.
            schedule();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LayerShellMirror::schedule()
{
    m_coalesce.start();
}

void LayerShellMirror::update()
{
    QWidget *window = m_window;
    if (!window || !window->isVisible() || !window->windowHandle()) {
        destroySurface();
        return;
    }
    QScreen *screen = window->windowHandle()->screen();
    if (screen != m_screen)
        destroySurface();
    if (!m_surface) {
        createSurface(screen);
        return;
    }
    // The compositor answers the first commit with a configure; frames wait
    // for it, and for the last one to be shown.
    if (!m_configured || m_frame) {
        m_dirty = m_frame != nullptr;
        return;
    }
    m_dirty = false;
    const QRect frame = window->geometry().translated(-screen->geometry().topLeft());
    if (frame.isEmpty())
        return;
    if (frame != m_placed) {
        zwlr_layer_surface_v1_set_size(m_layer, uint32_t(frame.width()), uint32_t(frame.height()));
        zwlr_layer_surface_v1_set_margin(m_layer, frame.y(), 0, 0, frame.x());
        m_placed = frame;
    }
    const QImage picture = windowPicture(window, m_painted);
    Buffer *buffer = freeBuffer(picture.size());
    if (!buffer) {
        m_dirty = true; // both in use: again after a release
        return;
    }
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(buffer->data + size_t(y) * size_t(picture.width()) * 4, picture.constScanLine(y), size_t(picture.width()) * 4);
    buffer->busy = true;
    const int scale = qMax(1, qRound(window->devicePixelRatio()));
    wl_surface_set_buffer_scale(m_surface, scale);
    wl_surface_attach(m_surface, buffer->buffer, 0, 0);
    wl_surface_damage(m_surface, 0, 0, INT32_MAX, INT32_MAX);
    m_frame = wl_surface_frame(m_surface);
    static const wl_callback_listener frameDone = {[](void *data, wl_callback *callback, uint32_t) {
        auto *self = static_cast<LayerShellMirror *>(data);
        wl_callback_destroy(callback);
        self->m_frame = nullptr;
        if (self->m_dirty)
            self->schedule();
    }};
    wl_callback_add_listener(m_frame, &frameDone, this);
    wl_surface_commit(m_surface);
    m_attached = true;
    WaylandClient::instance()->flush();
}

void LayerShellMirror::createSurface(QScreen *screen)
{
    WaylandClient *client = WaylandClient::instance();
    zwlr_layer_shell_v1 *shell = client ? client->layerShell() : nullptr;
    wl_output *output = WaylandClient::output(screen);
    if (!client || !shell || !client->compositor() || !output)
        return;
    m_screen = screen;
    // Clicks and keys reach the window beneath, which is the real one.
    m_surface = client->createPassThroughSurface();
    // A translucent copy is blurred like the window itself where the
    // compositor blurs, so it never shows another workspace through it.
    if (client->offers(org_kde_kwin_blur_manager_interface.name) && m_window->testAttribute(Qt::WA_TranslucentBackground)) {
        if (auto *manager = static_cast<org_kde_kwin_blur_manager *>(client->bind(&org_kde_kwin_blur_manager_interface, 1))) {
            org_kde_kwin_blur *blur = org_kde_kwin_blur_manager_create(manager, m_surface);
            org_kde_kwin_blur_commit(blur);
            org_kde_kwin_blur_release(blur);
            org_kde_kwin_blur_manager_destroy(manager);
        }
    }
    m_layer = zwlr_layer_shell_v1_get_layer_surface(shell, m_surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "nimbrella");
    static const zwlr_layer_surface_v1_listener listener = {
        [](void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t, uint32_t) {
            auto *self = static_cast<LayerShellMirror *>(data);
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            if (!self->m_configured) {
                self->m_configured = true;
                self->schedule();
            }
        },
        [](void *data, zwlr_layer_surface_v1 *) {
            // The output went away: the window follows its own screen change.
            static_cast<LayerShellMirror *>(data)->destroySurface();
        },
    };
    zwlr_layer_surface_v1_add_listener(m_layer, &listener, this);
    zwlr_layer_surface_v1_set_anchor(m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layer, 0);
    const QRect frame = m_window->geometry().translated(-screen->geometry().topLeft());
    zwlr_layer_surface_v1_set_size(m_layer, uint32_t(qMax(1, frame.width())), uint32_t(qMax(1, frame.height())));
    zwlr_layer_surface_v1_set_margin(m_layer, frame.y(), 0, 0, frame.x());
    m_placed = frame;
    wl_surface_commit(m_surface);
    client->flush();
}

void LayerShellMirror::destroySurface()
{
    if (m_frame) {
        wl_callback_destroy(m_frame);
        m_frame = nullptr;
    }
    if (m_layer) {
        zwlr_layer_surface_v1_destroy(m_layer);
        m_layer = nullptr;
    }
    if (m_surface) {
        wl_surface_destroy(m_surface);
        m_surface = nullptr;
    }
    // Buffers the compositor still holds are dropped with the surface.
    for (Buffer &b : m_buffers)
        releaseBuffer(b);
    m_configured = false;
    m_attached = false;
    m_dirty = false;
    m_screen = nullptr;
    m_placed = QRect();
    if (WaylandClient *client = WaylandClient::instance())
        client->flush();
}

LayerShellMirror::Buffer *LayerShellMirror::freeBuffer(const QSize &size)
{
    for (Buffer &b : m_buffers) {
        if (b.busy)
            continue;
        if (b.size == size && b.buffer)
            return &b;
    }
    for (Buffer &b : m_buffers) {
        if (b.busy)
            continue;
        releaseBuffer(b);
        if (!WaylandClient::instance()->createShmBuffer(size, b))
            return nullptr;
        b.owner = this;
        static const wl_buffer_listener released = {[](void *data, wl_buffer *) {
            auto *buffer = static_cast<Buffer *>(data);
            buffer->busy = false;
            if (buffer->owner->m_dirty)
                buffer->owner->schedule();
        }};
        wl_buffer_add_listener(b.buffer, &released, &b);
        return &b;
    }
    return nullptr;
}

void LayerShellMirror::releaseBuffer(Buffer &b)
{
    WaylandClient::destroyShmBuffer(b);
    b = Buffer();
}

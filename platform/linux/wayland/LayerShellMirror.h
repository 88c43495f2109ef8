#pragma once

#include "platform/linux/wayland/WaylandClient.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <array>

class QScreen;
class QWidget;
struct wl_buffer;
struct wl_callback;
struct wl_surface;
struct zwlr_layer_surface_v1;

// Keeps a top-level window above everything on a wlroots or KWin desktop: a
// copy of what it draws, shown in an overlay-layer surface of our own at the
// same place on its output. A fullscreen window drops behind on a workspace
// switch; the overlay stays. Input passes through the copy to the window
// beneath, so the window itself keeps handling clicks where it is shown.
// Lives as long as the window (a child of it).
class LayerShellMirror : public QObject
{
    Q_OBJECT
public:
    // Whether the running compositor offers wlr-layer-shell.
    static bool isOffered();
    // The mirror of `window`, made on first use; null where not offered.
    static LayerShellMirror *attach(QWidget *window);

    ~LayerShellMirror() override;

    // Whether the overlay shows a copy now.
    bool isShown() const { return m_attached; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LayerShellMirror(QWidget *window);
    struct Buffer : WaylandClient::ShmBuffer
    {
        bool busy = false;
        LayerShellMirror *owner = nullptr;
    };

    void schedule();
    void update();
    void createSurface(QScreen *screen);
    void destroySurface();
    Buffer *freeBuffer(const QSize &size);
    static void releaseBuffer(Buffer &buffer);

    QPointer<QWidget> m_window;
    QPointer<QScreen> m_screen;
    wl_surface *m_surface = nullptr;
    zwlr_layer_surface_v1 *m_layer = nullptr;
    wl_callback *m_frame = nullptr;
    bool m_configured = false;
    bool m_attached = false;
    bool m_dirty = false; // a change waits for a frame or a buffer
    bool m_painted = false; // the window has painted since it was shown
    QRect m_placed; // frame last asked of the compositor, relative to the output
    std::array<Buffer, 2> m_buffers;
    QTimer m_coalesce;
};

#pragma once

#include <QObject>
#include <QTimer>

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

// Takes the keyboard for covers still being made: a transparent speck of the
// overlay layer that asks for every key and lets the pointer through, mapped
// before the covers have painted (which takes a tenth of a second or more),
// so that letters typed meanwhile reach no other window. It lives on a
// connection of its own with no seat, so the keys it is given go nowhere,
// and waiting for the compositor to configure it dispatches nothing of Qt's
// (whose own threads dispatch its connection). Gone once a cover has shown
// and asked for the keyboard itself, or after a few seconds. Only where the
// compositor offers a layer shell.
class KeyboardHoldSurface : public QObject
{
    Q_OBJECT
public:
    // Maps the hold now, before returning, where there is none yet.
    static void hold();
    static void release();

    ~KeyboardHoldSurface() override;

private:
    KeyboardHoldSurface();
    bool map();

    wl_display *m_display = nullptr;
    wl_compositor *m_compositor = nullptr;
    wl_shm *m_shm = nullptr;
    zwlr_layer_shell_v1 *m_shell = nullptr;
    wl_surface *m_surface = nullptr;
    zwlr_layer_surface_v1 *m_layerSurface = nullptr;
    wl_buffer *m_buffer = nullptr;
    QTimer m_expiry;
};

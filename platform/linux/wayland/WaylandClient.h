#pragma once

#include <QHash>
#include <QString>

struct wl_compositor;
struct wl_display;
struct wl_interface;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
class QScreen;
class QWindow;

// The program's own view of the Wayland connection Qt opened: which globals
// the compositor offers, bound on request. Objects made from them live on
// the default queue, so Qt's own event dispatch delivers their events on the
// main thread. Null outside a Wayland session.
class WaylandClient
{
public:
    static WaylandClient *instance();

    wl_display *display() const { return m_display; }
    bool offers(const char *interface) const { return m_globals.contains(QString::fromLatin1(interface)); }
    // Binds a global at min(offered, wanted) version; null where it is not offered.
    void *bind(const wl_interface *interface, quint32 wantedVersion);
    quint32 offeredVersion(const char *interface) const { return m_globals.value(QString::fromLatin1(interface)).version; }

    // Bound once, shared; null where the compositor offers none (a headless
    // compositor may run without a seat).
    wl_seat *seat();
    wl_compositor *compositor();
    wl_shm *shm();
    // The output behind a screen, and the surface of a shown window, as Qt has them.
    static wl_output *output(QScreen *screen);
    static wl_surface *surface(QWindow *window);
    // Sends what was queued.
    void flush();

private:
    WaylandClient(wl_display *display);
    struct Global
    {
        quint32 name = 0;
        quint32 version = 0;
    };
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version);
    static void globalRemove(void *data, wl_registry *registry, uint32_t name);

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    QHash<QString, Global> m_globals;
    wl_seat *m_seat = nullptr;
    wl_compositor *m_compositor = nullptr;
    wl_shm *m_shm = nullptr;
};

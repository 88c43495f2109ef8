#pragma once

#include <QHash>
#include <QRegion>
#include <QSize>
#include <QString>

#include <functional>
#include <map>

struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_output;
struct wl_buffer;
struct wl_region;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_subcompositor;
struct wl_surface;
struct zwlr_layer_shell_v1;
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
    // Binds a global at min(offered, wanted) version; null where it is not
    // offered. With a queue, the object and those it makes get their events
    // there, for a caller that waits for answers without running Qt's.
    void *bind(const wl_interface *interface, quint32 wantedVersion, wl_event_queue *queue = nullptr);
    quint32 offeredVersion(const char *interface) const { return m_globals.value(QString::fromLatin1(interface)).version; }
    // Told, on the main thread, of each global the compositor offers or takes
    // away after the first listing (KWin's effects come and go with their
    // globals); answers an id for removeGlobalsListener.
    using GlobalsListener = std::function<void(const QString &interface, bool offered)>;
    int addGlobalsListener(GlobalsListener listener);
    void removeGlobalsListener(int id);

    // Bound once, shared; null where the compositor offers none (a headless
    // compositor may run without a seat).
    wl_seat *seat();
    wl_compositor *compositor();
    wl_shm *shm();
    zwlr_layer_shell_v1 *layerShell();
    wl_subcompositor *subcompositor();
    // A new surface that clicks and keys pass through to what lies beneath;
    // null without a compositor global.
    wl_surface *createPassThroughSurface();
    // A region of `area` (surface coordinates), the caller's to destroy; null
    // without a compositor global.
    wl_region *createRegion(const QRegion &area);
    // The output behind a screen, and the surface of a shown window, as Qt has them.
    static wl_output *output(QScreen *screen);
    static wl_surface *surface(QWindow *window);
    static QScreen *screenNamed(const QString &name);
    // Sends what was queued.
    void flush();

    // A shared-memory ARGB32 (premultiplied) buffer mapped for writing.
    struct ShmBuffer
    {
        wl_buffer *buffer = nullptr;
        uchar *data = nullptr;
        size_t bytes = 0;
        QSize size; // device pixels
    };
    // False when the compositor has no shared memory or the memory cannot be had.
    bool createShmBuffer(const QSize &size, ShmBuffer &out);
    static void destroyShmBuffer(ShmBuffer &buffer);

private:
    WaylandClient(wl_display *display);
    struct Global
    {
        quint32 name = 0;
        quint32 version = 0;
    };
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version);
    static void globalRemove(void *data, wl_registry *registry, uint32_t name);
    void tellListeners(const QString &interface, bool offered);

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    QHash<QString, Global> m_globals;
    std::map<int, GlobalsListener> m_listeners;
    int m_nextListener = 0;
    wl_seat *m_seat = nullptr;
    wl_compositor *m_compositor = nullptr;
    wl_shm *m_shm = nullptr;
    zwlr_layer_shell_v1 *m_layerShell = nullptr;
    wl_subcompositor *m_subcompositor = nullptr;
};

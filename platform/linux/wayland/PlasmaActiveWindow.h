#pragma once

#include "platform/ActiveWindow.h"

#include <QList>

#include <memory>

struct wl_event_queue;
struct org_kde_plasma_window;
struct org_kde_plasma_window_management;

// The active window on KDE Plasma, from KWin's window list
// (org_kde_plasma_window_management): the one whose state says "active".
// KWin offers the list only to a program whose desktop entry, found by the
// absolute path of its executable, names the interface; the installed entry
// does. While no listed window is active (a layer surface, one of our covers,
// holds the keyboard) the last one stays the active one, as on sway.
// Main thread only.
class PlasmaActiveWindow final : public ActiveWindow
{
    Q_OBJECT
public:
    // None where KWin does not hand its window list to this program.
    static std::unique_ptr<PlasmaActiveWindow> offered();
    ~PlasmaActiveWindow() override;

    std::optional<Window> current() const override;
    // Dispatches Qt's queue as Qt's forced roundtrips do: never from inside
    // a Wayland event handler (`changed` included).
    void refresh() override;

private:
    struct Listed
    {
        org_kde_plasma_window *handle = nullptr;
        quint64 id = 0;
        QString appId;
        qint64 pid = 0;
        bool active = false;
        // Until KWin has told all it knows of the window, an activation waits.
        bool described = false;
    };

    explicit PlasmaActiveWindow(org_kde_plasma_window_management *manager);
    Listed *find(org_kde_plasma_window *handle);
    void activated(Listed &window);
    void remove(org_kde_plasma_window *handle);

    static void listed(void *data, org_kde_plasma_window_management *, uint32_t, const char *uuid);
    static void appIdChanged(void *data, org_kde_plasma_window *handle, const char *appId);
    static void stateChanged(void *data, org_kde_plasma_window *handle, uint32_t flags);
    static void unmapped(void *data, org_kde_plasma_window *handle);
    static void initialState(void *data, org_kde_plasma_window *handle);
    static void pidChanged(void *data, org_kde_plasma_window *handle, uint32_t pid);

    org_kde_plasma_window_management *m_manager = nullptr;
    QList<Listed> m_windows;
    quint64 m_nextId = 1;
    // 0 when none was, or it has gone.
    quint64 m_lastActivated = 0;
    // Windows asked for since refresh() last counted: each is described one
    // roundtrip later.
    int m_asked = 0;
};

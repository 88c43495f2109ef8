#pragma once

#include "platform/ActiveWindow.h"

#include <QList>

#include <memory>

struct wl_event_queue;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

// The active window on a wlroots compositor (sway), from the toplevel list
// it hands out (zwlr_foreign_toplevel_manager_v1): the one whose state says
// "activated". While none is (the keyboard is with a layer surface: a lock,
// our covers), the last one stays the active one: the keyboard returns to
// the top of the compositor's focus stack, as on X11 the active window stays
// under override-redirect covers.
// Main thread only.
class WlrActiveWindow final : public ActiveWindow
{
    Q_OBJECT
public:
    // None where the compositor does not hand out its toplevels.
    static std::unique_ptr<WlrActiveWindow> offered();
    ~WlrActiveWindow() override;

    std::optional<Window> current() const override;
    // Dispatches Qt's queue as Qt's forced roundtrips do: never from inside
    // a Wayland event handler (`changed` included).
    void refresh() override;
    bool activate(const Window &window) override;

private:
    struct Toplevel
    {
        zwlr_foreign_toplevel_handle_v1 *handle = nullptr;
        quint64 id = 0;
        QString appId;
        // Told by "state", in force at "done".
        bool pendingActivated = false;
    };

    explicit WlrActiveWindow(zwlr_foreign_toplevel_manager_v1 *manager);
    Toplevel *find(zwlr_foreign_toplevel_handle_v1 *handle);
    void remove(zwlr_foreign_toplevel_handle_v1 *handle);

    static void toplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle);
    static void finished(void *data, zwlr_foreign_toplevel_manager_v1 *);
    static void appId(void *data, zwlr_foreign_toplevel_handle_v1 *handle, const char *id);
    static void state(void *data, zwlr_foreign_toplevel_handle_v1 *handle, struct wl_array *states);
    static void done(void *data, zwlr_foreign_toplevel_handle_v1 *handle);
    static void closed(void *data, zwlr_foreign_toplevel_handle_v1 *handle);

    zwlr_foreign_toplevel_manager_v1 *m_manager = nullptr;
    // The queue of the first listing; null once its events go to Qt's.
    wl_event_queue *m_firstListing = nullptr;
    QList<Toplevel> m_toplevels;
    quint64 m_nextId = 1;
    // 0 when none was, or it has closed.
    quint64 m_lastActivated = 0;
};

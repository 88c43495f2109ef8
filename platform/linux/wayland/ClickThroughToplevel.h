#pragma once

#include "platform/linux/wayland/WaylandClient.h"

#include <QObject>
#include <QPointer>
#include <QRegion>

#include <optional>

class QWindow;
struct wl_subsurface;
struct wl_surface;

// Clicks on a window that is its own toplevel (no layer shell: GNOME) reach
// what lies beneath it: its surface takes input only within the region kept
// for its controls, often none. Full screen, it is also
// declared opaque: mutter lays a black fill beneath a full-screen surface it
// does not know to be opaque, and that fill takes the clicks; it shows the
// same black through the window's translucent parts either way. Qt makes a
// new surface each time the window is shown, which gets the same again.
// mutter picks what lies under the pointer anew only after a frame that
// moved something on screen, so a region changed on a surface it shows
// already comes with a nudge: a transparent pixel of a child surface moved
// by one.
class ClickThroughToplevel : public QObject
{
public:
    static void set(QWindow *window, bool passes, const QRegion &kept = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ClickThroughToplevel(QWindow *window);
    ~ClickThroughToplevel() override;
    void apply();
    void nudge(wl_surface *surface);
    void dropNudge();

    QPointer<QWindow> m_window;
    bool m_passes = false;
    QRegion m_kept; // window coordinates
    wl_surface *m_surface = nullptr; // the surface the state below was set on
    std::optional<QRegion> m_inputRegion; // unset: all of it
    bool m_declaredOpaque = false;
    wl_surface *m_nudgeSurface = nullptr;
    wl_subsurface *m_nudge = nullptr;
    WaylandClient::ShmBuffer m_nudgePixel;
    bool m_nudgedAside = false;
};

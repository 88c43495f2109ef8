/*
 * Lets input pass through a Wayland toplevel, except in a kept region, by setting the surface's
 * input region. set() stores the wish in a helper object owned by the window, and apply() brings
 * the surface in line with it, again on each expose and window state change. The members remember
 * what the current surface was last told, so apply() sends only differences and starts afresh when
 * the surface is replaced. A one-pixel subsurface is moved along with each input region change.
 */
#include "platform/linux/wayland/ClickThroughToplevel.h"

#include "platform/linux/wayland/WaylandClient.h"

#include <QEvent>
#include <QWindow>

#include <wayland-client.h>

void ClickThroughToplevel::set(QWindow *window, bool passes, const QRegion &kept)
{
    if (!window)
        return;
    // Each window has at most one helper, found again among its direct children; none is made just
    // to say that input does not pass.
    auto *self = window->findChild<ClickThroughToplevel *>(QString(), Qt::FindDirectChildrenOnly);
    if (!self) {
        if (!passes)
            return;
        self = new ClickThroughToplevel(window);
    }
    self->m_passes = passes;
    self->m_kept = passes ? kept : QRegion();
    self->apply();
}

ClickThroughToplevel::ClickThroughToplevel(QWindow *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    connect(window, &QWindow::windowStateChanged, this, &ClickThroughToplevel::apply);
}

ClickThroughToplevel::~ClickThroughToplevel()
{
    dropNudge();
}

bool ClickThroughToplevel::eventFilter(QObject *watched, QEvent *event)
{
    // A new surface is configured and shown with an expose.
    if (watched == m_window && event->type() == QEvent::Expose)
        apply();
    // The event is only observed; the window still has to handle it.
    return false;
}

void ClickThroughToplevel::apply()
{
    WaylandClient *client = WaylandClient::instance();
    wl_surface *surface = WaylandClient::surface(m_window);
    if (!client || !client->compositor() || !surface)
        return;
    if (surface != m_surface) {
        // A new surface starts with the whole of it taking input and nothing opaque.
        m_surface = surface;
        m_inputRegion.reset();
        m_declaredOpaque = false;
        dropNudge(); // went with the old surface
    }
    // No value and an empty region are opposites here: no value gives the whole surface input, an
    // empty region gives it none.
    const std::optional<QRegion> input = m_passes ? std::optional<QRegion>(m_kept) : std::nullopt;
    const bool opaque = m_passes && m_window->windowStates().testFlag(Qt::WindowFullScreen);
    // Exposes come often, so an unchanged state ends here without a commit.
    if (m_inputRegion == input && m_declaredOpaque == opaque)
        return;
    if (m_inputRegion != input) {
        wl_region *region = input ? client->createRegion(*input) : nullptr;
        wl_surface_set_input_region(surface, region); // null: all of it
        // The surface copies the region when it is set, so it can be destroyed at once.
        if (region)
            wl_region_destroy(region);
        m_inputRegion = input;
        nudge(surface);
    }
    if (m_declaredOpaque != opaque) {
        // Beyond the surface's edges it counts for nothing: any size it takes is covered.
        wl_region *all = opaque ? client->createRegion(QRect(0, 0, 1 << 20, 1 << 20)) : nullptr;
        wl_surface_set_opaque_region(surface, all);
        if (all)
            wl_region_destroy(all);
        m_declaredOpaque = opaque;
    }
    // Both are double-buffered.
    wl_surface_commit(surface);
    client->flush();
}

void ClickThroughToplevel::nudge(wl_surface *surface)
{
    WaylandClient *client = WaylandClient::instance();
    if (!m_nudge) {
        wl_subcompositor *subcompositor = client->subcompositor();
        // Without a subcompositor or a buffer the nudge is left out and the input region still
        // takes effect.
        if (!subcompositor || !client->createShmBuffer(QSize(1, 1), m_nudgePixel))
            return;
        m_nudgeSurface = client->createPassThroughSurface(); // its pixel starts transparent
        m_nudge = wl_subcompositor_get_subsurface(subcompositor, m_nudgeSurface, surface);
        wl_subsurface_place_below(m_nudge, surface);
        wl_surface_attach(m_nudgeSurface, m_nudgePixel.buffer, 0, 0);
        wl_surface_damage_buffer(m_nudgeSurface, 0, 0, 1, 1);
        wl_surface_commit(m_nudgeSurface); // shown with the parent's next commit
    }
    // Switches between x 0 and x 1 so that each call is a real change. The position takes effect
    // with the parent's commit, which apply() makes afterwards.
    m_nudgedAside = !m_nudgedAside;
    wl_subsurface_set_position(m_nudge, m_nudgedAside ? 1 : 0, 0);
}

// The subsurface goes before the wl_surface it gives a role to, and the buffer last. Cleared
// pointers make the next nudge() build a new set.
void ClickThroughToplevel::dropNudge()
{
    if (m_nudge)
        wl_subsurface_destroy(m_nudge);
    if (m_nudgeSurface)
        wl_surface_destroy(m_nudgeSurface);
    WaylandClient::destroyShmBuffer(m_nudgePixel);
    m_nudge = nullptr;
    m_nudgeSurface = nullptr;
}

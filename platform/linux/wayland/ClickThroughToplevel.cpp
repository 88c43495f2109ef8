#include "platform/linux/wayland/ClickThroughToplevel.h"

#include "platform/linux/wayland/WaylandClient.h"

#include <QEvent>
#include <QWindow>

#include <wayland-client.h>

void ClickThroughToplevel::set(QWindow *window, bool passes, const QRegion &kept)
{
    if (!window)
        return;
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

bool ClickThroughToplevel::eventFilter(QObject *watched, QEvent *event)
{
    // A new surface is configured and shown with an expose.
    if (watched == m_window && event->type() == QEvent::Expose)
        apply();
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
    }
    const std::optional<QRegion> input = m_passes ? std::optional<QRegion>(m_kept) : std::nullopt;
    const bool opaque = m_passes && m_window->windowStates().testFlag(Qt::WindowFullScreen);
    if (m_inputRegion == input && m_declaredOpaque == opaque)
        return;
    if (m_inputRegion != input) {
        wl_region *region = input ? client->createRegion(*input) : nullptr;
        wl_surface_set_input_region(surface, region); // null: all of it
        if (region)
            wl_region_destroy(region);
        m_inputRegion = input;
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

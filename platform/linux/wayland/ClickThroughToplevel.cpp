#include "platform/linux/wayland/ClickThroughToplevel.h"

#include "platform/linux/wayland/WaylandClient.h"

#include <QEvent>
#include <QWindow>

#include <wayland-client.h>

void ClickThroughToplevel::set(QWindow *window, bool passes)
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
        m_inputCleared = false;
        m_declaredOpaque = false;
    }
    const bool opaque = m_passes && m_window->windowStates().testFlag(Qt::WindowFullScreen);
    if (m_inputCleared == m_passes && m_declaredOpaque == opaque)
        return;
    if (m_inputCleared != m_passes) {
        wl_region *none = m_passes ? wl_compositor_create_region(client->compositor()) : nullptr;
        wl_surface_set_input_region(surface, none); // null: all of it
        if (none)
            wl_region_destroy(none);
        m_inputCleared = m_passes;
    }
    if (m_declaredOpaque != opaque) {
        wl_region *all = opaque ? wl_compositor_create_region(client->compositor()) : nullptr;
        // Beyond the surface's edges it counts for nothing: any size it takes is covered.
        if (all)
            wl_region_add(all, 0, 0, 1 << 20, 1 << 20);
        wl_surface_set_opaque_region(surface, all);
        if (all)
            wl_region_destroy(all);
        m_declaredOpaque = opaque;
    }
    // Both are double-buffered.
    wl_surface_commit(surface);
    client->flush();
}

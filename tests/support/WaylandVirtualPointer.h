/*
 * Opens one Wayland connection, binds the virtual pointer manager and a seat on it, and creates a
 * pointer that lasts as long as the object. The constructor does this in two round trips and
 * leaves the pointer null if the compositor offers no manager, which isReady() reports. Moves and
 * clicks then go out as requests on the same connection, each followed by a round trip, so the
 * compositor has handled them when the call returns.
 */
#pragma once

// A pointer of the test's own on a wlroots compositor (sway): it stays
// connected, moves to absolute positions in the output layout and clicks, as
// a person's mouse would where the compositor has no input device.

#include "wlr-virtual-pointer-unstable-v1-client.h"

#include <QPoint>
#include <QSize>

#include <cstring>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

class WaylandVirtualPointer
{
public:
    // `layout`: the bounding size of all outputs, which absolute positions span.
    explicit WaylandVirtualPointer(QSize layout) : m_layout(layout)
    {
        m_display = wl_display_connect(nullptr);
        if (!m_display)
            return;
        wl_registry *registry = wl_display_get_registry(m_display);
        // Static because libwayland keeps the pointer to the listener and does not copy the
        // struct.
        static const wl_registry_listener listener{
            [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
                auto *self = static_cast<WaylandVirtualPointer *>(data);
                if (!std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
                    self->m_manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
                        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
                else if (!std::strcmp(interface, wl_seat_interface.name) && !self->m_seat)
                    self->m_seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            },
            [](void *, wl_registry *, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        // The globals arrive as events, so m_manager and m_seat are set only once this round trip
        // has dispatched them.
        wl_display_roundtrip(m_display);
        wl_registry_destroy(registry);
        // The seat may still be null here; the protocol allows that.
        if (m_manager)
            m_pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(m_manager, m_seat);
        wl_display_roundtrip(m_display);
    }
    ~WaylandVirtualPointer()
    {
        if (m_pointer)
            zwlr_virtual_pointer_v1_destroy(m_pointer);
        if (m_manager)
            zwlr_virtual_pointer_manager_v1_destroy(m_manager);
        if (m_seat)
            wl_seat_destroy(m_seat);
        // The proxies above belong to this connection, so it is closed last.
        if (m_display)
            wl_display_disconnect(m_display);
    }
    WaylandVirtualPointer(const WaylandVirtualPointer &) = delete;
    WaylandVirtualPointer &operator=(const WaylandVirtualPointer &) = delete;

    bool isReady() const { return m_pointer != nullptr; }

    void moveTo(QPoint p)
    {
        if (!m_pointer)
            return;
        // The compositor scales the position by the extent: (960, 540) in a 1920x1080 layout is
        // the middle.
        zwlr_virtual_pointer_v1_motion_absolute(m_pointer, ++m_time, uint32_t(p.x()), uint32_t(p.y()),
                                                uint32_t(m_layout.width()), uint32_t(m_layout.height()));
        zwlr_virtual_pointer_v1_frame(m_pointer);
        wl_display_roundtrip(m_display);
    }
    void click(QPoint p)
    {
        moveTo(p);
        if (!m_pointer)
            return;
        // Press and release travel in separate frames with a round trip between them; a first
        // click uses the times 1 (move), 2 and 3.
        for (auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
            zwlr_virtual_pointer_v1_button(m_pointer, ++m_time, BTN_LEFT, state);
            zwlr_virtual_pointer_v1_frame(m_pointer);
            wl_display_roundtrip(m_display);
        }
    }

private:
    QSize m_layout;
    wl_display *m_display = nullptr;
    wl_seat *m_seat = nullptr;
    zwlr_virtual_pointer_manager_v1 *m_manager = nullptr;
    zwlr_virtual_pointer_v1 *m_pointer = nullptr;
    uint32_t m_time = 0;
};

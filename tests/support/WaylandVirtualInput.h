#pragma once

// A pointer and a keyboard of the test's own on a wlroots compositor (sway),
// or KWin's fake input where KWin grants it (tests/support/run-on-wayland.sh
// names the test program in a desktop entry): they stay connected, as a
// person's mouse and keyboard would, where the compositor has no input
// device of its own. The pointer moves to absolute positions in the output
// layout and clicks; the keyboard presses keys and chords.

#include "fake-input-client.h"
#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

#include <QPoint>
#include <QSize>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

class WaylandVirtualInput
{
public:
    enum class Devices
    {
        pointerAndKeyboard,
        // A seat with a mouse and no keyboard (wlroots only: KWin's fake
        // input is both at once).
        pointerOnly,
    };
    // `layout`: the bounding size of all outputs, which absolute positions span.
    explicit WaylandVirtualInput(QSize layout, Devices devices = Devices::pointerAndKeyboard) : m_layout(layout), m_devices(devices)
    {
        m_display = wl_display_connect(nullptr);
        if (!m_display)
            return;
        wl_registry *registry = wl_display_get_registry(m_display);
        static const wl_registry_listener listener{
            [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
                auto *self = static_cast<WaylandVirtualInput *>(data);
                if (!std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
                    self->m_pointers = static_cast<zwlr_virtual_pointer_manager_v1 *>(
                        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
                else if (!std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name))
                    self->m_keyboards = static_cast<zwp_virtual_keyboard_manager_v1 *>(
                        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
                else if (!std::strcmp(interface, org_kde_kwin_fake_input_interface.name))
                    self->m_fake = static_cast<org_kde_kwin_fake_input *>(
                        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, std::min(version, 4u)));
                else if (!std::strcmp(interface, wl_seat_interface.name) && !self->m_seat) {
                    self->m_seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
                    static const wl_seat_listener seatListener{
                        [](void *data, wl_seat *, uint32_t capabilities) {
                            static_cast<WaylandVirtualInput *>(data)->m_capabilities = capabilities;
                        },
                        [](void *, wl_seat *, const char *) {}};
                    wl_seat_add_listener(self->m_seat, &seatListener, self);
                }
            },
            [](void *, wl_registry *, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(m_display);
        wl_registry_destroy(registry);
        if (m_pointers)
            m_pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(m_pointers, m_seat);
        if (m_keyboards && m_seat && devices == Devices::pointerAndKeyboard) {
            m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_keyboards, m_seat);
            sendKeymap();
        }
        if (m_fake && wl_proxy_get_version(reinterpret_cast<wl_proxy *>(m_fake)) >= 4 && devices == Devices::pointerAndKeyboard)
            org_kde_kwin_fake_input_authenticate(m_fake, "nimbrella tests", "a test's own pointer and keyboard");
        else if (m_fake) {
            org_kde_kwin_fake_input_destroy(m_fake);
            m_fake = nullptr;
        }
        wl_display_roundtrip(m_display);
    }
    ~WaylandVirtualInput()
    {
        if (m_fake)
            org_kde_kwin_fake_input_destroy(m_fake);
        if (m_state)
            xkb_state_unref(m_state);
        if (m_keyboard)
            zwp_virtual_keyboard_v1_destroy(m_keyboard);
        if (m_pointer)
            zwlr_virtual_pointer_v1_destroy(m_pointer);
        if (m_keyboards)
            zwp_virtual_keyboard_manager_v1_destroy(m_keyboards);
        if (m_pointers)
            zwlr_virtual_pointer_manager_v1_destroy(m_pointers);
        if (m_seat)
            wl_seat_destroy(m_seat);
        if (m_display)
            wl_display_disconnect(m_display);
    }
    WaylandVirtualInput(const WaylandVirtualInput &) = delete;
    WaylandVirtualInput &operator=(const WaylandVirtualInput &) = delete;

    bool isReady() const
    {
        if (m_devices == Devices::pointerOnly)
            return m_pointer != nullptr;
        return (m_pointer && m_keyboard) || m_fake;
    }
    // The devices the compositor says the seat has now (WL_SEAT_CAPABILITY_*).
    uint32_t seatCapabilities()
    {
        if (!m_display)
            return 0;
        wl_display_roundtrip(m_display);
        return m_capabilities;
    }

    void moveTo(QPoint p)
    {
        if (m_fake) {
            org_kde_kwin_fake_input_pointer_motion_absolute(m_fake, wl_fixed_from_int(p.x()), wl_fixed_from_int(p.y()));
            wl_display_roundtrip(m_display);
            return;
        }
        if (!m_pointer)
            return;
        zwlr_virtual_pointer_v1_motion_absolute(m_pointer, ++m_time, uint32_t(p.x()), uint32_t(p.y()),
                                                uint32_t(m_layout.width()), uint32_t(m_layout.height()));
        zwlr_virtual_pointer_v1_frame(m_pointer);
        wl_display_roundtrip(m_display);
    }
    void click(QPoint p)
    {
        moveTo(p);
        if (m_fake) {
            for (auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
                org_kde_kwin_fake_input_button(m_fake, BTN_LEFT, state);
                wl_display_roundtrip(m_display);
            }
            return;
        }
        if (!m_pointer)
            return;
        for (auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
            zwlr_virtual_pointer_v1_button(m_pointer, ++m_time, BTN_LEFT, state);
            zwlr_virtual_pointer_v1_frame(m_pointer);
            wl_display_roundtrip(m_display);
        }
    }
    // Turns the wheel by `notches` (down for positive ones), wherever the pointer is.
    void scroll(int notches)
    {
        if (m_fake) {
            org_kde_kwin_fake_input_axis(m_fake, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_int(notches * 10));
        } else if (m_pointer) {
            zwlr_virtual_pointer_v1_axis(m_pointer, ++m_time, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_int(notches * 10));
            zwlr_virtual_pointer_v1_frame(m_pointer);
        } else {
            return;
        }
        wl_display_roundtrip(m_display);
    }
    // A button alone (the left one unless told), its event stamped `laterMs`
    // after the last one (a client tells a double-click by these stamps;
    // KWin stamps its own).
    void button(bool pressed, uint32_t laterMs = 1, uint32_t code = BTN_LEFT)
    {
        const auto state = pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
        if (m_fake) {
            org_kde_kwin_fake_input_button(m_fake, code, state);
        } else if (m_pointer) {
            zwlr_virtual_pointer_v1_button(m_pointer, m_time += laterMs, code, state);
            zwlr_virtual_pointer_v1_frame(m_pointer);
        } else {
            return;
        }
        wl_display_roundtrip(m_display);
    }
    // Presses and releases a key given by its evdev code (KEY_ESC...).
    void press(uint32_t key) { chord({key}); }
    // Presses the keys in order (KEY_LEFTALT, KEY_TAB: Alt+Tab) and releases
    // them the other way round.
    void chord(std::initializer_list<uint32_t> keys)
    {
        for (uint32_t key : keys)
            send(key, WL_KEYBOARD_KEY_STATE_PRESSED);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            send(*it, WL_KEYBOARD_KEY_STATE_RELEASED);
    }

    // Holds a key down, or lets it go: a person's Return is down for a while.
    void hold(uint32_t key, bool down) { send(key, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED); }

private:
    void send(uint32_t key, uint32_t state)
    {
        if (m_fake) {
            org_kde_kwin_fake_input_keyboard_key(m_fake, key, state);
        } else if (m_keyboard) {
            zwp_virtual_keyboard_v1_key(m_keyboard, ++m_time, key, state);
            // A virtual keyboard says which modifiers are down itself.
            if (m_state) {
                xkb_state_update_key(m_state, key + 8, state == WL_KEYBOARD_KEY_STATE_PRESSED ? XKB_KEY_DOWN : XKB_KEY_UP);
                zwp_virtual_keyboard_v1_modifiers(m_keyboard, xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED),
                                                  xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LATCHED),
                                                  xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED),
                                                  xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
            }
        } else {
            return;
        }
        wl_display_roundtrip(m_display);
    }

    // A US keymap, handed over in a sealed memory file.
    void sendKeymap()
    {
        xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        xkb_keymap *keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
        char *text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
        if (text) {
            const size_t size = std::strlen(text) + 1;
            const int fd = memfd_create("keymap", MFD_CLOEXEC);
            if (fd >= 0 && write(fd, text, size) == ssize_t(size))
                zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
            if (fd >= 0)
                close(fd);
            free(text);
        }
        if (keymap) {
            m_state = xkb_state_new(keymap);
            xkb_keymap_unref(keymap);
        }
        if (context)
            xkb_context_unref(context);
    }

    QSize m_layout;
    Devices m_devices;
    uint32_t m_capabilities = 0;
    wl_display *m_display = nullptr;
    wl_seat *m_seat = nullptr;
    zwlr_virtual_pointer_manager_v1 *m_pointers = nullptr;
    zwp_virtual_keyboard_manager_v1 *m_keyboards = nullptr;
    zwlr_virtual_pointer_v1 *m_pointer = nullptr;
    zwp_virtual_keyboard_v1 *m_keyboard = nullptr;
    org_kde_kwin_fake_input *m_fake = nullptr;
    xkb_state *m_state = nullptr;
    uint32_t m_time = 0;
};

/*
 * Turns an XKB keycode into the text or the keysym it gives in the current layout, with Num Lock
 * on where the keymap has it and no other modifier held. Both lookups build a new state through
 * unmodifiedState(), so a layout switch shows at the next call. Keymap and group come from the X11
 * server if there is a connection, otherwise from the Wayland seat. With neither, the lookups
 * return nullopt.
 */
#include "platform/KeyboardLayout.h"

#include "platform/linux/X11Connection.h"
#include "platform/linux/wayland/WaylandInputForwarder.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon-names.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace KeyboardLayout {

namespace {

struct XkbDeleter
{
    void operator()(xkb_context *c) const { xkb_context_unref(c); }
    void operator()(xkb_keymap *k) const { xkb_keymap_unref(k); }
    void operator()(xkb_state *s) const { xkb_state_unref(s); }
};

// A state of the current keymap in the current group with no modifier held.
std::unique_ptr<xkb_state, XkbDeleter> unmodifiedState()
{
    xkb_keymap *keymap = nullptr;
    xkb_layout_index_t group = 0;
    // Holds the X11 keymap until return; the state made from it takes its own reference. The
    // seat's keymap is only borrowed.
    std::unique_ptr<xkb_keymap, XkbDeleter> x11Keymap;
    if (xcb_connection_t *connection = X11Connection::connection()) {
        static std::unique_ptr<xkb_context, XkbDeleter> context;
        static int device = -1;
        // A failed extension setup leaves the context empty, so the next call tries again.
        if (!context) {
            if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                             XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
                return nullptr;
            context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
            device = xkb_x11_get_core_keyboard_device_id(connection);
        }
        if (!context || device < 0)
            return nullptr;
        // Read afresh each time: the layout may have been switched since.
        x11Keymap.reset(xkb_x11_keymap_new_from_device(context.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!x11Keymap)
            return nullptr;
        std::unique_ptr<xkb_state, XkbDeleter> now(xkb_x11_state_new_from_device(x11Keymap.get(), connection, device));
        if (!now)
            return nullptr;
        keymap = x11Keymap.get();
        group = xkb_state_serialize_layout(now.get(), XKB_STATE_LAYOUT_EFFECTIVE);
    } else if (WaylandInputForwarder *seat = WaylandInputForwarder::instance()) {
        keymap = seat->keymap();
        group = seat->layoutGroup();
    }
    if (!keymap)
        return nullptr;
    std::unique_ptr<xkb_state, XkbDeleter> state(xkb_state_new(keymap));
    if (!state)
        return state;
    // With Num Lock on, as keypads type elsewhere: a keypad key is named by
    // its digit, not by the cursor key it doubles as.
    const xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_NUM);
    // A modifier index of 4 gives the mask 0x10.
    const xkb_mod_mask_t locked = numLock == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << numLock;
    // The effective group goes in as the locked one, with nothing depressed or latched, so it
    // applies unchanged.
    xkb_state_update_mask(state.get(), 0, 0, locked, 0, 0, group);
    return state;
}

} // namespace

std::optional<QString> characters(quint32 xkbKeycode)
{
    const auto state = unmodifiedState();
    if (!state)
        return std::nullopt;
    char buffer[32] = {};
    const int written = xkb_state_key_get_utf8(state.get(), xkbKeycode, buffer, sizeof buffer);
    // The count leaves out the closing NUL: 31 bytes fit, 32 or more mean the text was cut. Zero
    // is a key without text, such as Shift.
    if (written <= 0 || written >= int(sizeof buffer))
        return std::nullopt;
    return QString::fromUtf8(buffer, written);
}

std::optional<quint32> keysym(quint32 xkbKeycode)
{
    const auto state = unmodifiedState();
    if (!state)
        return std::nullopt;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), xkbKeycode);
    // Also the answer for a key that gives several keysyms at once.
    if (sym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return sym;
}

} // namespace KeyboardLayout

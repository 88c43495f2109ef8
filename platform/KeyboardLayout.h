#pragma once

#include <QString>

#include <optional>

// The keyboard layout in use now, as the window system has it (X11 through
// the XKB extension, Wayland through the seat's keymap).
namespace KeyboardLayout {

// What the key with this X11/Wayland key code types in the current layout
// group without modifiers held (Num Lock on, so keypad keys type digits);
// none without a layout, for a dead key or a key that types nothing.
std::optional<QString> characters(quint32 xkbKeycode);
// The keysym of that key in the current group without modifiers.
std::optional<quint32> keysym(quint32 xkbKeycode);

} // namespace KeyboardLayout

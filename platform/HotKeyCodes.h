#pragma once

#include <QString>

#include <optional>

// Stored shortcuts keep the classic virtual key codes and modifier bits, so
// they travel unchanged in profiles; this one table turns them into X11
// keysyms and back, and names keys through xkbcommon.
namespace HotKeyCodes {

// Modifier bits of a stored shortcut.
constexpr quint32 kCommand = 0x100;
constexpr quint32 kShift = 0x200;
constexpr quint32 kOption = 0x800;
constexpr quint32 kControl = 0x1000;

// The keysym the key with this code types without modifiers; none for a code
// the table does not know.
std::optional<quint32> keysym(quint32 code);
// The code of a keysym (letters in either case); none when no key has it.
std::optional<quint32> code(quint32 keysym);
// The key at the place the code names, as X11 and Wayland number keys (the
// same whatever the layout); and back.
std::optional<quint32> xkbKeycode(quint32 code);
std::optional<quint32> codeOfXkbKeycode(quint32 keycode);
// A key of the numeric keypad.
bool isKeypad(quint32 code);
// What the key types without modifiers on the US layout, none when it types nothing.
std::optional<QString> characters(quint32 code);

} // namespace HotKeyCodes

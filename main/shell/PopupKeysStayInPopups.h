#pragma once

// A key that closes a drop-down list (Return choosing its item) ends there.
// Qt's list takes Return as a shortcut override and closes on it; the key
// press that follows then goes to whatever has the focus now. On Wayland
// that is the list's own box, since the list never had the keyboard, and
// from there the press reaches the dialog, whose default button (Save)
// answers it.
namespace PopupKeysStayInPopups {
void install();
} // namespace PopupKeysStayInPopups

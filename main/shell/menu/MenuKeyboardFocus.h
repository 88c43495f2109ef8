#pragma once

class QAction;
class QMenu;

// A menu opened from the keyboard (a shortcut, a tray host's key) starts
// with an item chosen, as menus opened by keys do: the arrows go on from
// there and a screen reader hears where the focus is.
namespace MenuKeyboardFocus {

// Chooses `preferred` when it can be chosen, else the first enabled item,
// once the menu shows (at once when it already does).
void chooseItemWhenShown(QMenu *menu, QAction *preferred = nullptr);

// The item a menu of choices starts on: the enabled item that is checked,
// else none.
QAction *checkedItem(const QMenu *menu);

} // namespace MenuKeyboardFocus

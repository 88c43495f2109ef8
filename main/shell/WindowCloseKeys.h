#pragma once

class QWidget;

// Escape and the desktop's close keys (Ctrl+W) close a window as its close
// button does. An open drop-down list or menu of the window takes the key for
// itself and closes alone: on X11 the key reaches the window, whose shortcut
// would otherwise win over the list. Escape in a text field takes back what
// was typed since the field got the focus and leaves the field; in a list it
// leaves the list; only the next Escape closes the window.
namespace WindowCloseKeys {
void install(QWidget *window);
} // namespace WindowCloseKeys

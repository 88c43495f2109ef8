#pragma once

class QWindow;

// Brings a shown window of the program to the user on a wlroots compositor,
// as a taskbar does with the user's click: through the toplevel list the
// compositor hands out (zwlr_foreign_toplevel_manager_v1), the window is
// activated, sway switching to its workspace. For a window the user asked
// for through the program itself: sway answers an activation request of
// the program's own (xdg-activation) with attention alone.
namespace WlrToplevelActivation {
// False where the compositor hands out no toplevels or lists the window
// not exactly once (by its application id and title).
bool activate(QWindow *window);
} // namespace WlrToplevelActivation

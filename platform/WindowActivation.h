#pragma once

#include <QString>

class QWidget;

// Shows a window and gives it the focus on behalf of another launch of the
// program, with the token the desktop gave that launch (a Wayland
// activation token; empty for none). Compositors that prevent focus
// stealing let a window take the focus only with one; without it the window
// gets the focus as far as the desktop allows.
namespace WindowActivation {
void showActive(QWidget *window, const QString &token);
// Shows a window the user asked for through the program itself (one of its
// menus or keys), bringing it to them where the desktop shows it elsewhere
// (on another workspace).
void showRequested(QWidget *window);
// From now on a window shown just after a click or key in one of the
// program's windows (a menu item chosen) takes the focus with that input,
// where the desktop asks for proof that the user asked (Wayland).
void followUserInput();
} // namespace WindowActivation

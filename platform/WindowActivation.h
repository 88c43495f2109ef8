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
} // namespace WindowActivation

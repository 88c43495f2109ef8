#pragma once

class QWidget;

// Return and Enter press the focused button of a window that is no dialog,
// as Space does: Qt leaves them to dialogs' default buttons, and keyboard
// users expect Return to press what has the focus.
namespace ReturnPressesButtons {
void install(QWidget *window);
} // namespace ReturnPressesButtons

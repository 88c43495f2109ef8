#pragma once

class QWidget;

// The Edit menu's commands on the text field in focus, through the typed
// functions of Qt's text editors. A widget that edits no text offers none,
// so its own keys (an item view's Ctrl+C, say) stay its own.
namespace TextEditCommands {

enum class Command { undo, redo, cut, copy, paste, selectAll };

// Whether `widget` (usually the focus widget) edits text this command applies to.
bool canPerform(Command command, const QWidget *widget);
// Runs the command on `widget`; false when it cannot.
bool perform(Command command, QWidget *widget);

} // namespace TextEditCommands

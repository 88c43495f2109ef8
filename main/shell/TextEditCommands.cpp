/*
 * Runs edit commands on Qt's line, rich text and plain text editors. Both entry points first
 * resolve the widget to the editor inside it; perform asks canPerform, then casts to the concrete
 * class so that run can call its methods.
 */
#include "main/shell/TextEditCommands.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace TextEditCommands {
namespace {

// The line edit inside an editable combo box or a spin box, else the widget itself.
const QWidget *editorOf(const QWidget *widget)
{
    // A combo box that is not editable has no line edit; the null makes canPerform refuse.
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    // QAbstractSpinBox keeps its lineEdit() protected, so the child is looked up instead.
    if (qobject_cast<const QAbstractSpinBox *>(widget))
        return widget->findChild<QLineEdit *>();
    return widget;
}

// A template, because these editors have no common base that declares the commands. True means the
// command was called, even if it changed nothing, as undo does with an empty history.
template<typename Editor>
bool run(Command command, Editor *editor)
{
    switch (command) {
    case Command::undo: editor->undo(); break;
    case Command::redo: editor->redo(); break;
    case Command::cut: editor->cut(); break;
    case Command::copy: editor->copy(); break;
    case Command::paste: editor->paste(); break;
    case Command::selectAll: editor->selectAll(); break;
    }
    return true;
}

bool changesText(Command command)
{
    return command == Command::undo || command == Command::redo || command == Command::cut || command == Command::paste;
}

} // namespace

bool canPerform(Command command, const QWidget *widget)
{
    const QWidget *editor = widget ? editorOf(widget) : nullptr;
    if (!editor || !editor->isEnabled())
        return false;
    bool readOnly = false;
    if (const auto *line = qobject_cast<const QLineEdit *>(editor))
        readOnly = line->isReadOnly();
    else if (const auto *text = qobject_cast<const QTextEdit *>(editor))
        readOnly = text->isReadOnly();
    else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(editor))
        readOnly = plain->isReadOnly();
    else
        return false;
    // Read-only text still allows copy and selectAll, but refuses cut.
    return !(readOnly && changesText(command));
}

bool perform(Command command, QWidget *widget)
{
    if (!canPerform(command, widget))
        return false;
    // Only editorOf's signature added the const; the widget came in without it.
    QWidget *editor = const_cast<QWidget *>(editorOf(widget));
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return run(command, line);
    if (auto *text = qobject_cast<QTextEdit *>(editor))
        return run(command, text);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        return run(command, plain);
    return false;
}

} // namespace TextEditCommands

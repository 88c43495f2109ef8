/*
 * Answers screen reader queries about a line edit straight from the widget, keeping no copy of
 * text, caret or selection. `interface_cast()` hands out the text interface, whose offsets count
 * from 0 in the field's text with the end exclusive. A line edit has at most one selection, so
 * index 0 is the only one acted on. Points and rectangles are exchanged in screen coordinates and
 * converted here.
 */
#include "main/settings/AccessibleLineEdit.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

AccessibleLineEdit::AccessibleLineEdit(QLineEdit *field, QAccessible::Role role) : QAccessibleWidget(field, role) {}

void AccessibleLineEdit::dropMadeInterface(QLineEdit *field)
{
    if (!QAccessible::isActive())
        return;
    // The query makes an interface if none exists yet, so the cast decides: one of ours stays, any
    // other is deleted, and `made` must not be used afterwards.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(field);
        made && !dynamic_cast<AccessibleLineEdit *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QLineEdit *AccessibleLineEdit::field() const { return static_cast<QLineEdit *>(widget()); }

void *AccessibleLineEdit::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State AccessibleLineEdit::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = field()->isReadOnly();
    state.editable = !field()->isReadOnly();
    state.selectableText = true;
    return state;
}

QString AccessibleLineEdit::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return field()->text();
    return QAccessibleWidget::text(t);
}

void AccessibleLineEdit::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Without a selection both offsets stay 0. With "time" selected in "rest time" they become 5
    // and 9.
    if (selectionIndex != 0 || !field()->hasSelectedText())
        return;
    *startOffset = field()->selectionStart();
    *endOffset = *startOffset + field()->selectionLength();
}

int AccessibleLineEdit::selectionCount() const { return field()->hasSelectedText() ? 1 : 0; }

// Replaces the current selection, as the field can hold only one.
void AccessibleLineEdit::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void AccessibleLineEdit::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        field()->deselect();
}

void AccessibleLineEdit::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // `QLineEdit` wants a length, not an end: offsets 5 and 9 become start 5, length 4.
    if (selectionIndex == 0)
        field()->setSelection(startOffset, endOffset - startOffset);
}

int AccessibleLineEdit::cursorPosition() const { return field()->cursorPosition(); }

void AccessibleLineEdit::setCursorPosition(int position) { field()->setCursorPosition(position); }

QString AccessibleLineEdit::text(int startOffset, int endOffset) const
{
    // `mid()` reads a length of -1 as "to the end", so offsets 4 and 3 would otherwise return the
    // rest of the text.
    if (startOffset > endOffset)
        return {};
    return field()->text().mid(startOffset, endOffset - startOffset);
}

int AccessibleLineEdit::characterCount() const { return int(field()->text().size()); }

QRect AccessibleLineEdit::characterRect(int offset) const
{
    const QString shown = field()->text();
    // The caret may stand behind the last character, but there is no character there to measure,
    // so that offset gives an empty rectangle.
    if (offset < 0 || offset >= shown.size())
        return {};
    // Where the style lays the text out, as the field draws it unscrolled.
    QStyleOptionFrame option;
    option.initFrom(field());
    const QRect contents = field()->style()->subElementRect(QStyle::SE_LineEditContents, &option, field())
                               .marginsRemoved(field()->textMargins());
    const QFontMetrics metrics = field()->fontMetrics();
    // Qt's line edit keeps this margin between its frame and the text.
    constexpr int textMargin = 2;
    // The width of the text before the character gives its left edge: contents starting at 4 and
    // 21 pixels of preceding text put it at 4 + 2 + 21 = 27.
    const int x = contents.left() + textMargin + metrics.horizontalAdvance(shown.left(offset));
    const QRect local(x, contents.top() + (contents.height() - metrics.height()) / 2,
                      metrics.horizontalAdvance(shown.at(offset)), metrics.height());
    return QRect(field()->mapToGlobal(local.topLeft()), local.size());
}

int AccessibleLineEdit::offsetAtPoint(const QPoint &point) const
{
    return field()->cursorPositionAt(field()->mapFromGlobal(point));
}

void AccessibleLineEdit::scrollToSubstring(int startIndex, int endIndex)
{
    // The order decides what stays in view: the field scrolls to the caret each time, so the start
    // wins when the range is too wide. The caret remains at `startIndex`.
    field()->setCursorPosition(endIndex);
    field()->setCursorPosition(startIndex);
}

QString AccessibleLineEdit::attributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

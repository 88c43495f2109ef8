/*
 * Builds a read-only text interface from the single string `valueText()`, asked for anew on each
 * call, and announces a new value as text inserted at offset 0.
 */
#include "main/settings/AccessibleValueText.h"

#include <QAccessible>
#include <QWidget>

void AccessibleValueText::reportValue(QWidget *widget, const QString &value)
{
    if (!QAccessible::isActive() || !widget->isVisible() || value.isEmpty())
        return;
    QAccessibleTextInsertEvent change(widget, 0, value);
    QAccessible::updateAccessibility(&change);
}

void AccessibleValueText::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = selectionIndex == 0 ? characterCount() : 0;
}

int AccessibleValueText::selectionCount() const { return characterCount() > 0 ? 1 : 0; }

QString AccessibleValueText::text(int startOffset, int endOffset) const
{
    const QString all = valueText();
    // The end is settled first because it bounds the start. For "Auto", offsets 2 and -1 give
    // "to", while 9 and -1 give an empty string.
    if (endOffset < 0 || endOffset > all.size())
        endOffset = int(all.size());
    startOffset = qBound(0, startOffset, endOffset);
    return all.mid(startOffset, endOffset - startOffset);
}

int AccessibleValueText::characterCount() const { return int(valueText().size()); }

QString AccessibleValueText::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = qMax(0, offset);
    *endOffset = characterCount();
    return {};
}

#pragma once

#include <QAccessibleInterface>

class QWidget;

// A control's spoken value offered as its text: one run, selected, as an
// editable combo box shows a choice an arrow key made. Qt 6.4 on Linux gives
// a screen reader no value text of its own, and sends a changed description
// without its text: a value read and announced as text is what Orca speaks,
// at the focus and as it changes.
class AccessibleValueText : public QAccessibleTextInterface
{
public:
    virtual QString valueText() const = 0;

    // Tells a screen reader that `widget` now shows `value`: as its text
    // inserted, never removed, since Orca takes the removal of a selected
    // text for a deleted selection and says so first. Nothing while the
    // widget is hidden.
    static void reportValue(QWidget *widget, const QString &value);

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;
};

#pragma once

#include <QAccessibleWidget>

class QLineEdit;

// A single-line field as a screen reader reads it: its text, caret and
// selection, under the role its owner gives it. Qt builds the same for a
// plain QLineEdit but does not export it, so an interface of our own for a
// field (a spin button, say) starts from this one to keep the text.
class AccessibleLineEdit : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    AccessibleLineEdit(QLineEdit *field, QAccessible::Role role);

    // Drops an interface Qt already made for `field`, so that the next one
    // asked for comes from the factory that gives it one of ours.
    static void dropMadeInterface(QLineEdit *field);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

protected:
    QLineEdit *field() const;
};

#pragma once

#include "main/settings/AccessibleValueText.h"

#include <QAccessibleWidget>

class QComboBox;

// A pop-up button as a screen reader reads it: named by its label (its row's
// title or its own accessible name), with the shown choice as its value and
// its text. Qt 6.4 on Linux names a combo box by its choice instead and
// offers neither a text nor a selection, so a screen reader found no value
// to speak and heard the label drop whenever the choice was the name.
class AccessibleComboBox : public QAccessibleWidget, public AccessibleValueText
{
public:
    explicit AccessibleComboBox(QComboBox *box);

    // Reports each change of the shown choice, so that a screen reader
    // speaks the new choice when a key changes it.
    static void reportChanges(QComboBox *box);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    QString valueText() const override;

private:
    QComboBox *box() const;
};

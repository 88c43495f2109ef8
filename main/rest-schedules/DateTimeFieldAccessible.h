#pragma once

#include "main/settings/AccessibleLineEdit.h"

#include <QPointer>

class NimboDateTimePicker;

// A date and time field as a spin button: the text it shows, and as its
// value the minute it names (of the day for a time, since 1970 UTC for a
// date), which the arrow keys and the screen reader's own increase and
// decrease step by the part under the cursor, and a value set through it
// moves to as the user's change. Every change of that minute is reported.
class DateTimeFieldAccessible : public AccessibleLineEdit, public QAccessibleValueInterface
{
public:
    // Makes this the interface of `picker`'s field.
    static void attach(NimboDateTimePicker *picker);

    DateTimeFieldAccessible(QLineEdit *field, NimboDateTimePicker *picker);

    void *interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QPointer<NimboDateTimePicker> m_picker;
};

/*
 * Steps a clamped integer from arrow clicks, from Up and Down in an attached line edit, and from
 * assistive technologies. All three end in step, where stepped is emitted; setValue clamps,
 * refreshes the arrows and announces the change to accessibility without that signal. Attaching a
 * field marks it with a property, by which the accessible factory recognises it and wraps it
 * together with its stepper.
 */
#include "main/settings/NimboStepper.h"

#include "main/settings/AccessibleLineEdit.h"
#include "main/shell/Localization.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char *kStepper = "nimboStepper";

// The field and its arrows as one spin button.
class SteppedFieldAccessible : public AccessibleLineEdit, public QAccessibleValueInterface
{
public:
    SteppedFieldAccessible(QLineEdit *field, NimboStepper *stepper)
        : AccessibleLineEdit(field, QAccessible::SpinBox), m_stepper(stepper)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the second base can lie at another address than the object, and the
        // caller receives only a void pointer.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return AccessibleLineEdit::interface_cast(type);
    }
    QVariant currentValue() const override { return m_stepper ? m_stepper->value() : 0; }
    // A screen reader's change is the user's.
    void setCurrentValue(const QVariant &value) override
    {
        // Passed as a difference so that step clamps and reports it: at value 5 with maximum 10, a
        // request for 20 becomes step(15) and lands on 10.
        if (m_stepper)
            m_stepper->step(value.toInt() - m_stepper->value());
    }
    QVariant maximumValue() const override { return m_stepper ? m_stepper->maximum() : 0; }
    QVariant minimumValue() const override { return m_stepper ? m_stepper->minimum() : 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // Becomes null if the stepper is destroyed first; the numbers then read 0 and a change is
    // ignored.
    QPointer<NimboStepper> m_stepper;
};

QAccessibleInterface *steppedFieldFactory(const QString &, QObject *object)
{
    auto *field = qobject_cast<QLineEdit *>(object);
    auto *stepper = field ? qobject_cast<NimboStepper *>(field->property(kStepper).value<QObject *>()) : nullptr;
    return stepper ? new SteppedFieldAccessible(field, stepper) : nullptr;
}

} // namespace

NimboStepper::NimboStepper(QWidget *parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    auto *arrows = new QVBoxLayout(this);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    for (QToolButton *button : {m_up, m_down}) {
        button->setArrowType(button == m_up ? Qt::UpArrow : Qt::DownArrow);
        button->setFixedSize(15, 11);
        button->setAutoRaise(true);
        // Clicking an arrow leaves the keyboard focus in the field.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(button == m_up ? L("增加") : L("减少"));
        arrows->addWidget(button);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateArrows();
}

void NimboStepper::setValue(int value)
{
    const int before = m_value;
    m_value = std::clamp(value, m_minimum, m_maximum);
    updateArrows();
    if (m_field && m_value != before) {
        QAccessibleValueChangeEvent changed(m_field, m_value);
        QAccessible::updateAccessibility(&changed);
    }
}

void NimboStepper::attachField(QLineEdit *field)
{
    // The static initialiser installs the factory once, however many fields are attached.
    static const bool installed = (QAccessible::installFactory(steppedFieldFactory), true);
    Q_UNUSED(installed);
    m_field = field;
    field->setProperty(kStepper, QVariant::fromValue<QObject *>(this));
    field->installEventFilter(this);
    AccessibleLineEdit::dropMadeInterface(field);
}

bool NimboStepper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // A number typed and not yet entered is where the step starts.
            bool typed = false;
            const int shown = m_field->text().trimmed().toInt(&typed);
            // With 12 typed over a value of 5, Up first sets 12 without the signal, then steps and
            // reports 13. Text that is no number steps from the stored value.
            if (typed && shown != m_value)
                setValue(shown);
            step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NimboStepper::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // Keeps the bounds ordered, as std::clamp requires: setRange(5, 2) gives the range 5 to 5. The
    // stored value is then clamped again.
    m_maximum = std::max(minimum, maximum);
    setValue(m_value);
}

void NimboStepper::step(int direction)
{
    // Clamping before the comparison means that a step up at the maximum finds no change and
    // reports nothing.
    const int next = std::clamp(m_value + direction, m_minimum, m_maximum);
    if (!isEnabled() || next == m_value)
        return;
    setValue(next);
    emit stepped(m_value);
}

void NimboStepper::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        updateArrows();
}

void NimboStepper::updateArrows()
{
    m_up->setEnabled(isEnabled() && m_value < m_maximum);
    m_down->setEnabled(isEnabled() && m_value > m_minimum);
}

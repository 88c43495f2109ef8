/*
 * Presents a picker's line edit to assistive technology as a spin box whose value is a minute
 * count. Attaching stores the picker as a property of the field, which is how the factory later
 * finds it when Qt asks for an interface. Reading takes the minute from the picker, and setting or
 * stepping goes back through the picker, so the field's text is never edited directly here. Text
 * changes are turned into value events when the minute differs from the last one seen.
 */
#include "main/rest-schedules/DateTimeFieldAccessible.h"

#include "main/rest-schedules/NimboDateTimePicker.h"

#include <QAccessibleActionInterface>
#include <QLineEdit>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr const char *kPicker = "nimboDateTimePicker";

// The minute `date` names: of the day for a time of day, since the epoch
// for a date.
std::optional<qint64> minuteOf(const NimboDateTimePicker &picker, const std::optional<QDateTime> &date)
{
    if (!date)
        return std::nullopt;
    if (!picker.format().includesDate)
        return picker.minuteOfDay();
    // Floor keeps moments before 1970 in their own minute: -30 seconds gives -1, where integer
    // division would give 0 and merge it with the minute after.
    return qint64(std::floor(double(date->toSecsSinceEpoch()) / 60));
}

qint64 minuteOfDate(const NimboDateTimePicker &picker, const QDate &day, const QTime &time)
{
    return qint64(std::floor(double(QDateTime(day, time, picker.format().timeZone).toSecsSinceEpoch()) / 60));
}

// Qt offers objects of many classes to a factory. Null for those without a picker lets it go on to
// other factories.
QAccessibleInterface *dateTimeFieldFactory(const QString &, QObject *object)
{
    auto *field = qobject_cast<QLineEdit *>(object);
    auto *picker = field ? qobject_cast<NimboDateTimePicker *>(field->property(kPicker).value<QObject *>()) : nullptr;
    return picker ? new DateTimeFieldAccessible(field, picker) : nullptr;
}

} // namespace

void DateTimeFieldAccessible::attach(NimboDateTimePicker *picker)
{
    // The static initialiser installs the factory once, however many pickers are attached.
    static const bool installed = (QAccessible::installFactory(dateTimeFieldFactory), true);
    Q_UNUSED(installed);
    QLineEdit *field = picker->field();
    // Set before the interface is dropped, so that the next request for one finds the picker in
    // the factory.
    field->setProperty(kPicker, QVariant::fromValue<QObject *>(picker));
    AccessibleLineEdit::dropMadeInterface(field);
    // Whatever moves the date (a key, a click on the arrows, a date set by
    // the editor), a screen reader hears of the new value.
    auto last = std::make_shared<std::optional<qint64>>();
    // With the picker as context object, the connection ends when the picker is destroyed, so the
    // captured pointer is not used after that. The last minute is shared state because a plain
    // lambda can't change its captured copies.
    QObject::connect(field, &QLineEdit::textChanged, picker, [picker, field, last] {
        const std::optional<qint64> minute = minuteOf(*picker, picker->dateValue());
        // Text that names no date, or a change that leaves the minute as it was, raises no event.
        // The minute is remembered even while accessibility is inactive, so later events compare
        // with the current value.
        if (!minute || minute == *last)
            return;
        *last = minute;
        if (!QAccessible::isActive())
            return;
        QAccessibleValueChangeEvent changed(field, double(*minute));
        QAccessible::updateAccessibility(&changed);
    });
}

DateTimeFieldAccessible::DateTimeFieldAccessible(QLineEdit *field, NimboDateTimePicker *picker)
    : AccessibleLineEdit(field, QAccessible::SpinBox), m_picker(picker)
{
}

void *DateTimeFieldAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The class has several bases, so the cast is needed to give the address of the value
    // interface part; a bare this could point at another base.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return AccessibleLineEdit::interface_cast(type);
}

QVariant DateTimeFieldAccessible::currentValue() const
{
    if (!m_picker)
        return {};
    const std::optional<qint64> minute = minuteOf(*m_picker, m_picker->dateValue());
    return minute ? QVariant(double(*minute)) : QVariant();
}

void DateTimeFieldAccessible::setCurrentValue(const QVariant &value)
{
    if (!m_picker || field()->isReadOnly() || !field()->isEnabled())
        return;
    const std::optional<qint64> minute = minuteOf(*m_picker, m_picker->dateValue());
    if (!minute)
        return;
    // Rounds to a whole minute and then limits it to the range. In a time field at 10:00 (600), a
    // request for 615.4 becomes 615 and steps by 15, while 2000 becomes 1439 and steps by 839.
    const qint64 wanted = std::clamp(qint64(std::llround(value.toDouble())), minimumValue().toLongLong(),
                                     maximumValue().toLongLong());
    // Years 1 to 9999 span more than five billion minutes, beyond an int, so the difference is
    // limited before the cast to keep it from wrapping.
    if (wanted != *minute)
        m_picker->stepMinute(int(std::clamp<qint64>(wanted - *minute, INT_MIN, INT_MAX)));
}

QVariant DateTimeFieldAccessible::maximumValue() const
{
    // A time of day ends at minute 1439, which is 23:59. The same limit serves when the picker is
    // already gone.
    if (!m_picker || !m_picker->format().includesDate)
        return double(24 * 60 - 1);
    return double(minuteOfDate(*m_picker, QDate(9999, 12, 31), QTime(23, 59)));
}

QVariant DateTimeFieldAccessible::minimumValue() const
{
    if (!m_picker || !m_picker->format().includesDate)
        return 0.0;
    return double(minuteOfDate(*m_picker, QDate(1, 1, 1), QTime(0, 0)));
}

QVariant DateTimeFieldAccessible::minimumStepSize() const { return 1.0; }

QStringList DateTimeFieldAccessible::actionNames() const
{
    QStringList names = AccessibleLineEdit::actionNames();
    if (!field()->isReadOnly())
        names << QAccessibleActionInterface::increaseAction() << QAccessibleActionInterface::decreaseAction();
    return names;
}

void DateTimeFieldAccessible::doAction(const QString &actionName)
{
    // Steps the picker only while the field can be edited. Other actions, and steps on a read-only
    // or disabled field, go on to the base class.
    if (m_picker && !field()->isReadOnly() && field()->isEnabled()
        && (actionName == QAccessibleActionInterface::increaseAction()
            || actionName == QAccessibleActionInterface::decreaseAction())) {
        m_picker->stepCurrentPart(actionName == QAccessibleActionInterface::increaseAction() ? 1 : -1);
        return;
    }
    AccessibleLineEdit::doAction(actionName);
}

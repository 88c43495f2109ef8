#include "main/rest-schedules/NimboDateTimePicker.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

NimboDateTimePicker::NimboDateTimePicker(bool includesDate, const std::optional<QTimeZone> &timeZone, const QString &label,
                                         QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_format.includesDate = includesDate;
    m_format.timeZone = timeZone ? *timeZone : includesDate ? QTimeZone::systemTimeZone() : NimboDateTimeFormat::timeOfDayZone();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(m_field->font().pointSizeF());
    m_field->setFont(font);
    m_field->setAccessibleName(label);
    m_field->setFixedWidth(includesDate ? 151 : 55);
    layout->addWidget(m_field, 0, Qt::AlignVCenter);

    // The stepper: two small arrows, one minute each.
    auto *stepper = new QWidget(this);
    stepper->setAccessibleName(label);
    auto *arrows = new QVBoxLayout(stepper);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    for (QToolButton *button : {m_up, m_down}) {
        button->setParent(stepper);
        button->setArrowType(button == m_up ? Qt::UpArrow : Qt::DownArrow);
        button->setFixedSize(15, 11);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(label);
        arrows->addWidget(button);
    }
    layout->addWidget(stepper, 0, Qt::AlignVCenter);
    layout->addStretch();

    connect(m_up, &QToolButton::clicked, this, [this] { stepMinute(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepMinute(-1); });
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        if (onDateChange)
            onDateChange(dateValue());
    });
    connect(m_field, &QLineEdit::editingFinished, this, &NimboDateTimePicker::editingEnded);
}

std::optional<QDateTime> NimboDateTimePicker::dateValue() const
{
    const QString text = m_field->text();
    if (lastDate && m_format.string(*lastDate) == text)
        return lastDate;
    return m_format.parse(text);
}

std::optional<int> NimboDateTimePicker::minuteOfDay() const
{
    const std::optional<QDateTime> date = dateValue();
    if (!date)
        return std::nullopt;
    const QTime time = date->toTimeZone(m_format.timeZone).time();
    return time.hour() * 60 + time.minute();
}

void NimboDateTimePicker::syncDate(const QDateTime &date)
{
    const std::optional<QDateTime> shown = dateValue();
    if (shown && m_format.string(*shown) == m_format.string(date))
        return;
    lastDate = date;
    m_field->setText(m_format.string(date));
}

void NimboDateTimePicker::editingEnded()
{
    if (const std::optional<QDateTime> date = dateValue()) {
        lastDate = date;
        m_field->setText(m_format.string(*date));
    }
}

void NimboDateTimePicker::stepMinute(int step)
{
    const std::optional<QDateTime> date = dateValue();
    if (!date)
        return;
    const QDateTime moved = date->addSecs(qint64(step) * 60);
    lastDate = moved;
    m_field->setText(m_format.string(moved));
    if (onDateChange)
        onDateChange(moved);
}

#include "main/settings/NimboStepper.h"

#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

NimboStepper::NimboStepper(QWidget *parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    auto *arrows = new QVBoxLayout(this);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    for (QToolButton *button : {m_up, m_down}) {
        button->setArrowType(button == m_up ? Qt::UpArrow : Qt::DownArrow);
        button->setFixedSize(15, 11);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        arrows->addWidget(button);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateArrows();
}

void NimboStepper::setValue(int value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
    updateArrows();
}

void NimboStepper::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    setValue(m_value);
}

void NimboStepper::step(int direction)
{
    const int next = std::clamp(m_value + direction, m_minimum, m_maximum);
    if (!isEnabled() || next == m_value)
        return;
    m_value = next;
    updateArrows();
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

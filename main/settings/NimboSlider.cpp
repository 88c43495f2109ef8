/*
 * Replaces QSlider's mouse handling with a mapping from pointer position to whole values, and
 * reports user edits through valueSelected. A press only records the grab offset; moves and the
 * release pass their position to selectValue, which places it within thumbTravel. Keys and the
 * wheel stay with QSlider, and comparing the value before and after tells whether to report.
 */
#include "main/settings/NimboSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

NimboSlider::NimboSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent) {}

NimboSlider::NimboSlider(int value, int minimum, int maximum, QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(minimum, maximum);
    setValue(value);
}

QRectF NimboSlider::thumbTravel() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const qreal halfThumb = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).width() / 2.0;
    const QRectF bounds(rect());
    // The limit stops the band from inverting in a slider narrower than its thumb; its width is
    // then 0 and selectValue ignores the pointer.
    const qreal inset = std::min(bounds.width() / 2, halfThumb);
    return bounds.adjusted(inset, 0, -inset, 0);
}

void NimboSlider::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!isEnabled())
        return;
    m_didDrag = false;
    const QRectF travel = thumbTravel();
    const qreal span = maximum() - minimum();
    const qreal thumbCentre = travel.left() + (span > 0 ? (value() - minimum()) * travel.width() / span : 0);
    const qreal d = event->position().x() - thumbCentre;
    // With the thumb centre at 100, a press at 104 stores 4, so a move to 124 selects for 120 and
    // the thumb does not jump.
    m_dragOffset = std::abs(d) <= 10 ? d : 0;
}

void NimboSlider::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!isEnabled())
        return;
    m_didDrag = true;
    selectValue(event->position().x() - m_dragOffset);
}

void NimboSlider::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!isEnabled())
        return;
    selectValue(m_didDrag ? event->position().x() - m_dragOffset : event->position().x());
}

void NimboSlider::selectValue(qreal x)
{
    // 1.
    const QRectF travel = thumbTravel();
    if (travel.width() <= 0)
        return;
    // 2.
    qreal t = (x - travel.left()) / travel.width();
    t = t > 0 ? std::min<qreal>(t, 1) : 0;
    // 3.
    const int v = int(std::round(minimum() + (maximum() - minimum()) * t));
    // 4.
    if (v == value())
        return;
    // 5.
    setValue(v);
    emit valueSelected(v);
}

void NimboSlider::keyPressEvent(QKeyEvent *event)
{
    const int before = value();
    QSlider::keyPressEvent(event);
    if (value() != before)
        emit valueSelected(value());
}

void NimboSlider::wheelEvent(QWheelEvent *event)
{
    const int before = value();
    QSlider::wheelEvent(event);
    if (value() != before)
        emit valueSelected(value());
}

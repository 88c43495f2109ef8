/*
 * Draws a slider and turns mouse input into a value, with NimboBrightnessScale mapping between
 * values and fractions of the track. A press only notes the pointer and the value; a move makes it
 * a drag that goes through adjust, and the release ends the drag or handles the press as a click.
 * setRange and setValue never emit changed, adjust and the release do.
 */
#include "main/displays/NimboBrightnessSlider.h"

#include "main/displays/NimboBrightnessScale.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

NimboBrightnessSlider::NimboBrightnessSlider(QWidget *parent) : QWidget(parent)
{
    setMinimumWidth(80);
    setFixedHeight(24);
    setFocusPolicy(Qt::NoFocus);
}

void NimboBrightnessSlider::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum is raised to it, because std::clamp needs ordered bounds.
    m_maximum = std::max(minimum, maximum);
    m_value = std::clamp(m_value, m_minimum, m_maximum);
    update();
}

void NimboBrightnessSlider::setValue(int value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
    update();
}

// The knob's centre for a value. The track is inset by half a knob at both ends, so the knob stays
// inside the widget.
double NimboBrightnessSlider::position(double value) const
{
    const double half = kKnob / 2.0;
    const double track = std::max(0, width() - kKnob);
    return half + NimboBrightnessScale::fraction(value, NimboBrightnessScale::ticks(m_minimum, m_maximum)) * track;
}

void NimboBrightnessSlider::adjust(double x)
{
    const double half = kKnob / 2.0;
    const double track = std::max(0, width() - kKnob);
    // The inverse of position: at width 139 the track is 119 long, so x 10 gives 0, 69.5 gives 0.5
    // and 129 gives 1. Below one pixel of track the division is left out.
    const double p = std::clamp(track >= 1 ? (x - half) / track : x - half, 0.0, 1.0);
    const int v = int(std::round(NimboBrightnessScale::value(p, NimboBrightnessScale::ticks(m_minimum, m_maximum))));
    const int next = m_dragging ? v : NimboBrightnessScale::snapped(v, m_minimum, m_maximum);
    if (next == m_value)
        return;
    setValue(next);
    if (!(commitsOnRelease && m_origin))
        emit changed();
}

void NimboBrightnessSlider::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    const double x = event->position().x();
    double offset = x - position(m_value);
    if (std::fabs(offset) > kKnob / 2.0)
        offset = 0; // a click beside the knob centres it under the pointer
    m_origin = DragOrigin{x, offset, m_value};
    m_dragging = false;
}

void NimboBrightnessSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!isEnabled() || !m_origin || !(event->buttons() & Qt::LeftButton))
        return;
    // Set before adjust, which then takes the raw value instead of snapping to a tick.
    m_dragging = true;
    adjust(event->position().x() - m_origin->offset);
}

void NimboBrightnessSlider::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    if (!m_origin)
        return;
    const DragOrigin origin = *m_origin;
    if (isEnabled()) {
        if (m_dragging) {
            // Snapping happens only now, at the end of the drag. With commitsOnRelease, changed is
            // emitted only if the value differs from the one at the press.
            setValue(NimboBrightnessScale::snapped(m_value, m_minimum, m_maximum));
            m_dragging = false;
            m_origin.reset();
            if (!(commitsOnRelease && m_value == origin.value))
                emit changed();
        } else {
            // Reset before adjust, which would otherwise stay silent under commitsOnRelease; a
            // click has no later release to report it.
            m_origin.reset();
            adjust(origin.x);
        }
    }
    m_origin.reset();
    m_dragging = false;
}

void NimboBrightnessSlider::hideEvent(QHideEvent *event)
{
    // A widget hidden in mid-drag may get no release, so the drag is dropped here.
    m_origin.reset();
    m_dragging = false;
    QWidget::hideEvent(event);
}

void NimboBrightnessSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor label = palette().color(QPalette::WindowText);
    const bool on = isEnabled();
    const double h = std::min(6, height());
    const double y = (height() - h) / 2;
    const double x0 = position(m_minimum), x1 = position(m_maximum), knob = position(m_value);
    QColor track = label;
    track.setAlphaF(on ? 0.13 : 0.09);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(x0, y, x1 - x0, h), h / 2, h / 2);
    QColor fill = label;
    fill.setAlphaF(on ? 0.16 : 0.08);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(x0, y, std::max(0.0, knob - x0), h), h / 2, h / 2);
    const QList<int> ticks = NimboBrightnessScale::ticks(m_minimum, m_maximum);
    for (qsizetype i = 1; i + 1 < ticks.size(); ++i) {
        const double tx = position(ticks[i]);
        if (std::fabs(tx - knob) <= kKnob / 2.0)
            continue;
        QColor dot = label;
        dot.setAlphaF(!on ? 0.1 : ticks[i] < m_value ? 0.24 : 0.18);
        p.setBrush(dot);
        p.drawEllipse(QPointF(tx, height() / 2.0), 1.5, 1.5);
    }
    p.setBrush(on ? palette().color(QPalette::Button) : palette().color(QPalette::Window));
    p.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
    p.drawEllipse(QPointF(knob, height() / 2.0), kKnob / 2.0 - 1, kKnob / 2.0 - 1);
    if (on && ticks.size() > 2 && ticks.mid(1, ticks.size() - 2).contains(m_value)) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 77));
        p.drawEllipse(QPointF(knob, height() / 2.0), 1.75, 1.75);
    }
}

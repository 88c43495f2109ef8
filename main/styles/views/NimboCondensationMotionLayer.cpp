/*
 * Animates droplets by sampling one keyframe track per sprite from the seconds since construction,
 * wrapped to a shared cycle. A single-shot timer runs tick, which marks the old and new sprite
 * areas for repaint and lets schedule pick the next delay; painting samples the track again by
 * itself. Because the state follows the clock and not a frame count, late frames or a spell hidden
 * skip steps without slowing the motion.
 */
#include "main/styles/views/NimboCondensationMotionLayer.h"

#include <QEasingCurve>
#include <QPaintEvent>
#include <QPainter>

#include <array>
#include <cmath>

namespace {

constexpr double frameInterval = 1.0 / 30.0;

template<typename T>
T lerp(const T &a, const T &b, double f)
{
    return a + (b - a) * f;
}

// Starts from rest and gathers speed, so a droplet breaks loose slowly. Built once and shared by
// all layers.
const QEasingCurve &easeIn()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

} // namespace

NimboCondensationMotionLayer::NimboCondensationMotionLayer(QList<Sprite> sprites, double cycle, Clock &clock, QWidget *parent)
    : QWidget(parent), m_sprites(std::move(sprites)), m_cycle(cycle), m_clock(clock), m_start(clock.uptime()),
      m_timer(clock.createTimer())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Each tick arms the next, since the delay switches between the frame interval and a longer
    // sleep.
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, &NimboCondensationMotionLayer::tick);
    schedule();
}

double NimboCondensationMotionLayer::elapsed() const
{
    return std::max(0.0, m_clock.uptime() - m_start);
}

NimboCondensationMotionLayer::Frame NimboCondensationMotionLayer::frame(int index, double seconds) const
{
    const Sprite &s = m_sprites.at(index);
    const double S = s.slideTime, D = m_cycle;
    // Keyframes hang off the slide start S: fade in, hold, stretch, slide for 1.8 s, shrink, fade
    // out. With S = 5 in a 12 s cycle, t = 5.9 gives k = 4 and f = 0.5, so opacity 0.81 and
    // vertical scale 1.22.
    const std::array<double, 9> times = {0, S - 1.15, S - 0.65, S - 0.3, S, S + 1.8, S + 2.25, S + 3.05, D};
    const std::array<double, 9> opacity = {0, 0, 0.86, 0.86, 0.86, 0.76, 0.7, 0, 0};
    const std::array<double, 9> scale = {0.87, 0.87, 1.0, 1.0, 1.25, 1.19, 0.84, 0.84, 0.84};
    const QPointF P = s.position, Q = s.position + QPointF(1, s.slide);

    const double t = std::fmod(std::max(seconds, 0.0), D);
    int k = 0;
    while (k < 7 && t >= times[k + 1])
        ++k;
    // A cycle ending exactly at S + 3.05 leaves a last span of zero; f = 1 then avoids the
    // division.
    const double span = times[k + 1] - times[k];
    const double f = span > 0 ? std::clamp((t - times[k]) / span, 0.0, 1.0) : 1.0;

    Frame result;
    result.opacity = lerp(opacity[k], opacity[k + 1], f);
    result.scaleY = lerp(scale[k], scale[k + 1], f);
    if (k < 4)
        result.position = P;
    else if (k == 4)
        result.position = lerp(P, Q, easeIn().valueForProgress(f));
    else
        result.position = Q;
    return result;
}

QRectF NimboCondensationMotionLayer::spriteRect(int index, const Frame &f) const
{
    const double side = m_sprites.at(index).side;
    return QRectF(f.position.x() - side / 2, f.position.y() - side * f.scaleY / 2, side, side * f.scaleY);
}

void NimboCondensationMotionLayer::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double now = elapsed();
    for (int i = 0; i < m_sprites.size(); ++i) {
        const Frame f = frame(i, now);
        if (f.opacity <= 0)
            continue;
        const QRectF target = spriteRect(i, f);
        if (!target.intersects(event->rect()))
            continue;
        painter.setOpacity(f.opacity);
        painter.drawImage(target, m_sprites.at(i).image);
    }
}

void NimboCondensationMotionLayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    schedule();
}

void NimboCondensationMotionLayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void NimboCondensationMotionLayer::tick()
{
    const double now = elapsed();
    // The old areas must be collected before m_lastRects is rebuilt, or a moving droplet would
    // leave a trail.
    QRegion dirty;
    for (const QRectF &r : std::as_const(m_lastRects))
        dirty += r.toAlignedRect().adjusted(-1, -1, 1, 1);
    m_lastRects.clear();
    for (int i = 0; i < m_sprites.size(); ++i) {
        const Frame f = frame(i, now);
        if (f.opacity > 0)
            m_lastRects.append(spriteRect(i, f));
    }
    for (const QRectF &r : std::as_const(m_lastRects))
        dirty += r.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (!dirty.isEmpty())
        update(dirty);
    schedule();
}

// Frames run at 30 per second while a droplet shows; otherwise the timer
// sleeps until the next droplet starts to form.
void NimboCondensationMotionLayer::schedule()
{
    if (isHidden()) {
        m_timer->stop();
        return;
    }
    const double now = elapsed();
    const double t = std::fmod(now, m_cycle);
    double wait = m_cycle;
    bool visible = false;
    for (const Sprite &s : std::as_const(m_sprites)) {
        const double begin = s.slideTime - 1.15, end = s.slideTime + 3.05;
        if (t >= begin && t < end) {
            visible = true;
            break;
        }
        // Past its start, a droplet is next due in the following cycle: begin 3.85 and t = 10 in a
        // 12 s cycle give 5.85 s.
        wait = std::min(wait, t < begin ? begin - t : m_cycle - t + begin);
    }
    // Leftover rects keep frames coming even if the last droplet's time runs out between tick and
    // here, so its final area is repainted before the long sleep.
    m_framing = visible || !m_lastRects.isEmpty();
    const double delay = m_framing ? frameInterval : std::max(wait, 0.001);
    m_timer->start(qint64(std::ceil(delay * 1000)));
}

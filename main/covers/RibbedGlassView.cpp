/*
 * Paints a tinted, ribbed pane and keeps a child widget for moving droplets in step with it.
 * Painting runs through draw(), which covers just the dirty rectangle and holds on to the
 * condensation scene between calls. Apart from that, syncMotionLayer() runs again on resize, show,
 * hide, a change of the droplet switch and a change of the accessibility options. It decides from
 * the state at that moment whether the layer stays, is replaced or goes.
 */
#include "main/covers/RibbedGlassView.h"

#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboCondensationMotionLayer.h"
#include "main/styles/views/NimboGlassCondensation.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

RibbedGlassView::RibbedGlassView(const Parameters &parameters, Clock &clock, QWidget *parent)
    : QWidget(parent), m_parameters(parameters), m_clock(clock)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this,
            &RibbedGlassView::syncMotionLayer);
}

void RibbedGlassView::setRendersAnimatedDroplets(bool on)
{
    if (on == m_rendersAnimatedDroplets)
        return;
    m_rendersAnimatedDroplets = on;
    syncMotionLayer();
}

QList<double> RibbedGlassView::ribPositions(double minX, double maxX, double pitch)
{
    QList<double> xs;
    // Written as a negation so that a NaN pitch is turned away too, as in the loop test below.
    if (!(pitch > 0))
        return xs;
    // Ribs sit on multiples of the pitch, not at minX, so a partial repaint meets the ribs already
    // on screen: pitch 40 with a range of 50 to 130 gives 40, 80 and 120.
    const double x0 = std::floor(minX / pitch) * pitch;
    for (int i = 0;; ++i) {
        // Worked out from the index instead of adding the pitch repeatedly, so rounding errors do
        // not build up across the view.
        const double x = std::fma(double(i), pitch, x0);
        if (!(x < maxX))
            break;
        xs.append(x);
    }
    return xs;
}

double RibbedGlassView::ribAlpha(double x, double pitch, double minX, double width)
{
    // The rib's centre as a fraction of the view. Both waves are brought to 0…1 and weighted 0.6
    // and 0.4: two crests give 1 · 0.88 + 0.12 = 1, two troughs 0.12.
    const double u = (x + pitch / 2 - minX) / width;
    const double c1 = std::cos(2 * M_PI * (u - 0.2));
    const double c2 = std::cos(4 * M_PI * (u - 0.28));
    return (0.6 * (0.5 * c1 + 0.5) + 0.4 * (0.5 * c2 + 0.5)) * 0.88 + 0.12;
}

void RibbedGlassView::draw(QPainter &painter, const QRectF &bounds, const QRectF &dirty) const
{
    const Parameters &p = m_parameters;
    // Base tint.
    painter.fillRect(dirty, p.color.blended(0.18, NimboColor::black()).toQColor(std::clamp(1 - p.transparency, 0.0, 1.0)));

    // Ribs.
    if (p.textureStrength > 0 && p.pitch > 0) {
        // At the default strength of 0.5 this is 1 and the stops keep the alphas written below.
        const double s = 2 * p.textureStrength;
        const NimboColor highlight = p.color.blended(0.38, NimboColor::white());
        auto black = [](double a) { return QColor::fromRgbF(0, 0, 0, float(std::clamp(a, 0.0, 1.0))); };
        auto light = [&](double a) { return highlight.toQColor(std::clamp(a, 0.0, 1.0)); };
        QGradientStops stops{{0, Qt::transparent},  {0.13, black(0.07 * s)}, {0.24, black(0.14 * s)},
                             {0.42, black(0.03 * s)}, {0.65, light(0.11 * s)}, {0.83, light(0.04 * s)},
                             {1.0, Qt::transparent}};
        for (const double x : ribPositions(dirty.left(), dirty.right(), p.pitch)) {
            painter.save();
            // Measured against the whole view, not the dirty part, so a rib keeps its brightness
            // however the repaint is cut.
            painter.setOpacity(ribAlpha(x, p.pitch, bounds.left(), bounds.width()));
            painter.setClipRect(QRectF(x, dirty.top(), p.pitch, dirty.height()));
            QLinearGradient gradient(QPointF(x, 0), QPointF(x + p.pitch, 0));
            gradient.setStops(stops);
            gradient.setSpread(QGradient::PadSpread);
            painter.fillRect(QRectF(x, dirty.top(), p.pitch, dirty.height()), gradient);
            painter.restore();
        }
    }

    if (p.showsCondensation) {
        // The bounds are a sufficient key: m_parameters is const, so the amount cannot change
        // under a kept scene.
        if (!m_condensation || m_condensation->bounds() != bounds)
            m_condensation.emplace(bounds, p.condensationAmount);
        m_condensation->draw(painter, dirty);
    }
}

void RibbedGlassView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    draw(painter, rect(), event->rect());
}

void RibbedGlassView::syncMotionLayer()
{
    const bool wanted = m_parameters.showsCondensation && m_parameters.animatesCondensation && m_rendersAnimatedDroplets
        && window() && window()->isVisible() && !NimboAccessibilityDisplayOptions::shared().shouldReduceMotion();
    const double scale = window() ? window()->devicePixelRatioF() : 1;
    // The layer is made for one size and one pixel ratio; a change of either means a new layer.
    if (wanted && m_motionLayer && m_motionLayer->geometry() == rect() && m_motionLayer->devicePixelRatioF() == scale)
        return;
    if (m_motionLayer) {
        // Called from show and hide events: the layer goes once they are delivered.
        m_motionLayer->hide();
        m_motionLayer->deleteLater();
    }
    // Cleared at once, since the QPointer would go on pointing to the old layer until its deferred
    // deletion.
    m_motionLayer = nullptr;
    if (!wanted)
        return;
    m_motionLayer = NimboGlassCondensation::makeMotionLayer(QRectF(rect()), m_parameters.condensationAmount, scale, m_clock, this);
    if (m_motionLayer) {
        m_motionLayer->setGeometry(rect());
        m_motionLayer->show();
    }
}

void RibbedGlassView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncMotionLayer();
}

void RibbedGlassView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncMotionLayer();
}

void RibbedGlassView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncMotionLayer();
}

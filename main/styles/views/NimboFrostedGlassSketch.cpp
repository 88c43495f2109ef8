/*
 * Paints a small sketch of frosted glass: a slanted three-colour gradient, then three faint bars
 * that vanish as the strength rises to 1.
 */
#include "main/styles/views/NimboFrostedGlassSketch.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace NimboFrostedGlassSketch {

void drawGlass(QPainter &painter, const QRectF &r)
{
    const double angle = qDegreesToRadians(24.0);
    const QPointF c = r.center();
    // Half the rectangle's extent along the slanted axis, so the end colours land on the lower
    // left and upper right corners; a 100 by 100 square gives about 66.
    const double half = (std::abs(std::cos(angle)) * r.width() + std::abs(std::sin(angle)) * r.height()) / 2;
    const QPointF d(std::cos(angle) * half, -std::sin(angle) * half);
    QLinearGradient gradient(c - d, c + d);
    gradient.setColorAt(0, QColor::fromRgbF(0.30f, 0.37f, 0.58f));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.30f, 0.53f, 0.57f));
    gradient.setColorAt(1, QColor::fromRgbF(0.65f, 0.50f, 0.64f));
    painter.fillRect(r, gradient);
}

double barAlpha(double strength)
{
    // The cap at 1 keeps the power's base from going negative. Strength 0.5 yields an alpha near
    // 0.029; 1 yields 0, and draw then stops after the glass.
    const double k = strength > 0 ? std::pow(1 - std::min(strength, 1.0), 2.55) : 1;
    return 0.17 * k;
}

void draw(QPainter &painter, const QRectF &r, double strength)
{
    drawGlass(painter, r);
    const double alpha = barAlpha(strength);
    if (alpha <= 0)
        return;
    const double W = r.width();
    const double H = r.height();
    const QColor colors[] = {Qt::white, Qt::black, Qt::white};
    for (int i = 0; i < 3; ++i) {
        QColor c = colors[i];
        c.setAlphaF(alpha);
        const double h = std::max(0.018 * H, 3.0);
        // Measured up from the bottom edge, so later bars sit higher.
        const double y = (0.24 + 0.16 * i) * H;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(r.left() + 0.16 * W, r.top() + H - y - h, (0.42 - 0.07 * i) * W, h), 2, 2);
        painter.fillPath(bar, c);
    }
}

} // namespace NimboFrostedGlassSketch

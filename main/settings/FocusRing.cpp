/*
 * Chooses a ring colour by the WCAG contrast ratio with the fill and draws the ring inside a
 * rectangle.
 */
#include "main/settings/FocusRing.h"

#include "main/styles/NimboColor.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) { return NimboColor{c.redF(), c.greenF(), c.blueF()}.relativeLuminance(); };
    const double la = luminance(a), lb = luminance(b);
    // Ranges from 1 (equal luminance) to 21 (black and white: 1.05 / 0.05), whichever colour comes
    // first.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

QColor FocusRing::colourOn(const QColor &fill, const QColor &preferred)
{
    if (contrast(preferred, fill) >= 3)
        return preferred;
    return contrast(Qt::black, fill) >= contrast(Qt::white, fill) ? QColor(Qt::black) : QColor(Qt::white);
}

void FocusRing::draw(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so the ring covers 3 to 5 units inside the edge.
    painter.drawRoundedRect(rect.adjusted(4, 4, -4, -4), 3, 3);
    painter.restore();
}

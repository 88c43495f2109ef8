#include "main/shell/PaintBands.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

void PaintBands::paint(QPainter &painter, const QRegion &region, int deviceRows,
                       const std::function<void(const QRect &band)> &paint)
{
    const double dpr = painter.device() ? std::max(painter.device()->devicePixelRatioF(), 1.0) : 1.0;
    // A band that starts between device rows touches one more.
    const int rows = std::max(1, int(std::floor(deviceRows / dpr)) - (dpr > 1 ? 1 : 0));
    // A band across several rectangles of the region, clipped to them, holds
    // a span for each on every row.
    for (const QRect &rect : region) {
        for (int top = rect.top(); top <= rect.bottom(); top += rows) {
            const QRect band(rect.left(), top, rect.width(), std::min(rows, rect.bottom() + 1 - top));
            painter.save();
            painter.setClipRect(band, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
            paint(band);
            painter.restore();
        }
    }
}

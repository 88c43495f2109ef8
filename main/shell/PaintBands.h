#pragma once

#include <QRect>

#include <functional>

class QPainter;
class QRegion;

// Qt's raster engine hands every blend of 96 spans or more (a span: a run of
// pixels on one row) to its thread pool, waking the pooled threads. Views that
// repaint once a second during a rest paint in horizontal bands, each clipped
// to one rectangle of what is repainted and short enough to stay on the
// painting thread; the pixels are the same.
namespace PaintBands {

// Rows of the device a band may hold: one span a row (a rectangle, an image),
// or the dozens of an antialiased shape's edges.
inline constexpr int kPlainRows = 94;
inline constexpr int kShapeRows = 2;

// Calls `paint` with each band of `region` (the painter's coordinates), the
// painter clipped to that band meanwhile.
void paint(QPainter &painter, const QRegion &region, int deviceRows, const std::function<void(const QRect &band)> &paint);

} // namespace PaintBands

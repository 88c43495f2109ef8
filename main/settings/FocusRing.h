#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The keyboard focus's ring on the settings' own controls, where the
// style's frame, drawn in the highlight, is lost on what it surrounds.
namespace FocusRing {
// `preferred` where it stands 3:1 from `fill`, else black or white,
// whichever stands out more.
QColor colourOn(const QColor &fill, const QColor &preferred);
// A 2-point rounded ring inside `rect`.
void draw(QPainter &painter, const QRectF &rect, const QColor &colour);
} // namespace FocusRing

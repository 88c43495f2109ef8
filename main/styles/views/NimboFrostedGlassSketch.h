#pragma once

#include <QRectF>

class QPainter;

// The frosted glass the style previews draw: a fixed teal-to-plum gradient
// standing in for a screen, and three bars standing in for the lines of its
// windows, which fade as the frost grows. A frosted cover draws the same
// where the desktop neither blurs behind it nor lends its picture, so that
// the cover looks as its preview does.
namespace NimboFrostedGlassSketch {

// The gradient alone, at 24 degrees upward from the x axis (ribbed glass
// lies over it too).
void drawGlass(QPainter &painter, const QRectF &rect);
// Alpha of the bars for a frost strength: what the frost's opacity leaves.
double barAlpha(double strength);
// The gradient with the bars of a frost strength over it.
void draw(QPainter &painter, const QRectF &rect, double strength);

} // namespace NimboFrostedGlassSketch

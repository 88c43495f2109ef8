#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QTransform>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class QPaintDevice;

// Drawing aids the cover artwork shares: fonts sized in view points, soft
// shadows and transparency layers (painted offscreen, then composited).
namespace NimboArtworkPainter {

// `base` at `size` view points (fractional sizes allowed) when drawn on
// `device`, whose resolution decides the point size; without a device, on
// the primary screen.
QFont sized(QFont base, double size, const QPaintDevice *device = nullptr);
QFont systemFont(double size, QFont::Weight weight, const QPaintDevice *device = nullptr);
// The resolution fonts are resolved at on `device` (the primary screen's without one).
int fontDpi(const QPaintDevice *device);
// The size of `device` in the coordinates a painter on it starts with.
QSizeF logicalSize(const QPaintDevice &device);

struct Shadow
{
    QColor color;        // alpha included
    QPointF offset;      // device-independent screen points, y down
    double blur = 0;     // screen points
};

// Runs `paint` (in the painter's current coordinates, confined to `rect`)
// and composites the result over a blurred, tinted copy moved by the shadow
// offset. Offset and blur ignore the painter's scale.
void withShadow(QPainter &painter, const QRectF &rect, const Shadow &shadow, const std::function<void(QPainter &)> &paint);

// A shadowed shape kept between paints, for artwork painted again beneath
// or around without changing (a clock over an animated background): reused
// while the caller's key for what the shape shows, the shadow, the painter's
// transform and its target stay the same.
struct ShadowedShapeCache
{
    QString key;
    QTransform world;
    double dpr = 0;
    QSizeF target;
    int hints = 0;
    QRgb color = 0;
    QPointF offset;
    double blur = 0;
    QRectF rect;
    QImage content;
    QImage tinted;
    QRect deviceRect;
};

// withShadow with the shape's images kept in `cache` under `key`.
void withShadow(QPainter &painter, const QRectF &rect, const Shadow &shadow, const std::function<void(QPainter &)> &paint,
                ShadowedShapeCache &cache, const QString &key);

// A shadow kept between frames for a shape that only moves: valid while the
// painter's scale, the shape's size and the shadow stay the same.
struct ShadowCache
{
    QTransform linear;
    double dpr = 0;
    QSizeF size;
    QRgb color = 0;
    double blur = 0;
    QImage image;
    QPointF topLeft;
};

// Like withShadow for a shape whose shadow can be reused: paints the cached
// shadow, then `paint` directly.
void withCachedShadow(QPainter &painter, const QRectF &rect, const Shadow &shadow, const std::function<void(QPainter &)> &paint,
                      ShadowCache &cache);

// Runs `paint` into an offscreen layer over `rect` and composites it at
// `opacity`, so overlapping strokes and shadows do not add up.
void inLayer(QPainter &painter, const QRectF &rect, double opacity, const std::function<void(QPainter &)> &paint);

// A run of text with uniform font, colour and kern.
struct TextRun
{
    QString text;
    QFont font;
    QColor color;
};

// Size of runs set side by side on one baseline (width: advances; height:
// the tallest ascent plus the deepest descent), measured as they will be
// drawn on `device`.
QSizeF measure(const QList<TextRun> &runs, const QPaintDevice *device = nullptr);
// Draws runs with their top-left corner at `topLeft`.
void drawRuns(QPainter &painter, QPointF topLeft, const QList<TextRun> &runs);
// What drawRuns at `topLeft` on `device` inks, within `slack` either way: a
// shadow's layers need cover no more than that, and a clock's line box holds
// much empty space above and below its digits.
QRectF inkBounds(const QList<TextRun> &runs, QPointF topLeft, const QPaintDevice *device, double slack);
// What runs show, as a key for ShadowedShapeCache.
QString keyOf(const QList<TextRun> &runs);


} // namespace NimboArtworkPainter

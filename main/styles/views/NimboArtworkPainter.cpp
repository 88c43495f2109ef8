/*
 * Paints text and shapes with soft shadows or group opacity by rendering them into offscreen
 * images and compositing those with the painter's transform reset. makeOffscreen() sizes a layer,
 * paintInto() replays the caller's painting in it, and tintedBlur() turns its alpha into a shadow.
 * The two shadow caches differ in what makes them stale: withShadow() keeps shape and shadow for
 * one exact placement, while withCachedShadow() keeps the shadow alone and lets the shape move.
 * The text helpers share one layout rule, runs side by side on a common baseline.
 */
#include "main/styles/views/NimboArtworkPainter.h"

#include "main/styles/views/NimboBoxBlur.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <vector>

namespace NimboArtworkPainter {

int fontDpi(const QPaintDevice *device)
{
    if (device && device->logicalDpiY() > 0)
        return device->logicalDpiY();
    // What QFontMetricsF and QImage use without a device.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->logicalDotsPerInchY() > 0 ? qRound(screen->logicalDotsPerInchY()) : 96;
}

// Qt resolves point sizes at the logical resolution of the device painted
// on; artwork sizes are view points, one logical pixel each.
QFont sized(QFont base, double size, const QPaintDevice *device)
{
    // A point is 1/72 inch, so size 16 at 96 dpi becomes 12 points, which draws 16 logical pixels
    // high. The lower bound is there because Qt refuses point sizes of zero or less.
    base.setPointSizeF(std::max(size, 0.1) * 72.0 / fontDpi(device));
    return base;
}

QFont systemFont(double size, QFont::Weight weight, const QPaintDevice *device)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
    return sized(font, size, device);
}

QSizeF logicalSize(const QPaintDevice &device)
{
    // A widget reports its size in logical pixels already; images and
    // pixmaps report device pixels.
    if (device.devType() == QInternal::Widget)
        return QSizeF(device.width(), device.height());
    // An image 800 pixels wide with a ratio of 2 is 400 logical units wide.
    const double dpr = device.devicePixelRatioF() > 0 ? device.devicePixelRatioF() : 1.0;
    return QSizeF(device.width() / dpr, device.height() / dpr);
}

namespace {

// Text painted into an offscreen image resolves its fonts as it would on
// the target it is composited onto.
void matchFontResolution(QImage &image, const QPaintDevice *target)
{
    // QImage stores its resolution per metre, and an inch is 0.0254 m: 96 dpi becomes 3780.
    // Without this, point sizes worked out for the target would come out at another pixel size in
    // the layer.
    const int dotsPerMeter = qRound(fontDpi(target) / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
}

// `reuse` when it has the size, format and resolution wanted (its pixels as
// they were), else a new image: a seconds clock's shadow is made anew each
// second at the same size, and taking new images for it each time leaves the
// heap fragmented.
QImage imageFor(QImage &&reuse, QSize size, QImage::Format format, double dpr)
{
    if (reuse.size() == size && reuse.format() == format && reuse.devicePixelRatio() == dpr)
        return std::move(reuse);
    QImage image(size, format);
    image.setDevicePixelRatio(dpr);
    return image;
}

// The image stays null when the area is empty, so callers test it before painting.
struct Offscreen
{
    QImage image;
    QRect deviceRect; // logical device coordinates
};

// An image covering `rect` (current coordinates) grown by `margin` device
// points, and a painter on it with the same transform; `reuse` as imageFor.
Offscreen makeOffscreen(QPainter &painter, const QRectF &rect, double margin, QImage &&reuse = {})
{
    Offscreen result;
    const QTransform world = painter.worldTransform();
    QRectF device = world.mapRect(rect).adjusted(-margin, -margin, margin, margin);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (const QPaintDevice *target = painter.device()) {
        // Nothing outside the target can show; keep the layer no larger.
        const QRectF visible(QPointF(0, 0), logicalSize(*target));
        // The visible area is grown by the margin too, so that a shape just past the edge can
        // still blur into view.
        device &= visible.adjusted(-margin, -margin, margin, margin);
    }
    // Rounds outwards to whole logical pixels, so no partly covered edge is lost.
    result.deviceRect = device.toAlignedRect();
    if (result.deviceRect.isEmpty())
        return result;
    result.image = imageFor(std::move(reuse), (QSizeF(result.deviceRect.size()) * dpr).toSize(),
                            QImage::Format_ARGB32_Premultiplied, dpr);
    matchFontResolution(result.image, painter.device());
    // A reused image still holds the previous painting, which would show through without this.
    result.image.fill(Qt::transparent);
    return result;
}

// Needs a non-null image. The inner painter ends when this returns, so the image is then free to
// be read or moved.
void paintInto(Offscreen &off, QPainter &painter, const std::function<void(QPainter &)> &paint)
{
    QPainter inner(&off.image);
    inner.setRenderHints(painter.renderHints());
    inner.translate(-off.deviceRect.topLeft());
    // The world transform is combined in front of the translation, so it applies first. With the
    // layer at (40, 20), a point that maps to (50, 25) on the target lands at (10, 5) in the
    // layer.
    inner.setTransform(painter.worldTransform(), true);
    paint(inner);
}

} // namespace

// Returns one byte per pixel, row by row without padding. The image must have a 32-bit format,
// since its rows are read as QRgb, and `radius` is in image pixels, not logical ones.
std::vector<quint8> blurredAlpha(const QImage &image, double radius)
{
    const int w = image.width(), h = image.height();
    std::vector<quint8> plane(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            plane[size_t(y) * size_t(w) + size_t(x)] = quint8(qAlpha(row[x]));
    }
    NimboBoxBlur::blurPlane(plane, w, h, radius);
    return plane;
}

// The shadow is one colour: only the coverage needs blurring. `reuse` as
// imageFor.
QImage tintedBlur(const QImage &content, const Shadow &shadow, QImage &&reuse = QImage())
{
    // The blur is given in screen points: 4 at a ratio of 2 blurs by 8 image pixels.
    const std::vector<quint8> coverage = blurredAlpha(content, shadow.blur * content.devicePixelRatio());
    const QRgb colour = shadow.color.rgba();
    const int red = qRed(colour), green = qGreen(colour), blue = qBlue(colour), alpha = qAlpha(colour);
    if (red == 0 && green == 0 && blue == 0) {
        // A black shadow is its coverage alone, which paints as black: a
        // quarter of the memory of tinted pixels, kept as long as the clock.
        QImage mask = imageFor(std::move(reuse), content.size(), QImage::Format_Alpha8, content.devicePixelRatio());
        for (int y = 0; y < mask.height(); ++y) {
            quint8 *row = mask.scanLine(y);
            const quint8 *in = coverage.data() + size_t(y) * size_t(mask.width());
            for (int x = 0; x < mask.width(); ++x)
                row[x] = quint8((in[x] * alpha + 127) / 255);
        }
        return mask;
    }
    QImage tinted = imageFor(std::move(reuse), content.size(), QImage::Format_ARGB32_Premultiplied,
                             content.devicePixelRatio());
    for (int y = 0; y < tinted.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(tinted.scanLine(y));
        const quint8 *in = coverage.data() + size_t(y) * size_t(tinted.width());
        for (int x = 0; x < tinted.width(); ++x) {
            const int a = (in[x] * alpha + 127) / 255;
            // The format is premultiplied, so each channel is scaled by the pixel's final alpha:
            // red 200 at alpha 102 is stored as 80.
            row[x] = qRgba((red * a + 127) / 255, (green * a + 127) / 255, (blue * a + 127) / 255, a);
        }
    }
    return tinted;
}

void withCachedShadow(QPainter &painter, const QRectF &rect, const Shadow &shadow, const std::function<void(QPainter &)> &paint,
                      ShadowCache &cache)
{
    if (shadow.color.alphaF() <= 0) {
        paint(painter);
        return;
    }
    const QTransform world = painter.worldTransform();
    // The translation is left out, so moving the shape keeps the cache valid while scaling or
    // rotating it does not.
    const QTransform linear(world.m11(), world.m12(), world.m21(), world.m22(), 0, 0);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // What `paint` draws is not compared. A caller whose shape changes at the same size must reset
    // the cache itself. The shadow's offset is missing too, because it is applied only when
    // drawing.
    if (cache.image.isNull() || cache.linear != linear || cache.dpr != dpr || cache.size != rect.size()
        || cache.color != shadow.color.rgba() || cache.blur != shadow.blur) {
        const double margin = 2 * shadow.blur + 2;
        const QRect device = linear.mapRect(QRectF(QPointF(0, 0), rect.size())).adjusted(-margin, -margin, margin, margin).toAlignedRect();
        QImage content((QSizeF(device.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        // An empty size or a failed allocation leaves no image, so the shape is painted without
        // its shadow.
        if (content.isNull())
            return paint(painter);
        content.setDevicePixelRatio(dpr);
        matchFontResolution(content, painter.device());
        content.fill(Qt::transparent);
        {
            QPainter inner(&content);
            inner.setRenderHints(painter.renderHints());
            inner.translate(-device.topLeft());
            // Moves the rectangle's corner to the origin before scaling, so the stored shadow does
            // not depend on where the shape stood when it was made.
            inner.setTransform(QTransform::fromTranslate(-rect.left(), -rect.top()) * linear, true);
            paint(inner);
        }
        cache = {linear, dpr, rect.size(), shadow.color.rgba(), shadow.blur, tintedBlur(content, shadow), QPointF(device.topLeft())};
    }
    painter.save();
    painter.resetTransform();
    // With the corner mapped to (100, 50), a stored top left of (-12, -12) and an offset of (0,
    // 3), the shadow is drawn at (88, 41). The transform is reset because the image already
    // contains the scale.
    painter.drawImage(world.map(rect.topLeft()) + cache.topLeft + shadow.offset, cache.image);
    painter.restore();
    paint(painter);
}

void withShadow(QPainter &painter, const QRectF &rect, const Shadow &shadow, const std::function<void(QPainter &)> &paint,
                ShadowedShapeCache &cache, const QString &key)
{
    if (shadow.color.alphaF() <= 0) {
        paint(painter);
        return;
    }
    const QTransform world = painter.worldTransform();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSizeF target = painter.device() ? logicalSize(*painter.device()) : QSizeF();
    // Render hints such as antialiasing alter the stored pixels, so they are part of the
    // comparison.
    const int hints = int(painter.renderHints());
    // On a match `paint` is not called at all, so `key` must change whenever its result would. The
    // whole transform is compared, so even a plain move renders anew.
    if (cache.content.isNull() || cache.key != key || cache.world != world || cache.dpr != dpr || cache.target != target
        || cache.hints != hints || cache.color != shadow.color.rgba() || cache.offset != shadow.offset || cache.blur != shadow.blur
        || cache.rect != rect) {
        const double margin = 2 * shadow.blur + 2;
        // The old images are handed on for reuse, which leaves the cache incomplete until it is
        // assigned again below.
        Offscreen off = makeOffscreen(painter, rect, margin, std::move(cache.content));
        if (off.image.isNull()) {
            // Nothing of the shape can be shown. Clearing the cache makes the next call start
            // afresh instead of matching old fields.
            cache = {};
            return;
        }
        paintInto(off, painter, paint);
        QImage tinted = tintedBlur(off.image, shadow, std::move(cache.tinted));
        cache = {key, world, dpr, target, hints, shadow.color.rgba(), shadow.offset, shadow.blur, rect,
                 std::move(off.image), std::move(tinted), off.deviceRect};
    }
    painter.save();
    painter.resetTransform();
    // The shadow goes first so that the shape covers it. Only the shadow is moved by the offset.
    painter.drawImage(QPointF(cache.deviceRect.topLeft()) + shadow.offset, cache.tinted);
    painter.drawImage(QPointF(cache.deviceRect.topLeft()), cache.content);
    painter.restore();
}

void withShadow(QPainter &painter, const QRectF &rect, const Shadow &shadow, const std::function<void(QPainter &)> &paint)
{
    // An empty cache never matches, so the shape is rendered on each call and the images are
    // released on return.
    ShadowedShapeCache once;
    withShadow(painter, rect, shadow, paint, once, QString());
}

void inLayer(QPainter &painter, const QRectF &rect, double opacity, const std::function<void(QPainter &)> &paint)
{
    if (opacity >= 1) {
        paint(painter);
        return;
    }
    // With no margin, whatever `paint` draws outside `rect`, rounded out to whole pixels, is cut
    // off.
    Offscreen off = makeOffscreen(painter, rect, 0);
    if (off.image.isNull())
        return;
    paintInto(off, painter, paint);
    painter.save();
    painter.resetTransform();
    // Multiplies with the opacity already set: 0.5 within 0.5 gives 0.25. Where two opaque strokes
    // overlap in a layer at 0.5, the result is 0.5, not the 0.75 of two separate half-transparent
    // strokes.
    painter.setOpacity(painter.opacity() * std::max(opacity, 0.0));
    painter.drawImage(QPointF(off.deviceRect.topLeft()), off.image);
    painter.restore();
}

QSizeF measure(const QList<TextRun> &runs, const QPaintDevice *device)
{
    double width = 0, ascent = 0, descent = 0;
    for (const TextRun &run : runs) {
        const QFontMetricsF metrics = device ? QFontMetricsF(run.font, device) : QFontMetricsF(run.font);
        width += metrics.horizontalAdvance(run.text);
        ascent = std::max(ascent, metrics.ascent());
        descent = std::max(descent, metrics.descent());
    }
    // Ascent and descent may come from different runs: 20 and 5 beside 14 and 6 give a height of
    // 26. No runs give a size of zero.
    return {width, ascent + descent};
}

void drawRuns(QPainter &painter, QPointF topLeft, const QList<TextRun> &runs)
{
    const QPaintDevice *device = painter.device();
    auto metrics = [device](const QFont &font) { return device ? QFontMetricsF(font, device) : QFontMetricsF(font); };
    double ascent = 0;
    // The tallest ascent must be known before the first run is drawn, because drawText() places
    // text by its baseline. Smaller runs then sit on the same line as larger ones.
    for (const TextRun &run : runs)
        ascent = std::max(ascent, metrics(run.font).ascent());
    double x = topLeft.x();
    for (const TextRun &run : runs) {
        // The painter is left with the last run's font and pen; a caller that needs its own must
        // save them.
        painter.setFont(run.font);
        painter.setPen(run.color);
        painter.drawText(QPointF(x, topLeft.y() + ascent), run.text);
        x += metrics(run.font).horizontalAdvance(run.text);
    }
}

QRectF inkBounds(const QList<TextRun> &runs, QPointF topLeft, const QPaintDevice *device, double slack)
{
    auto metrics = [device](const QFont &font) { return device ? QFontMetricsF(font, device) : QFontMetricsF(font); };
    double ascent = 0;
    for (const TextRun &run : runs)
        ascent = std::max(ascent, metrics(run.font).ascent());
    QRectF ink;
    double x = topLeft.x();
    for (const TextRun &run : runs) {
        const QFontMetricsF m = metrics(run.font);
        // Uses the same baseline and advances as drawRuns(). The two must change together, or
        // shadow layers would cut off glyphs.
        ink |= m.tightBoundingRect(run.text).translated(x, topLeft.y() + ascent);
        x += m.horizontalAdvance(run.text);
    }
    // Runs that ink nothing, such as spaces, keep an empty rectangle instead of one made of slack
    // alone.
    return ink.isEmpty() ? ink : ink.adjusted(-slack, -slack, slack, slack);
}

QString keyOf(const QList<TextRun> &runs)
{
    QString key;
    // The control characters mark where fields and runs end, so the runs "1" and "2" do not give
    // the same key as a single "12". The colour's name includes its alpha.
    for (const TextRun &run : runs)
        key += run.text + QChar(1) + run.font.toString() + QChar(1) + run.color.name(QColor::HexArgb) + QChar(2);
    return key;
}

} // namespace NimboArtworkPainter

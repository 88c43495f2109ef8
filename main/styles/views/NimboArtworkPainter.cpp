#include "main/styles/views/NimboArtworkPainter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <vector>

namespace NimboArtworkPainter {

// Qt resolves point sizes at the logical 96 dots per inch of its devices;
// artwork sizes are view points (one logical pixel each).
QFont sized(QFont base, double size)
{
    base.setPointSizeF(std::max(size, 0.1) * 72.0 / 96.0);
    return base;
}

QFont systemFont(double size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
    return sized(font, size);
}

namespace {

struct Offscreen
{
    QImage image;
    QRect deviceRect; // logical device coordinates
};

// An image covering `rect` (current coordinates) grown by `margin` device
// points, and a painter on it with the same transform.
Offscreen makeOffscreen(QPainter &painter, const QRectF &rect, double margin)
{
    Offscreen result;
    const QTransform world = painter.worldTransform();
    QRectF device = world.mapRect(rect).adjusted(-margin, -margin, margin, margin);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (const QPaintDevice *target = painter.device()) {
        // Nothing outside the target can show; keep the layer no larger.
        const QRectF visible(0, 0, target->width() / dpr, target->height() / dpr);
        device &= visible.adjusted(-margin, -margin, margin, margin);
    }
    result.deviceRect = device.toAlignedRect();
    if (result.deviceRect.isEmpty())
        return result;
    result.image = QImage((QSizeF(result.deviceRect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    result.image.setDevicePixelRatio(dpr);
    result.image.fill(Qt::transparent);
    return result;
}

void paintInto(Offscreen &off, QPainter &painter, const std::function<void(QPainter &)> &paint)
{
    QPainter inner(&off.image);
    inner.setRenderHints(painter.renderHints());
    inner.translate(-off.deviceRect.topLeft());
    inner.setTransform(painter.worldTransform(), true);
    paint(inner);
}

void boxPass(QImage &image, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    std::vector<quint32> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> quint32 & {
            return horizontal ? reinterpret_cast<quint32 *>(image.scanLine(l))[i]
                              : reinterpret_cast<quint32 *>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        quint32 sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const quint32 p = line[size_t(i)];
            for (int c = 0; c < 4; ++c)
                sum[c] += quint32(sign) * ((p >> (8 * c)) & 0xff);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            quint32 out = 0;
            for (int c = 0; c < 4; ++c)
                out |= ((sum[c] / quint32(window)) & 0xff) << (8 * c);
            at(i) = out;
            add(i + radius + 1, 1);
            add(i - radius, -1);
        }
    }
}

} // namespace

void blur(QImage &image, double radius)
{
    if (radius <= 0.5)
        return;
    // Three box passes of width w have variance 3 (w^2 - 1) / 12 = sigma^2.
    const double sigma = radius / 2;
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, r, true);
        boxPass(image, r, false);
    }
}

void withShadow(QPainter &painter, const QRectF &rect, const Shadow &shadow, const std::function<void(QPainter &)> &paint)
{
    if (shadow.color.alphaF() <= 0) {
        paint(painter);
        return;
    }
    const double margin = 2 * shadow.blur + 2;
    Offscreen off = makeOffscreen(painter, rect, margin);
    if (off.image.isNull())
        return;
    paintInto(off, painter, paint);

    QImage tinted = off.image;
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(QPointF(0, 0), QSizeF(off.deviceRect.size())), shadow.color);
    }
    blur(tinted, shadow.blur * tinted.devicePixelRatio());

    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(off.deviceRect.topLeft()) + shadow.offset, tinted);
    painter.drawImage(QPointF(off.deviceRect.topLeft()), off.image);
    painter.restore();
}

void inLayer(QPainter &painter, const QRectF &rect, double opacity, const std::function<void(QPainter &)> &paint)
{
    if (opacity >= 1) {
        paint(painter);
        return;
    }
    Offscreen off = makeOffscreen(painter, rect, 0);
    if (off.image.isNull())
        return;
    paintInto(off, painter, paint);
    painter.save();
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * std::max(opacity, 0.0));
    painter.drawImage(QPointF(off.deviceRect.topLeft()), off.image);
    painter.restore();
}

QSizeF measure(const QList<TextRun> &runs)
{
    double width = 0, ascent = 0, descent = 0;
    for (const TextRun &run : runs) {
        const QFontMetricsF metrics(run.font);
        width += metrics.horizontalAdvance(run.text);
        ascent = std::max(ascent, metrics.ascent());
        descent = std::max(descent, metrics.descent());
    }
    return {width, ascent + descent};
}

void drawRuns(QPainter &painter, QPointF topLeft, const QList<TextRun> &runs)
{
    double ascent = 0;
    for (const TextRun &run : runs)
        ascent = std::max(ascent, QFontMetricsF(run.font).ascent());
    double x = topLeft.x();
    for (const TextRun &run : runs) {
        painter.setFont(run.font);
        painter.setPen(run.color);
        painter.drawText(QPointF(x, topLeft.y() + ascent), run.text);
        x += QFontMetricsF(run.font).horizontalAdvance(run.text);
    }
}

} // namespace NimboArtworkPainter

/*
 * Turns encoded image bytes into a QImage and paints an image so that it covers a rectangle,
 * cropping what overhangs.
 */
#include "main/media/NimboPlayerArtworkDecoding.h"

#include <QBuffer>
#include <QImageReader>

namespace NimboPlayerArtworkDecoding {

QImage decode(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Thumbnails are small; anything far larger is not one of ours.
    reader.setAllocationLimit(64);
    // The limit is in megabytes and static in QImageReader, so it holds process-wide. A failed
    // read gives a null image.
    return reader.read();
}

void drawAspectFill(QPainter &painter, const QImage &image, const QRectF &target)
{
    if (image.isNull() || target.isEmpty())
        return;
    // A 200 by 100 image in a 50 by 50 target gives max(0.25, 0.5) = 0.5, so the middle 100 by 100
    // pixels are shown.
    const double scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF source(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
    painter.drawImage(target, image, source);
}

} // namespace NimboPlayerArtworkDecoding

#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRectF>

// What both player artwork views share: decoding the card's thumbnail under
// an allocation limit, and drawing a picture filling a rectangle by aspect fill.
namespace NimboPlayerArtworkDecoding {

QImage decode(const QByteArray &data);
void drawAspectFill(QPainter &painter, const QImage &image, const QRectF &target);

} // namespace NimboPlayerArtworkDecoding

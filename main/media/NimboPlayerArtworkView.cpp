/*
 * Keeps the bytes and the decoded picture of a cover and paints them as a centred rounded square.
 * updateArtwork sets both fields together and asks for a repaint; paintEvent then chooses between
 * cover and drawn placeholder by whether the decoded image is null.
 */
#include "main/media/NimboPlayerArtworkView.h"

#include "main/media/NimboPlayerArtworkDecoding.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

NimboPlayerArtworkView::NimboPlayerArtworkView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QString());
}

void NimboPlayerArtworkView::updateArtwork(const std::optional<QByteArray> &data)
{
    if (data == m_artworkData)
        return;
    m_artworkData = data;
    m_image = data ? NimboPlayerArtworkDecoding::decode(*data) : QImage();
    update();
}

double NimboPlayerArtworkView::sleeveSide() const
{
    // Leaves one pixel free around the sleeve; a view 174 high and 294 wide gives 172.
    return std::max(0.0, std::min(width() - 2.0, height() - 2.0));
}

void NimboPlayerArtworkView::paintEvent(QPaintEvent *)
{
    const double s = sleeveSide();
    if (s <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF sleeve(QPointF((width() - s) / 2, (height() - s) / 2), QSizeF(s, s));
    QPainterPath clip;
    clip.addRoundedRect(sleeve, 10, 10);
    painter.save();
    // Both fills below are square and get their round corners from this clip; restore() lifts it
    // before the outline is drawn.
    painter.setClipPath(clip);
    if (m_image.isNull()) {
        // A diagonal from the top left to the bottom right.
        QLinearGradient placeholder(sleeve.left() + 0.05 * s, sleeve.top(), sleeve.left() + 0.92 * s, sleeve.bottom());
        placeholder.setColorAt(0, QColor::fromRgbF(0.24f, 0.34f, 0.52f));
        placeholder.setColorAt(1, QColor::fromRgbF(0.12f, 0.15f, 0.29f));
        painter.fillRect(sleeve, placeholder);
        // The note: head, stem and flag, centred in the sleeve.
        const double n = 0.24 * s;
        const QPointF o(sleeve.left() + (s - n) / 2, sleeve.top() + (s - n) / 2);
        // Maps note units, with y growing upward, to the widget: for n = 48, at(0, 1) is o itself
        // and at(0, 0) lies 48 pixels below it.
        auto at = [&](double x, double y) { return QPointF(o.x() + x * n, o.y() + (1 - y) * n); };
        QPainterPath note;
        note.addEllipse(QRectF(at(0, 0.33), at(0.48, 0)));
        note.addRoundedRect(QRectF(at(0.31, 0.98), at(0.48, 0.16)), 0.06 * n, 0.06 * n);
        QPolygonF flag{at(0.42, 0.99), at(0.9, 0.87), at(0.9, 0.69), at(0.42, 0.8)};
        note.addPolygon(flag);
        note.closeSubpath();
        // With the default odd-even rule the overlaps of head, stem and flag would stay unpainted.
        note.setFillRule(Qt::WindingFill);
        painter.fillPath(note, QColor::fromRgbF(1, 1, 1, 0.82f));
    } else {
        NimboPlayerArtworkDecoding::drawAspectFill(painter, m_image, sleeve);
    }
    painter.restore();
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.24f), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inward keeps the one pixel pen within the sleeve.
    painter.drawRoundedRect(sleeve.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

#include "main/restore/RestoreButton.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

RestoreButton::RestoreButton(const QString &title, QWidget *parent) : QPushButton(title, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(title);
    setAccessibleName(title);
    // Reached by Tab only while its cover holds the keyboard for a screen
    // reader (held keys would press it otherwise); Return presses it then
    // as Space does, though the cover is no dialog.
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(true);
}

void RestoreButton::applyStyle(bool highContrast, std::optional<RestoreButtonStyle> imageStyle)
{
    m_highContrast = highContrast;
    m_symbol = imageStyle && *imageStyle != RestoreButtonStyle::text && !highContrast ? imageStyle : std::nullopt;
    QFont f = font();
    f.setPointSizeF(highContrast ? 14 : 13);
    f.setWeight(highContrast ? QFont::DemiBold : QFont::Medium);
    setFont(f);
    resize(preferredSize());
    update();
}

QSize RestoreButton::preferredSize() const
{
    const int height = m_highContrast ? 42 : 38;
    if (hasImage())
        return {height, height};
    const int titleWidth = int(std::ceil(fontMetrics().horizontalAdvance(text())));
    return {std::max(titleWidth + (m_highContrast ? 32 : 28), m_highContrast ? 124 : 38), height};
}

bool RestoreButton::event(QEvent *event)
{
    // The tip tells what a symbol stands for; over a drawn title it would
    // only repeat it, a bright box on the dark cover.
    if (event->type() == QEvent::ToolTip && !hasImage()) {
        event->ignore();
        return true;
    }
    return QPushButton::event(event);
}

void RestoreButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor fill = fillColor();
    p.fillPath(capsule, isDown() ? fill.darker(130) : fill);
    const QColor tint = m_highContrast ? QColor(Qt::black) : QColor(Qt::white);
    // The ring lies inside the capsule with fill on both sides, so it stands
    // out as the title does; on the capsule's edge it met the cover, where a
    // dark ring on a dark cover only made the button look smaller.
    if (hasFocus()) {
        const QRectF inset = r.adjusted(4, 4, -4, -4);
        QPainterPath ring;
        ring.addRoundedRect(inset, inset.height() / 2, inset.height() / 2);
        p.strokePath(ring, QPen(tint, 2));
    }
    if (m_symbol) {
        paintSymbol(p, r.center(), *m_symbol, tint);
        return;
    }
    p.setPen(tint);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}

QColor RestoreButton::fillColor() const
{
    return m_highContrast ? QColor::fromRgbF(0.92f, 0.92f, 0.92f) : QColor(0, 0, 0, int(0.3 * 255));
}

void RestoreButton::paintSymbol(QPainter &p, QPointF c, RestoreButtonStyle symbol, const QColor &tint)
{
    // 16-point symbols, medium weight.
    p.save();
    p.setPen(QPen(tint, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (symbol == RestoreButtonStyle::eye) {
        QPainterPath eye;
        eye.moveTo(c + QPointF(-8, 0));
        eye.quadTo(c + QPointF(0, -9), c + QPointF(8, 0));
        eye.quadTo(c + QPointF(0, 9), c + QPointF(-8, 0));
        p.drawPath(eye);
        p.setBrush(tint);
        p.drawEllipse(c, 2.6, 2.6);
    } else {
        p.drawLine(c + QPointF(-6, -7), c + QPointF(6, -7));
        p.drawLine(c + QPointF(0, -3.5), c + QPointF(0, 7.5));
        p.drawPolyline(QPolygonF{c + QPointF(-4.5, 1), c + QPointF(0, -3.5), c + QPointF(4.5, 1)});
    }
    p.restore();
}

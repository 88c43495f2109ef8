/*
 * Supplies the colours, fonts, tinted symbols and painting helpers that notice widgets share. The
 * functions keep no state: appearance, pixel ratio and painter come in as arguments. The painting
 * helpers wrap their changes in save() and restore(), so a caller's pen, brush and hints survive
 * the call.
 */
#include "main/notices/NoticeStyle.h"

#include "main/shell/menu/NimboMenuSymbols.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace NoticeStyle {

QFont font(double pointSize, QFont::Weight weight)
{
    QFont f;
    // The size is applied as pixels, so 13 gives 13 logical pixels whatever the screen's DPI. The
    // floor of 1 is there because Qt rejects a pixel size of zero or less.
    f.setPixelSize(std::max(1, int(std::lround(pointSize))));
    f.setWeight(weight);
    return f;
}

QColor grey(double white, double alpha) { return QColor::fromRgbF(float(white), float(white), float(white), float(alpha)); }

// Light mode scales the alpha down, so 0.09 becomes black at 0.0765, while dark mode uses white at
// the full 0.09.
QColor primary(bool dark, double alpha) { return dark ? grey(1.0, alpha) : grey(0.0, alpha * 0.85); }

QColor secondary(bool dark) { return dark ? grey(0.92, 0.55) : grey(0.0, 0.5); }

QPixmap symbol(const QString &name, double size, const QColor &color, double devicePixelRatio)
{
    QIcon icon = NimboMenuSymbols::icon(name);
    if (icon.isNull())
        icon = NimboMenuSymbols::icon(QStringLiteral("bell"));
    const int side = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    // The icon is rendered in device pixels at ratio 1.0 and tagged with the real ratio
    // afterwards: size 13 at ratio 1.5 gives 20 pixels. If the bell fallback is null too, the
    // pixmap stays transparent.
    if (!icon.isNull())
        pixmap = NimboMenuSymbols::tinted(icon, color).pixmap(QSize(side, side), 1.0);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

void paintFocusRing(QPainter &painter, const QWidget *control, const QRectF &shape, double radius)
{
    if (!control->hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(control->palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // Half of the 2-pixel pen falls outside its path, so the inset of 1 keeps the ring within the
    // shape.
    const QRectF ring = shape.adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(ring, std::max(0.0, radius - 1), std::max(0.0, radius - 1));
    painter.restore();
}

void paintBadge(QPainter &painter, const QRectF &badge, const QString &symbolName, double symbolSize, bool dark,
                double cornerRadius, double devicePixelRatio)
{
    const QColor tint = grey(dark ? 0.93 : 0.2);
    QColor background = tint;
    background.setAlphaF(dark ? 0.12f : 0.08f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    // A negative corner radius selects an ellipse, which is a circle for a square badge.
    if (cornerRadius < 0)
        painter.drawEllipse(badge);
    else
        painter.drawRoundedRect(badge, cornerRadius, cornerRadius);
    const QPointF corner(badge.center().x() - symbolSize / 2, badge.center().y() - symbolSize / 2);
    painter.drawPixmap(corner, symbol(symbolName, symbolSize, tint, devicePixelRatio));
    painter.restore();
}

void paintShadow(QPainter &painter, const QRectF &shape, double radius, const QColor &color, double blur, double offsetY)
{
    const int rings = std::max(1, int(std::ceil(blur / 2)));
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF base = shape.translated(0, offsetY);
    // The layers are filled shapes, drawn from the largest inwards, so the shape itself has to be
    // painted after its shadow. A blur of 8 gives 4 layers grown by 8, 6, 4 and 2 pixels, the
    // outermost with 1/16 of the colour's alpha and the innermost with 1/4.
    for (int i = rings; i >= 1; --i) {
        const double grow = blur * double(i) / rings;
        QColor ring = color;
        // Each ring adds a share so that the centre reaches the full opacity.
        ring.setAlphaF(float(color.alphaF() / rings * (1.0 - double(i - 1) / rings)));
        painter.setBrush(ring);
        painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    painter.restore();
}

bool isDark(const QWidget *widget)
{
    // A null widget counts as light.
    const QColor window = widget ? widget->palette().color(QPalette::Window) : QColor(Qt::white);
    return window.lightness() < 128;
}

} // namespace NoticeStyle

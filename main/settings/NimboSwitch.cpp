/*
 * Paints a checkable button as a rounded track with a white knob and leaves toggling and signals
 * to QAbstractButton. The drawing is derived at paint time from the widget's rectangle and its
 * checked, enabled and focus state, so nothing extra is stored.
 */
#include "main/settings/NimboSwitch.h"

#include "main/settings/SettingsPalette.h"

#include <QPainter>
#include <QPainterPath>

NimboSwitch::NimboSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize NimboSwitch::sizeHint() const { return {38, 22}; }

// The whole rectangle takes clicks, including the corners outside the rounded track.
bool NimboSwitch::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void NimboSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = isChecked() ? SettingsPalette::accent(this) : SettingsPalette::separator(this);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5f);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(path, fill);
    const qreal knob = track.height() - 4;
    // At 38 by 22 the track spans 1 to 37 and the knob is 16 wide, so it starts at 3 when off and
    // 19 when on.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.setPen(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        // On the accent track of an ON switch an accent ring would vanish:
        // there it takes the text colour, which stands out from both.
        painter.setPen(QPen(isChecked() ? palette().color(QPalette::WindowText) : SettingsPalette::accent(this), 2));
        painter.drawPath(path);
    }
}

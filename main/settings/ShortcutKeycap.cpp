/*
 * Paints a rounded cap behind whatever is placed in its row layout, working the colour out afresh
 * at each paint, so a palette change needs only a repaint.
 */
#include "main/settings/ShortcutKeycap.h"

#include "main/settings/SettingsPalette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

ShortcutKeycap::ShortcutKeycap(QWidget *parent) : QWidget(parent), m_stack(new QHBoxLayout(this))
{
    m_stack->setContentsMargins(7, 4, 7, 4);
}

QColor ShortcutKeycap::capColor() const
{
    QColor c = SettingsPalette::label(this);
    // Only the opacity is replaced, by 8 percent; the hue stays the label colour's.
    c.setAlphaF(0.08f);
    return c;
}

void ShortcutKeycap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, capColor());
}

void ShortcutKeycap::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

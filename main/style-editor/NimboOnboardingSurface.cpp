/*
 * Fills its whole rectangle with a colour chosen by the card flag and the current light or dark
 * look. The colour is worked out afresh in each paint and not stored, so changeEvent has only to
 * ask for a repaint.
 */
#include "main/style-editor/NimboOnboardingSurface.h"

#include "main/settings/SettingsPalette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

NimboOnboardingSurface::NimboOnboardingSurface(bool isCard, QWidget *parent) : QWidget(parent), m_isCard(isCard) {}

QColor NimboOnboardingSurface::color() const
{
    const bool dark = SettingsPalette::isDark(this);
    if (m_isCard)
        return dark ? QColor::fromRgbF(0.163f, 0.177f, 0.202f) : QColor(Qt::white);
    return dark ? QColor::fromRgbF(0.123f, 0.134f, 0.155f) : QColor::fromRgbF(0.938f, 0.943f, 0.951f);
}

void NimboOnboardingSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A radius of 0 makes the path a plain rectangle, so the backdrop reaches its corners while a
    // card is rounded.
    const double radius = m_isCard ? 11 : 0;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, color());
}

void NimboOnboardingSurface::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

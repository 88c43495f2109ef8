/*
 * Paints the icon centred in a fixed square of the given side, in its disabled look while the
 * widget is disabled.
 */
#include "main/settings/SymbolView.h"

#include <QPainter>

SymbolView::SymbolView(const QIcon &icon, int side, QWidget *parent) : QWidget(parent), m_icon(icon)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_icon.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

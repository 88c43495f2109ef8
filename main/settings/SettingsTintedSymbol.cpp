/*
 * Draws its pixmap through the stored callback once at construction and again after each palette
 * change, and leaves the label alone when the callback is empty.
 */
#include "main/settings/SettingsTintedSymbol.h"

#include <QEvent>

SettingsTintedSymbol::SettingsTintedSymbol(Drawing drawing, QWidget *parent) : QLabel(parent), m_drawing(std::move(drawing))
{
    redraw();
}

void SettingsTintedSymbol::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        redraw();
}

void SettingsTintedSymbol::redraw()
{
    if (m_drawing)
        setPixmap(m_drawing(this));
}

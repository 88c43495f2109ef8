/*
 * Fills each exposed area with the canvas colour, resolved at paint time, so a palette or style
 * change needs only a repaint.
 */
#include "main/style-editor/NimboStyleEditorCanvas.h"

#include "main/settings/SettingsPalette.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

NimboStyleEditorCanvas::NimboStyleEditorCanvas(QWidget *parent) : QWidget(parent)
{
    // Tells Qt not to clear the background first, which obliges paintEvent to cover every pixel it
    // is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void NimboStyleEditorCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), SettingsPalette::canvas().resolved(this));
}

void NimboStyleEditorCanvas::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

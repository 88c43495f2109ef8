/*
 * Turns left-button mouse events into begin, move and end steps and reports each movement as the
 * difference from the last screen position. lastPointer is set exactly while a drag runs, and the
 * steps use it to ignore stray events.
 */
#include "main/cards/NimboCardDragView.h"

#include <QMouseEvent>

NimboCardDragView::NimboCardDragView(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
    // A click into a cover that is not active starts the drag at once.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void NimboCardDragView::beginDrag(QPointF screenLocation)
{
    lastPointer = screenLocation;
    setCursor(Qt::ClosedHandCursor);
}

void NimboCardDragView::dragTo(QPointF screenLocation)
{
    if (!lastPointer || *lastPointer == screenLocation)
        return;
    const QPointF previous = *lastPointer;
    // Stored before the callback, so each delta counts once: 100,50 to 104,47 reports 4,-3. Screen
    // positions keep the deltas right while the handle itself moves with its card.
    lastPointer = screenLocation;
    if (onMove)
        onMove(screenLocation - previous);
}

void NimboCardDragView::endDrag(QPointF screenLocation)
{
    // The release may carry a last movement.
    dragTo(screenLocation);
    // Cleared before onDragEnd, so the callback already finds the drag over.
    lastPointer.reset();
    setCursor(Qt::OpenHandCursor);
    if (onDragEnd)
        onDragEnd();
}

void NimboCardDragView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    beginDrag(event->globalPosition());
    event->accept();
}

void NimboCardDragView::mouseMoveEvent(QMouseEvent *event)
{
    dragTo(event->globalPosition());
    event->accept();
}

void NimboCardDragView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !lastPointer)
        return QWidget::mouseReleaseEvent(event);
    endDrag(event->globalPosition());
    event->accept();
}

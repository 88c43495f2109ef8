/*
 * Computes where a dragged card may lie and paints guides around that frame. adjustedFrame() takes
 * screen coordinates, works in the view's own and stores the result in target for paintEvent().
 * The drag and pointer members carry the state from one step to the next until endDrag() or
 * reset() clears them.
 */
#include "main/cards/NimboCardPlacementGuideView.h"

#include <QPainter>

#include <algorithm>

NimboCardPlacementGuideView::NimboCardPlacementGuideView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF NimboCardPlacementGuideView::adjustedFrame(const QRectF &frame, QPointF delta, const QRectF &allowed)
{
    // 1. Not on a cover: nothing to keep the card inside.
    if (!parentWidget())
        return frame.translated(delta);
    // 2.
    const QPointF offset = mapToGlobal(QPointF(0, 0));
    const QRectF local = frame.translated(-offset), area = allowed.translated(-offset);
    // 3.
    if (!drag)
        drag = NimboPlacementDrag(QPointF(0, 0), local.center());
    // 4. A card larger than the area keeps its centre at the area's near edge.
    const double minX = area.left() + local.width() / 2, maxX = std::max(minX, area.right() - local.width() / 2);
    const double minY = area.top() + local.height() / 2, maxY = std::max(minY, area.bottom() - local.height() / 2);
    // 5.
    const QPointF candidate = drag->center + pointer + delta;
    // With an area from 0 to 800 and a card 200 wide, the centre stays within 100 to 700. From 650
    // a move of 80 stops at 700, and a move back of 10 gives 690 at once. The snapped position is
    // not fed back into pointer, so small moves add up until the card leaves a guide.
    const QPointF clamped(std::min(std::max(candidate.x(), minX), maxX), std::min(std::max(candidate.y(), minY), maxY));
    pointer = clamped - drag->center;
    // 6.
    const QRectF bounds = rect();
    QList<double> guidesX, guidesY;
    // A centre line that the card's centre cannot reach inside the area is not offered for
    // snapping.
    if (bounds.center().x() >= minX && bounds.center().x() <= maxX)
        guidesX.append(bounds.center().x());
    if (bounds.center().y() >= minY && bounds.center().y() <= maxY)
        guidesY.append(bounds.center().y());
    // 7.
    const QPointF position = drag->position(pointer, guidesX, guidesY);
    // 8.
    QRectF placed(QPointF(0, 0), local.size());
    placed.moveCenter(position);
    target = placed;
    update();
    // 9.
    return placed.translated(offset);
}

void NimboCardPlacementGuideView::endDrag()
{
    drag.reset();
    // The next drag measures from a new starting centre, so an old offset would make the card
    // jump.
    pointer = QPointF(0, 0);
    update();
}

void NimboCardPlacementGuideView::reset()
{
    target.reset();
    drag.reset();
    pointer = QPointF(0, 0);
    update();
}

void NimboCardPlacementGuideView::paintEvent(QPaintEvent *)
{
    if (!target)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    NimboPlacementDrag::drawGuides(painter, rect(), target->adjusted(-4, -4, 4, 4), drag ? &*drag : nullptr);
}

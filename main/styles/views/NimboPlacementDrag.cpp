/*
 * Moves an item's centre with the pointer, snaps each axis separately to guide lines, and draws
 * those guides. position() feeds the last match of each axis back into match(), so a drag must
 * keep one object from press to release. drawGuides() reads the same matches to highlight the
 * lines the item is held by.
 */
#include "main/styles/views/NimboPlacementDrag.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QGuiApplication>

#include <cmath>

QPointF NimboPlacementDrag::position(QPointF point, const QList<double> &guidesX, const QList<double> &guidesY)
{
    if (point != pointer)
        moved = true;
    // The offset from the press is applied to the starting centre, so the item does not jump to
    // the pointer.
    const QPointF raw = center + (point - pointer);
    matchedX = match(raw.x(), guidesX, matchedX);
    matchedY = match(raw.y(), guidesY, matchedY);
    return {matchedX.value_or(raw.x()), matchedY.value_or(raw.y())};
}

std::optional<double> NimboPlacementDrag::match(double value, const QList<double> &guides, std::optional<double> retaining)
{
    // A guide at 500 catches a centre at up to 507 but holds it until 513, which stops flicker at
    // the threshold. A guide no longer in the list lets go at once.
    if (retaining && guides.contains(*retaining) && std::abs(value - *retaining) <= holdDistance)
        return retaining;
    std::optional<double> best;
    double bestDistance = 0;
    for (double guide : guides) {
        const double distance = std::abs(value - guide);
        if (distance > snapDistance)
            continue;
        // The strict comparison keeps the earlier guide on a tie.
        if (!best || distance < bestDistance) {
            best = guide;
            bestDistance = distance;
        }
    }
    return best;
}

namespace {

void addVertical(QPainterPath &path, double x, const QRectF &bounds, const QRectF &area)
{
    path.moveTo(x, bounds.top());
    // A line that crosses the area is split into two pieces around it; one that misses it runs
    // unbroken.
    if (area.left() <= x && x <= area.right()) {
        path.lineTo(x, std::max(bounds.top(), area.top()));
        path.moveTo(x, std::min(bounds.bottom(), area.bottom()));
    }
    path.lineTo(x, bounds.bottom());
}

void addHorizontal(QPainterPath &path, double y, const QRectF &bounds, const QRectF &area)
{
    path.moveTo(bounds.left(), y);
    if (area.top() <= y && y <= area.bottom()) {
        path.lineTo(std::max(bounds.left(), area.left()), y);
        path.moveTo(std::min(bounds.right(), area.right()), y);
    }
    path.lineTo(bounds.right(), y);
}

void strokeTwice(QPainter &painter, const QPainterPath &path, QColor wide, QColor narrow)
{
    // The wide stroke goes first and shows as an edge on both sides of the narrow one.
    painter.strokePath(path, QPen(wide, 2));
    painter.strokePath(path, QPen(narrow, 1));
}

} // namespace

void NimboPlacementDrag::drawGuides(QPainter &painter, const QRectF &bounds, const QRectF &area, const NimboPlacementDrag *drag)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath centre;
    addVertical(centre, bounds.center().x(), bounds, area);
    addHorizontal(centre, bounds.center().y(), bounds, area);
    strokeTwice(painter, centre, QColor::fromRgbF(0, 0, 0, 0.46f), QColor::fromRgbF(1, 1, 1, 0.38f));

    if (drag) {
        QPainterPath matched;
        if (drag->matchedX)
            addVertical(matched, *drag->matchedX, bounds, area);
        if (drag->matchedY)
            addHorizontal(matched, *drag->matchedY, bounds, area);
        painter.strokePath(matched, QPen(QGuiApplication::palette().color(QPalette::Highlight), 2));
    }

    QPainterPath outline;
    outline.addRoundedRect(area, 8, 8);
    strokeTwice(painter, outline, QColor::fromRgbF(0, 0, 0, 0.65f), QColor::fromRgbF(1, 1, 1, 0.86f));
    painter.restore();
}

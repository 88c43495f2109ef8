#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

// One drag-to-place gesture of a cover item: follows the pointer and snaps
// the item's centre to guide lines handed in by the owner.
struct NimboPlacementDrag
{
    static constexpr double snapDistance = 7;
    static constexpr double holdDistance = 13;

    QPointF pointer;
    QPointF center;
    std::optional<double> matchedX;
    std::optional<double> matchedY;
    bool moved = false;

    NimboPlacementDrag(QPointF pointer, QPointF center) : pointer(pointer), center(center) {}

    // The item's new centre for the pointer at `point`; updates the matches
    // and `moved`.
    QPointF position(QPointF point, const QList<double> &guidesX, const QList<double> &guidesY);

    static std::optional<double> match(double value, const QList<double> &guides, std::optional<double> retaining);

    // Neutral centre lines, the matched guides of a running drag and the
    // outline of the editing area, leaving the area itself clear.
    static void drawGuides(QPainter &painter, const QRectF &bounds, const QRectF &area, const NimboPlacementDrag *drag);
};

/*
 * Turns a card position into a screen rectangle, and keeps the user's own position as a pair of
 * fractions. The corners are handed to the rest reminder placement; the bottom centre and the
 * custom point are worked out here, within the area less the inset. Stored points are clamped both
 * when written and when read, so a point read from the defaults lies within 0…1.
 */
#include "main/cards/NimboOverlayCardFrame.h"

#include "main/notices/NimboRestReminderPlacement.h"
#include "platform/UserDefaults.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace NimboOverlayCardFrame {

QPointF unitPoint(NimboOverlayCardPosition position, QPointF customPoint)
{
    switch (position) {
    case NimboOverlayCardPosition::topRight: return {1, 1};
    case NimboOverlayCardPosition::topLeft: return {0, 1};
    case NimboOverlayCardPosition::bottomRight: return {1, 0};
    case NimboOverlayCardPosition::bottomLeft: return {0, 0};
    case NimboOverlayCardPosition::bottomCenter: return {0.5, 0};
    case NimboOverlayCardPosition::custom: return customPoint;
    }
    // For a value without a case; the same default as storedPoint().
    return {1, 1};
}

namespace {

std::optional<double> finiteNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double number = value.toDouble();
        if (std::isfinite(number))
            return number;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

} // namespace

QPointF storedPoint(const UserDefaults &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    // A string list gets past this check, but its items are texts, so finiteNumber() refuses them
    // and the result is still (1, 1).
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return {1, 1};
    const QVariantList list = value.toList();
    if (list.size() != 2)
        return {1, 1};
    const auto x = finiteNumber(list.at(0)), y = finiteNumber(list.at(1));
    if (!x || !y)
        return {1, 1};
    return {std::clamp(*x, 0.0, 1.0), std::clamp(*y, 0.0, 1.0)};
}

// A refused point leaves the earlier value in place. Others are clamped first: (1.2, -0.1) is
// stored as [1, 0].
void storePoint(UserDefaults &defaults, const QString &key, QPointF point)
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    defaults.setValue(key, QVariantList{std::clamp(point.x(), 0.0, 1.0), std::clamp(point.y(), 0.0, 1.0)});
}

QRectF frame(NimboOverlayCardPosition position, QSizeF size, const QRectF &area, QPointF point,
             const QList<QRectF> &obstacles, double inset)
{
    // 1. The corners share the rest reminder cards' placement.
    switch (position) {
    case NimboOverlayCardPosition::topRight:
        // The corners do not use the inset parameter; it counts only for the two positions below.
        return NimboRestReminderPlacement::frame(NimboRestReminderPosition::topRight, size, area, obstacles);
    case NimboOverlayCardPosition::topLeft:
        return NimboRestReminderPlacement::frame(NimboRestReminderPosition::topLeft, size, area, obstacles);
    case NimboOverlayCardPosition::bottomRight:
        return NimboRestReminderPlacement::frame(NimboRestReminderPosition::bottomRight, size, area, obstacles);
    case NimboOverlayCardPosition::bottomLeft:
        return NimboRestReminderPlacement::frame(NimboRestReminderPosition::bottomLeft, size, area, obstacles);
    case NimboOverlayCardPosition::bottomCenter:
    case NimboOverlayCardPosition::custom: break;
    }
    // 2. The free space; a card larger than it starts at its left and bottom edges.
    const QRectF bounds = area.adjusted(inset, inset, -inset, -inset);
    const double slackX = std::max(0.0, bounds.width() - size.width());
    const double slackY = std::max(0.0, bounds.height() - size.height());
    // Distance of the card's bottom above the bottom of the free space.
    auto topFor = [&](double lift) { return bounds.bottom() - size.height() - lift; };
    // In an area of 1000 by 800 with an inset of 24, a card of 320 by 100 at (0.5, 1) has 632 by
    // 652 to move in, so it starts at x 340, y 24.
    if (position == NimboOverlayCardPosition::custom)
        return {QPointF(bounds.left() + point.x() * slackX, topFor(point.y() * slackY)), size};
    // 4. Bottom centre: from the lowest obstacle up, step over each one the
    // card meets, never above the top of the free space.
    QList<QRectF> sorted = obstacles;
    // Obstacles with the same bottom edge keep the caller's order, which makes the result
    // repeatable.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QRectF &a, const QRectF &b) { return a.bottom() > b.bottom(); });
    const double x = bounds.left() + 0.5 * slackX;
    double y = topFor(0);
    for (const QRectF &obstacle : std::as_const(sorted)) {
        const QRectF grown = obstacle.adjusted(-14, -14, 14, 14);
        // The card only moves up, so the order from the lowest obstacle matters. An obstacle from
        // y 700 to 760 grows to 686 to 774, and a card 100 high at y 676 moves to 586. At the top
        // of the free space it stays, even if it still meets something.
        if (QRectF(QPointF(x, y), size).intersects(grown))
            y = std::max(grown.top() - size.height(), topFor(slackY));
    }
    return {QPointF(x, y), size};
}

} // namespace NimboOverlayCardFrame

/*
 * Reads the restore button's settings and works out its rectangle. One table ties each position to
 * its stored name and its anchor fractions, and reading, naming and placing all go through it. The
 * readers check the stored value's type before using it and fall back to a fixed default. frame()
 * reads no settings: it takes an anchor, then margins, then a height above the area's bottom, and
 * turns that into a rectangle.
 */
#include "main/restore/RestoreButtonPosition.h"

#include "platform/UserDefaults.h"

#include <cmath>

namespace RestoreButtonPositions {

namespace {
// frame() tests a corner's fractions with == 1, so corner rows must hold exactly 0 or 1. The
// custom row's fractions are replaced there by the custom point.
struct Entry
{
    RestoreButtonPosition position;
    const char *name;
    double a, b; // anchor fractions, b = 1 at the bottom
};
constexpr Entry kEntries[] = {
    {RestoreButtonPosition::bottom, "bottom", 0.5, 1}, {RestoreButtonPosition::top, "top", 0.5, 0},
    {RestoreButtonPosition::topLeft, "topLeft", 0, 0}, {RestoreButtonPosition::topRight, "topRight", 1, 0},
    {RestoreButtonPosition::bottomLeft, "bottomLeft", 0, 1}, {RestoreButtonPosition::bottomRight, "bottomRight", 1, 1},
    {RestoreButtonPosition::custom, "custom", 0.5, 1},
};
} // namespace

RestoreButtonPosition fromDefaults(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(QStringLiteral("restoreButtonPosition"));
    if (value.typeId() == QMetaType::QString)
        for (const Entry &e : kEntries)
            if (value.toString() == QLatin1String(e.name))
                return e.position;
    return RestoreButtonPosition::bottom;
}

QString name(RestoreButtonPosition position)
{
    for (const Entry &e : kEntries)
        if (e.position == position)
            return QString::fromLatin1(e.name);
    return QStringLiteral("bottom");
}

QPointF customPoint(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(QStringLiteral("restoreButtonCustomPosition"));
    const QPointF fallback(0.5, 1.0);
    if (value.typeId() != QMetaType::QVariantList)
        return fallback;
    const QVariantList list = value.toList();
    if (list.size() != 2)
        return fallback;
    double xy[2];
    for (int i = 0; i < 2; ++i) {
        const int type = list[i].typeId();
        if (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int)
            return fallback;
        xy[i] = list[i].toDouble();
        // Has to come before the clamp: NaN compares false with both bounds and would pass through
        // std::clamp unchanged.
        if (!std::isfinite(xy[i]))
            return fallback;
        xy[i] = std::clamp(xy[i], 0.0, 1.0);
    }
    return {xy[0], xy[1]};
}

bool autoHides(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(QStringLiteral("restoreButtonAutoHide"));
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

QRectF frame(RestoreButtonPosition position, const QRectF &R, const QSizeF &size, const QPointF &customPoint,
             const std::optional<QRectF> &screenFrame)
{
    const double w = std::min(size.width(), R.width()), h = std::min(size.height(), R.height());
    // Half the free space caps each margin, so that the margins of both sides still fit in a small
    // area.
    const double freeX = (R.width() - w) / 2, freeY = (R.height() - h) / 2;
    // 1.
    double a = 0.5, b = 1;
    for (const Entry &e : kEntries)
        if (e.position == position) {
            a = e.a;
            b = e.b;
        }
    if (position == RestoreButtonPosition::custom) {
        a = customPoint.x();
        b = customPoint.y();
    }
    // 2. Corners keep one distance G from both screen edges of their corner.
    double mx, my;
    const bool corner = position == RestoreButtonPosition::topLeft || position == RestoreButtonPosition::topRight
        || position == RestoreButtonPosition::bottomLeft || position == RestoreButtonPosition::bottomRight;
    if (!corner) {
        mx = std::min(freeX, 22.0);
        my = std::min(freeY, 22.0);
    } else {
        const QRectF S = screenFrame.value_or(R);
        const bool right = a == 1, bottom = b == 1;
        // y grows downward here: the bottom inset is S.bottom − R.bottom.
        const double dx = right ? (S.right() - R.right()) : (R.left() - S.left());
        const double dy = bottom ? (S.bottom() - R.bottom()) : (R.top() - S.top());
        // Top right, with the area starting 25 below the screen's top: dx = 0, dy = 25, G =
        // max(39, 36) = 39. The margins inside the area become 39 and 14, which puts the button 39
        // from both screen edges.
        const double G = std::max(std::max(dx, dy) + 14, 36.0);
        mx = std::min(freeX, G - dx);
        my = std::min(freeY, G - dy);
    }
    // 3. Distance of the button's bottom edge above R's bottom.
    double y;
    if (position == RestoreButtonPosition::bottom) {
        // For an area 900 high and a button 40 high the centre is 81 above the bottom, so y = 81 −
        // 20 = 61. The outer limits keep the margin my at both ends.
        const double centre = std::clamp(0.09 * R.height(), 60.0, 102.0);
        y = std::min(std::max(my, R.height() - h - my), std::max(my, centre - h / 2));
    } else {
        // b = 1 gives y = my, b = 0 gives the same margin at the top.
        y = (R.height() - h - 2 * my) * (1 - b) + my;
    }
    // 4.
    const double x = R.left() + mx + a * (R.width() - w - 2 * mx);
    // y counts upward from the bottom edge, the rectangle's top downward, hence the subtraction.
    return QRectF(x, R.bottom() - y - h, w, h);
}

} // namespace RestoreButtonPositions

/*
 * Finds where a single card or a whole stack fits in a corner's column without covering given
 * rectangles. Both calculations flip the input so that y grows upward, work there, and flip the
 * result back before returning it. In between, a larger y is higher on the screen, and the bottom
 * of the screen has the smallest y. Cards and regions move only up or down; the horizontal
 * position depends on the corner and the width alone.
 */
#include "main/notices/NimboRestReminderPlacement.h"

#include "platform/UserDefaults.h"

#include <cmath>

namespace NimboRestReminderPlacement {

namespace {

constexpr double kMargin = 24;
constexpr double kCardClearance = 14;
constexpr double kRegionClearance = 8;
// Gaps lower than this are not worth using; it is also the height of the last-resort strip.
constexpr double kSmallestRegion = 24;

// The rules read with y growing upward, as the corners' edges are named:
// mirror a rectangle about the x axis and back.
QRectF flipped(const QRectF &r) { return QRectF(r.x(), -(r.y() + r.height()), r.width(), r.height()); }

// Rectangles that merely touch give a null result, so callers can test isNull() or multiply the
// sides and get 0.
QRectF intersection(const QRectF &a, const QRectF &b)
{
    const QRectF i = a.intersected(b);
    return i.width() > 0 && i.height() > 0 ? i : QRectF();
}

} // namespace

NimboRestReminderPosition fromDefaults(const UserDefaults &defaults)
{
    // The type is checked first because a QVariant holding a number would also convert to a
    // string.
    const QVariant v = defaults.value(QStringLiteral("restReminderPosition"));
    const auto stored = v.typeId() == QMetaType::QString
        ? NimboEnum::fromRawValue<NimboRestReminderPosition>(v.toString()) : std::nullopt;
    return stored.value_or(NimboRestReminderPosition::topRight);
}

bool growsUpward(NimboRestReminderPosition corner)
{
    return corner == NimboRestReminderPosition::bottomLeft || corner == NimboRestReminderPosition::bottomRight;
}

bool isRight(NimboRestReminderPosition corner)
{
    return corner == NimboRestReminderPosition::topRight || corner == NimboRestReminderPosition::bottomRight;
}

NimboRestReminderPosition mirrored(NimboRestReminderPosition corner)
{
    switch (corner) {
    case NimboRestReminderPosition::topLeft: return NimboRestReminderPosition::topRight;
    case NimboRestReminderPosition::topRight: return NimboRestReminderPosition::topLeft;
    case NimboRestReminderPosition::bottomLeft: return NimboRestReminderPosition::bottomRight;
    case NimboRestReminderPosition::bottomRight: return NimboRestReminderPosition::bottomLeft;
    }
    // Reached only for a value outside the four corners, which is returned unchanged.
    return corner;
}

// Tries the spots just above and below each obstacle as well as both ends of the column. For a 320
// by 100 card at the top right of a 1920 by 1080 screen, the preferred top is 24. An obstacle from
// 0 to 60 in that column grows to 74, so the card moves down to 74.
QRectF frame(NimboRestReminderPosition corner, const QSizeF &size, const QRectF &screenArea, const QList<QRectF> &obstacles)
{
    const double w = size.width(), h = size.height();
    const QRectF I = flipped(screenArea).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const double minY = I.y(), maxY = I.y() + I.height();
    const double x = isRight(corner) ? I.x() + I.width() - w : I.x();
    // 1, 2.
    const double top = std::max(minY, maxY - h);
    const double bottom = minY;
    const double preferred = growsUpward(corner) ? bottom : top;
    const double other = growsUpward(corner) ? top : bottom;
    // 3.
    QList<QRectF> relevant;
    // Obstacles beside the card's column cannot be hit by a card that only moves vertically, so
    // they are left out.
    for (const QRectF &o : obstacles) {
        const QRectF grown = flipped(o).adjusted(-kCardClearance, -kCardClearance, kCardClearance, kCardClearance);
        if (grown.x() + grown.width() > x && grown.x() < x + w)
            relevant.append(grown);
    }
    // 4, 5.
    QList<double> candidates;
    for (const QRectF &o : std::as_const(relevant)) {
        candidates.append(o.y() + o.height());
        candidates.append(o.y() - h);
    }
    candidates.append(preferred);
    candidates.append(other);
    // Keeps each candidate inside the margins. A card taller than the area makes both limits
    // equal, and then all candidates collapse into one position.
    for (double &c : candidates)
        c = std::min(top, std::max(c, bottom));
    // 6.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [preferred](double a, double b) { return std::abs(a - preferred) < std::abs(b - preferred); });
    // 7.
    auto overlap = [&](double y) {
        double sum = 0;
        for (const QRectF &o : std::as_const(relevant)) {
            const QRectF i = intersection(QRectF(x, y, w, h), o);
            sum += i.width() * i.height();
        }
        return sum;
    };
    // The candidates are sorted by their distance from the preferred end, and only a strictly
    // smaller overlap replaces the best one, so a tie goes to the spot nearest the corner.
    double best = candidates.first();
    if (!relevant.isEmpty()) {
        double bestOverlap = overlap(best);
        for (qsizetype i = 1; i < candidates.size(); ++i) {
            const double o = overlap(candidates[i]);
            if (o < bestOverlap) {
                best = candidates[i];
                bestOverlap = o;
            }
        }
    }
    // 8.
    return flipped(QRectF(x, best, w, h));
}

// Cuts the obstacles out of the column and picks among the gaps left. On a screen 1080 high, a top
// corner with an obstacle from 0 to 60 gets the region from 68 to 1056. The result can be shorter
// than minimumHeight, so callers have to check it.
QRectF availableRegion(NimboRestReminderPosition corner, double w, const QRectF &screenArea,
                       const QList<QRectF> &obstacles, double minimumHeight)
{
    const QRectF I = flipped(screenArea).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const double x = isRight(corner) ? I.x() + I.width() - w : I.x();
    // 1.
    const QRectF column(x, I.y(), w, std::max(I.height(), 1.0));
    // 2.
    QList<QRectF> blocked;
    for (const QRectF &o : obstacles) {
        const QRectF part =
            intersection(flipped(o).adjusted(-kRegionClearance, -kRegionClearance, kRegionClearance, kRegionClearance), column);
        if (!part.isNull())
            blocked.append(part);
    }
    // The sweep below needs the blocked parts in ascending order to find the gaps in one pass.
    std::stable_sort(blocked.begin(), blocked.end(), [](const QRectF &a, const QRectF &b) { return a.y() < b.y(); });
    // 3.
    QList<QRectF> gaps;
    double cursor = column.y();
    for (const QRectF &part : std::as_const(blocked)) {
        if (cursor < part.y())
            gaps.append(QRectF(x, cursor, w, part.y() - cursor));
        // The maximum matters when blocked parts overlap: one that ends inside an earlier one must
        // not move the cursor back and open a false gap.
        cursor = std::max(cursor, part.y() + part.height());
    }
    if (column.y() + column.height() > cursor)
        gaps.append(QRectF(x, cursor, w, column.y() + column.height() - cursor));
    // 4.
    if (!growsUpward(corner))
        std::reverse(gaps.begin(), gaps.end());
    // 5.
    for (const QRectF &gap : std::as_const(gaps))
        if (gap.height() >= minimumHeight)
            return flipped(gap);
    // 6.
    if (!gaps.isEmpty()) {
        // No gap is tall enough, so the tallest is taken. Gaps are ordered from the corner
        // outward, and the strict comparison lets the nearer of two equal ones win.
        QRectF tallest = gaps.first();
        for (const QRectF &gap : std::as_const(gaps))
            if (gap.height() > tallest.height())
                tallest = gap;
        if (tallest.height() >= kSmallestRegion)
            return flipped(tallest);
    }
    // 7.
    const double h = std::min(column.height(), kSmallestRegion);
    // The last resort is a strip at the corner's own edge, even though an obstacle may cover it,
    // so callers get a region in every case.
    const double y = growsUpward(corner) ? column.y() : column.y() + column.height() - h;
    return flipped(QRectF(x, y, w, h));
}

} // namespace NimboRestReminderPlacement

/*
 * Checks how a dragged item follows the pointer, is caught by guide lines and lets go again.
 * position() adds the pointer's travel to the starting point and remembers the caught guide in the
 * drag, so the order of calls within a test matters. match() is the stateless choice of a guide,
 * and drawGuides() paints the lines.
 */
#include "main/styles/views/NimboPlacementDrag.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(PlacementDrag, SnapsWithinSevenAndHoldsWithinThirteen)
{
    // Pressed at 100 with the item at 500, so pointer x 112 means 500 + 12 = 512, which is 8 short
    // of the guide at 520.
    NimboPlacementDrag drag(QPointF(100, 100), QPointF(500, 300));
    const QList<double> guidesX{520};

    // 8 away: not caught.
    EXPECT_EQ(drag.position(QPointF(112, 100), guidesX, {}), QPointF(512, 300));
    EXPECT_FALSE(drag.matchedX);
    // 7 away: caught.
    EXPECT_EQ(drag.position(QPointF(113, 100), guidesX, {}), QPointF(520, 300));
    EXPECT_EQ(drag.matchedX, 520);
    // Held up to 13 away on either side.
    EXPECT_EQ(drag.position(QPointF(133, 100), guidesX, {}), QPointF(520, 300));
    EXPECT_EQ(drag.position(QPointF(107, 100), guidesX, {}), QPointF(520, 300));
    // 14 away: released, and not re-caught until within 7 again.
    EXPECT_EQ(drag.position(QPointF(134, 100), guidesX, {}), QPointF(534, 300));
    EXPECT_FALSE(drag.matchedX);
    // 528 is 8 away: near enough to hold a guide, too far to catch one, and the hold was lost in
    // the step before.
    EXPECT_EQ(drag.position(QPointF(128, 100), guidesX, {}), QPointF(528, 300));
    EXPECT_FALSE(drag.matchedX);
}

TEST(PlacementDrag, MatchPrefersNearestThenFirstListed)
{
    // 103 is 3 from both guides, so the list order decides.
    EXPECT_EQ(NimboPlacementDrag::match(103, {100, 106}, std::nullopt), 100);
    EXPECT_EQ(NimboPlacementDrag::match(104, {100, 106}, std::nullopt), 106);
    EXPECT_EQ(NimboPlacementDrag::match(103, {106, 100}, std::nullopt), 106);
    EXPECT_FALSE(NimboPlacementDrag::match(103, {}, std::nullopt));
    // A held guide that is no longer offered is not kept.
    EXPECT_FALSE(NimboPlacementDrag::match(110, {200}, 100.0));
    // At 10 away the guide is beyond the catching distance and is kept because it is passed as the
    // held one.
    EXPECT_EQ(NimboPlacementDrag::match(110, {200, 100}, 100.0), 100);
}

TEST(PlacementDrag, MovedOnlyOnceThePointerLeavesAndNeverResets)
{
    NimboPlacementDrag drag(QPointF(10, 10), QPointF(50, 50));
    drag.position(QPointF(10, 10), {}, {});
    EXPECT_FALSE(drag.moved);
    drag.position(QPointF(11, 10), {}, {});
    EXPECT_TRUE(drag.moved);
    drag.position(QPointF(10, 10), {}, {});
    EXPECT_TRUE(drag.moved);
}

TEST(PlacementDrag, GuidesLeaveTheEditingAreaClearAndShowMatchesOnlyInADrag)
{
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    const QRectF bounds(0, 0, 200, 100);
    const QRectF area(70, 30, 60, 40);
    auto render = [&](const NimboPlacementDrag *drag) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        NimboPlacementDrag::drawGuides(painter, bounds, area, drag);
    };
    render(nullptr);
    EXPECT_GT(qAlpha(image.pixel(100, 5)), 0);   // vertical centre line above the area
    EXPECT_EQ(qAlpha(image.pixel(100, 50)), 0);  // not inside the area
    EXPECT_GT(qAlpha(image.pixel(10, 50)), 0);   // horizontal centre line
    EXPECT_GT(qAlpha(image.pixel(70, 50)), 0);   // outline

    // Read before the next render, which clears this same image. The point is off both centre
    // lines and the outline, so it stays empty until x = 40 is matched.
    const QRgb before = image.pixel(40, 10);
    NimboPlacementDrag drag(QPointF(0, 0), QPointF(0, 0));
    drag.matchedX = 40;
    render(&drag);
    EXPECT_EQ(qAlpha(before), 0);
    EXPECT_GT(qAlpha(image.pixel(40, 10)), 0);
}

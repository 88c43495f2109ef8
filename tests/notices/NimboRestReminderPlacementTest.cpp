#include "main/notices/NimboRestReminderPlacement.h"
#include "support/TestSupport.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

using Corner = NimboRestReminderPosition;
namespace Placement = NimboRestReminderPlacement;

namespace {
// The area of the examples: 1000 x 800, screen coordinates (y grows downward).
const QRectF kArea(0, 0, 1000, 800);

// A rectangle given with y growing upward, as the corners' edges are named.
QRectF up(double x, double y, double w, double h) { return QRectF(x, 800 - y - h, w, h); }
} // namespace

TEST(RestReminderPlacement, StoredCornerAndCornerFacts)
{
    auto defaults = TestSupport::freshDefaults();
    EXPECT_EQ(Placement::fromDefaults(*defaults), Corner::topRight);
    defaults->setValue(QStringLiteral("restReminderPosition"), QStringLiteral("BottomLeft"));
    EXPECT_EQ(Placement::fromDefaults(*defaults), Corner::topRight);
    defaults->setValue(QStringLiteral("restReminderPosition"), QStringLiteral("bottomLeft"));
    EXPECT_EQ(Placement::fromDefaults(*defaults), Corner::bottomLeft);
    EXPECT_EQ(Placement::orderedFromTop(Corner::topLeft, QList<int>{1, 2, 3}), (QList<int>{1, 2, 3}));
    EXPECT_EQ(Placement::orderedFromTop(Corner::bottomRight, QList<int>{1, 2, 3}), (QList<int>{3, 2, 1}));
    EXPECT_EQ(Placement::mirrored(Corner::bottomLeft), Corner::bottomRight);
    EXPECT_EQ(Placement::mirrored(Corner::topRight), Corner::topLeft);
}

TEST(RestReminderPlacement, CardsSitInTheirCornerAndStepAroundObstacles)
{
    const QSizeF card(300, 100);
    EXPECT_EQ(Placement::frame(Corner::topRight, card, kArea, {}), up(676, 676, 300, 100));
    EXPECT_EQ(Placement::frame(Corner::bottomLeft, card, kArea, {}), up(24, 24, 300, 100));
    EXPECT_EQ(Placement::frame(Corner::topRight, card, kArea, {up(600, 600, 400, 200)}), up(676, 486, 300, 100));
    // Touching the card's column with the clearance does not count; one point more does.
    EXPECT_EQ(Placement::frame(Corner::topRight, card, kArea, {up(200, 600, 676 - 14 - 200, 200)}), up(676, 676, 300, 100));
    EXPECT_NE(Placement::frame(Corner::topRight, card, kArea, {up(200, 600, 676 - 13 - 200, 200)}), up(676, 676, 300, 100));
    // A low area: the card starts at the bottom of the inset area and reaches above it.
    const QRectF low(0, 0, 1000, 200);
    EXPECT_EQ(Placement::frame(Corner::topLeft, QSizeF(300, 200), low, {}), QRectF(24, -24, 300, 200));
}

TEST(RestReminderPlacement, FreeRegionsOfACorner)
{
    for (Corner corner : NimboEnum::allCases<Corner>()) {
        const QRectF region = Placement::availableRegion(corner, 300, kArea, {}, 500);
        EXPECT_EQ(region.height(), 752);
        EXPECT_EQ(region.x(), Placement::isRight(corner) ? 676 : 24);
    }
    // An obstacle across the middle: the gap above (334 high) when it is enough...
    const QList<QRectF> middle{QRectF(0, 366, 1000, 60)};
    EXPECT_EQ(Placement::availableRegion(Corner::topRight, 300, kArea, middle, 300), QRectF(676, 24, 300, 334));
    // ... else the one below, else the taller one, else a strip at the corner.
    const QList<QRectF> high{QRectF(0, 200, 1000, 60)};
    EXPECT_EQ(Placement::availableRegion(Corner::topRight, 300, kArea, high, 300), QRectF(676, 268, 300, 508));
    EXPECT_EQ(Placement::availableRegion(Corner::topRight, 300, kArea, middle, 600), QRectF(676, 434, 300, 342));
    const QList<QRectF> covering{QRectF(0, 30, 1000, 730)};
    EXPECT_EQ(Placement::availableRegion(Corner::topRight, 300, kArea, covering, 100), QRectF(676, 24, 300, 24));
    EXPECT_EQ(Placement::availableRegion(Corner::bottomRight, 300, kArea, covering, 100), QRectF(676, 752, 300, 24));
}

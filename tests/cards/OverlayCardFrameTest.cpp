#include "main/cards/NimboOverlayCardFrame.h"
#include "main/notices/NimboRestReminderPlacement.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using Position = NimboOverlayCardPosition;
namespace Frame = NimboOverlayCardFrame;

namespace {
// 1000 x 800; the free space inside the 24-point inset is (24, 24, 952, 752).
const QRectF kArea(0, 0, 1000, 800);
const QSizeF kCard(200, 100);
// A rectangle given with y growing upward, as the positions are named.
QRectF up(double x, double y, double w, double h) { return QRectF(x, 800 - y - h, w, h); }
} // namespace

TEST(OverlayCardFrame, StoredCustomPointsAreReadSafely)
{
    auto defaults = TestSupport::freshDefaults();
    const QString key = QStringLiteral("nimboAgendaCustomPosition");
    const double inf = std::numeric_limits<double>::infinity();
    const QList<std::pair<QVariant, QPointF>> cases{
        {QVariant(), QPointF(1, 1)},
        {QVariantList{0.25, 0.75}, QPointF(0.25, 0.75)},
        {QVariantList{1.5, -0.2}, QPointF(1, 0)},
        {QVariantList{qint64(0), qint64(1)}, QPointF(0, 1)},
        {QVariantList{0.3}, QPointF(1, 1)},
        {QVariantList{0.1, 0.2, 0.3}, QPointF(1, 1)},
        {QVariantList{QStringLiteral("a"), QStringLiteral("b")}, QPointF(1, 1)},
        {QStringLiteral("0.5,0.5"), QPointF(1, 1)},
    };
    for (const auto &[stored, expected] : cases) {
        defaults->setValue(key, stored);
        EXPECT_EQ(Frame::storedPoint(*defaults, key), expected) << stored.toString().toStdString();
    }
    // The writer clamps and ignores what is not finite.
    Frame::storePoint(*defaults, key, QPointF(2, -1));
    EXPECT_EQ(Frame::storedPoint(*defaults, key), QPointF(1, 0));
    Frame::storePoint(*defaults, key, QPointF(inf, 0.5));
    EXPECT_EQ(Frame::storedPoint(*defaults, key), QPointF(1, 0));
}

TEST(OverlayCardFrame, CornersFollowTheRestReminderPlacement)
{
    const QList<QRectF> obstacles{up(600, 600, 400, 200)};
    const QList<std::pair<Position, NimboRestReminderPosition>> corners{
        {Position::topRight, NimboRestReminderPosition::topRight},
        {Position::topLeft, NimboRestReminderPosition::topLeft},
        {Position::bottomRight, NimboRestReminderPosition::bottomRight},
        {Position::bottomLeft, NimboRestReminderPosition::bottomLeft}};
    for (const auto &[position, corner] : corners)
        EXPECT_EQ(Frame::frame(position, kCard, kArea, QPointF(0.5, 0.5), obstacles),
                  NimboRestReminderPlacement::frame(corner, kCard, kArea, obstacles));
    EXPECT_EQ(Frame::frame(Position::topRight, kCard, kArea, {}, {}), up(776, 676, 200, 100));
}

TEST(OverlayCardFrame, CustomPointsPlaceInTheFreeSpaceAndIgnoreObstacles)
{
    // Slack 752 x 652: the unit point picks a place within it, y from the bottom.
    EXPECT_EQ(Frame::frame(Position::custom, kCard, kArea, QPointF(0, 0), {}), up(24, 24, 200, 100));
    EXPECT_EQ(Frame::frame(Position::custom, kCard, kArea, QPointF(1, 1), {}), up(776, 676, 200, 100));
    EXPECT_EQ(Frame::frame(Position::custom, kCard, kArea, QPointF(0.5, 0.5), {up(300, 300, 400, 200)}),
              up(400, 350, 200, 100));
    // Larger than the free space: from its left and bottom edges, reaching beyond.
    EXPECT_EQ(Frame::frame(Position::custom, QSizeF(1200, 900), kArea, QPointF(0.7, 0.7), {}), up(24, 24, 1200, 900));
}

TEST(OverlayCardFrame, BottomCentreStepsOverWhatItMeets)
{
    EXPECT_EQ(Frame::frame(Position::bottomCenter, kCard, kArea, {}, {}), up(400, 24, 200, 100));
    // Two stacked obstacles, given top first: met from the lowest up, the card ends above the higher.
    const QRectF lower = up(350, 0, 300, 80), upper = up(380, 90, 240, 60);
    EXPECT_EQ(Frame::frame(Position::bottomCenter, kCard, kArea, {}, {upper, lower}), up(400, 164, 200, 100));
    // An obstacle beside the card's column is not met.
    EXPECT_EQ(Frame::frame(Position::bottomCenter, kCard, kArea, {}, {up(0, 0, 300, 500)}), up(400, 24, 200, 100));
    // No room above: the card stops at the top of the free space, still overlapping.
    EXPECT_EQ(Frame::frame(Position::bottomCenter, kCard, kArea, {}, {up(300, 0, 400, 700)}), up(400, 676, 200, 100));
    // Wider than the free space: at its left edge.
    EXPECT_EQ(Frame::frame(Position::bottomCenter, QSizeF(1000, 100), kArea, {}, {}).left(), 24);
}

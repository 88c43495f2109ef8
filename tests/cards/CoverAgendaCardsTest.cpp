/*
 * Places groups of agenda cards on a plain 1440 by 900 widget standing in for a cover, and checks
 * where they land, when they are refused, how they drag and when expansion is dropped. The tests
 * build a Placement, hand it to place(), then look the views up by kind and compare their frames
 * in global coordinates. Every set of cards used is cleared while the cover still exists.
 */
#include "main/cards/NimboAgendaView.h"
#include "main/cards/NimboCardDragView.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "platform/Clock.h"

#include <QPushButton>
#include <QTimeZone>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

double local(int day, int hour) { return Clock::referenceSeconds(QDateTime(QDate(2026, 3, day), QTime(hour, 0), QTimeZone::systemTimeZone())); }

// Start hours cycle from 13 to 22 on the 10th, so a long list never runs past midnight: row 9
// starts at 22, row 10 at 13 again. Long lists are therefore not in time order, but their ids stay
// unique.
QList<NimboAgendaRow> rows(int count)
{
    QList<NimboAgendaRow> list;
    for (int i = 0; i < count; ++i)
        list << NimboAgendaRow{QString::number(i), QStringLiteral("Item %1").arg(i), local(10, 13 + i % 10),
                               std::nullopt, false, QStringLiteral("Work"), QStringLiteral("c")};
    return list;
}

class CoverAgendaCardsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cover.setGeometry(0, 0, 1440, 900);
        cover.show();
    }
    // Leaves area, avoiding and position at their defaults for a test to override. Now is noon, an
    // hour before the earliest row, so no row has started. Any count above 1 gives two groups,
    // events first.
    NimboCoverAgendaCards::Placement placement(int groups, int rowsEach = 3) const
    {
        NimboCoverAgendaCards::Placement p;
        p.screen = QRectF(0, 0, 1440, 900);
        p.now = local(10, 12);
        p.groups << NimboCoverAgendaCards::Group{NimboAgendaKind::events, rows(rowsEach)};
        if (groups > 1)
            p.groups << NimboCoverAgendaCards::Group{NimboAgendaKind::reminders, rows(rowsEach)};
        return p;
    }
    // Global coordinates match those of Placement because the cover sits at the origin. As a
    // QRectF, its right and bottom are position plus size, without QRect's offset of one, so edges
    // can be compared exactly.
    static QRectF frameOf(const QWidget *view) { return QRectF(view->mapToGlobal(QPoint(0, 0)), QSizeF(view->size())); }

    // Runs before the members are destroyed, so the cards are cleared while the cover is still
    // there.
    void TearDown() override { cards.clear(); }

    QWidget cover;
    // Bound during construction, so it must stay declared after cover.
    NimboCoverAgendaCards &cards = *NimboCoverAgendaCards::of(&cover);
};

} // namespace

// An area too narrow or too low for the group places nothing, and leaves the
// cards already shown as they were.
TEST_F(CoverAgendaCardsTest, AGroupThatDoesNotFitPlacesNothing)
{
    // The last two cases differ in height alone, so the refusal at 140 cannot come from the width.
    const struct
    {
        QRectF area;
        int groups;
        bool placed;
    } cases[] = {
        {QRectF(100, 100, 250, 600), 1, false}, // narrower than 260
        {QRectF(100, 100, 400, 140), 2, false}, // lower than two cards of 72
        {QRectF(100, 100, 400, 600), 2, true},
    };
    for (const auto &c : cases) {
        // A new set for each case, so a view left by an earlier one cannot pass for a placed card.
        NimboCoverAgendaCards fresh(&cover);
        NimboCoverAgendaCards::Placement p = placement(c.groups);
        p.area = c.area;
        fresh.place(&cover, p);
        EXPECT_EQ(fresh.view(NimboAgendaKind::events) != nullptr, c.placed) << c.area.width() << "x" << c.area.height();
        fresh.clear();
    }

    cards.place(&cover, placement(2));
    // Goes null if the view is deleted, so the later comparison also catches a card that was
    // rebuilt in the same place.
    QPointer<NimboAgendaView> shown = cards.view(NimboAgendaKind::events);
    ASSERT_TRUE(shown);
    const QRectF before = frameOf(shown);
    NimboCoverAgendaCards::Placement tooSmall = placement(2);
    tooSmall.area = QRectF(100, 100, 200, 600);
    cards.place(&cover, tooSmall);
    EXPECT_EQ(cards.view(NimboAgendaKind::events), shown.data());
    EXPECT_EQ(frameOf(shown), before);
}

// With its own corner taken, the group goes to the first free candidate, the
// preferred side first, and never over what it avoids.
TEST_F(CoverAgendaCardsTest, ATakenCornerSendsTheGroupToTheNextFreeCandidate)
{
    NimboCoverAgendaCards::Placement p = placement(2);
    // Blocks the right 440 points over the full height, which leaves no free corner on that side.
    p.avoiding = {QRectF(1000, 0, 440, 900)};
    cards.place(&cover, p);
    ASSERT_TRUE(cards.view(NimboAgendaKind::events));
    const QRectF top = frameOf(cards.view(NimboAgendaKind::events));
    const QRectF bottom = frameOf(cards.view(NimboAgendaKind::reminders));
    EXPECT_EQ(top.topLeft(), QPointF(24, 24));
    EXPECT_EQ(bottom.top(), top.bottom() + NimboCoverAgendaCards::kGap);
    // The blocked strip is widened by 12 on both sides: the cards must keep that distance, not
    // merely avoid overlapping.
    EXPECT_FALSE(QRectF(1000 - 12, 0, 440 + 24, 900).intersects(top.united(bottom)));

    NimboCoverAgendaCards::Placement boxedIn = placement(1);
    boxedIn.position = NimboOverlayCardPosition::bottomLeft;
    // Together these leave only the lower right quarter free, so the card must end 24 inside it,
    // at 1440 - 24 = 1416 and 900 - 24 = 876.
    boxedIn.avoiding = {QRectF(0, 0, 1440, 450), QRectF(0, 450, 720, 450)};
    NimboCoverAgendaCards other(&cover);
    other.place(&cover, boxedIn);
    ASSERT_TRUE(other.view(NimboAgendaKind::events));
    const QRectF alone = frameOf(other.view(NimboAgendaKind::events));
    EXPECT_EQ(alone.right(), 1416);
    EXPECT_EQ(alone.bottom(), 876);
    other.clear();
}

// Dragging any card moves the whole group, and what is reported is the
// group's own point of the free space.
TEST_F(CoverAgendaCardsTest, DraggingACardMovesTheGroup)
{
    NimboCoverAgendaCards::Placement p = placement(2);
    p.position = NimboOverlayCardPosition::custom;
    // The vertical share counts upwards from the bottom, so (1, 1) is the top right corner.
    p.point = QPointF(1, 1);
    QList<QPointF> points;
    p.onMove = [&](QPointF point) { points << point; };
    cards.place(&cover, p);
    NimboAgendaView *top = cards.view(NimboAgendaKind::events);
    NimboAgendaView *lower = cards.view(NimboAgendaKind::reminders);
    ASSERT_TRUE(top && lower);
    const QRectF group = frameOf(top).united(frameOf(lower));
    EXPECT_EQ(group.topRight(), QPointF(1416, 24));

    auto *drag = lower->findChild<NimboCardDragView *>();
    ASSERT_TRUE(drag && drag->onMove);
    // Calls the lower card's handler directly, without mouse events; positive y is downwards here.
    drag->onMove(QPointF(-400, 150));
    const QRectF moved = frameOf(top).united(frameOf(lower));
    EXPECT_EQ(moved.size(), group.size());
    EXPECT_EQ(frameOf(lower).top(), frameOf(top).bottom() + NimboCoverAgendaCards::kGap);
    // Widgets sit on whole pixels, so a point of rounding is allowed.
    EXPECT_NEAR(moved.left(), group.left() - 400, 1);
    EXPECT_NEAR(moved.top(), group.top() + 150, 1);
    ASSERT_EQ(points.size(), 1);
    const QRectF inner(24, 24, 1392, 852);
    // Each share is the offset divided by the room left beside the group. From (1, 1), moving 400
    // left gives x = 1 - 400 / (1392 - width), and 150 down gives y = 1 - 150 / (852 - height).
    EXPECT_NEAR(points[0].x(), (moved.left() - inner.left()) / (inner.width() - moved.width()), 0.01);
    EXPECT_NEAR(points[0].y(), (inner.bottom() - moved.bottom()) / (inner.height() - moved.height()), 0.01);
}

// A kind stays expanded only while its card has an overflow control and the
// group still fits with it expanded.
TEST_F(CoverAgendaCardsTest, ExpansionIsDroppedWhereItCannotShow)
{
    NimboCoverAgendaCards::Placement p = placement(1, 1);
    // Set before place(), which is what prunes it; a single row leaves nothing to expand.
    cards.expanded = {NimboAgendaKind::events};
    cards.place(&cover, p);
    EXPECT_FALSE(cards.expanded.contains(NimboAgendaKind::events)) << "no overflow control";

    NimboCoverAgendaCards::Placement low = placement(2, 30);
    low.onLayoutChange = [] {};
    low.area = QRectF(100, 100, 400, 150);
    NimboCoverAgendaCards other(&cover);
    other.expanded = {NimboAgendaKind::events, NimboAgendaKind::reminders};
    other.place(&cover, low);
    EXPECT_TRUE(other.expanded.isEmpty()) << "the group does not fit with either card expanded";
    // Whether the collapsed pair fits into 150 is left open; a card that was placed must lie
    // inside the area, give or take half a point.
    if (NimboAgendaView *view = other.view(NimboAgendaKind::events))
        EXPECT_TRUE(QRectF(100, 100, 400, 150).adjusted(-0.5, -0.5, 0.5, 0.5).contains(frameOf(view)));
    other.clear();
}

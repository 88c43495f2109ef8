#include "main/cards/NimboCardDragView.h"
#include "main/cards/NimboCardPlacementGuideView.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(CardDrag, HandleReportsMovesAndTheEnd)
{
    NimboCardDragView handle;
    QList<QPointF> moves;
    int ends = 0;
    handle.onMove = [&](QPointF delta) { moves.append(delta); };
    handle.onDragEnd = [&] { ++ends; };
    // No drag in progress: nothing is reported.
    handle.dragTo(QPointF(5, 5));
    EXPECT_TRUE(moves.isEmpty());
    // A press and a release without movement: no move, still the end.
    handle.beginDrag(QPointF(10, 10));
    handle.endDrag(QPointF(10, 10));
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(handle.lastPointer);
    // Repeated locations report nothing; the release carries the last movement.
    handle.beginDrag(QPointF(10, 10));
    handle.dragTo(QPointF(14, 7));
    handle.dragTo(QPointF(14, 7));
    handle.endDrag(QPointF(20, 7));
    EXPECT_EQ(moves, (QList<QPointF>{QPointF(4, -3), QPointF(6, 0)}));
    EXPECT_EQ(ends, 2);
}

TEST(CardDrag, HandleFollowsTheMouse)
{
    QWidget window;
    window.resize(200, 200);
    auto *handle = new NimboCardDragView(&window);
    handle->setGeometry(0, 0, 100, 100);
    window.show();
    QPointF total;
    bool ended = false;
    handle->onMove = [&](QPointF delta) { total += delta; };
    handle->onDragEnd = [&] { ended = true; };
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 15), handle->mapToGlobal(QPointF(30, 15)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(total, QPointF(30, 5));
    EXPECT_TRUE(ended);
}

TEST(CardDrag, GuideKeepsTheCardInsideAndSnapsToTheCentreLines)
{
    QWidget cover;
    cover.setGeometry(0, 0, 1000, 800);
    auto *guide = new NimboCardPlacementGuideView(&cover);
    guide->setGeometry(cover.rect());
    EXPECT_TRUE(guide->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QPointF origin = guide->mapToGlobal(QPointF(0, 0));
    auto screen = [&](double x, double y, double w, double h) { return QRectF(origin + QPointF(x, y), QSizeF(w, h)); };
    const QRectF allowed = screen(0, 0, 1000, 800);

    // Past the right edge the card stops; coming back moves it at once.
    QRectF card = screen(700, 100, 200, 100);
    card = guide->adjustedFrame(card, QPointF(300, 0), allowed);
    EXPECT_EQ(card, screen(800, 100, 200, 100));
    card = guide->adjustedFrame(card, QPointF(-50, 0), allowed);
    EXPECT_EQ(card, screen(750, 100, 200, 100));
    guide->endDrag();
    EXPECT_EQ(guide->pointer, QPointF(0, 0));
    EXPECT_TRUE(guide->target);

    // The centre (x 500) snaps within 7 points and holds until more than 13 away.
    card = screen(300, 300, 200, 100); // centre x 400
    card = guide->adjustedFrame(card, QPointF(92, 0), allowed);
    EXPECT_EQ(card.center().x(), origin.x() + 492);
    card = guide->adjustedFrame(card, QPointF(1, 0), allowed); // 493: snapped
    EXPECT_EQ(card.center().x(), origin.x() + 500);
    card = guide->adjustedFrame(card, QPointF(20, 0), allowed); // 513: held
    EXPECT_EQ(card.center().x(), origin.x() + 500);
    card = guide->adjustedFrame(card, QPointF(1, 0), allowed); // 514: let go
    EXPECT_EQ(card.center().x(), origin.x() + 514);
    guide->reset();
    EXPECT_FALSE(guide->target);

    // Larger than the area: pinned at the near edge; a guide elsewhere does not apply.
    const QRectF small = screen(100, 100, 300, 300);
    card = guide->adjustedFrame(screen(0, 0, 400, 50), QPointF(40, 0), small);
    EXPECT_EQ(card.center().x(), origin.x() + 100 + 200);
    guide->reset();

    // A guide not on a cover moves the frame by the delta.
    NimboCardPlacementGuideView loose;
    EXPECT_EQ(loose.adjustedFrame(QRectF(0, 0, 10, 10), QPointF(5000, 3), QRectF(0, 0, 20, 20)), QRectF(5000, 3, 10, 10));
}

// The countdown card: its scale, its text, and where it finds room.
#include "main/rest/NimboRestCountdownView.h"

#include <gtest/gtest.h>

namespace {

TEST(RestCountdownView, ScaleFollowsTheScreenWithinItsBoundsAndProgressStaysInRange)
{
    struct Case
    {
        QSizeF screen;
        int seconds, total;
        double scale, progress;
    };
    const Case cases[] = {
        {{1280, 800}, 150, 300, 800.0 / 900.0, 0.5},
        {{5120, 2880}, 300, 300, 1.25, 1},
        {{640, 480}, 10, 0, 0.85, 0},
        {{1920, 1080}, 900, 300, 1.2, 1},
    };
    for (const Case &c : cases) {
        NimboRestCountdownView view;
        view.update(c.seconds, c.total, c.screen, false);
        EXPECT_NEAR(view.scale(), c.scale, 1e-9) << c.screen.width();
        EXPECT_DOUBLE_EQ(view.progress(), c.progress) << c.screen.width();
    }
    EXPECT_EQ(NimboRestCountdownView::timeText(59), QStringLiteral("00:59"));
    EXPECT_EQ(NimboRestCountdownView::timeText(0), QStringLiteral("00:00"));
    EXPECT_EQ(NimboRestCountdownView::timeText(125), QStringLiteral("02:05"));
    EXPECT_EQ(NimboRestCountdownView::timeText(6000), QStringLiteral("100:00"));
}

TEST(RestCountdownView, RedrawsOnlyWhenWhatItShowsChanges)
{
    NimboRestCountdownView view;
    const QSizeF with = view.update(200, 300, {1920, 1080}, true);
    const int redraws = view.redrawRequests();
    EXPECT_EQ(view.update(200, 300, {1920, 1080}, true), with);
    EXPECT_EQ(view.redrawRequests(), redraws);
    const QSizeF without = view.update(200, 300, {1920, 1080}, false);
    EXPECT_EQ(view.redrawRequests(), redraws + 1);
    EXPECT_EQ(without.width() + NimboRestCountdownAction::preferredWidth(1.2), with.width());
    EXPECT_EQ(with.height(), std::ceil(46 * 1.2));
    view.update(199, 300, {1920, 1080}, false);
    EXPECT_EQ(view.redrawRequests(), redraws + 2);
}

TEST(RestCountdownView, PlacementPrefersTheTopCentreThenCornersThenBelowObstacles)
{
    const QRectF area(0, 0, 1000, 600);
    const QSizeF card(200, 50);
    using Frames = QList<QRectF>;
    struct Case
    {
        const char *name;
        Frames avoiding;
        std::optional<QRectF> expected;
    };
    const Case cases[] = {
        {"free", {}, QRectF(400, 0, 200, 50)},
        {"centre taken", {QRectF(300, 0, 400, 40)}, QRectF(0, 0, 200, 50)},
        {"centre and left taken", {QRectF(0, 0, 700, 40)}, QRectF(800, 0, 200, 50)},
        {"whole top taken", {QRectF(-50, -50, 1100, 90)}, QRectF(400, 50, 200, 50)},
        {"grown outside the area", {QRectF(400, -100, 200, 80)}, QRectF(400, 0, 200, 50)},
        {"no room anywhere", {QRectF(0, 0, 1000, 600)}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NimboRestCountdownView::placement(card, area, c.avoiding), c.expected) << c.name;
    EXPECT_EQ(NimboRestCountdownView::placement({1200, 50}, area, {}), std::nullopt);
    EXPECT_EQ(NimboRestCountdownView::placement({200, 700}, area, {}), std::nullopt);
}

} // namespace

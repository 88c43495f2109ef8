// The countdown card: its scale, its text, and where it finds room.
#include "main/rest/NimboRestCountdownView.h"

#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "support/ContrastRatio.h"
#include "support/PooledThreads.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(RestCountdownView, ScaleFollowsTheScreenWithinItsBoundsAndProgressStaysInRange)
{
    struct Case
    {
        QSizeF screen;
        int seconds, total;
        double scale, progress;
    };
    // The scale is the screen's height over 900, kept between 0.85 and 1.25: 1080 gives 1.2, 2880
    // would give 3.2 and is cut to 1.25, 480 would give 0.53 and is raised to 0.85. Progress is
    // seconds over total, at most 1, so 900 of 300 gives 1, and a total of 0 gives 0 without a
    // division.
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
    // Minutes are not turned into hours and may take more than two digits: 6000 s are 100 minutes.
    EXPECT_EQ(NimboRestCountdownView::timeText(6000), QStringLiteral("100:00"));
}

TEST(RestCountdownView, RedrawsOnlyWhenWhatItShowsChanges)
{
    NimboRestCountdownView view;
    const QSizeF with = view.update(200, 300, {1920, 1080}, true);
    // Later counts are compared with this one, so the number of redraws the first update asks for
    // doesn't matter.
    const int redraws = view.redrawRequests();
    EXPECT_EQ(view.update(200, 300, {1920, 1080}, true), with);
    EXPECT_EQ(view.redrawRequests(), redraws);
    const QSizeF without = view.update(200, 300, {1920, 1080}, false);
    EXPECT_EQ(view.redrawRequests(), redraws + 1);
    // The button adds exactly its own width to the card. The screen's height of 1080 gives the
    // scale 1.2, so the card's height is 46 * 1.2 = 55.2, rounded up to 56.
    EXPECT_EQ(without.width() + NimboRestCountdownAction::preferredWidth(1.2), with.width());
    EXPECT_EQ(with.height(), std::ceil(46 * 1.2));
    view.update(199, 300, {1920, 1080}, false);
    EXPECT_EQ(view.redrawRequests(), redraws + 2);
}

// The card and its button drawn as the cover paints them, over a backdrop.
QImage rendered(NimboRestCountdownView &view, NimboRestCountdownAction &action, const QColor &backdrop)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    // Rendered without the window background, so the backdrop shows wherever the card is not
    // opaque. The button is drawn second, at its own position, to lie on top of the card.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    action.render(&image, action.pos(), QRegion(), QWidget::DrawChildren);
    return image;
}

// With the desktop's contrast high the card is solid whatever the cover shows
// beneath, its title and time read 4.5:1, the ring's track and the "+5 min"
// capsule stand 3:1 from the card and its title 4.5:1 from the capsule; the
// change shows at once and, undone, leaves the card as it was.
TEST(RestCountdownView, HighContrastMakesTheCardSolidAndItsTextsAndButtonStrong)
{
    using ContrastRatio::between;
    using ContrastRatio::strongestIn;
    NimboAccessibilityDisplayOptions &options = NimboAccessibilityDisplayOptions::shared();
    // The options are shared by the whole process, so the test starts from a known state and turns
    // the contrast off again at the end. The checks between are EXPECTs, which let a failing run
    // reach that reset.
    options.setShouldIncreaseContrast(false);
    NimboRestCountdownView view;
    // Declared after the view, its parent, so that it is destroyed first. The other way round the
    // view would try to delete a child that lives on the stack.
    NimboRestCountdownAction action({}, &view);
    view.resize(view.update(150, 300, {1920, 1080}, true).toSize());
    action.setGeometry(view.placeAction(&action).toRect());
    const double s = view.scale();
    // The sampled areas repeat the card's layout in unscaled units times s, here 1.2, and have to
    // follow when that layout changes. The card itself lies inside the widget by 6 units at the
    // sides, 5 at the top and 7 at the bottom.
    const QRect card = QRectF(view.rect()).adjusted(6 * s, 5 * s, -6 * s, -7 * s).toRect();
    // A spot between the ring and the title and close to the upper edge, where only the card's own
    // surface is painted.
    const QPoint plain(card.left() + int(31 * s), card.top() + int(4 * s));
    const QRect time(action.x() - int(15 * s + 52 * s), card.top(), int(52 * s), card.height());
    const QRect title(card.left() + int(35 * s), card.top(), time.left() - card.left() - int(39 * s), card.height());
    const QPoint ringCentre(card.left() + int(21 * s), card.center().y());
    const QRect track(ringCentre.x() - int(8 * s), ringCentre.y() - 2, int(2 * s), 4);
    // The additional pixel on each side keeps the capsule's smoothed edge out of the sample.
    const QRect capsule = action.geometry().adjusted(int(2 * s) + 1, int(4 * s) + 1, -int(2 * s) - 1, -int(4 * s) - 1);
    const QPoint capsuleFill(capsule.left() + int(6 * s), capsule.center().y());
    const QImage normal = rendered(view, action, Qt::white);

    // No update call follows the change of the option, so a higher count shows that the view asks
    // for the redraw by itself.
    const int redraws = view.redrawRequests();
    options.setShouldIncreaseContrast(true);
    EXPECT_GT(view.redrawRequests(), redraws) << "the card waits for its next second";
    // The same card over white and over black: a card that is even slightly see-through would give
    // two different surface colours.
    const QImage overLight = rendered(view, action, Qt::white), overDark = rendered(view, action, Qt::black);
    const QColor surface = overLight.pixelColor(plain);
    EXPECT_EQ(surface.rgb(), overDark.pixelColor(plain).rgb()) << "the card lets the cover through";
    for (const QImage &image : {overLight, overDark}) {
        EXPECT_GE(strongestIn(image, title, surface), 4.5) << "title";
        EXPECT_GE(strongestIn(image, time, surface), 4.5) << "time";
        EXPECT_GE(strongestIn(image, track, surface), 3.0) << "ring track";
        const QColor button = image.pixelColor(capsuleFill);
        EXPECT_GE(between(button, surface), 3.0) << "the +5 min capsule against the card";
        EXPECT_GE(strongestIn(image, capsule, button), 4.5) << "the +5 min title";
    }

    options.setShouldIncreaseContrast(false);
    EXPECT_EQ(rendered(view, action, Qt::white), normal);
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
    // The obstacles need a gap of 10 around them: one that ends at 40 puts the card at 50. With
    // 300 to 700 taken, the centred card at 400 to 600 doesn't fit, but the left corner at 0 to
    // 200 does; with 0 to 700 taken, the right corner from 800 is next. An obstacle that lies
    // wholly above the area, ending at -20, doesn't count.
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
    // A card wider or taller than the area has no place even without obstacles.
    EXPECT_EQ(NimboRestCountdownView::placement({1200, 50}, area, {}), std::nullopt);
    EXPECT_EQ(NimboRestCountdownView::placement({200, 700}, area, {}), std::nullopt);
}

// The largest difference of any channel of any pixel of a region.
int largestDifference(const QImage &a, const QImage &b, const QRegion &region)
{
    int largest = 0;
    // Iterating a region yields rectangles that don't overlap, so pixels outside it are not
    // compared. An empty region gives 0. Both images must be large enough to contain the region.
    for (const QRect &rect : region)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                    largest = std::max(largest, std::abs(d));
            }
    return largest;
}

// Repainted once a second on every cover: each paint, the first (which draws
// the card it keeps) and those after it, whole or in part, shows on the
// painting thread what drawing the card at once over the cover shows, up to
// rounding; no thread of Qt's pool is woken for it. The extend button too.
TEST(RestCountdownView, PaintsOnThePaintingThreadWhatDrawingItAtOnceShows)
{
    struct Case
    {
        QSizeF screen;
        int seconds, total;
        bool action;
    };
    const Case cases[] = {{{1280, 800}, 300, 300, true}, {{5120, 2880}, 61, 900, false}, {{640, 480}, 1, 300, true}};
    const QColor cover(40, 90, 160);
    // Paints on an image already filled with the cover's colour, because the card is blended with
    // what lies beneath it and both ways of drawing must start from the same pixels.
    const auto over = [&](const QWidget &widget, const std::function<void(QPainter &)> &draw) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(cover);
        QPainter p(&image);
        draw(p);
        return image;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.width());
        NimboRestCountdownView view;
        view.resize(view.update(c.seconds, c.total, c.screen, c.action).toSize());
        NimboRestCountdownAction action({});
        // The case without a button may yield an empty frame. At least one pixel is kept, since
        // QPainter can't paint on an image without size.
        action.resize(view.placeAction(&action).size().toSize().expandedTo(QSize(1, 1)));
        // The second round changes the time on a view that has already painted, so it also covers
        // a card that was kept from the first round.
        for (int second : {c.seconds, c.seconds - 1}) {
            view.update(second, c.total, c.screen, c.action);
            const QImage expected = over(view, [&](QPainter &p) { view.paintCard(p); });
            // The width is taken as the rest after the halving, so that an odd width loses no
            // column. Together with the narrow strip at the left below, it forms a region of two
            // separate parts.
            const QRect half(view.width() / 2, 0, view.width() - view.width() / 2, view.height());
            for (const QRegion &region : {QRegion(view.rect()), QRegion(half) + QRegion(0, 0, 10, view.height())}) {
                // Taken after the expected image is drawn and right before the render, so only the
                // render's own wakeups are counted.
                const auto before = settledPooledThreadSleeps();
                // QWidget::render puts the region's top-left corner at the target offset. Passing
                // that same corner keeps each pixel where it is in the expected image.
                const QImage shown = over(view, [&](QPainter &p) { view.render(&p, region.boundingRect().topLeft(), region, {}); });
                EXPECT_EQ(pooledThreadWakeups(before), 0) << second;
                // Outside the region the image still shows the bare cover, so only the region is
                // compared. Up to 3 of 255 levels per channel are allowed for rounding; the button
                // further down has to match exactly.
                EXPECT_LE(largestDifference(shown, expected, region), 3) << second;
            }
        }
        const QImage expected = over(action, [&](QPainter &p) { action.paintButton(p); });
        const auto before = settledPooledThreadSleeps();
        const QImage shown = over(action, [&](QPainter &p) { action.render(&p, QPoint(), QRegion(), {}); });
        EXPECT_EQ(pooledThreadWakeups(before), 0);
        EXPECT_EQ(shown, expected);
    }
}

} // namespace

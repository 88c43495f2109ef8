/*
 * Checks the pixels and formulas of the tidal glow, the ribbed glass and the frost against values
 * worked out here, and checks when the two animations run. The picture tests draw into images
 * without showing a window, while the animation tests show and hide real widgets. A FakeClock
 * stands for time, so no test waits. The reduce motion option is shared by the whole process, so a
 * test that turns it on must turn it off again before it ends.
 */
#include "main/covers/CoverWindow.h"
#include "main/covers/RibbedGlassView.h"
#include "main/covers/TidalGlowView.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/fake/FakeClock.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The frame pixel from the glow's own formula, for comparison.
QRgb expectedGlowPixel(const TidalGlowView::Palette &p, double t, int c, int r)
{
    // phi makes one turn in 30 seconds. 191 and 111 are the last column and row of the 192×112
    // frame, so x and y run from 0 to 1 inclusive.
    const double phi = t * 2 * M_PI / 30, x = c / 191.0, y = r / 111.0;
    // y1 and y2 are the heights of the two bands' centres at this column, and w1 and w2 the
    // distances at which their light ends. s2 varies the second band's strength along x between
    // 0.50 and 0.92.
    const double y1 = 0.6 + 0.16 * std::sin(phi) + 0.15 * std::sin(4.9 * x - 0.71 * phi + 0.7);
    const double y2 = 0.4 + 0.2 * std::sin(phi - 0.75) + 0.13 * std::sin(6.8 * x - 0.56 * phi - 1.1);
    const double s2 = 0.71 + 0.21 * std::sin(4.2 * x + 0.48 * phi + 0.5);
    const double w1 = 0.47 + 0.05 * std::sin(phi + 0.5), w2 = 0.32 + 0.04 * std::sin(phi - 0.7);
    // d falls from 1 at a band's centre to 0 at its edge. The max matters: a negative d would make
    // the curve below positive again and light the ground far from the band.
    const double d1 = std::max(0.0, 1 - std::abs(y - y1) / w1), d2 = std::max(0.0, 1 - std::abs(y - y2) / w2);
    // A smooth step, flat at both ends: d = 0.5 gives 0.25 × 2 = 0.5, and d = 0.25 gives 0.0625 ×
    // 2.5 ≈ 0.16.
    const double a = d1 * d1 * (3 - 2 * d1), b = d2 * d2 * (3 - 2 * d2) * s2;
    // Clamps, then cuts off the fraction instead of rounding (26.9 becomes 26). The frames are
    // compared for equality, so both sides must do the same.
    auto ch = [](double v) { return int(std::clamp(v, 0.0, 255.0)); };
    return qRgb(ch(8 + p.first[0] * a + p.second[0] * b), ch(14 + p.first[1] * a + p.second[1] * b),
                ch(29 + p.first[2] * a + p.second[2] * b));
}

} // namespace

TEST(TidalGlow, ColourConversionHoldsTheBrightestComponent)
{
    const auto white = TidalGlowView::lightComponents(NimboColor::white());
    // 140.25 is 0.55 × 255, so white is held down, while the darker colour below keeps its plain
    // values: 0.2 × 255 = 51.
    EXPECT_DOUBLE_EQ(white[0], 140.25);
    EXPECT_DOUBLE_EQ(white[2], 140.25);
    const auto warm = TidalGlowView::lightComponents({0.2, 0.1, 0});
    EXPECT_NEAR(warm[0], 51, 1e-9);
    EXPECT_NEAR(warm[1], 25.5, 1e-9);
    EXPECT_NEAR(warm[2], 0, 1e-9);
    // One component that is not a number blanks all three.
    const auto invalid = TidalGlowView::lightComponents({NAN, 0, 0});
    EXPECT_EQ(invalid, (std::array<double, 3>{0, 0, 0}));
}

TEST(TidalGlow, RenderedFramesFollowTheBandFormula)
{
    const TidalGlowView::Palette palette{TidalGlowView::lightComponents(NimboColor::bytes(37, 53, 80)),
                                         TidalGlowView::lightComponents(NimboColor::bytes(89, 101, 112))};
    for (double t : {0.0, 7.3, 21.0}) {
        const QImage image = TidalGlowView::frame(palette, t);
        ASSERT_EQ(image.size(), QSize(192, 112));
        // The first two points are opposite corners, where x and y are exactly 0 and 1.
        for (const auto &[c, r] : std::initializer_list<std::pair<int, int>>{{0, 0}, {95, 40}, {191, 111}, {50, 70}, {140, 55}})
            EXPECT_EQ(image.pixel(c, r), expectedGlowPixel(palette, t, c, r)) << t << " " << c << "," << r;
    }
    // A white palette: sums above 255 are clamped, and every byte stays opaque.
    const TidalGlowView::Palette bright{{255, 255, 255}, {255, 255, 255}};
    // Without the clamp, red could reach 8 + 255 = 263 and wrap to 7 in its byte. The count below
    // proves that the picture really gets that bright.
    const QImage hot = TidalGlowView::frame(bright, 0);
    int clamped = 0;
    for (int r = 0; r < 112; ++r)
        for (int c = 0; c < 192; ++c) {
            EXPECT_EQ(qAlpha(hot.pixel(c, r)), 255);
            clamped += qRed(hot.pixel(c, r)) == 255;
        }
    EXPECT_GT(clamped, 0);
    // A black palette leaves only the ground.
    const QImage ground = TidalGlowView::frame(TidalGlowView::Palette{}, 3);
    EXPECT_EQ(ground.pixel(10, 10), qRgb(8, 14, 29));
}

TEST(TidalGlow, SharedTimerRendersOncePerPaletteAndStopsWithTheLastView)
{
    // Declared before the windows, so it is destroyed after them and after the views they own,
    // which were given a reference to it.
    FakeClock clock;
    auto &options = NimboAccessibilityDisplayOptions::shared();
    QWidget a, b, c;
    for (QWidget *w : {&a, &b, &c})
        w->resize(200, 120);
    auto *sameA = new TidalGlowView(NimboColor::bytes(37, 53, 80), NimboColor::white(), clock, &a);
    auto *sameB = new TidalGlowView(NimboColor::bytes(37, 53, 80), NimboColor::white(), clock, &b);
    auto *other = new TidalGlowView(NimboColor::black(), NimboColor::white(), clock, &c);
    for (auto *v : {sameA, sameB, other})
        v->resize(200, 120);
    a.show();
    b.show();
    c.show();
    ASSERT_TRUE(sameA->isAnimating());
    EXPECT_TRUE(TidalGlowView::isTimerRunning());
    EXPECT_EQ(TidalGlowView::activeViewCount(), 3);

    // A new tick makes the frames due again, and the count is read after it. The four calls below
    // then cost two renders: one for the palette sameA and sameB share, one for other's. The
    // second call on sameA adds none.
    clock.advance(TidalGlowView::kTickMilliseconds / 1000.0);
    const int before = TidalGlowView::renderCount();
    sameA->currentFrame();
    sameB->currentFrame();
    other->currentFrame();
    sameA->currentFrame();
    EXPECT_EQ(TidalGlowView::renderCount() - before, 2);

    // Rendering switched off (displays asleep) and reduce motion both stop it.
    sameA->setRenderingEnabled(false);
    sameA->updateAnimation();
    EXPECT_FALSE(sameA->isAnimating());
    options.setShouldReduceMotion(true);
    EXPECT_FALSE(sameB->isAnimating());
    EXPECT_FALSE(other->isAnimating());
    EXPECT_FALSE(TidalGlowView::isTimerRunning());
    // The still frame is the frame at time 0.
    EXPECT_EQ(other->currentFrame(), other->frame(0));
    options.setShouldReduceMotion(false);
    EXPECT_TRUE(other->isAnimating());
    EXPECT_TRUE(TidalGlowView::isTimerRunning());
    b.hide();
    c.hide();
    // Window a is still shown, but its view had rendering switched off above and was not switched
    // on again, so it does not keep the timer going.
    EXPECT_FALSE(TidalGlowView::isTimerRunning());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(RibbedGlass, RibWalkAndBrightnessWaves)
{
    // The walk starts at the multiple of the pitch at or before 95, so a rib cut by the left edge
    // is included, and stops before 200. A pitch of 0 gives no ribs.
    EXPECT_EQ(RibbedGlassView::ribPositions(95, 200, 40), (QList<double>{80, 120, 160}));
    EXPECT_TRUE(RibbedGlassView::ribPositions(95, 200, 0).isEmpty());
    const double u = 0.02;
    // The rib's centre lies at 20 / 1000 = 0.02 of the pane. One wave has one cycle over the pane
    // and the other two; weighted 0.6 and 0.4 they stay within 0 to 1, so alpha stays within 0.12
    // to 1. Here it is about 0.498.
    const double expected = 0.12 + 0.88 * (0.6 * (0.5 * std::cos(-0.18 * 2 * M_PI) + 0.5)
                                           + 0.4 * (0.5 * std::cos(-0.26 * 4 * M_PI) + 0.5));
    EXPECT_NEAR(RibbedGlassView::ribAlpha(0, 40, 0, 1000), expected, 1e-12);
    EXPECT_DOUBLE_EQ((0 + 20) / 1000.0, u);
    for (double x = 0; x < 1000; x += 40) {
        const double a = RibbedGlassView::ribAlpha(x, 40, 0, 1000);
        EXPECT_GE(a, 0.12 - 1e-12);
        EXPECT_LE(a, 1 + 1e-12);
    }
}

TEST(RibbedGlass, RenderedPaneShowsTintAndRibGradient)
{
    FakeClock clock;
    const NimboColor tint{0.4, 0.6, 0.8};
    auto render = [&](double transparency, double texture) {
        // The parameters are given by position, so a field added or moved in Parameters shifts
        // these values.
        RibbedGlassView view({tint, 40, transparency, texture, false, 0.65, false}, clock);
        QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.draw(painter, QRectF(0, 0, 400, 100), QRectF(0, 0, 400, 100));
        // Ends the painting before the image is returned.
        painter.end();
        return image;
    };
    // Without ribs the base is the colour blended 18 % toward black at alpha 1 − transparency.
    const QImage flat = render(0, 0);
    // Red becomes 0.4 × 0.82 = 0.328, about 84 of 255.
    const QColor base = tint.blended(0.18, NimboColor::black()).toQColor();
    EXPECT_NEAR(QColor(flat.pixel(200, 50)).red(), base.red(), 1);
    EXPECT_NEAR(QColor(flat.pixel(200, 50)).blue(), base.blue(), 1);
    EXPECT_EQ(qAlpha(flat.pixel(7, 7)), 255);
    EXPECT_EQ(qAlpha(render(1, 0).pixel(7, 7)), 0);
    EXPECT_NEAR(qAlpha(render(0.75, 0).pixel(7, 7)), 64, 1);

    // With ribs each rib darkens near 24 % of its width and brightens near 65 %.
    const QImage ribbed = render(0, 1);
    for (int rib = 0; rib < 10; ++rib) {
        const int x = rib * 40;
        const int dark = qGray(ribbed.pixel(x + 10, 50)); // 0.24 × 40 ≈ 10
        const int light = qGray(ribbed.pixel(x + 26, 50)); // 0.65 × 40 = 26
        EXPECT_LT(dark, qGray(base.rgb())) << rib;
        EXPECT_GT(light, qGray(base.rgb())) << rib;
    }
    // The waves make some ribs stronger than others.
    const int strongest = qGray(ribbed.pixel(80 + 10, 50)), weakest = qGray(ribbed.pixel(280 + 10, 50));
    EXPECT_NE(strongest, weakest);
}

TEST(CoverSurfaces, FrostAndTintFormulas)
{
    // Frost rises steeply, with 0.829 already at half strength, while the tint is still 0 there
    // and reaches only a quarter of its full 0.16 at 0.75. For ribbed glass the frost falls as the
    // argument grows, and a negative argument counts as 0.
    EXPECT_EQ(CoverWindow::frostedFrostOpacity(0), 0);
    EXPECT_NEAR(CoverWindow::frostedFrostOpacity(0.5), 0.829, 0.001);
    EXPECT_EQ(CoverWindow::frostedFrostOpacity(1), 1);
    EXPECT_EQ(CoverWindow::frostedTintAlpha(0.5), 0);
    EXPECT_NEAR(CoverWindow::frostedTintAlpha(0.75), 0.04, 1e-12);
    EXPECT_NEAR(CoverWindow::frostedTintAlpha(1), 0.16, 1e-12);
    EXPECT_EQ(CoverWindow::ribbedFrostOpacity(0), 1);
    EXPECT_EQ(CoverWindow::ribbedFrostOpacity(-0.2), 1);
    EXPECT_EQ(CoverWindow::ribbedFrostOpacity(1), 0);
    EXPECT_NEAR(CoverWindow::ribbedFrostOpacity(0.504), std::pow(0.5, 1.2), 1e-12);
}

TEST(RibbedGlass, DropletLayerOnlyWhileVisibleAllowedAndMotionIsOn)
{
    FakeClock clock;
    QWidget window;
    window.resize(800, 600);
    RibbedGlassView::Parameters p;
    p.showsCondensation = true;
    p.animatesCondensation = true;
    auto *view = new RibbedGlassView(p, clock, &window);
    view->resize(800, 600);
    view->setRendersAnimatedDroplets(true);
    EXPECT_FALSE(view->motionLayer()); // not shown yet
    // The layer is asked for again after each change, as it comes and goes with the view's state;
    // a pointer kept from before may no longer be valid.
    window.show();
    ASSERT_TRUE(view->motionLayer());
    EXPECT_EQ(view->motionLayer()->geometry(), view->rect());
    view->resize(640, 480);
    ASSERT_TRUE(view->motionLayer());
    EXPECT_EQ(view->motionLayer()->geometry(), QRect(0, 0, 640, 480));
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
    EXPECT_FALSE(view->motionLayer());
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    EXPECT_TRUE(view->motionLayer());
    view->setRendersAnimatedDroplets(false);
    EXPECT_FALSE(view->motionLayer());
    view->setRendersAnimatedDroplets(true);
    // Hiding the window hides the view inside it, which is enough to drop the layer although
    // droplets are still switched on.
    window.hide();
    EXPECT_FALSE(view->motionLayer());
}

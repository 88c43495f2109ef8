/*
 * Checks the condensation effect in two halves: the still field of fog and droplets that draw()
 * paints, and the layer of sliding droplets that makeMotionLayer() builds. The field tests
 * recompute a droplet from the seed by hand, count grid cells and compare whole images. The motion
 * tests read sprites and keyframes at chosen times, then step a FakeClock to see when the layer
 * asks for frames. Expected numbers are exact, so a change to the seed, the grid or the timings
 * shows up here.
 */
#include "main/styles/views/NimboCondensationMotionLayer.h"
#include "main/styles/views/NimboGlassCondensation.h"

#include "platform/fake/FakeClock.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(GlassCondensation, FieldIsDeterministicForItsSeed)
{
    const QRectF rect(0, 0, 1440, 900);
    const auto first = NimboGlassCondensation::droplets(rect, 0.6);
    EXPECT_EQ(first, NimboGlassCondensation::droplets(rect, 0.6));
    ASSERT_FALSE(first.isEmpty());

    // The first cell's droplet from the generator's first five values.
    quint64 state = 1407901505ULL;
    double r[5];
    // The unsigned 64-bit product wraps, which the sequence relies on. The top 24 bits divided by
    // 2^24 give a value from 0 up to, but not including, 1.
    for (double &value : r) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        value = double(state >> 40) / double(1 << 24);
    }
    const double columns = 13, rows = 9; // 1440 / 112 = 12.9, 900 / 105 = 8.6
    // The centre stays between 0.1 and 0.9 of its cell, so a droplet never sits on a cell border.
    // Column and row are 0 here, so no cell offset is added.
    const double u = (0.8 * r[0] + 0.1) / columns, v = (0.8 * r[1] + 0.1) / rows;
    // The sine makes the density vary smoothly from 0.91 to 1.39 times the amount. At 0.6 that is
    // 0.546 to 0.834, and the cell gets a droplet when its third value falls below it.
    const double density = (0.24 * std::sin(2 * M_PI * (1.4 * u + 0.83 * v)) + 1.15) * 0.6;
    ASSERT_GT(density, r[2]) << "seed no longer gives a droplet in the first cell";
    const double s = 900.0 / 835;
    EXPECT_DOUBLE_EQ(first[0].center.x(), u * 1440);
    EXPECT_DOUBLE_EQ(first[0].center.y(), v * 900);
    // Squaring the value favours small droplets: 0.5 gives 4.5 x 0.25 + 1.5 = 2.625 before
    // scaling, and the range is 1.5 to 6.
    EXPECT_DOUBLE_EQ(first[0].radius, (4.5 * r[3] * r[3] + 1.5) * s);
    EXPECT_DOUBLE_EQ(first[0].elongation, 2 + 0.59 * r[4]);
}

TEST(GlassCondensation, GridSizeAndAmount)
{
    // Every cell gets a droplet at a large amount: columns x rows of the grid.
    struct Case
    {
        QRectF rect;
        int cells;
    };
    // At amount 10 the density is at least 9.1, above any generated value, so no cell stays empty.
    // The counts show the grid's limits: 300 / 112 = 2.7 columns become 6, and 4000 / 112 = 35.7
    // become 20.
    for (const Case &c : {Case{QRectF(0, 0, 300, 600), 6 * 6}, Case{QRectF(0, 0, 4000, 3000), 20 * 14},
                          Case{QRectF(10, 20, 100, 100), 6 * 4}})
        EXPECT_EQ(NimboGlassCondensation::droplets(c.rect, 10).size(), c.cells) << c.rect.width();

    EXPECT_TRUE(NimboGlassCondensation::droplets(QRectF(0, 0, 1440, 900), 0).isEmpty());
    EXPECT_TRUE(NimboGlassCondensation::droplets(QRectF(0, 0, 0, 900), 1).isEmpty());
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(NimboGlassCondensation::droplets(QRectF(0, 0, inf, 900), 1).isEmpty());

    // More condensation keeps every droplet of less and adds some.
    const auto light = NimboGlassCondensation::droplets(QRectF(0, 0, 1440, 900), 0.3);
    // A cell's position and shape must not depend on the amount, which just raises the threshold.
    // Otherwise droplets would jump about as the amount changes, and contains() would fail.
    const auto heavy = NimboGlassCondensation::droplets(QRectF(0, 0, 1440, 900), 0.7);
    EXPECT_GT(heavy.size(), light.size());
    for (const auto &d : light)
        EXPECT_TRUE(heavy.contains(d));
}

TEST(GlassCondensation, DrawPaintsFogAlwaysAndOnlyDropletsNearTheDirtyRect)
{
    const QRectF bounds(0, 0, 400, 300);
    QImage fogOnly(400, 300, QImage::Format_ARGB32_Premultiplied);
    fogOnly.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read.
        QPainter p(&fogOnly);
        NimboGlassCondensation::draw(p, bounds, bounds, 0);
    }
    // Fog patch 2 sits near the top right in the widget (y-up field, mirrored).
    EXPECT_GT(qAlpha(fogOnly.pixel(360, 40)), 0);

    // Copying takes over size and format; fill() then detaches the shared pixels, so fogOnly keeps
    // its content.
    QImage full = fogOnly;
    full.fill(Qt::transparent);
    {
        QPainter p(&full);
        NimboGlassCondensation::draw(p, bounds, bounds, 1);
    }
    EXPECT_NE(full, fogOnly);

    QImage none = fogOnly;
    none.fill(Qt::transparent);
    {
        QPainter p(&none);
        // The dirty rectangle lies far outside, so the droplets are skipped while the fog is still
        // painted in full.
        NimboGlassCondensation::draw(p, bounds, QRectF(-500, -500, 10, 10), 1);
    }
    EXPECT_EQ(none, fogOnly);

    QImage empty(10, 10, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    QPainter p(&empty);
    NimboGlassCondensation::draw(p, QRectF(), QRectF(0, 0, 10, 10), 1);
    p.end();
    EXPECT_EQ(qAlpha(empty.pixel(5, 5)), 0);
}

TEST(GlassCondensation, MotionLayerDropletsAndCycle)
{
    // Clock and parent are declared before the layers held in the loops, so they outlive them.
    FakeClock clock;
    QWidget parent;
    parent.resize(800, 600);
    struct Case
    {
        double amount;
        int droplets;
        double cycle;
    };
    // Amount 4 gives the same result as 0.9: the layer stops at three droplets and an 18 s cycle.
    for (const Case &c : {Case{0.2, 1, 6.0}, Case{0.5, 2, 12.5}, Case{0.9, 3, 18.0}, Case{4, 3, 18.0}}) {
        std::unique_ptr<NimboCondensationMotionLayer> layer(
            NimboGlassCondensation::makeMotionLayer(QRectF(0, 0, 800, 600), c.amount, 2, clock, &parent));
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->sprites().size(), c.droplets);
        EXPECT_EQ(layer->cycle(), c.cycle);
    }
    EXPECT_FALSE(NimboGlassCondensation::makeMotionLayer(QRectF(0, 0, 800, 600), 0, 2, clock, &parent));
    // NaN fails every ordered comparison, so a plain "amount <= 0" test would let it through.
    EXPECT_FALSE(NimboGlassCondensation::makeMotionLayer(QRectF(0, 0, 800, 600), NAN, 2, clock, &parent));
    // 48 x 68 is the smallest area accepted; one less in either direction gives no layer.
    EXPECT_FALSE(NimboGlassCondensation::makeMotionLayer(QRectF(0, 0, 47, 600), 1, 2, clock, &parent));
    EXPECT_FALSE(NimboGlassCondensation::makeMotionLayer(QRectF(0, 0, 800, 67), 1, 2, clock, &parent));
    EXPECT_TRUE(NimboGlassCondensation::makeMotionLayer(QRectF(0, 0, 48, 68), 1, 2, clock, &parent));

    // Bitmap scale clamped to 1...3, 2 when not finite: droplet 1 at s = 0.63
    // has radius 4.095, so a side of ceil(16.38 c) pixels.
    struct Scale
    {
        double asked;
        int pixels;
    };
    // 0.5 becomes 1 and ceil(16.38) = 17; 5 becomes 3 and ceil(49.14) = 50; infinity becomes 2 and
    // ceil(32.76) = 33.
    for (const Scale &s : {Scale{0.5, 17}, Scale{5, 50}, Scale{INFINITY, 33}}) {
        std::unique_ptr<NimboCondensationMotionLayer> layer(
            NimboGlassCondensation::makeMotionLayer(QRectF(0, 0, 400, 300), 0.1, s.asked, clock, &parent));
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->sprites()[0].image.width(), s.pixels) << s.asked;
    }
}

TEST(GlassCondensation, MotionLayerKeyframesAndIdleScheduling)
{
    FakeClock clock;
    QWidget parent;
    std::unique_ptr<NimboCondensationMotionLayer> layer(
        NimboGlassCondensation::makeMotionLayer(QRectF(0, 0, 835, 835), 0.2, 1, clock, &parent));
    ASSERT_TRUE(layer);
    const auto &sprite = layer->sprites()[0];
    EXPECT_DOUBLE_EQ(sprite.position.x(), 0.39 * 835);
    // The fraction 0.69 counts upwards from the bottom, whereas widget coordinates run downwards,
    // hence 1 - 0.69.
    EXPECT_DOUBLE_EQ(sprite.position.y(), (1 - 0.69) * 835);
    EXPECT_DOUBLE_EQ(sprite.slide, 0.081 * 835);

    // S = 1.5: invisible until 0.35 s, full at 0.85 s, stretched at the slide,
    // run down by the slide distance at 3.3 s, gone at 4.55 s.
    EXPECT_EQ(layer->frame(0, 0.2).opacity, 0);
    EXPECT_NEAR(layer->frame(0, 0.85).opacity, 0.86, 1e-9);
    EXPECT_NEAR(layer->frame(0, 1.5).scaleY, 1.25, 1e-9);
    EXPECT_EQ(layer->frame(0, 1.5).position, sprite.position);
    EXPECT_NEAR(layer->frame(0, 3.3).position.y(), sprite.position.y() + sprite.slide, 1e-9);
    EXPECT_NEAR(layer->frame(0, 3.3).position.x(), sprite.position.x() + 1, 1e-9);
    // Ease-in: half-way through the slide it has run less than half the way.
    EXPECT_LT(layer->frame(0, 2.4).position.y() - sprite.position.y(), sprite.slide / 2);
    EXPECT_NEAR(layer->frame(0, 4.55).opacity, 0, 1e-9);
    // 6.85 is 0.85 plus the 6 s cycle of amount 0.2.
    EXPECT_NEAR(layer->frame(0, 6.85).opacity, 0.86, 1e-9); // next cycle

    // While no droplet shows, no frames are requested.
    layer->show();
    EXPECT_FALSE(layer->isAnimating());
    // 0.5 s lies in the fade-in, so the layer must have woken by itself at 0.35 s. The next step
    // reaches 4.7 s, between the end at 4.55 s and the next appearance at 6.35 s.
    clock.advance(0.5);
    EXPECT_TRUE(layer->isAnimating());
    clock.advance(4.2);
    EXPECT_FALSE(layer->isAnimating());
}

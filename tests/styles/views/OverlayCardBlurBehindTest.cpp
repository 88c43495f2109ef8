#include "main/styles/views/NimboOverlayCardPanel.h"
#include "main/styles/views/NimboOverlayCardStyle.h"
#include "main/styles/views/NimboOverlayCardSurface.h"
#include "platform/fake/FakeWindowEffects.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A panel holding a 200x120 card with 18-point corners at (10, 10).
struct PanelWithCard
{
    NimboOverlayCardPanel panel;
    PanelWithCard()
    {
        auto *content = new QWidget;
        content->resize(200, 120);
        QWidget *card = NimboOverlayCardStyle::makeSurface(content, 18);
        card->setParent(&panel);
        card->move(10, 10);
        panel.resize(220, 140);
    }
};

} // namespace

TEST(OverlayCardBlurBehind, PanelBlursTheCardsRoundedRectangleWhenOffered)
{
    FakeWindowEffects effects;
    effects.setBlurBehindAvailable(true);
    PanelWithCard p;
    p.panel.setWindowEffects(&effects);
    EXPECT_TRUE(effects.calls().isEmpty()); // no window yet
    p.panel.show();
    ASSERT_TRUE(p.panel.windowHandle());
    const auto region = effects.blurBehind(p.panel.windowHandle());
    ASSERT_TRUE(region);
    EXPECT_EQ(*region, p.panel.cardRegion());
    EXPECT_EQ(region->boundingRect(), QRect(10, 10, 200, 120));
    EXPECT_TRUE(region->contains(QPoint(110, 70)));
    EXPECT_TRUE(region->contains(QPoint(110, 10)));  // top edge, between the corners
    EXPECT_FALSE(region->contains(QPoint(11, 11)));  // cut off by the rounded corner
    EXPECT_FALSE(region->contains(QPoint(208, 128)));

    // The card grows: the blur follows it.
    p.panel.findChild<NimboOverlayCardSurface *>()->resize(200, 125);
    EXPECT_EQ(effects.blurBehind(p.panel.windowHandle())->boundingRect(), QRect(10, 10, 200, 125));

    // The card goes away: nothing left to blur.
    delete p.panel.findChild<NimboOverlayCardSurface *>();
    EXPECT_FALSE(effects.blurBehind(p.panel.windowHandle()));
}

TEST(OverlayCardBlurBehind, NothingIsAskedWhereBlurIsNotOffered)
{
    FakeWindowEffects effects;
    PanelWithCard p;
    p.panel.setWindowEffects(&effects);
    p.panel.show();
    p.panel.resize(240, 150);
    EXPECT_TRUE(effects.calls().isEmpty());

    // A panel without effects stays as it was: the tint alone.
    PanelWithCard plain;
    plain.panel.show();
    EXPECT_EQ(plain.panel.cardRegion().boundingRect(), QRect(10, 10, 200, 120));
}

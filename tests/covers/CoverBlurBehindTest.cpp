#include "CoversTestSupport.h"

#include "main/covers/CoverWindow.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeWindowEffects.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace {

class CoverBlurBehindTest : public ::testing::Test
{
protected:
    FakeClock clock;
    FakeWindowEffects effects;
    std::unique_ptr<CoverWindow> cover = std::make_unique<CoverWindow>(clock);
    NimboAppearance appearance;

    void SetUp() override
    {
        effects.setBlurBehindAvailable(true);
        cover->setWindowEffects(&effects);
        cover->setGeometry(0, 0, 1920, 1080);
    }
    int enabledCalls() const
    {
        int n = 0;
        for (const auto &call : effects.calls())
            n += call.enabled;
        return n;
    }
};

} // namespace

TEST_F(CoverBlurBehindTest, FrostedCoverBlursItsWholeWindowUntilItTurnsSolid)
{
    // Styled before it has a native window: asked for once shown.
    cover->applyStyle(NimboStyle::frosted, appearance);
    EXPECT_TRUE(effects.calls().isEmpty());
    cover->orderFrontRegardless();
    ASSERT_TRUE(cover->windowHandle());
    ASSERT_TRUE(effects.blurBehind(cover->windowHandle()));
    EXPECT_TRUE(effects.blurBehind(cover->windowHandle())->isEmpty()); // the whole window

    // The tint stays the look on top of the blur.
    EXPECT_FALSE(cover->nimboIsOpaque);
    EXPECT_FALSE(cover->findChildren<CoverColorView *>().isEmpty());

    cover->applyStyle(NimboStyle::solid, appearance);
    EXPECT_FALSE(effects.blurBehind(cover->windowHandle()));
    EXPECT_FALSE(effects.calls().last().enabled);

    // Back to frosted: blurred again.
    cover->applyStyle(NimboStyle::frosted, appearance);
    EXPECT_TRUE(effects.blurBehind(cover->windowHandle()));
}

TEST_F(CoverBlurBehindTest, OtherKindsAndUnavailableBlurAskForNothing)
{
    cover->orderFrontRegardless();
    for (NimboStyle style : {NimboStyle::solid, NimboStyle::tidalGlow, NimboStyle::media, NimboStyle::ribbed})
        cover->applyStyle(style, appearance);
    EXPECT_TRUE(effects.calls().isEmpty());

    effects.setBlurBehindAvailable(false);
    cover->applyStyle(NimboStyle::frosted, appearance);
    cover->orderOut();
    cover->orderFrontRegardless();
    EXPECT_EQ(enabledCalls(), 0);
    EXPECT_FALSE(effects.blurBehind(cover->windowHandle()));
}

TEST_F(CoverBlurBehindTest, LosingTheEffectsTurnsBlurOff)
{
    cover->orderFrontRegardless();
    cover->applyStyle(NimboStyle::frosted, appearance);
    ASSERT_TRUE(effects.blurBehind(cover->windowHandle()));
    cover->setWindowEffects(nullptr);
    EXPECT_FALSE(effects.blurBehind(cover->windowHandle()));
    cover->applyStyle(NimboStyle::frosted, appearance);
    EXPECT_FALSE(effects.blurBehind(cover->windowHandle()));
}

TEST(CoverBlurBehindFromTheController, FrostedCoversOfARestAskThePlatformForBlur)
{
    UserDefaults &d = UserDefaults::standard();
    d.removePersistentDomain(d.domainName());
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    CoversTestPlatform platform;
    platform.fakeWindowEffects->setBlurBehindAvailable(true);
    const quint32 left = platform.fakeDisplays->addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
    const quint32 right = platform.fakeDisplays->addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
    {
        Nimbrella controller(platform, QStringList{});
        controller.terminateProcess = [] {};
        controller.nimboStyle = NimboStyle::frosted;
        controller.toggleCover();
        platform.fakeClock->advance(1.0);
        for (quint32 id : {left, right}) {
            CoverWindow *c = controller.covers.value(id);
            ASSERT_TRUE(c);
            EXPECT_EQ(c->windowEffects(), platform.windowEffects());
            const auto region = platform.fakeWindowEffects->blurBehind(c->windowHandle());
            ASSERT_TRUE(region);
            EXPECT_TRUE(region->isEmpty());
        }
    }
    d.removePersistentDomain(d.domainName());
}

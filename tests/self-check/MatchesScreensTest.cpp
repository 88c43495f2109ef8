// The rule most checks of the self-check use: every frame asked for is a
// visible, passive cover that lets the mouse through, and the restore panel shows.
#include "main/Nimbrella.h"
#include "main/covers/CoverWindow.h"
#include "support/ControllerTest.h"

#include <gtest/gtest.h>

namespace {

using MatchesScreensTest = ControllerTest<CoversTestPlatform>;

TEST_F(MatchesScreensTest, EveryFrameIsAPassiveCoverAndTheRestorePanelShows)
{
    const QRectF screen(0, 0, 1440, 900);
    EXPECT_FALSE(controller->matchesScreens({screen})) << "nothing covered";
    controller->defaults.setValue(QStringLiteral("allowsMouseThrough"), true);
    controller->preview(false, std::nullopt);
    settle();
    ASSERT_EQ(controller->covers.size(), 1);
    EXPECT_TRUE(controller->matchesScreens({screen}));
    const QList<QList<QRectF>> wrong{{}, {screen, screen}, {QRectF(0, 0, 1440, 899)}, {QRectF(0.5, 0, 1440, 900)}};
    for (const QList<QRectF> &frames : wrong)
        EXPECT_FALSE(controller->matchesScreens(frames)) << frames.size();
    // A cover that takes the mouse is not passive enough.
    CoverWindow *cover = controller->covers.first();
    cover->setIgnoresMouseEvents(false);
    EXPECT_FALSE(controller->matchesScreens({screen}));
    cover->setIgnoresMouseEvents(true);
    EXPECT_TRUE(controller->matchesScreens({screen}));
    controller->clearNimbos();
    settle();
    EXPECT_FALSE(controller->matchesScreens({screen}));
}

} // namespace

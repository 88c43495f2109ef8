/*
 * Checks on a two-screen desktop where the settings window ends up when screens are reported as
 * covered. The fixture parks the window on the first screen, and the tests then either show it
 * with a coveredScreens callback set or call the placement methods directly. The resulting frame
 * is compared with screen geometry, so staying put and being centred elsewhere give different
 * positions.
 */
#include "main/settings/NimbrellaSettings.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "support/TestSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

struct ScreenFixture : ::testing::Test
{
    void SetUp() override
    {
        if (QGuiApplication::screens().size() < 2)
            GTEST_SKIP() << "needs the two-screen offscreen configuration";
        first = QGuiApplication::screens().at(0);
        second = QGuiApplication::screens().at(1);
        settings = std::make_unique<NimbrellaSettings>(clock, displays, *defaults);
        settings->window()->move(first->geometry().topLeft() + QPoint(100, 100));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp has skipped, and settings is still null then.
        if (settings)
            settings->window()->hide();
    }

    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    // Declared after the clock, displays and defaults it is built from, so it is destroyed before
    // them.
    std::unique_ptr<NimbrellaSettings> settings;
    QScreen *first = nullptr;
    QScreen *second = nullptr;
};

TEST_F(ScreenFixture, ShownWindowLeavesACoveredScreenForAnUncoveredOne)
{
    settings->coveredScreens = [this] { return QList<QScreen *>{first}; };
    // The pointer rests on the covered screen, so the window has to leave even the screen the user
    // is pointing at.
    QCursor::setPos(first->geometry().center());
    settings->window()->show();
    const QRect frame = settings->window()->frameGeometry();
    EXPECT_TRUE(second->availableGeometry().contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_EQ(frame.center(), second->availableGeometry().center());
}

TEST_F(ScreenFixture, WindowStaysWhereItIsWithoutCoversOrOnAnUncoveredScreen)
{
    settings->window()->show();
    EXPECT_EQ(settings->window()->frameGeometry().topLeft(), first->geometry().topLeft() + QPoint(100, 100));
    settings->window()->hide();

    // Only the other screen is covered now, so showing the window again must not move it.
    settings->coveredScreens = [this] { return QList<QScreen *>{second}; };
    settings->window()->show();
    EXPECT_EQ(settings->window()->frameGeometry().topLeft(), first->geometry().topLeft() + QPoint(100, 100));

    settings->coveredScreens = [this] { return QList<QScreen *>{first, second}; };
    // Both placement paths are called directly, the first with an empty list of candidates.
    settings->moveToWorkScreen({});
    settings->placeOnUncoveredScreen();
    EXPECT_EQ(settings->window()->frameGeometry().topLeft(), first->geometry().topLeft() + QPoint(100, 100))
        << "every screen covered: nowhere to go";
}

TEST_F(ScreenFixture, MoveToWorkScreenPrefersTheScreenUnderThePointer)
{
    settings->window()->show();
    // The window stands on the first screen and the pointer on the second, so a move shows that
    // the pointer decided.
    QCursor::setPos(second->geometry().center());
    settings->moveToWorkScreen({second});
    EXPECT_EQ(settings->window()->frameGeometry().center(), second->availableGeometry().center());
}

} // namespace

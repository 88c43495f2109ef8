// A 1080-pixel monitor at twice the density leaves 960 × 540 points: every
// framed window fits in it and the settings pages scroll. Escape and Ctrl+W
// close the settings window.
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/WindowScreenFit.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Installs the fitting before a test shows its windows, and skips where the screen has room to
// spare: 540 points run the tests, 632 or more skip them.
struct SmallScreen : ::testing::Test
{
    void SetUp() override
    {
        WindowScreenFit::install();
        area = QGuiApplication::primaryScreen()->availableGeometry();
        if (area.height() >= 632)
            GTEST_SKIP() << "needs the small-screen offscreen configuration";
    }
    QRect area;
};

TEST_F(SmallScreen, TheSettingsWindowFitsAndItsPagesScroll)
{
    // Declared ahead of the settings, so that these are destroyed after them.
    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    NimbrellaSettings settings(clock, displays, *defaults);
    QMainWindow *window = settings.window();
    window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(window->frameGeometry())) << window->height() << " in " << area.height();

    // What the page holds below the window's edge is reached by scrolling.
    auto *pageScroll = window->findChild<QScrollArea *>(QStringLiteral("pageScroll"));
    ASSERT_TRUE(pageScroll);
    const auto *general = qobject_cast<QScrollArea *>(settings.generalPage);
    ASSERT_TRUE(general);
    // Either of the two nested scroll areas may take up the overflow, so their ranges are added: a
    // sum of 0 would mean that nothing scrolls.
    const int hidden = general->verticalScrollBar()->maximum() + pageScroll->verticalScrollBar()->maximum();
    EXPECT_GT(hidden, 0);
    // A viewport taller than the window would be cut off at its edge without counting as hidden
    // above.
    EXPECT_LE(general->viewport()->height(), window->height());
    window->hide();
}

TEST_F(SmallScreen, AnyFramedWindowIsCappedButFramelessOnesAreLeftAlone)
{
    QDialog dialog;
    // 800 is taller than any screen the fixture lets through, so the dialog fits only if showing
    // it shrinks it.
    dialog.resize(900, 800);
    dialog.show();
    EXPECT_TRUE(area.contains(dialog.frameGeometry()));

    QWidget cover(nullptr, Qt::FramelessWindowHint);
    // Reaches 100 points below the screen on purpose: on one 540 high the cover must stay 640,
    // where a capped window would shrink.
    cover.setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(0, 0, 0, 100));
    cover.show();
    EXPECT_EQ(cover.height(), QGuiApplication::primaryScreen()->geometry().height() + 100);
}

// Needs no small screen, hence no fixture.
TEST(SettingsWindowKeys, EscapeAndCtrlWCloseTheWindow)
{
    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    NimbrellaSettings settings(clock, displays, *defaults);
    QMainWindow *window = settings.window();
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // The keys before have closed the window, so each round shows it again and waits until it
        // is active before typing.
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keySequence(window, keys);
        EXPECT_FALSE(window->isVisible()) << keys.toString().toStdString();
    }
}

} // namespace

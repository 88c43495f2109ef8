// Framed windows on two X11 monitors under a window manager, with a panel
// along the top that was there before the program: they open clear of the
// panel, whose room Qt does not subtract on more than one monitor (the work
// area the window manager reports spans them all). Run by
// tests/support/run-on-xvfb.sh --two-monitors --window-manager --panel, at
// twice the density (a 1080-line monitor leaves 540 points, less than the
// settings window wants); skipped without them. The reminder list there is a
// window the window manager closes.
#include "main/settings/NimboReminderListWindow.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/WindowScreenFit.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "platform/linux/QScreenDisplaySystem.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class WindowScreenFitOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || QGuiApplication::screens().size() < 2
            || qEnvironmentVariable("NIMBRELLA_TEST_WINDOW_MANAGER") != QLatin1String("openbox"))
            GTEST_SKIP() << "needs two X11 monitors under openbox (tests/support/run-on-xvfb.sh)";
        for (QScreen *screen : QGuiApplication::screens())
            if (screen->geometry().topLeft() == QPoint(0, 0))
                first = screen;
        ASSERT_TRUE(first);
        for (const DisplayInfo &display : displays.displays())
            if (display.screenName == first->name())
                room = display.visibleFrame;
        ASSERT_GT(room.top(), first->geometry().top()) << "a panel along the first monitor's top (run-on-xvfb.sh --panel)";
        WindowScreenFit::install();
        WindowScreenFit::useDisplayAreas(displays);
    }

    // A window larger than the monitor, put at its corner, once the window
    // manager has framed it.
    void open()
    {
        window.setFixedSize(first->geometry().size() + QSize(100, 100));
        window.move(first->geometry().topLeft());
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowHandle()->frameMargins().top() > 0; }, 20000));
    }

    bool fits(const QWidget &shown) const { return room.contains(shown.frameGeometry()); }
    bool fits() const { return fits(window); }

    QScreenDisplaySystem displays;
    QScreen *first = nullptr;
    QRect room;
    QWidget window;
};

TEST_F(WindowScreenFitOnX11, AWindowOpensClearOfThePanel)
{
    open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fits(); }, 5000))
        << "frame " << window.frameGeometry().y() << "+" << window.frameGeometry().height() << " in " << room.y() << "+"
        << room.height();
}

TEST_F(WindowScreenFitOnX11, TheSettingsWindowOpensClearOfThePanel)
{
    FakeClock clock;
    FakeDisplaySystem fakeDisplays;
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    NimbrellaSettings settings(clock, fakeDisplays, *defaults);
    QMainWindow *shown = settings.window();
    shown->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->windowHandle()->frameMargins().top() > 0; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fits(*shown); }, 5000))
        << "frame " << shown->frameGeometry().y() << "+" << shown->frameGeometry().height() << " in " << room.y() << "+"
        << room.height();
    shown->hide();
}

// Opened while the first monitor rests, the settings window goes to the
// second, smaller one (640 × 512 points at twice the density), and fits it.
TEST_F(WindowScreenFitOnX11, TheSettingsWindowFitsTheUncoveredMonitorItMovesTo)
{
    QScreen *second = nullptr;
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != first)
            second = screen;
    ASSERT_TRUE(second);
    FakeClock clock;
    FakeDisplaySystem fakeDisplays;
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    NimbrellaSettings settings(clock, fakeDisplays, *defaults);
    settings.coveredScreens = [&] { return QList<QScreen *>{first}; };
    QMainWindow *shown = settings.window();
    shown->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->windowHandle()->frameMargins().top() > 0; }, 20000));
    const QRect area = WindowScreenFit::availableArea(second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(shown->frameGeometry()); }, 5000))
        << "frame " << shown->frameGeometry().x() << "," << shown->frameGeometry().y() << " "
        << shown->frameGeometry().width() << "x" << shown->frameGeometry().height() << " in " << area.x() << ","
        << area.y() << " " << area.width() << "x" << area.height();
    shown->hide();
}

// The reminder list is a normal window that the window manager offers to
// close (its title bar's close button), as the settings window is.
TEST_F(WindowScreenFitOnX11, TheReminderListIsANormalWindowTheWindowManagerCloses)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "xprop is needed";
    FakeClock clock;
    NimboReminderListWindow list(clock, NimboReminderListSnapshot{}, [](const NimboReminderListWindow::Action &) {});
    list.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.windowHandle()->frameMargins().top() > 0; }, 20000));
    QString hints;
    const bool read = QTest::qWaitFor(
        [&] {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(list.winId()),
                                                  QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("WM_PROTOCOLS"),
                                                  QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
            xprop.waitForFinished(10000);
            hints = QString::fromLocal8Bit(xprop.readAllStandardOutput());
            return hints.contains(QStringLiteral("_NET_WM_ACTION_"));
        },
        20000);
    list.hide();
    ASSERT_TRUE(read) << hints.toStdString();
    EXPECT_TRUE(hints.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL"))) << hints.toStdString();
    EXPECT_TRUE(hints.contains(QStringLiteral("WM_DELETE_WINDOW"))) << hints.toStdString();
    EXPECT_TRUE(hints.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << hints.toStdString();
}

} // namespace

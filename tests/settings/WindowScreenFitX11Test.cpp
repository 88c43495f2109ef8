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

#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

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
        // The panel's strip, once the window manager has mapped the panel
        // (on a busy machine a moment after the runner saw it listed).
        QTest::qWaitFor([&] {
            for (const DisplayInfo &display : displays.displays())
                if (display.screenName == first->name())
                    room = display.visibleFrame;
            return room.top() > first->geometry().top();
        }, 10000);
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

// Dialogs with a tray host or a panel holding a strip along the top (one or
// two monitors, openbox or xfwm4): a sheet opens centred over its window and
// an alert without one in the middle of the pointer's monitor, never in the
// corner below the strip. Shown several times over, as a loaded machine
// varies the order in which the window manager and the program act.
class DialogPlacementOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")
            || !qEnvironmentVariableIsSet("NIMBRELLA_TEST_WINDOW_MANAGER"))
            GTEST_SKIP() << "needs X11 under a window manager (tests/support/run-on-xvfb.sh --window-manager)";
        WindowScreenFit::install();
        WindowScreenFit::useDisplayAreas(displays);
        // An icon in the tray host, as the program has, widens it into a
        // strip along the top that windows keep clear of.
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QPixmap icon(16, 16);
            icon.fill(Qt::white);
            trayIcon.setIcon(QIcon(icon));
            trayIcon.show();
        }
        QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(QTest::qWaitFor([&] { return WindowScreenFit::availableArea(screen).top() > screen->geometry().top(); },
                                    20000))
            << "a strip along the top (run-on-xvfb.sh --tray or --panel)";
    }

    static bool framed(const QWidget &window) { return window.windowHandle()->frameMargins().top() > 0; }

    // Whether `window`'s frame lies within `area` with its centre near `centre`.
    static ::testing::AssertionResult centredOn(const QWidget &window, QPoint centre, const QRect &area)
    {
        const QRect frame = WindowScreenFit::frameOf(&window);
        const QPoint offset = frame.center() - centre;
        // Qt centres a dialog's content, less a title bar it guesses.
        if (area.contains(frame) && std::abs(offset.x()) <= area.width() / 8 && std::abs(offset.y()) <= area.height() / 8)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                             << frame.height() << ", centre wanted at " << centre.x() << "," << centre.y()
                                             << " in " << area.x() << "," << area.y() << " " << area.width() << "x"
                                             << area.height();
    }

    QScreenDisplaySystem displays;
    QSystemTrayIcon trayIcon;
};

TEST_F(DialogPlacementOnX11, ASheetOpensCentredOverItsWindow)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = WindowScreenFit::availableArea(screen);
    QWidget owner;
    owner.resize(area.size() * 3 / 4);
    owner.move(area.center() - QPoint(owner.width() / 2, owner.height() / 2));
    owner.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed(owner); }, 20000));
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        QDialog sheet(&owner);
        sheet.resize(area.width() / 3, area.height() / 3);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return framed(sheet); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return centredOn(sheet, WindowScreenFit::frameOf(&owner).center(), area); }, 5000))
            << centredOn(sheet, WindowScreenFit::frameOf(&owner).center(), area).message();
        sheet.hide();
    }
}

TEST_F(DialogPlacementOnX11, AnAlertWithoutAWindowOpensCentredOnThePointersMonitor)
{
    QList<QScreen *> screens = QGuiApplication::screens();
    // xfwm4 keeps every window on the first of Xvfb's monitors.
    if (qEnvironmentVariable("NIMBRELLA_TEST_WINDOW_MANAGER") == QLatin1String("xfwm4"))
        screens = {QGuiApplication::primaryScreen()};
    for (int run = 0; run < 3; ++run)
        for (QScreen *screen : screens) {
            SCOPED_TRACE(screen->name().toStdString() + " run " + std::to_string(run));
            QCursor::setPos(screen, screen->geometry().center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::screenAt(QCursor::pos()) == screen; }, 5000));
            QMessageBox alert(QMessageBox::Warning, QStringLiteral("Nimbrella"),
                              QStringLiteral("The sound cannot play: the file is missing."), QMessageBox::Ok);
            alert.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return framed(alert); }, 20000));
            const QRect area = WindowScreenFit::availableArea(screen);
            EXPECT_TRUE(QTest::qWaitFor([&] { return centredOn(alert, area.center(), area); }, 5000))
                << centredOn(alert, area.center(), area).message();
            alert.hide();
        }
}

} // namespace

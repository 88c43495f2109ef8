// The settings window's return after a permission step follows what the
// desktop says about its active window.
#include "covers/CoversTestSupport.h"
#include "main/Nimbrella.h"
#include "main/settings/NimbrellaSettings.h"
#include "platform/Platform.h"
#include "platform/fake/FakeActiveWindow.h"
#include "platform/linux/wayland/PlasmaActiveWindow.h"
#include "platform/linux/wayland/WaylandDisplaySystem.h"
#include "platform/linux/wayland/WaylandWindowEffects.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The settings window shown and active, on a desktop that names its active
// window as the test says.
struct SettingsInFront
{
    std::unique_ptr<Platform> platform = Platform::createFake();
    FakeActiveWindow *desktop = qobject_cast<FakeActiveWindow *>(platform->activeWindow());
    Nimbrella controller{*platform, QStringList{}};
    NimbrellaSettings &settings = controller.settings();
    QMainWindow *window = settings.window();

    SettingsInFront()
    {
        controller.terminateProcess = [] {};
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        waitUntil([this] { return inFront(); }, 3000);
    }
    ~SettingsInFront() { window->close(); }
    bool inFront() const
    {
        return desktop && QApplication::activeWindow() == window
            && QGuiApplication::applicationState() == Qt::ApplicationActive;
    }

    // Our own window again keeps the request, another program drops it; the
    // program in front at the end decides without a change seen on the way.
    void expectTheReturnFollows(const ActiveWindow::Window &own, const ActiveWindow::Window &other)
    {
        std::optional<QUuid> id = settings.beginPermissionFocusReturn(false);
        ASSERT_TRUE(id);
        desktop->activate(own);
        EXPECT_TRUE(settings.permissionFocusRequest().has_value());
        desktop->activate(other);
        EXPECT_FALSE(settings.permissionFocusRequest().has_value());
        EXPECT_FALSE(settings.finishPermissionFocusReturn(*id, true));

        desktop->active = own;
        id = settings.beginPermissionFocusReturn(false);
        ASSERT_TRUE(id);
        desktop->active = other;
        EXPECT_FALSE(settings.finishPermissionFocusReturn(*id, true));
        desktop->active = own;
        id = settings.beginPermissionFocusReturn(false);
        ASSERT_TRUE(id);
        EXPECT_TRUE(settings.finishPermissionFocusReturn(*id, true));
    }
};

} // namespace

TEST(PermissionFocusWiring, AnotherProgramInFrontKeepsTheSettingsWindowFromComingBack)
{
    SettingsInFront front;
    if (!front.inFront())
        GTEST_SKIP() << "the platform does not activate windows";
    front.expectTheReturnFollows({quint64(front.window->winId()), 0, QStringLiteral("nimbrella")},
                                 {0x4a00007, 4242, QStringLiteral("XTerm")});
}

// On a Wayland desktop (headless sway) a window the compositor lists names
// no process, and its number is the listing's: the settings window's own
// program is known by its app id.
TEST(PermissionFocusOnWayland, OurAppIdKeepsTheReturnAndAnotherAppDropsIt)
{
    if (!Platform::isWaylandSession())
        GTEST_SKIP() << "needs a Wayland compositor";
    QGuiApplication::setDesktopFileName(QStringLiteral("local.prototype.nimbrella"));
    SettingsInFront front;
    ASSERT_TRUE(front.inFront());
    // A number none of our windows has, as the compositor's listing gives.
    quint64 listed = 1000;
    for (const QWindow *w : QGuiApplication::allWindows())
        listed = std::max(listed, quint64(w->winId()) + 1000);
    front.expectTheReturnFollows({listed, 0, QStringLiteral("local.prototype.nimbrella")},
                                 {listed + 1, 0, QStringLiteral("org.gnome.Zenity")});
}

// On KWin (headless, tests/support/run-on-wayland.sh --kwin, whose entry for
// this program asks for KWin's window list), end to end: another program's
// window opened during the step drops the return; with our window in front
// again, the return goes ahead.
TEST(PermissionFocusOnKWin, AnotherProgramOpenedMeanwhileDropsTheReturn)
{
    if (!Platform::isWaylandSession() || qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR") != QLatin1String("kwin"))
        GTEST_SKIP() << "needs headless KWin";
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty())
        GTEST_SKIP() << "zenity not installed";
    class ListingPlatform : public RealDisplayTestPlatform
    {
    public:
        ListingPlatform()
            : RealDisplayTestPlatform(std::make_unique<WaylandDisplaySystem>(), std::make_unique<WaylandWindowEffects>())
        {
            m_activeWindow = PlasmaActiveWindow::offered();
        }
    } platform;
    ASSERT_TRUE(platform.activeWindow()) << "KWin hands its window list to a program its desktop entry names";
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    NimbrellaSettings &settings = controller.settings();
    QMainWindow *window = settings.window();
    window->show();
    const auto oursInFront = [&] {
        const std::optional<ActiveWindow::Window> front = platform.activeWindow()->current();
        return front && front->pid == QCoreApplication::applicationPid() && QApplication::activeWindow() == window;
    };
    ASSERT_TRUE(waitUntil(oursInFront)) << "the settings window never came to the front";

    std::optional<QUuid> id = settings.beginPermissionFocusReturn(false);
    ASSERT_TRUE(id);
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    other.setProcessEnvironment(environment);
    other.start(QStringLiteral("zenity"), {QStringLiteral("--info"), QStringLiteral("--text"), QStringLiteral("another program")});
    ASSERT_TRUE(other.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return !settings.permissionFocusRequest().has_value(); }))
        << "another program came to the front, yet the return still waits";
    EXPECT_FALSE(settings.finishPermissionFocusReturn(*id, true));
    other.kill();
    other.waitForFinished();

    // KWin gives the focus back to the window left, but a loaded one may
    // leave no window focused: the window is then shown anew, which KWin
    // focuses as it did at first.
    if (!waitUntil(oursInFront, 5000)) {
        window->hide();
        window->show();
    }
    ASSERT_TRUE(waitUntil(oursInFront)) << "the settings window did not come back to the front";
    id = settings.beginPermissionFocusReturn(false);
    ASSERT_TRUE(id);
    EXPECT_TRUE(settings.finishPermissionFocusReturn(*id, true));
    window->close();
}

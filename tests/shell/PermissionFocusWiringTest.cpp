// The settings window's return after a permission step follows what the
// desktop says about its active window.
#include "main/Nimbrella.h"
#include "main/settings/NimbrellaSettings.h"
#include "platform/Platform.h"
#include "platform/fake/FakeActiveWindow.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QMainWindow>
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

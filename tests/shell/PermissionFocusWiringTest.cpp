// The settings window's return after a permission step follows what the
// desktop says about its active window.
#include "main/Nimbrella.h"
#include "main/settings/NimbrellaSettings.h"
#include "platform/Platform.h"
#include "platform/fake/FakeActiveWindow.h"

#include <QApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

TEST(PermissionFocusWiring, AnotherProgramInFrontKeepsTheSettingsWindowFromComingBack)
{
    const std::unique_ptr<Platform> platform = Platform::createFake();
    auto *desktop = qobject_cast<FakeActiveWindow *>(platform->activeWindow());
    ASSERT_TRUE(desktop);
    Nimbrella controller(*platform, QStringList{});
    controller.terminateProcess = [] {};
    NimbrellaSettings &settings = controller.settings();
    QMainWindow *window = settings.window();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    if (QApplication::activeWindow() != window)
        GTEST_SKIP() << "the platform does not activate windows";
    const ActiveWindow::Window own{quint64(window->winId()), 0, QStringLiteral("nimbrella")};
    const ActiveWindow::Window other{0x4a00007, 4242, QStringLiteral("XTerm")};

    // Our own window again keeps the request; another program drops it.
    std::optional<QUuid> id = settings.beginPermissionFocusReturn(false);
    ASSERT_TRUE(id);
    desktop->activate(own);
    EXPECT_TRUE(settings.permissionFocusRequest().has_value());
    desktop->activate(other);
    EXPECT_FALSE(settings.permissionFocusRequest().has_value());
    EXPECT_FALSE(settings.finishPermissionFocusReturn(*id, true));

    // Without a change seen on the way, the program in front at the end decides.
    desktop->active = own;
    id = settings.beginPermissionFocusReturn(false);
    ASSERT_TRUE(id);
    desktop->active = other;
    EXPECT_FALSE(settings.finishPermissionFocusReturn(*id, true));
    desktop->active = own;
    id = settings.beginPermissionFocusReturn(false);
    ASSERT_TRUE(id);
    EXPECT_TRUE(settings.finishPermissionFocusReturn(*id, true));
    window->close();
}

#pragma once

#include "covers/CoversTestSupport.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ControllerTesting {

// Runs posted events, deferred deletions included, until windows that
// closed or were rebuilt are gone.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Each test ends what it started: a window left open after the controller
// would go on using the platform (its clock) once that is gone, and crash
// the tests after it in the same process.
inline void expectNoWindowLeft(const QWidgetList &before)
{
    QStringList left;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!before.contains(window))
            left << QString::fromLatin1(window->metaObject()->className()) + QLatin1Char(' ') + window->objectName();
    EXPECT_TRUE(left.isEmpty()) << "left open: " << left.join(QStringLiteral(", ")).toStdString();
}

} // namespace ControllerTesting

// A controller on one fake 1440×900 display, started on fresh standard
// defaults that are cleared again afterwards. TestPlatform is
// CoversTestPlatform or a platform built on it; a fixture that wants a menu
// bar on the display sets menuBarHeight in its constructor.
template <class TestPlatform>
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windowsBefore = QApplication::topLevelWidgets();
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
        DisplayInfo info;
        info.name = QStringLiteral("Screen 1");
        info.frame = QRect(0, 0, 1440, 900);
        info.visibleFrame = info.frame.adjusted(0, menuBarHeight, 0, 0);
        platform.fakeDisplays->addDisplay(info);
        controller = std::make_unique<Nimbrella>(platform, QStringList());
        controller->terminateProcess = [] {};
    }
    void TearDown() override
    {
        controller.reset();
        settle();
        ControllerTesting::expectNoWindowLeft(windowsBefore);
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    }

    static void settle() { ControllerTesting::settle(); }

    int menuBarHeight = 0;
    QWidgetList windowsBefore;
    TestPlatform platform;
    std::unique_ptr<Nimbrella> controller;
};

#pragma once

#include "covers/CoversTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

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
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    }

    // Runs posted events, deferred deletions included, until windows that
    // closed or were rebuilt are gone.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    int menuBarHeight = 0;
    TestPlatform platform;
    std::unique_ptr<Nimbrella> controller;
};

#pragma once

#include "covers/CoversTestSupport.h"
#include "support/ControllerTest.h"

#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/fake/FakeHotKeys.h"
#include "platform/fake/FakeKeyboardGuard.h"
#include "platform/fake/FakeScreenReaderStatus.h"

#include <gtest/gtest.h>

// The covers' fake hardware with a keyboard grab that is granted and hot
// keys kept in a table.
class KeyboardTestPlatform : public CoversTestPlatform
{
public:
    KeyboardTestPlatform()
    {
        auto guard = std::make_unique<FakeKeyboardGuard>();
        fakeGuard = guard.get();
        m_keyboardGuard = std::move(guard);
        auto keys = std::make_unique<FakeHotKeys>();
        fakeHotKeys = keys.get();
        m_hotKeys = std::move(keys);
        auto reader = std::make_unique<FakeScreenReaderStatus>();
        fakeScreenReader = reader.get();
        m_screenReader = std::move(reader);
    }
    FakeKeyboardGuard *fakeGuard = nullptr;
    FakeHotKeys *fakeHotKeys = nullptr;
    FakeScreenReaderStatus *fakeScreenReader = nullptr;
};

// A launched controller on two displays ("Left" main, "Right"), covers
// without animation.
class LaunchedControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windowsBefore = QApplication::topLevelWidgets();
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
        first = platform.fakeDisplays->addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
        second = platform.fakeDisplays->addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        controller->terminateProcess = [] {};
        controller->pointerLocation = [] { return QPoint(100, 100); };
        if (launches)
            controller->applicationDidFinishLaunching();
    }
    void TearDown() override
    {
        controller.reset();
        ControllerTesting::settle();
        ControllerTesting::expectNoWindowLeft(windowsBefore);
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
    }

    // Cleared in a fixture's constructor for a controller made but not
    // launched as a user's copy (as the self-check has it: the global look,
    // no default style).
    bool launches = true;
    QWidgetList windowsBefore;
    KeyboardTestPlatform platform;
    quint32 first = 0, second = 0;
    std::unique_ptr<Nimbrella> controller;
};

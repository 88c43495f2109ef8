// The self-check's mode-shortcut, brightness and reconnect scenarios on a
// launched controller with two fake displays: each passes and puts back
// what it changed, and each made to fail reports false, still putting
// everything back.
#include "main/Nimbrella.h"
#include "platform/UserDefaults.h"
#include "restore/LaunchedControllerTest.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

using SelfCheckScenarios = LaunchedControllerTest;

// What the scenarios must put back, as the store holds it. Any rest adds to
// the history, and a protected rest's end stores its options once they are
// used: both stay, as after a user's own rests.
QVariantMap storedSettings(UserDefaults &defaults)
{
    QVariantMap stored = defaults.dictionaryRepresentation();
    stored.remove(QStringLiteral("nimboRestActivityHistory"));
    stored.remove(QStringLiteral("protectedRestOptions"));
    return stored;
}

TEST_F(SelfCheckScenarios, ModeShortcutsPassAndPutEveryShortcutSettingBack)
{
    const QVariantMap before = storedSettings(controller->defaults);
    const QStringList registered = controller->hotKeys.keys();
    EXPECT_TRUE(controller->testModeShortcuts());
    EXPECT_EQ(storedSettings(controller->defaults), before);
    EXPECT_EQ(controller->hotKeys.keys(), registered);
    EXPECT_EQ(controller->operationMode, Nimbrella::OperationMode::daily);
    EXPECT_FALSE(controller->activeRestScene);
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->isModeMenuOpen);

    // The picker's default is expected registered: switched off, the run
    // fails, and the switch stays off.
    controller->defaults.setValue(QStringLiteral("disabledShortcuts"), QVariantList{QStringLiteral("mode.picker")});
    controller->refreshHotKeys();
    const QVariantMap disabled = storedSettings(controller->defaults);
    EXPECT_FALSE(controller->testModeShortcuts());
    EXPECT_EQ(storedSettings(controller->defaults), disabled);
    EXPECT_FALSE(controller->hotKeys.contains(QStringLiteral("mode.picker")));
}

TEST_F(SelfCheckScenarios, AutomaticBrightnessPreferencesPassAndPutTheSwitchAndProfilesBack)
{
    controller->defaults.setValue(QStringLiteral("nimboAutomaticBrightnessEnabled"), true);
    const QVariantMap before = storedSettings(controller->defaults);
    EXPECT_TRUE(controller->testAutomaticBrightnessPreferences());
    EXPECT_EQ(storedSettings(controller->defaults), before);
    EXPECT_FALSE(controller->restDisplaysForTesting);
    EXPECT_FALSE(controller->automationRunning);

    // An external display nothing can name takes no profile: the run fails.
    NimboDisplay nameless = NimboDisplay::connected(platform.displays()).last();
    nameless.identifier.clear();
    controller->restDisplaysForTesting = QList<NimboDisplay>{nameless};
    EXPECT_FALSE(controller->testAutomaticBrightnessPreferences());
    EXPECT_EQ(storedSettings(controller->defaults), before);
    EXPECT_FALSE(controller->restDisplaysForTesting);
}

TEST_F(SelfCheckScenarios, RestReconnectPassesOnTwoDisplaysAndOnOne)
{
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    const QVariantMap before = storedSettings(controller->defaults);
    EXPECT_TRUE(controller->testRestReconnect());
    EXPECT_EQ(storedSettings(controller->defaults), before);
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->restDisplaysForTesting);
    EXPECT_FALSE(controller->restDisplaySession);

    platform.fakeDisplays->removeDisplay(second);
    controller->applicationDidChangeScreenParameters();
    EXPECT_TRUE(controller->testRestReconnect());
    EXPECT_EQ(storedSettings(controller->defaults), before);
}

TEST_F(SelfCheckScenarios, RestReconnectWithoutDisplaysFailsAndTouchesNothing)
{
    const QVariantMap before = storedSettings(controller->defaults);
    platform.fakeDisplays->clear();
    controller->applicationDidChangeScreenParameters();
    EXPECT_FALSE(controller->testRestReconnect());
    EXPECT_EQ(storedSettings(controller->defaults), before);
}

} // namespace

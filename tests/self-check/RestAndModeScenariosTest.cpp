// The self-check's mode-shortcut, brightness and reconnect scenarios on a
// launched controller with two fake displays: each passes and puts back
// what it changed, and each made to fail reports false, still putting
// everything back.
#include "main/Nimbrella.h"
#include "main/covers/CoverWindow.h"
#include "platform/UserDefaults.h"
#include "restore/LaunchedControllerTest.h"

#include <QApplication>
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

// Counts the cover windows that come on screen.
class CoverShows : public QObject
{
public:
    CoverShows() { qApp->installEventFilter(this); }
    ~CoverShows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<CoverWindow *>(watched))
            ++count;
        return false;
    }
    int count = 0;
};

TEST_F(SelfCheckScenarios, DisplayAutomationControlsUncoverThroughTheToolAfterTheProtectedRest)
{
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    const QVariantMap before = storedSettings(controller->defaults);
    // As the rest automation scenario calls it: with the tools running.
    controller->automationRunning = true;
    CoverShows shows;
    EXPECT_TRUE(controller->testDisplayAutomationControls());
    controller->automationRunning = false;
    // The first display covered by the tool, again once the protected rest
    // ended (to be uncovered by the tool), then both in black-screen mode.
    EXPECT_EQ(shows.count, 4);
    EXPECT_EQ(storedSettings(controller->defaults), before);
    EXPECT_TRUE(controller->covers.isEmpty());
}

} // namespace

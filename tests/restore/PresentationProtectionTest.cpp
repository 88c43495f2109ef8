/*
 * Follows presentation protection from its bare state up to the running controller. The first two
 * tests feed plain values to the period bookkeeping and to the mirror detection. The others start
 * a whole controller on a fake platform, mirror one fake display onto the other and switch the
 * option by the settings window or by automation, then look at what follows: the menu, the
 * reminder pause, automatic brightness and the system schedules. Protection is active only while
 * the option is on and the displays are mirrored, whichever of the two comes first.
 */
#include "covers/CoversTestSupport.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/displays/NimboAutomaticBrightness.h"
#include "main/displays/NimboAutomaticBrightnessMenu.h"
#include "main/restore/NimboPresentationProtection.h"
#include "main/settings/NimboRestoreProtectionOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/linux/QScreenDisplaySystem.h"

#include <QAction>
#include <QJsonObject>
#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
// Offsets from one fixed moment in UTC, so that the cases read as seconds and depend neither on
// the real clock nor on the time zone.
QDateTime instant(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(1800000000 + seconds, Qt::UTC); }
} // namespace

TEST(NimboPresentationProtection, PeriodsOpenCloseAndStayBlockedForAWhile)
{
    NimboPresentationProtection p;
    EXPECT_FALSE(p.update(false, true, instant(0))) << "the option off opens no period";
    EXPECT_FALSE(p.isActive());
    EXPECT_TRUE(p.update(true, true, instant(0)));
    EXPECT_EQ(p.generation(), 1);
    EXPECT_FALSE(p.update(true, true, instant(1))) << "the same inputs change nothing";
    EXPECT_TRUE(p.blocks(instant(1'000'000))) << "an open period blocks any date";
    EXPECT_TRUE(p.update(true, false, instant(100)));
    // An event 10 s before mirroring stopped is still held back.
    EXPECT_TRUE(p.blocks(instant(90)));
    EXPECT_TRUE(p.blocks(instant(100)));
    // The end itself is included: the period from 0 to 100 holds back an event at 100, but not one
    // at 101.
    EXPECT_FALSE(p.blocks(instant(101)));
    // A period ended exactly 15 s ago stays; once older it goes at the next change.
    EXPECT_TRUE(p.update(true, true, instant(115)));
    EXPECT_EQ(p.recentIntervals().size(), 1);
    // Closing and reopening together took the count from 1 to 2, so the pair advances it once, not
    // twice.
    EXPECT_EQ(p.generation(), 2);
    EXPECT_TRUE(p.update(true, false, instant(200)));
    EXPECT_TRUE(p.update(true, true, instant(300)));
    // The periods that ended at 100 and 200 are both more than 15 s old at 300. The one just
    // opened is not listed, as only ended periods are.
    ASSERT_EQ(p.recentIntervals().size(), 0);
    EXPECT_FALSE(p.update(true, true, instant(400)));
    // A clock set back: the interval starts and ends at the new now.
    EXPECT_TRUE(p.update(false, true, instant(250)));
    ASSERT_EQ(p.recentIntervals().size(), 1);
    EXPECT_EQ(p.recentIntervals().first(), NimboPresentationProtection::Interval(instant(250), instant(250)));
}

TEST(QScreenDisplaySystem, OutputsMirrorWhenTheyShareACrtcOrAnArea)
{
    using O = QScreenDisplaySystem::OnlineOutput;
    EXPECT_FALSE(QScreenDisplaySystem::outputsMirror({}));
    EXPECT_FALSE(QScreenDisplaySystem::outputsMirror({O{1, {0, 0, 1920, 1080}}}));
    // An extended desktop: the second output begins at x 1920, just where the first ends, and has
    // its own CRTC.
    EXPECT_FALSE(QScreenDisplaySystem::outputsMirror({O{1, {0, 0, 1920, 1080}}, O{2, {1920, 0, 1280, 1024}}}));
    EXPECT_TRUE(QScreenDisplaySystem::outputsMirror({O{1, {0, 0, 1920, 1080}}, O{1, {0, 0, 1920, 1080}}}));
    // The first and third outputs share an area under different CRTCs, with an unrelated one
    // between them, so comparing neighbours alone would miss the mirror.
    EXPECT_TRUE(QScreenDisplaySystem::outputsMirror({O{1, {0, 0, 1920, 1080}}, O{2, {1920, 0, 1280, 1024}}, O{3, {0, 0, 1920, 1080}}}));
}

// A controller launched on two fake displays, none mirrored. The stored settings are cleared
// before it is built and again after it is gone, so an option switched on in one test does not
// reach the next.
class PresentationProtectionController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
        first = platform.fakeDisplays->addDisplay(QStringLiteral("Laptop"), QSize(1440, 900), true);
        second = platform.fakeDisplays->addDisplay(QStringLiteral("Projector"), QSize(1920, 1080));
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        // Replaced before launching, so that a controller asked to quit does not end the test
        // process.
        controller->terminateProcess = [] {};
        controller->applicationDidFinishLaunching();
    }
    void TearDown() override
    {
        controller.reset();
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
    }
    NimboAutomationResult call(const QJsonObject &arguments)
    {
        controller->automationRunning = true; // as with the server started
        return controller->automationFrontEnd().performAutomation(QStringLiteral("set_presentation_protection"), arguments);
    }
    CoversTestPlatform platform;
    quint32 first = 0, second = 0;
    std::unique_ptr<Nimbrella> controller;
};

TEST_F(PresentationProtectionController, MirroringWithTheOptionOnPausesAndTheMenuSaysSo)
{
    QAction *status = controller->statusMenu()->items().meetingStatusItem;
    ASSERT_TRUE(status);
    platform.fakeDisplays->setMirror(second, first);
    EXPECT_TRUE(controller->presentationIsMirrored);
    EXPECT_FALSE(controller->presentationProtection.isActive()) << "the option is off";
    EXPECT_FALSE(status->isVisible());

    controller->openSettings();
    NimboRestoreProtectionOptions &options = *controller->settings().restoreProtection;
    // The displays are mirrored already, so the click alone has to open the period, without
    // waiting for another display change.
    options.presentationProtectionSwitch->click();
    EXPECT_TRUE(controller->presentationProtectionEnabled());
    EXPECT_TRUE(controller->presentationProtection.isActive());
    // Still the first period: mirroring with the option off did not count as one.
    EXPECT_EQ(controller->presentationProtection.generation(), 1);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), L("屏幕镜像中 · 提醒和自动操作已暂停"));
    EXPECT_EQ(controller->healthReminderPauseReason(QDateTime::currentDateTimeUtc()), L("屏幕镜像期间暂停"));
    EXPECT_FALSE(options.presentationProtectionStatusRow->isHidden());

    // A source of 0 ends the mirroring.
    platform.fakeDisplays->setMirror(second, 0);
    EXPECT_FALSE(controller->presentationProtection.isActive());
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(options.presentationProtectionStatusRow->isHidden());
    // The period is over, yet an event dated at its end is still held back. The test does not
    // advance the fake clock in between.
    EXPECT_TRUE(controller->presentationProtection.blocks(platform.fakeClock->now()));
}

TEST_F(PresentationProtectionController, AutomationSetsTheOptionAndReportsTheState)
{
    // A call without "enabled" is refused rather than read as false. Absent JSON values turn into
    // an empty string, so a reply with no error fails the comparison too.
    EXPECT_EQ(call({}).object().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
              QStringLiteral("invalid_arguments"));
    platform.fakeDisplays->setMirror(second, first);
    NimboAutomationResult result = call({{QStringLiteral("enabled"), true}});
    ASSERT_TRUE(result.isSuccess());
    // The whole object is compared, so an extra or missing key fails as well.
    EXPECT_EQ(result.result(), QJsonObject({{QStringLiteral("enabled"), true},
                                            {QStringLiteral("active"), true},
                                            {QStringLiteral("screen_mirroring_active"), true}}));
    EXPECT_EQ(controller->operationMode, Nimbrella::OperationMode::daily);

    controller->screenIsLocked = true;
    result = call({{QStringLiteral("enabled"), false}});
    EXPECT_FALSE(result.isSuccess());
    // The option is still on from the first call, which shows that the call refused on a locked
    // screen changed nothing.
    EXPECT_TRUE(controller->presentationProtectionEnabled());
}

TEST_F(PresentationProtectionController, AProtectedRestRefusesAutomationEvenAfterTheSettingIsEdited)
{
    // Has to be set before the cover goes up: the rest keeps the protection it began with, and
    // switching the setting off below does not lift it.
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    controller->toggleCover();
    ASSERT_TRUE(controller->hasRestSession());
    const auto refusal = [this] {
        return call({{QStringLiteral("enabled"), true}}).object().value(QStringLiteral("error")).toObject().value(
            QStringLiteral("code")).toString();
    };
    EXPECT_EQ(refusal(), QStringLiteral("protected_rest"));
    controller->defaults.setValue(QStringLiteral("verifyRestore"), false);
    EXPECT_EQ(refusal(), QStringLiteral("protected_rest"));
    // Both refused calls asked for true, so neither wrote the option before refusing.
    EXPECT_FALSE(controller->presentationProtectionEnabled());
}

// Switching the option while mirrored: automatic brightness stops and starts
// with the protection, and the system schedules are planned again only then.
TEST_F(PresentationProtectionController, TheOptionSwitchedWhileMirroredReachesBrightnessAndSchedules)
{
    int plannings = 0;
    // The controller's own function is kept and called from the counting one, so planning still
    // happens while it is counted.
    const std::function<void()> plan = controller->refreshSystemSchedules;
    controller->refreshSystemSchedules = [&] {
        ++plannings;
        if (plan)
            plan();
    };
    // The second display added. A list that is too short gives an empty string, which the next
    // line catches.
    const QString projector = NimboDisplay::identifiers(controller->restDisplays()).value(1);
    ASSERT_FALSE(projector.isEmpty());
    NimboAutomaticBrightnessMenu &automatic = controller->automaticBrightnessMenu();
    ASSERT_TRUE(automatic.save({true, NimboAutomaticBrightnessMenu::Profile{20, 65, -5}}, projector));
    automatic.setEnabled(true);
    controller->refreshDisplayBrightnessEnvironment(false);
    // The driver must be running beforehand, or finding it stopped later would prove nothing.
    ASSERT_TRUE(controller->automaticBrightnessDriver().isRunning());

    platform.fakeDisplays->setMirror(second, first);
    ASSERT_TRUE(controller->automaticBrightnessDriver().isRunning()) << "the option is off";
    // Drops whatever the preparation and the mirroring planned, so the counts below belong to the
    // option alone.
    plannings = 0;
    controller->refreshPresentationProtection(true);
    EXPECT_EQ(plannings, 0) << "nothing changed";

    ASSERT_TRUE(call({{QStringLiteral("enabled"), true}}).isSuccess());
    EXPECT_TRUE(controller->presentationProtection.isActive());
    EXPECT_FALSE(controller->automaticBrightnessDriver().isRunning());
    EXPECT_EQ(plannings, 1);
    // The mirroring goes on; switching the option off is enough to bring brightness back. The
    // count is a running total, one planning for each switch.
    ASSERT_TRUE(call({{QStringLiteral("enabled"), false}}).isSuccess());
    EXPECT_TRUE(controller->automaticBrightnessDriver().isRunning());
    EXPECT_EQ(plannings, 2);
}

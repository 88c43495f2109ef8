// The rest reminder queue scenario with its reminder checks, run on a
// controller of fake displays: it passes on one display and on two, and
// whether it passes or fails it leaves the settings, the reminder list and
// the controller's state as it found them.
#include "main/Nimbrella.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "platform/AppPaths.h"
#include "support/ControllerTest.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class RestReminderQueueTest : public ControllerTest<CoversTestPlatform>
{
protected:
    // Settings the scenario and its checks change, with values of the user's.
    void SetUp() override
    {
        ControllerTest::SetUp();
        UserDefaults &d = controller->defaults;
        d.setValue(QStringLiteral("restReminderPosition"), QStringLiteral("bottomLeft"));
        d.setValue(QStringLiteral("restReminderDisplayTarget"), QStringLiteral("allDisplays"));
        d.setValue(QStringLiteral("nimboReminderBackdropEffect"), QStringLiteral("softBlur"));
        d.setValue(QStringLiteral("nimboReminderBackdropDimPercent"), qint64(33));
        HealthReminder mine;
        mine.id = QUuid::createUuid();
        mine.title = QStringLiteral("The user's own");
        mine.enabled = true;
        mine.schedule = HealthReminderSchedule::daily;
        mine.hour = 14;
        HealthReminderScheduler &engine = controller->healthReminders();
        engine.update(engine.state().reminders + QList<HealthReminder>{mine});
        m_reminders = engine.state().reminders;
        m_enabled = engine.isEnabled();
    }

    void expectPutBack()
    {
        UserDefaults &d = controller->defaults;
        EXPECT_EQ(d.stringValue(QStringLiteral("restReminderPosition")), QStringLiteral("bottomLeft"));
        EXPECT_EQ(d.stringValue(QStringLiteral("restReminderDisplayTarget")), QStringLiteral("allDisplays"));
        EXPECT_FALSE(d.containsPersistent(QStringLiteral("restReminderTargetDisplayID")));
        EXPECT_EQ(d.stringValue(QStringLiteral("nimboReminderBackdropEffect")), QStringLiteral("softBlur"));
        EXPECT_EQ(d.integerValue(QStringLiteral("nimboReminderBackdropDimPercent")), 33);
        EXPECT_FALSE(d.containsPersistent(QStringLiteral("nimboReminderBackdropBlurPercent")));
        EXPECT_EQ(controller->healthReminders().state().reminders, m_reminders);
        EXPECT_EQ(controller->healthReminders().isEnabled(), m_enabled);
        EXPECT_FALSE(controller->automationRunning);
        EXPECT_FALSE(controller->screenIsLocked);
        EXPECT_TRUE(controller->queuedNimboReminders.isEmpty());
        EXPECT_TRUE(controller->covers.isEmpty());
        EXPECT_TRUE(controller->reminderToasts.isEmpty());
        // The throw-away stores of the backdrop check are gone.
        const QStringList left = QDir(AppPaths::runtime()).entryList({QStringLiteral("*backdrop-test*")}, QDir::Files);
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }

    QList<HealthReminder> m_reminders;
    bool m_enabled = true;
};

TEST_F(RestReminderQueueTest, PassesOnOneDisplayAndPutsBackWhatItChanged)
{
    testing::internal::CaptureStdout();
    const bool passed = controller->testRestReminderQueue();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(passed);
    // The scheduling check's line is the only one.
    EXPECT_EQ(printed, "reminderAutomation=true\n");
    settle();
    expectPutBack();
    // A second run in the same store passes as well.
    EXPECT_TRUE(controller->testRestReminderQueue());
    settle();
    expectPutBack();
}

TEST_F(RestReminderQueueTest, PassesOnTwoDisplays)
{
    DisplayInfo right;
    right.name = QStringLiteral("Screen 2");
    right.frame = QRect(1440, 0, 1280, 1024);
    right.visibleFrame = right.frame;
    platform.fakeDisplays->addDisplay(right);
    settle();
    EXPECT_TRUE(controller->testRestReminderQueue());
    settle();
    expectPutBack();
}

// A scenario made to fail says so and still puts everything back: once with
// no display to cover, once in a sub-check (while the screen is locked the
// reminder tools create and edit no reminder).
TEST_F(RestReminderQueueTest, FailsWithoutADisplayAndPutsBackWhatItChanged)
{
    for (const NimboDisplay &display : NimboDisplay::connected(platform.displays()))
        platform.fakeDisplays->removeDisplay(display.displayID);
    settle();
    EXPECT_FALSE(controller->testRestReminderQueue());
    settle();
    expectPutBack();
}

TEST_F(RestReminderQueueTest, FailsInASubCheckAndPutsBackWhatItChanged)
{
    controller->screenIsLocked = true;
    EXPECT_FALSE(controller->testRestReminderQueue());
    controller->screenIsLocked = false;
    settle();
    expectPutBack();
}

} // namespace

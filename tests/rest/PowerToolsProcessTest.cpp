// The keep-awake and rest power tools through the real executable on the
// fake platform, on mains power and on a nearly empty battery.
#include "support/AutomationProcess.h"

#include <gtest/gtest.h>

namespace {

// Each test picks its power source before the process starts, which is why the start sits in a
// helper and not in SetUp.
class PowerToolsProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    void startOn(const QString &power)
    {
        start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_reminders"), {},
              {{QStringLiteral("NIMBRELLA_FAKE_POWER"), power}});
    }
};

TEST_F(PowerToolsProcess, onMainsKeepAwakeAndRestsHoldWhatTheyAreSetTo)
{
    startOn(QStringLiteral("ac"));
    // The request does not mention only_on_ac, yet the reply reports it as true: that is the value
    // it has in fresh settings.
    QJsonObject keep = result(QStringLiteral("set_keep_awake_mode"), {{"mode", "keepDisplayAwake"}, {"at_launch", true}});
    EXPECT_EQ(keep.value("effective_mode"), QStringLiteral("keepDisplayAwake"));
    EXPECT_EQ(keep.value("at_launch"), true);
    EXPECT_EQ(keep.value("only_on_ac"), true);

    // The chosen mode and the effective one are separate. Without a rest the effective mode stays
    // "system"; once the short rest runs, the same choice takes effect.
    QJsonObject rest = result(QStringLiteral("set_rest_power_mode"), {{"mode", "keepMacAwake"}});
    EXPECT_EQ(rest.value("effective_mode"), QStringLiteral("system"));
    result(QStringLiteral("start_short_rest"));
    // Only the field that is passed changes. The mode set earlier is left out here and must still
    // be in the reply.
    rest = result(QStringLiteral("set_rest_power_mode"), {{"shows_wake_interruptions", false}});
    EXPECT_EQ(rest.value("mode"), QStringLiteral("keepMacAwake"));
    EXPECT_EQ(rest.value("effective_mode"), QStringLiteral("keepMacAwake"));
    EXPECT_EQ(rest.value("shows_wake_interruptions"), false);

    const QJsonObject battery = result(QStringLiteral("set_battery_indicator"), {{"enabled", true}, {"visibility", "onBattery"}});
    EXPECT_EQ(battery.value("enabled"), true);
    EXPECT_EQ(battery.value("visibility"), QStringLiteral("onBattery"));
    EXPECT_EQ(refusal(QStringLiteral("set_battery_indicator"), {{"visibility", "never"}}), QStringLiteral("invalid_arguments"));

    // 301 emoji are 301 characters, under the cover text's limit of 512.
    QString emoji;
    // This emoji lies outside the basic plane and takes two UTF-16 units in a QString, so the text
    // is 602 units long. It would break the limit of 512 if units were counted; counted as
    // characters it is 301 and passes.
    for (int i = 0; i < 301; ++i)
        emoji += QStringLiteral("\U0001F600");
    EXPECT_EQ(result(QStringLiteral("set_text"), {{"text", emoji}}).value("characters"), 301);
}

TEST_F(PowerToolsProcess, atFifteenPercentNothingIsHeld)
{
    // At this charge both settings are accepted but neither takes effect, even while a rest runs,
    // in contrast to the same requests on mains power.
    startOn(QStringLiteral("battery:15"));
    EXPECT_EQ(result(QStringLiteral("set_keep_awake_mode"), {{"mode", "keepMacAwake"}}).value("effective_mode"),
              QStringLiteral("system"));
    result(QStringLiteral("start_short_rest"));
    EXPECT_EQ(result(QStringLiteral("set_rest_power_mode"), {{"mode", "keepDisplayAwake"}}).value("effective_mode"),
              QStringLiteral("system"));
}

} // namespace

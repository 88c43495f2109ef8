// The brightness tools through the real executable on the fake platform: a
// built-in panel and one external monitor that answers DDC/CI and logs every
// request it receives.
#include "support/AutomationProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The fake display system names its n-th display this way.
QString fakeIdentifier(int n)
{
    return QUuid::createUuidV5(QUuid(), QStringLiteral("fake-%1").arg(n)).toString(QUuid::WithoutBraces).toUpper();
}

class BrightnessToolsProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    void SetUp() override
    {
        ddcLog = TestSupport::scratchDirectory() + QStringLiteral("/ddc.log");
        start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_display_resolutions"), {{"display_id", monitor}},
              {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")},
               {QStringLiteral("NIMBRELLA_FAKE_DDC_LOG"), ddcLog}});
    }
    QStringList loggedRequests()
    {
        QFile f(ddcLog);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    const QString panel = fakeIdentifier(1);
    const QString monitor = fakeIdentifier(2);
    QString ddcLog;
};

} // namespace

TEST_F(BrightnessToolsProcess, SettingAMonitorTo50SendsTheSetVCPPacket)
{
    const QJsonObject listed = result("list_display_brightness", {{"display_id", monitor}});
    EXPECT_EQ(listed.value("control_method").toString(), "hardware");
    EXPECT_EQ(listed.value("maximum_percent").toInt(), 100);
    EXPECT_FALSE(listed.value("software_only").toBool());

    const QJsonObject set = result("set_display_brightness", {{"display_id", monitor}, {"percent", 50}});
    EXPECT_EQ(set.value("state").toString(), "adjusted");
    EXPECT_EQ(set.value("percent").toInt(), 50);
    EXPECT_EQ(set.value("requested_percent").toInt(), 50);
    EXPECT_TRUE(loggedRequests().contains(QStringLiteral("51 84 03 10 00 32 9A"))) << loggedRequests().join('\n').toStdString();
    // The same value again writes nothing.
    const int sent = int(loggedRequests().size());
    EXPECT_EQ(result("set_display_brightness", {{"display_id", monitor}, {"percent", 50}}).value("state").toString(),
              "unchanged");
    EXPECT_FALSE(loggedRequests().mid(sent).contains(QStringLiteral("51 84 03 10 00 32 9A")));
}

TEST_F(BrightnessToolsProcess, PanelsContrastResolutionsAndRefusals)
{
    const QJsonObject builtIn = result("set_display_brightness", {{"display_id", panel}, {"percent", 35}});
    EXPECT_EQ(builtIn.value("state").toString(), "adjusted");
    EXPECT_EQ(builtIn.value("control_method").toString(), "hardware");
    EXPECT_EQ(refusal("set_display_brightness", {{"display_id", panel}, {"percent", 101}}), "invalid_arguments");
    EXPECT_EQ(refusal("list_display_brightness", {{"display_id", "nope"}}), "display_not_found");

    const QJsonObject contrast = result("list_display_contrast", {{"display_id", monitor}});
    EXPECT_EQ(contrast.value("control_method").toString(), "hardware");
    EXPECT_EQ(result("set_display_contrast", {{"display_id", monitor}, {"percent", 40}}).value("percent").toInt(), 40);

    const QJsonObject modes = result("list_display_resolutions", {{"display_id", monitor}});
    EXPECT_EQ(modes.value("display_id").toString(), monitor);
    EXPECT_EQ(modes.value("current").toString(), QString::fromUtf8("2560 \u00D7 1440"));
    EXPECT_EQ(modes.value("available").toArray().first().toString(), QString::fromUtf8("2560 \u00D7 1440"));

    EXPECT_EQ(call("set_display_software_dimming", {{"display_id", panel}, {"enabled", true}})
                  .value("error").toObject().value("message").toString(),
              "Choose an unlocked, uncovered physical external display.");
    EXPECT_TRUE(result("set_display_software_dimming", {{"display_id", monitor}, {"enabled", true}}).value("software_only").toBool());
    // Forced to software, the monitor is dimmed by a panel and never asked again.
    const int sent = int(loggedRequests().size());
    const QJsonObject dimmed = result("set_display_brightness", {{"display_id", monitor}, {"percent", 30}});
    EXPECT_EQ(dimmed.value("control_method").toString(), "software");
    EXPECT_EQ(dimmed.value("percent").toInt(), 30);
    EXPECT_TRUE(dimmed.value("software_only").toBool());
    EXPECT_EQ(loggedRequests().size(), sent);
}

// The brightness tools through the real executable on the fake platform: a
// built-in panel and one external monitor that answers DDC/CI and logs every
// request it receives.
#include "support/AutomationProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The fake display system names its n-th display this way.
QString fakeIdentifier(int n)
{
    // A version 5 UUID is a hash of its name, so the same n gives the same identifier in every
    // process. The tests can therefore address a display without first asking the executable for
    // its list. Counting starts at 1.
    return QUuid::createUuidV5(QUuid(), QStringLiteral("fake-%1").arg(n)).toString(QUuid::WithoutBraces).toUpper();
}

// GoogleTest builds a new fixture for each test and SetUp starts the executable again, so a test
// begins with its own process and can't rely on what another one set.
class BrightnessToolsProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    void SetUp() override
    {
        // Must be set before start, which hands the path to the executable in its environment.
        ddcLog = TestSupport::scratchDirectory() + QStringLiteral("/ddc.log");
        // The order of the sizes decides which display is which: 1440x900 is the first and so
        // panel, 2560x1440 is the second and so monitor.
        start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_display_resolutions"), {{"display_id", monitor}},
              {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")},
               {QStringLiteral("NIMBRELLA_FAKE_DDC_LOG"), ddcLog}});
    }
    // Reads the whole log again on each call, one request per line. A log that can't be opened
    // counts as no requests, and skipping empty parts keeps the final newline from adding an
    // entry. Tests remember the size and compare later to see what a call sent.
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

// The reading comes first to establish that the monitor is under hardware control. Otherwise a
// missing packet could just mean that the level was set in software.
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
    // 51 is the source address, 84 is 80 plus a length of 4, 03 is Set VCP, 10 is brightness and
    // 00 32 is the value 50. The checksum 9A is the XOR of the destination address 6E with all the
    // bytes before it.
    EXPECT_TRUE(loggedRequests().contains(QStringLiteral("51 84 03 10 00 32 9A"))) << loggedRequests().join('\n').toStdString();
    // The same value again writes nothing.
    const int sent = int(loggedRequests().size());
    EXPECT_EQ(result("set_display_brightness", {{"display_id", monitor}, {"percent", 50}}).value("state").toString(),
              "unchanged");
    // Looks only at lines logged after the first write, and only for this packet, because the
    // second call may still read the monitor.
    EXPECT_FALSE(loggedRequests().mid(sent).contains(QStringLiteral("51 84 03 10 00 32 9A")));
}

// The steps share one process, and forcing the monitor to software lasts, so the checks that
// expect hardware control come before it.
TEST_F(BrightnessToolsProcess, PanelsContrastResolutionsAndRefusals)
{
    const QJsonObject builtIn = result("set_display_brightness", {{"display_id", panel}, {"percent", 35}});
    EXPECT_EQ(builtIn.value("state").toString(), "adjusted");
    EXPECT_EQ(builtIn.value("control_method").toString(), "hardware");
    // 101 is the first value above the percent range, so this pins the upper limit.
    EXPECT_EQ(refusal("set_display_brightness", {{"display_id", panel}, {"percent", 101}}), "invalid_arguments");
    EXPECT_EQ(refusal("list_display_brightness", {{"display_id", "nope"}}), "display_not_found");

    const QJsonObject contrast = result("list_display_contrast", {{"display_id", monitor}});
    EXPECT_EQ(contrast.value("control_method").toString(), "hardware");
    EXPECT_EQ(result("set_display_contrast", {{"display_id", monitor}, {"percent", 40}}).value("percent").toInt(), 40);

    const QJsonObject modes = result("list_display_resolutions", {{"display_id", monitor}});
    EXPECT_EQ(modes.value("display_id").toString(), monitor);
    // The text uses the multiplication sign U+00D7 and not the letter x, so a client that compares
    // these strings has to use the same character.
    EXPECT_EQ(modes.value("current").toString(), QString::fromUtf8("2560 \u00D7 1440"));
    EXPECT_EQ(modes.value("available").toArray().first().toString(), QString::fromUtf8("2560 \u00D7 1440"));

    // Uses call and not refusal because the message itself is checked here, not just the error
    // code.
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
    // Compares the whole count, so even a read of the monitor would fail the test, not just a
    // write.
    EXPECT_EQ(loggedRequests().size(), sent);
}

// Each step builds on the level or the scene left by the one before it, so their order can't be
// changed freely.
TEST_F(BrightnessToolsProcess, ScenesAndAutomaticBrightness)
{
    const QJsonObject empty = result("list_brightness_scenes");
    EXPECT_EQ(empty.value("scenes").toArray().size(), 2);
    EXPECT_TRUE(empty.value("scenes").toArray().at(0).toObject().value("displays").toArray().isEmpty());
    // One entry for each connected display, the panel and the monitor, though no scene has been
    // saved yet.
    EXPECT_EQ(empty.value("current_brightness").toArray().size(), 2);

    // Restore goes back to what was there before a scene, so naming a scene with it is refused.
    // The next call is refused because noon is not one of the scenes.
    EXPECT_EQ(refusal("change_brightness_scene", {{"action", "restore"}, {"scene", "day"}}), "invalid_arguments");
    EXPECT_EQ(refusal("change_brightness_scene", {{"action", "save"}, {"scene", "noon"}}), "invalid_arguments");
    const QJsonObject saved = result("change_brightness_scene", {{"action", "save"}, {"scene", "night"}});
    EXPECT_EQ(saved.value("outcomes").toObject().value(monitor).toString(), "saved");
    // Moves the monitor away from the saved level, so that applying the scene has something to
    // change and restoring has a distinct value, 90, to return to.
    result("set_display_brightness", {{"display_id", monitor}, {"percent", 90}});
    const QJsonObject applied = result("change_brightness_scene", {{"action", "apply"}, {"scene", "night"}});
    EXPECT_EQ(applied.value("outcomes").toObject().value(monitor).toString(), "applied");
    EXPECT_TRUE(applied.value("can_restore").toBool());
    const QJsonObject listed = result("list_brightness_scenes");
    EXPECT_EQ(listed.value("current_state").toString(), "scene");
    EXPECT_EQ(listed.value("current_scene").toString(), "night");
    EXPECT_TRUE(listed.value("can_restore_connected").toBool());
    EXPECT_EQ(result("change_brightness_scene", {{"action", "restore"}}).value("outcomes").toObject().value(monitor).toString(),
              "applied");
    // Reads the level back instead of trusting the outcome alone: 90 is the value from just before
    // the scene was applied.
    EXPECT_EQ(result("list_display_brightness", {{"display_id", monitor}}).value("percent").toInt(), 90);

    EXPECT_TRUE(result("set_automatic_brightness", {{"enabled", true}}).value("enabled").toBool());
    EXPECT_EQ(refusal("set_automatic_brightness"), "invalid_arguments");
    // The panel exists, as its brightness can be set elsewhere, but it can't have a profile of its
    // own, and that is reported as not found.
    EXPECT_EQ(refusal("set_display_automatic_brightness", {{"display_id", panel}, {"enabled", true}}), "display_not_found");
    // Each limit is a valid percent by itself. The refusal comes from the minimum of 60 lying
    // above the maximum of 50.
    EXPECT_EQ(refusal("set_display_automatic_brightness", {{"display_id", monitor}, {"enabled", true}, {"minimum", 60}, {"maximum", 50}, {"offset", 0}}),
              "invalid_arguments");
    // The menu's cache learns of the monitor's hardware control in the background.
    QJsonObject followed;
    // The empty object has no ok, so at least one call is made. Fifty tries with 100 ms between
    // them allow about five seconds plus the time of the calls.
    for (int i = 0; i < 50 && !followed.value("ok").toBool(); ++i) {
        followed = call("set_display_automatic_brightness",
                        {{"display_id", monitor}, {"enabled", true}, {"minimum", 20}, {"maximum", 80}, {"offset", 5}});
        if (!followed.value("ok").toBool())
            QThread::msleep(100);
    }
    EXPECT_TRUE(followed.value("ok").toBool()) << QJsonDocument(followed).toJson().toStdString();
    const QJsonObject profiles = result("list_automatic_brightness_profiles");
    // An assertion, not an expectation, because the next line reads the first profile.
    ASSERT_EQ(profiles.value("profiles").toArray().size(), 1);
    EXPECT_EQ(profiles.value("profiles").toArray().at(0).toObject().value("offset").toInt(), 5);
    EXPECT_EQ(profiles.value("available_display_ids").toArray(), QJsonArray{monitor});
    EXPECT_FALSE(result("set_display_automatic_brightness", {{"display_id", monitor}, {"enabled", false}}).value("enabled").toBool());
    // Turning it off for the display removes its profile from the list, not just its enabled
    // state.
    EXPECT_TRUE(result("list_automatic_brightness_profiles").value("profiles").toArray().isEmpty());
}

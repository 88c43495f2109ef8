// The custom-mode tools through the real executable on the fake platform,
// with a real entry script.
#include "support/AutomationProcess.h"

#include "main/rest/NimboModeScript.h"
#include "main/rest/NimboRestScene.h"
#include "main/styles/NimboDisplayStyleLibrary.h"

#include <QFile>
#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The fake display system names its n-th display this way.
QString fakeIdentifier(int n)
{
    // A version 5 UUID is computed from its name, so the same number gives the same identifier on
    // each call and each run. The null namespace, the missing braces and the upper case all
    // matter, because the tests compare and save this text exactly as it stands.
    return QUuid::createUuidV5(QUuid(), QStringLiteral("fake-%1").arg(n)).toString(QUuid::WithoutBraces).toUpper();
}

// Starts the executable anew for each test, with settings that already hold two modes: one that
// covers a display and has an entry script, and one that only changes behaviour. The tests then
// talk to the process through its tools and find the modes by the ids kept here.
class ModeToolsProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    void SetUp() override
    {
        // These two paths let the test and the script wait for each other. The script creates the
        // first when it begins, and goes on only once the test has created the second.
        marker = TestSupport::scratchDirectory() + QStringLiteral("/entered");
        proceed = TestSupport::scratchDirectory() + QStringLiteral("/proceed");
        // Has to be set before start below. It also fills the covering and behaviour members,
        // whose ids the tests need to address the saved modes.
        prepareSettings = [this](UserDefaults &settings) {
            NimboDisplayStyleLibrary library(settings);
            NimboDisplayStyle calm = NimboDisplayStyleLibrary::starterStyle(NimboStyle::solid);
            // A new id makes this copy of the starter style a saved style of its own, which both
            // display entries of the mode refer to.
            calm.id = QUuid::createUuid();
            calm.name = QStringLiteral("Calm");
            library.save(calm);
            // One entry names a display the fake system has, the other one that it lacks, so the
            // listing must report the first as connected and the second as not, and the mode is
            // still available.
            covering = NimboRestScene::make(QStringLiteral("Reading"),
                                            {{fakeIdentifier(2), QStringLiteral("Display 2"), calm.id},
                                             {QStringLiteral("GONE-1"), QStringLiteral("Old monitor"), calm.id}},
                                            {}, NimboRestScene::Icon::reading);
            NimboRestScene::Policy quiet;
            quiet.pausesReminders = true;
            // With no display entries this mode can only act through its policy.
            behaviour = NimboRestScene::make(QStringLiteral("Quiet"), {}, quiet, NimboRestScene::Icon::generic);
            NimboRestScene::save({covering, behaviour}, settings);
            NimboModeScript script;
            script.enabled = true;
            script.delaySeconds = 0;
            // Holds until the test has looked at the uncovered state.
            script.source = QStringLiteral("touch '%1'\nwhile [[ ! -e '%2' ]]; do sleep 0.05; done\n").arg(marker, proceed);
            // The script is saved under the mode's id, apart from the list of modes, so only the
            // covering mode has one.
            script.save(covering.id, settings);
        };
        // Two sizes make two fake displays, which is what makes fakeIdentifier(2) a connected one.
        start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_scenes"), {},
              {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")}});
    }
    // Asks the process again on each call, so a row shows the state at that moment and must be
    // fetched anew after a change. An id that isn't listed gives an empty object, whose values
    // read as false, empty text or an empty array.
    QJsonObject row(const QString &id)
    {
        for (const QJsonValue &scene : result("list_rest_scenes").value("scenes").toArray())
            if (scene.toObject().value("id").toString() == id)
                return scene.toObject();
        return {};
    }

    QString marker, proceed;
    NimboRestScene covering, behaviour;
};

} // namespace

TEST_F(ModeToolsProcess, ListsModesAndEntersOneAfterItsScriptRan)
{
    const QString id = NimboRestScene::uuidString(covering.id);
    QJsonObject listed = row(id);
    EXPECT_EQ(listed.value("name").toString(), "Reading");
    EXPECT_EQ(listed.value("icon").toString(), "reading");
    EXPECT_FALSE(listed.value("active").toBool());
    EXPECT_TRUE(listed.value("available").toBool());
    // Whole objects are compared here and for the policy, so a key added to either reply has to be
    // added to the expectation too.
    EXPECT_EQ(listed.value("entry_script").toObject(),
              QJsonObject({{"enabled", true}, {"delay_seconds", 0}, {"state", "not_run"}}));
    EXPECT_EQ(listed.value("policy").toObject(),
              QJsonObject({{"pauses_reminders", false}, {"pauses_timed_rest", false}, {"system_plans", "normal"}, {"keeps_mac_awake", false}}));
    const QJsonArray displays = listed.value("displays").toArray();
    ASSERT_EQ(displays.size(), 2);
    // The displays come back in the order in which the mode was saved with them.
    EXPECT_TRUE(displays.at(0).toObject().value("connected").toBool());
    EXPECT_FALSE(displays.at(1).toObject().value("connected").toBool());
    EXPECT_EQ(row(NimboRestScene::uuidString(behaviour.id)).value("policy").toObject().value("pauses_reminders").toBool(), true);

    // The script runs first; the mode's display is covered only after it.
    const QJsonObject started = result("start_rest_scene", {{"scene_id", id}});
    EXPECT_EQ(started.value("state").toString(), "transitioning");
    EXPECT_EQ(started.value("entry_script").toObject().value("state").toString(), "running");
    // The marker proves that the script has begun and is now holding. Only then do the next two
    // checks look at a mode that is certainly waiting for its script.
    ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(marker); }, 10000));
    listed = row(id);
    EXPECT_FALSE(listed.value("active").toBool());
    // While the script holds, a second request for the same mode is refused instead of being
    // queued or started.
    EXPECT_EQ(refusal("start_rest_scene", {{"scene_id", id}}), "mode_script_running");
    QFile go(proceed);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    // An empty file is enough, as the script only tests that the path exists. Its loop looks every
    // 0.05 s, and the mode is polled afterwards because it becomes active some time later.
    go.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(id).value("active").toBool(); }, 10000));
    EXPECT_EQ(row(id).value("entry_script").toObject().value("state").toString(), "completed");

    // Entering it again reports the covered display and runs nothing.
    QFile::remove(marker);
    // The marker was removed just before, so a second run of the script would show by creating it
    // again. The proceed file is still there, so such a run would not hold.
    const QJsonObject again = result("start_rest_scene", {{"scene_id", id}});
    EXPECT_EQ(again.value("display_ids").toArray(), QJsonArray({fakeIdentifier(2)}));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ModeToolsProcess, RefusesMalformedAndUnknownModes)
{
    // An id that is no UUID and a missing id share one code. A well-formed id that no mode has
    // gets a different one, with a message that tells the client where to find valid ids.
    EXPECT_EQ(refusal("start_rest_scene", {{"scene_id", "not-a-uuid"}}), "invalid_arguments");
    EXPECT_EQ(refusal("start_rest_scene", {}), "invalid_arguments");
    const QJsonObject reply = call("start_rest_scene", {{"scene_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
    EXPECT_EQ(reply.value("error").toObject().value("code").toString(), "scene_unavailable");
    EXPECT_EQ(reply.value("error").toObject().value("message").toString(), "Choose a saved scheme from list_rest_scenes.");

    // A behaviour-only mode enters with nothing covered.
    const QJsonObject quiet = result("start_rest_scene", {{"scene_id", NimboRestScene::uuidString(behaviour.id)}});
    EXPECT_TRUE(quiet.value("display_ids").toArray().isEmpty());
    EXPECT_TRUE(row(NimboRestScene::uuidString(behaviour.id)).value("active").toBool());

    // Ending rest on every display leaves the mode too, even one that covers nothing.
    EXPECT_EQ(result("set_rest_mode", {{"enabled", false}, {"scope", "all"}}).value("state").toString(), "clear");
    EXPECT_FALSE(row(NimboRestScene::uuidString(behaviour.id)).value("active").toBool());
}

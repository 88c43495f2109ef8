// The short-rest and ambient-sound tools, through the automation front end.
#include "RestTestSupport.h"

#include "main/automation/NimboAutomationFrontEnd.h"

#include <QJsonDocument>

namespace {

// Calls tools by name with JSON text on the shared fixture's controller, so a test can compare the
// reply with the controller's own state.
class ShortRestAutomationTest : public RestControllerTest
{
protected:
    NimboAutomationResult call(const char *tool, const char *arguments = "{}")
    {
        // Text that is not a JSON object turns into an empty object, so a slip in a test's JSON
        // reads as a call without arguments.
        const QJsonObject object = QJsonDocument::fromJson(arguments).object();
        controller->automationRunning = true; // as with the server started
        return controller->automationFrontEnd().performAutomation(QString::fromLatin1(tool), object);
    }
    // UTC and whole seconds, the form the replies use for "ends_at"; milliseconds are dropped.
    static QString iso(const QDateTime &t) { return t.toUTC().toString(Qt::ISODate); }
};

TEST_F(ShortRestAutomationTest, StartReportsTheEndAndExtendAddsFiveMinutes)
{
    // The call below names no sound, so the stored choice must supply it, both as the selection
    // and as the sound that plays.
    defaults().setValue(QStringLiteral("preferredShortRestSound"), QStringLiteral("creek"));
    const NimboAutomationResult started = call("start_short_rest");
    ASSERT_TRUE(started.isSuccess()) << started.code().toStdString();
    EXPECT_EQ(controller->covers.size(), 2);
    EXPECT_EQ(started.result().value("resting"), true);
    // Without "minutes" a rest lasts five minutes, 300 seconds on the fake clock.
    EXPECT_EQ(started.result().value("ends_at").toString(), iso(now().addSecs(300)));
    EXPECT_EQ(started.result().value("sound_selection"), QStringLiteral("creek"));
    EXPECT_EQ(started.result().value("sound"), QStringLiteral("creek"));
    EXPECT_EQ(controller->preferredShortRestSound(), QStringLiteral("creek"));

    clock().advance(60);
    const NimboAutomationResult extended = call("extend_short_rest");
    ASSERT_TRUE(extended.isSuccess());
    // The five minutes are added to the old deadline, not to the present time: 300 - 60 leaves 240
    // seconds, and 240 + 300 gives 540.
    EXPECT_EQ(extended.result().value("ends_at").toString(), iso(now().addSecs(540)));
    EXPECT_EQ(extended.result().value("remaining_seconds"), 540);

    // A second start while resting is refused.
    const NimboAutomationResult again = call("start_short_rest", R"({"minutes":15})");
    // 15 is an accepted length, so this refusal comes from the running rest and not from the
    // argument.
    EXPECT_EQ(again.code(), QStringLiteral("rest_unavailable"));
    EXPECT_EQ(again.message(), QStringLiteral("No short rest can start in the current display or session state."));

    // One second past the 540 that remained, so the rest is over and its covers are gone.
    clock().advance(541);
    EXPECT_TRUE(controller->covers.isEmpty());
    const NimboAutomationResult late = call("extend_short_rest");
    EXPECT_EQ(late.code(), QStringLiteral("rest_unavailable"));
    EXPECT_EQ(late.message(), QStringLiteral("No active short rest can be extended in the current session."));
}

TEST_F(ShortRestAutomationTest, ArgumentsAreReadStrictly)
{
    // Each refusal names the argument and what it takes; past the catalogue's
    // own check these are what a caller holding no schema sees.
    const char *const minutes = "Argument \"minutes\" must be one of the integers 5, 15, 25.";
    // "mute" is missing here but ends the short-rest list: ambient sound is silenced with
    // "enabled" false instead.
    const char *const ambientSound =
        "Argument \"sound\" must be one of \"oceanWaves\", \"creek\", \"gentleRain\", \"fireplace\", \"nightTrain\", \"random\".";
    struct Case
    {
        const char *tool, *arguments, *code, *message;
    };
    // Nothing is converted or rounded: 15.5, the text "15" and null are refused just like 10. A
    // sound of the wrong type is an invalid argument, while an unknown name given to the short
    // rest has its own code. Volume and duration are refused when "enabled" is false, even with
    // values that are otherwise accepted.
    const Case refused[] = {
        {"start_short_rest", R"({"minutes":10})", "invalid_arguments", minutes},
        {"start_short_rest", R"({"minutes":15.5})", "invalid_arguments", minutes},
        {"start_short_rest", R"({"minutes":"15"})", "invalid_arguments", minutes},
        {"start_short_rest", R"({"minutes":null})", "invalid_arguments", minutes},
        {"start_short_rest", R"({"sound":3})", "invalid_arguments",
         "Argument \"sound\" must be one of \"oceanWaves\", \"creek\", \"gentleRain\", \"fireplace\", \"nightTrain\", \"random\", "
         "\"mute\"."},
        {"start_short_rest", R"({"sound":"birdsong"})", "invalid_rest_sound", "Choose mute, random, or a sound listed in the tool schema."},
        {"set_ambient_sound", R"({})", "invalid_arguments", "Argument \"enabled\" must be true or false."},
        {"set_ambient_sound", R"({"enabled":false,"volume_percent":50})", "invalid_arguments",
         "\"volume_percent\" goes only with \"enabled\" true."},
        {"set_ambient_sound", R"({"enabled":false,"duration_minutes":15})", "invalid_arguments",
         "\"duration_minutes\" goes only with \"enabled\" true."},
        {"set_ambient_sound", R"({"enabled":true,"sound":"mute"})", "invalid_arguments", ambientSound},
        {"set_ambient_sound", R"({"enabled":true,"volume_percent":30})", "invalid_arguments",
         "Argument \"volume_percent\" must be one of the integers 10, 25, 50, 75, 100."},
        {"set_ambient_sound", R"({"enabled":true,"duration_minutes":45})", "invalid_arguments",
         "Argument \"duration_minutes\" must be one of the integers 15, 30, 60, 0."},
    };
    for (const Case &c : refused) {
        const NimboAutomationResult result = call(c.tool, c.arguments);
        // The tool and arguments are printed because the rows share these two checks, and only
        // they tell which row failed.
        EXPECT_EQ(result.code(), QString::fromLatin1(c.code)) << c.tool << " " << c.arguments;
        EXPECT_EQ(result.message(), QString::fromLatin1(c.message)) << c.tool << " " << c.arguments;
    }
    // The rows share one controller, so one check after the loop shows that no refused call raised
    // a cover, started a sound or stored a volume before it was turned down.
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_TRUE(player->plays.isEmpty());
    EXPECT_FALSE(defaults().contains(QStringLiteral("ambientSoundVolume")));
}

TEST_F(ShortRestAutomationTest, SoundSelectionsAreRememberedOnlyWhenGiven)
{
    // Draws the last of the n choices instead of the fixture's first, which makes "random" come
    // out as nightTrain.
    controller->drawRandom = [](int n) { return n - 1; };
    const NimboAutomationResult random = call("start_short_rest", R"({"sound":"random","minutes":25})");
    ASSERT_TRUE(random.isSuccess());
    EXPECT_EQ(random.result().value("sound_selection"), QStringLiteral("random"));
    EXPECT_EQ(random.result().value("sound"), QStringLiteral("nightTrain"));
    // 25 minutes × 60.
    EXPECT_EQ(controller->timedRest->durationSeconds, 1500);
    // The word "random" is stored, not the sound that was drawn.
    EXPECT_EQ(defaults().stringValue(QStringLiteral("preferredShortRestSound")), QStringLiteral("random"));
    // The rest has to end and its covers have to go before the next start, which is refused while
    // covers are up; the clock step lets them leave.
    controller->restoreFromPanel();
    clock().advance(2);
    ASSERT_TRUE(controller->covers.isEmpty());

    const NimboAutomationResult muted = call("start_short_rest", R"({"sound":"mute"})");
    ASSERT_TRUE(muted.isSuccess());
    // A muted rest still starts; its "sound" is null, not the word "mute".
    EXPECT_TRUE(muted.result().value("sound").isNull());
}

TEST_F(ShortRestAutomationTest, AmbientSoundStartsChangesAndStops)
{
    const NimboAutomationResult started =
        call("set_ambient_sound", R"({"enabled":true,"sound":"creek","volume_percent":50,"duration_minutes":0})");
    ASSERT_TRUE(started.isSuccess()) << started.code().toStdString();
    EXPECT_EQ(started.result().value("playing"), true);
    EXPECT_EQ(started.result().value("sound"), QStringLiteral("creek"));
    EXPECT_EQ(started.result().value("volume_percent"), 50);
    // A duration of 0 sets no end, hence the null "ends_at" below.
    EXPECT_EQ(started.result().value("duration_minutes"), 0);
    EXPECT_TRUE(started.result().value("ends_at").isNull());
    // The tool takes a percentage and the player a fraction: 50 becomes 0.5.
    EXPECT_DOUBLE_EQ(player->lastVolume, 0.5);

    // "random" moves away from the sound that plays.
    controller->drawRandom = [](int) { return 0; };
    const NimboAutomationResult random = call("set_ambient_sound", R"({"enabled":true,"sound":"random"})");
    EXPECT_EQ(random.result().value("sound"), QStringLiteral("oceanWaves"));
    // The first draw went from creek to oceanWaves at index 0. Taking the last index now gives
    // nightTrain, so each draw differs from the sound playing before it.
    controller->drawRandom = [](int n) { return n - 1; };
    EXPECT_EQ(call("set_ambient_sound", R"({"enabled":true,"sound":"random"})").result().value("sound"),
              QStringLiteral("nightTrain"));
    EXPECT_EQ(defaults().stringValue(QStringLiteral("ambientSound")), QStringLiteral("random"));

    const NimboAutomationResult stopped = call("set_ambient_sound", R"({"enabled":false})");
    ASSERT_TRUE(stopped.isSuccess());
    EXPECT_EQ(stopped.result().value("playing"), false);
    EXPECT_TRUE(stopped.result().value("sound").isNull());

    // A failed start stores nothing.
    player->failure = QStringLiteral("no output");
    // Both values differ from the stored ones, random and 50, so storing either before the failed
    // start would show in the two checks below. The 50 dates from the first call; the later calls
    // gave no volume and left it alone.
    EXPECT_EQ(call("set_ambient_sound", R"({"enabled":true,"sound":"fireplace","volume_percent":100})").code(),
              QStringLiteral("ambient_sound_playback_failed"));
    EXPECT_EQ(controller->ambientVolume(), 50);
    EXPECT_EQ(controller->preferredAmbientSound(), QStringLiteral("random"));

    session().lockScreen();
    // While the screen is locked even a stop is refused, with a code of its own. The failure still
    // set on the player plays no part, as it affects only starts.
    EXPECT_EQ(call("set_ambient_sound", R"({"enabled":false})").code(), QStringLiteral("ambient_sound_unavailable"));
}

} // namespace

// The player card's tools through the real executable on the fake platform
// with two displays; the player is a test player on the run's session bus.
#include "support/AutomationProcess.h"
#include "support/FakeMprisPlayer.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test talks to a program of its own that
// SetUp() has just started.
class PlayerToolsProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    void SetUp() override
    {
        // Runs on the settings handed to the program, so it has to be assigned before start().
        prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("nimboPlayerEnabled"), true); };
        start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")}});
    }
    QString displayID(int index)
    {
        // The ids come from the running program. An index past the last display gives an empty
        // string, which callers should assert against.
        return result("list_rest_displays").value("displays").toArray().at(index).toObject().value("id").toString();
    }
};

} // namespace

TEST_F(PlayerToolsProcess, DisplaysAreStoredAndCheckedAgainstTheConnectedOnes)
{
    const QString second = displayID(1);
    ASSERT_FALSE(second.isEmpty());
    const QJsonObject specific = result("set_player_displays", {{"mode", "specificDisplay"}, {"display_id", second}});
    EXPECT_EQ(specific.value("mode").toString(), "specificDisplay");
    EXPECT_EQ(specific.value("display_id").toString(), second);
    const QJsonObject scope = result("set_player_displays", {{"mode", "restScope"}});
    EXPECT_EQ(scope.value("mode").toString(), "restScope");
    // isNull() holds for an explicit JSON null but not for a missing key, so the reply has to
    // carry display_id even when no display applies.
    EXPECT_TRUE(scope.value("display_id").isNull());

    struct Refusal
    {
        QJsonObject arguments;
        const char *code;
    };
    // A display_id belongs to specificDisplay alone and is required there; with automatic even a
    // null one counts as given. The last row is well formed but names no connected display, hence
    // its own code.
    const Refusal refusals[] = {
        {{}, "invalid_arguments"},
        {{{"mode", "everywhere"}}, "invalid_arguments"},
        {{{"mode", "specificDisplay"}}, "invalid_arguments"},
        {{{"mode", "restScope"}, {"display_id", second}}, "invalid_arguments"},
        {{{"mode", "automatic"}, {"display_id", QJsonValue()}}, "invalid_arguments"},
        {{{"mode", "specificDisplay"}, {"display_id", "gone"}}, "unknown_display"},
    };
    for (const Refusal &r : refusals)
        EXPECT_EQ(refusal("set_player_displays", r.arguments), r.code) << QJsonDocument(r.arguments).toJson().toStdString();
    // A refused call changed nothing.
    EXPECT_EQ(result("set_player_displays", {{"mode", "restScope"}}).value("mode").toString(), "restScope");
}

TEST_F(PlayerToolsProcess, StyleChangesOnlyWhileTheCardShows)
{
    // Arguments are checked before the card: without a player, an unknown or absent style is still
    // invalid, and a valid one gets as far as player_unavailable.
    EXPECT_EQ(refusal("set_player_style", {{"style", "large"}}), "invalid_arguments");
    EXPECT_EQ(refusal("set_player_style", {}), "invalid_arguments");
    EXPECT_EQ(refusal("set_player_style", {{"style", "album"}}), "player_unavailable");

    // The process id keeps test runs that share a session bus from claiming the same name.
    FakeMprisPlayer player(QStringLiteral("nimbrellatest.tools%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(player.isRegistered()) << "needs a session bus (dbus-run-session)";
    FakeMprisPlayer::State state;
    state.metadata = FakeMprisPlayer::track(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("/track/1"), 200'000'000);
    player.setState(state);
    ASSERT_EQ(result("set_rest_mode", {{"enabled", true}}).value("state").toString(), "covered");

    // The card comes up once the engine has read the player.
    QJsonObject reply;
    QElapsedTimer waited;
    // The call is its own probe, repeated every 100 ms for up to 15 seconds. The last reply is
    // kept for the failure message.
    waited.start();
    do {
        reply = call("set_player_style", {{"style", "album"}});
        if (reply.value("ok").toBool())
            break;
        QThread::msleep(100);
    } while (waited.elapsed() < 15000);
    ASSERT_TRUE(reply.value("ok").toBool()) << QJsonDocument(reply).toJson().toStdString();
    EXPECT_EQ(reply.value("result").toObject().value("style").toString(), "album");
    EXPECT_EQ(result("set_player_style", {{"style", "album"}}).value("style").toString(), "album");

    // The rest ends and with it the card: refused again.
    result("set_rest_mode", {{"enabled", false}});
    // No polling here: the refusal must hold as soon as the call that ends the rest has returned.
    EXPECT_EQ(refusal("set_player_style", {{"style", "compact"}}), "player_unavailable");
}

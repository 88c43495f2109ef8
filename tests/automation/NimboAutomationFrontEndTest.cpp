/*
 * Exercises the automation front end in two ways: by calling performAutomation() directly, and
 * through the request handler it hands to the server. A fixture feeds the front end's hooks from
 * plain fields, so a test sets a state or moves the clock, sends a request and then reads what was
 * dispatched, verified or logged. The tests follow a request through the general gates, the
 * connection code, the dispatcher and the failure log, and show that the brightness tools take a
 * path of their own. Code generation and the size check for listings are tested without the
 * fixture.
 */
#include "main/automation/NimboAutomationFrontEnd.h"

#include "main/shell/NimboDiagnostics.h"

#include "AutomationTestSupport.h"

#include <QJsonArray>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

using AutomationTest::object;
using Event = NimboDiagnostics::Event;

namespace {

// The hooks capture the fixture and read its fields at each call, so changing running,
// protectedRest, resting or clock also affects a front end that already exists. withBrightness is
// the exception: make() reads it once.
class FrontEndTest : public ::testing::Test
{
protected:
    // The diagnostics take their time from the same clock as the front end. clock is declared
    // before diagnostics and so is initialised first, which makes it ready however early the
    // lambda is called.
    FrontEndTest() : diagnostics(QString(), [this] { return clock; }) {}

    // Builds a front end that holds pointers into the fixture, both through the hooks and through
    // the diagnostics, so it must not outlive the test.
    std::unique_ptr<NimboAutomationFrontEnd> make()
    {
        NimboAutomationFrontEnd::Hooks hooks;
        hooks.automationRunning = [this] { return running; };
        hooks.hasProtectedRest = [this] { return protectedRest; };
        hooks.hasRestSession = [this] { return resting; };
        hooks.showConnectionVerified = [this](NimboAutomationClient client) { verified.append(client); };
        // Notes every call that gets this far, including those it has no answer for, so an empty
        // dispatched list proves that requests were settled earlier. std::nullopt means the tool
        // has no branch here, which the front end reports as "unknown_tool".
        hooks.dispatch = [this](const NimboAutomationFrontEnd::Call &call) -> std::optional<NimboAutomationResult> {
            dispatched.append(call.tool);
            lastEnabled = call.enabled;
            if (call.tool == QLatin1String("get_status") || call.tool == QLatin1String("set_rest_mode"))
                return NimboAutomationResult::success({{"tool", call.tool}});
            return std::nullopt;
        };
        // Without the flag the hook stays empty, which stands for a program without the brightness
        // subsystem. The flag must be set before make() is called.
        if (withBrightness) {
            hooks.accessBrightness = [this](std::optional<QString> display, std::optional<int> percent,
                                            NimboAutomationFrontEnd::BrightnessFeature feature, const NimboAutomationFrontEnd::Reply &reply) {
                brightnessCalls.append({display, percent, feature});
                reply(NimboAutomationResult::success());
            };
        }
        // Connection tests expire by this time, so a test lets time pass by assigning to clock and
        // never has to wait.
        hooks.now = [this] { return clock; };
        hooks.version = "1.2";
        return std::make_unique<NimboAutomationFrontEnd>(hooks, &diagnostics);
    }

    // One request through the server's handler; the replies it produced.
    QList<NimboAutomationResult> request(NimboAutomationServer::Handler &handler, const QString &tool, const QJsonObject &arguments = {})
    {
        // Collects every reply rather than the last, so a caller can check that there was exactly
        // one. The list is a local captured by reference, so the handler has to reply before it
        // returns.
        QList<NimboAutomationResult> replies;
        handler(tool, arguments, [&](const NimboAutomationResult &result) { replies.append(result); });
        return replies;
    }

    // Flushes before reading and keeps only the failed requests, in the order of the entries.
    // Nothing is cleared, so a second call in the same test counts the earlier failures too.
    QList<NimboDiagnostics::Entry> failures()
    {
        diagnostics.flush();
        QList<NimboDiagnostics::Entry> result;
        for (const NimboDiagnostics::Entry &entry : diagnostics.entries())
            if (entry.event == Event::automationRequestFailed)
                result.append(entry);
        return result;
    }

    // What one call of the brightness hook received. An empty display or percent means that the
    // request gave no usable value for it.
    struct BrightnessCall
    {
        std::optional<QString> display;
        std::optional<int> percent;
        NimboAutomationFrontEnd::BrightnessFeature feature;
    };

    QDateTime clock = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC);
    NimboDiagnostics diagnostics;
    // The starting state leaves both gates open; a test closes the one it is about.
    bool running = true;
    bool protectedRest = false;
    bool resting = true;
    bool withBrightness = false;
    QList<NimboAutomationClient> verified;
    QStringList dispatched;
    // Empty before the first dispatch, but also after a call whose "enabled" was no boolean. A
    // test for the second case needs a dispatch with a real value first.
    std::optional<bool> lastEnabled;
    QList<BrightnessCall> brightnessCalls;
};

// Folds success and failure into one text, for checks where the message does not matter.
QString codeOf(const NimboAutomationResult &result)
{
    return result.isSuccess() ? QStringLiteral("ok") : result.code();
}

} // namespace

// The gates are checked in order: first whether automation is running, then protected rest, then
// the tool itself. "list_reminders" has no branch in the fixture and still gets the gate's answer,
// which shows that the gate comes before the lookup.
TEST_F(FrontEndTest, GatesComeBeforeEveryTool)
{
    auto frontEnd = make();
    running = false;
    for (const char *tool : {"get_status", "test_connection", "set_rest_mode"})
        EXPECT_EQ(frontEnd->performAutomation(tool, {}),
                  NimboAutomationResult::failure("unavailable", "Local automation is disabled."));
    running = true;
    protectedRest = true;
    // During a protected rest, reading the status and switching the rest mode off still work; the
    // three tools below are refused.
    EXPECT_EQ(codeOf(frontEnd->performAutomation("get_status", {})), "ok");
    EXPECT_EQ(codeOf(frontEnd->performAutomation("set_rest_mode", {{"enabled", false}})), "ok");
    for (const char *tool : {"test_connection", "list_reminders", "set_text"})
        EXPECT_EQ(frontEnd->performAutomation(tool, {}),
                  NimboAutomationResult::failure("protected_rest",
                                                 "Restore the displays before reading or changing settings via automation."));
    protectedRest = false;
    // A tool without a branch, and a name that differs only in case.
    EXPECT_EQ(frontEnd->performAutomation("list_reminders", {}), NimboAutomationResult::failure("unknown_tool", "This action is not available."));
    EXPECT_EQ(codeOf(frontEnd->performAutomation("Get_Status", {})), "unknown_tool");
    // "enabled" is read leniently once for every branch.
    frontEnd->performAutomation("set_rest_mode", {{"enabled", false}});
    EXPECT_EQ(lastEnabled, false);
    // The number 1 is not taken for true. The false recorded just before shows that the field was
    // really reset to empty by this call.
    frontEnd->performAutomation("set_rest_mode", {{"enabled", 1}});
    EXPECT_EQ(lastEnabled, std::nullopt);
}

TEST_F(FrontEndTest, ConnectionTestProvesTheCodeOnceWithinItsValidity)
{
    auto frontEnd = make();
    // No test has been started yet, so even a well-formed code is refused.
    EXPECT_EQ(codeOf(frontEnd->performAutomation("test_connection", {{"code", "123456"}})), "invalid_connection_code");

    const std::optional<NimboAutomationConnectionTest> test = frontEnd->startConnectionTest(NimboAutomationClient::claudeCLI);
    ASSERT_TRUE(test);
    EXPECT_EQ(test->expiresAt, clock.addSecs(120));
    const QString code = test->code;
    // A code sure to differ from the real one yet still of six digits: 123456 gives 123457, and
    // 999999 wraps to 100000 instead of growing to seven digits.
    const QString wrong = QString::number(code.toInt() == 999999 ? 100000 : code.toInt() + 1);

    EXPECT_EQ(frontEnd->performAutomation("test_connection", {{"code", wrong}}),
              NimboAutomationResult::failure("invalid_connection_code", "Start a new connection test in Nimbrella Settings."));
    // The code must arrive as text: the same digits sent as a JSON number are refused, as is a
    // request without a code.
    EXPECT_EQ(codeOf(frontEnd->performAutomation("test_connection", {{"code", code.toInt()}})), "invalid_connection_code");
    EXPECT_EQ(codeOf(frontEnd->performAutomation("test_connection", {})), "invalid_connection_code");
    // Failed attempts do not use up the test, so the right code can still follow.
    EXPECT_TRUE(frontEnd->connectionTest());

    // One second before the 120 are over. The reply takes "resting" from the session hook and
    // "version" from the hooks' text.
    clock = clock.addSecs(119);
    EXPECT_EQ(frontEnd->performAutomation("test_connection", {{"code", code}}),
              NimboAutomationResult::success({{"connected", true}, {"resting", true}, {"version", "1.2"}}));
    EXPECT_EQ(verified, QList<NimboAutomationClient>{NimboAutomationClient::claudeCLI});
    // Success ends the test, so sending the same code again is refused although its time has not
    // run out.
    EXPECT_FALSE(frontEnd->connectionTest());
    EXPECT_EQ(codeOf(frontEnd->performAutomation("test_connection", {{"code", code}})), "invalid_connection_code");

    // Late: refused, and the test stays until replaced or cleared.
    const QString late = frontEnd->startConnectionTest(NimboAutomationClient::codexDesktop)->code;
    // The second test began at second 119 and so expires at 239; the clock now stands at 240.
    clock = clock.addSecs(121);
    EXPECT_EQ(codeOf(frontEnd->performAutomation("test_connection", {{"code", late}})), "invalid_connection_code");
    EXPECT_TRUE(frontEnd->connectionTest());
    frontEnd->clearConnectionTest();
    EXPECT_FALSE(frontEnd->connectionTest());
    // The connection test is answered by the front end itself, whether it succeeds or fails, and
    // never reaches the dispatcher.
    EXPECT_TRUE(dispatched.isEmpty());
}

// The range from 100000 to 999999 means that no code starts with a zero, so turning one into a
// number and back, as the test above does, loses nothing.
TEST(NimboAutomationConnectionTest, CodesAreSixDigitsAndVary)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const std::optional<QString> code = NimboAutomationConnectionTest::makeCode();
        ASSERT_TRUE(code);
        EXPECT_EQ(code->size(), 6);
        EXPECT_GE(code->toInt(), 100000);
        EXPECT_LE(code->toInt(), 999999);
        seen.insert(*code);
    }
    // Chance repeats are allowed for: 191 different codes out of 200 are enough. With 900,000
    // possible codes and 19,900 pairs, an even draw gives about 0.02 repeated pairs per run.
    EXPECT_GT(seen.size(), 190);
    // The whole text has to agree: neither the first five digits nor a code that differs only in
    // its last digit will do.
    NimboAutomationConnectionTest test{"123456", {}, NimboAutomationClient::antigravity};
    EXPECT_TRUE(test.matches("123456"));
    EXPECT_FALSE(test.matches("12345"));
    EXPECT_FALSE(test.matches("123457"));
    EXPECT_FALSE(NimboAutomationConnectionTest{}.matches(""));
}

TEST_F(FrontEndTest, HandlerAnswersOnceAndLogsEveryFailure)
{
    auto frontEnd = make();
    NimboAutomationServer::Handler handler = frontEnd->requestHandler();

    EXPECT_EQ(codeOf(request(handler, "get_status").value(0)), "ok");
    EXPECT_EQ(request(handler, "list_reminders").size(), 1);
    // The caller gets the usual answer for an unknown tool, but at 65 characters the name is left
    // out of the log entry.
    const QString longName(65, 'a');
    EXPECT_EQ(codeOf(request(handler, longName).value(0)), "unknown_tool");
    running = false;
    EXPECT_EQ(codeOf(request(handler, "get_status").value(0)), "unavailable");

    const QList<NimboDiagnostics::Entry> logged = failures();
    // Three of the four requests failed. The successful "get_status" leaves no failure entry, so
    // the indexes below start at "list_reminders".
    ASSERT_EQ(logged.size(), 3);
    EXPECT_EQ(logged[0].operation, QString("list_reminders"));
    EXPECT_EQ(logged[0].failure, QString("unknown_tool"));
    EXPECT_FALSE(logged[1].operation);  // too long to be kept
    EXPECT_EQ(logged[1].failure, QString("unknown_tool"));
    EXPECT_EQ(logged[2].failure, QString("unavailable"));

    // With the controller gone the handler still answers, exactly once.
    frontEnd.reset();
    const QList<NimboAutomationResult> replies = request(handler, "get_status");
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first(), NimboAutomationResult::failure("unavailable", "Nimbrella is not available."));
    // The refusal is logged even though the front end is gone. The diagnostics belong to the
    // fixture and so outlive both the front end and its handler.
    EXPECT_EQ(failures().size(), 4);
}

TEST_F(FrontEndTest, BrightnessToolsBypassTheDispatcher)
{
    // Without the brightness subsystem they answer like a tool without a branch.
    {
        // These requests carry a display and, where needed, a valid percentage, so the refusal
        // comes from the missing hook and not from the arguments.
        auto frontEnd = make();
        NimboAutomationServer::Handler handler = frontEnd->requestHandler();
        for (const char *tool : {"list_display_brightness", "list_display_contrast", "list_brightness_scenes", "change_brightness_scene"})
            EXPECT_EQ(request(handler, tool, {{"display_id", "d"}, {"action", "save"}}).value(0),
                      NimboAutomationResult::failure("unknown_tool", "This action is not available."))
                << tool;
        EXPECT_EQ(codeOf(request(handler, "set_display_brightness", {{"display_id", "d"}, {"percent", 40}}).value(0)), "unknown_tool");
    }
    withBrightness = true;
    auto frontEnd = make();
    NimboAutomationServer::Handler handler = frontEnd->requestHandler();
    // The general gate would answer "unavailable" from here on. The successes below show that
    // these tools do not pass through it.
    running = false;  // their own operations check availability
    // The values lie on and just beyond each limit: contrast accepts -100 but neither -101 nor
    // 101, and brightness refuses -1. A fraction such as 50.5 or a missing percentage is refused
    // with the same message, while 100.0 counts as the whole number 100.
    struct Case
    {
        const char *tool;
        QJsonObject arguments;
        const char *failure;  // null: passed on
    } cases[] = {
        {"set_display_contrast", {{"display_id", "d"}, {"percent", -100}}, nullptr},
        {"set_display_contrast", {{"display_id", "d"}, {"percent", -101}}, "Choose a whole percentage from -100 to 100."},
        {"set_display_contrast", {{"display_id", "d"}, {"percent", 101}}, "Choose a whole percentage from -100 to 100."},
        {"set_display_contrast", {{"display_id", "d"}, {"percent", 50.5}}, "Choose a whole percentage from -100 to 100."},
        {"set_display_contrast", {{"display_id", "d"}}, "Choose a whole percentage from -100 to 100."},
        {"set_display_brightness", {{"display_id", "d"}, {"percent", -1}}, "Choose a whole percentage from 0 to 100."},
        {"set_display_brightness", {{"display_id", "d"}, {"percent", 100.0}}, nullptr},
    };
    for (const Case &c : cases) {
        const NimboAutomationResult reply = request(handler, c.tool, c.arguments).value(0);
        if (c.failure)
            EXPECT_EQ(reply, NimboAutomationResult::failure("invalid_arguments", c.failure)) << c.tool;
        else
            EXPECT_TRUE(reply.isSuccess()) << c.tool;
    }
    // Of the seven cases only the two valid ones reach the hook, so index 0 is the contrast of
    // -100 and index 1 the brightness of 100.
    ASSERT_EQ(brightnessCalls.size(), 2);
    EXPECT_EQ(brightnessCalls[0].percent, -100);
    EXPECT_EQ(brightnessCalls[0].feature, NimboAutomationFrontEnd::BrightnessFeature::contrast);
    EXPECT_EQ(brightnessCalls[1].percent, 100);
    EXPECT_EQ(brightnessCalls[1].display, QString("d"));

    // A display that is not text is treated as not given instead of being refused, and a listing
    // passes on no percentage.
    request(handler, "list_display_contrast", {{"display_id", 3}});
    EXPECT_EQ(brightnessCalls.last().display, std::nullopt);
    EXPECT_EQ(brightnessCalls.last().percent, std::nullopt);
    EXPECT_TRUE(dispatched.isEmpty());
}

// A list whose reply is near the message limit takes no more elements, but
// any change that does not grow it, even past the limit.
TEST(NimboAutomationFrontEnd, ListingFitsLeavesRoomForGrowthAndNeverBlocksShrinking)
{
    // The 32 allows for the JSON around the text, so 1,000 bytes are made with 968 letters. The
    // size is approximate, and the cases below keep clear of the exact limit.
    const auto listing = [](qsizetype bytes) {
        // {"ok":true,"result":{"items":["xx…"]}} of about `bytes` bytes.
        return NimboAutomationResult::success({{"items", QJsonArray{QString(bytes - 32, QLatin1Char('x'))}}});
    };
    const QJsonObject small{{"id", "a"}};                               // 10 bytes
    const QJsonObject large{{"id", QString(4000, QLatin1Char('y'))}};  // 4,009 bytes
    const struct
    {
        qsizetype listingBytes;
        // Passed to listingFits() separately, because the listing built here has one element
        // whatever this says. The count matters beside the bytes: 59,000 bytes with 100 items are
        // refused, while 60,000 with one item are accepted.
        qsizetype items;
        QJsonObject added;
        // Empty when an element is added; otherwise the element that added takes the place of.
        // Only the difference then counts as growth: large over small adds 4,009 - 10 = 3,999
        // bytes, and small over large takes as many away.
        std::optional<QJsonObject> replaced;
        bool fits;
    } cases[] = {
        {1000, 1, small, std::nullopt, true},
        {62000, 1, large, std::nullopt, false},       // past the limit
        {60000, 1, small, std::nullopt, true},
        {59000, 100, small, std::nullopt, false},     // no room left for the elements to grow
        {70000, 1, small, large, true},                // shrinking a list that is already too long
        {70000, 1, large, large, true},                // the same size
        {62000, 1, large, small, false},               // growing in place
    };
    for (const auto &c : cases)
        EXPECT_EQ(NimboAutomationFrontEnd::listingFits(listing(c.listingBytes), c.items, 64, c.added, c.replaced), c.fits)
            << c.listingBytes << " bytes, " << c.items << " items";
}

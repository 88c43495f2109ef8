// What the program answers where an answer could mislead, through the real
// executable on the fake platform: a damaged file says what is wrong with it,
// a switch answers what took effect, and an argument's description reads as
// one sentence.
#include "support/AutomationProcess.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString message(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

class MessagesProcessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        app = new AutomationProcess;
        app->prepareSettings = [](UserDefaults &) {
            const QString folder = app->home + QStringLiteral("/data/local.prototype.nimbrella/SystemActions");
            QDir().mkpath(folder);
            QFile empty(folder + QStringLiteral("/schedule.json"));
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        };
        app->start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"));
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }
    static AutomationProcess *app;
};

AutomationProcess *MessagesProcessTest::app = nullptr;

TEST_F(MessagesProcessTest, AnEmptyScheduleFileIsCalledEmpty)
{
    for (const char *tool : {"list_system_action_schedules", "list_system_action_history"}) {
        const QJsonObject reply = app->call(QLatin1String(tool));
        EXPECT_FALSE(reply.value(QStringLiteral("ok")).toBool()) << tool;
        EXPECT_TRUE(message(reply).contains(QLatin1String("the file is empty"))) << tool << ": " << message(reply).toStdString();
        EXPECT_FALSE(message(reply).contains(QLatin1String("illegal value"))) << message(reply).toStdString();
    }
}

// With the agenda off, a calendar card switched on for the covers (not
// globally) does not switch the agenda on: the answer says it does not show,
// as the status does; globally it switches the agenda on and shows.
TEST_F(MessagesProcessTest, ACardSwitchAnswersWhatTheStatusThenShows)
{
    ASSERT_TRUE(app->result(QStringLiteral("set_overlay"), {{QStringLiteral("overlay"), QStringLiteral("agenda")},
                                                            {QStringLiteral("enabled"), false}})
                    .value(QStringLiteral("enabled")) == QJsonValue(false));
    struct Case
    {
        const char *overlay;
        bool global;
        bool shown;
    };
    for (const Case &c : {Case{"calendar_events", false, false}, Case{"reminder_items", false, false},
                          Case{"calendar_events", true, true}}) {
        QJsonObject arguments{{QStringLiteral("overlay"), QLatin1String(c.overlay)}, {QStringLiteral("enabled"), true}};
        if (c.global)
            arguments.insert(QStringLiteral("scope"), QStringLiteral("global"));
        const QJsonObject answer = app->result(QStringLiteral("set_overlay"), arguments);
        const QJsonObject status = app->result(QStringLiteral("get_status"));
        EXPECT_EQ(answer.value(QStringLiteral("enabled")), QJsonValue(c.shown)) << c.overlay << " global " << c.global;
        EXPECT_EQ(status.value(QLatin1String(c.overlay)), QJsonValue(c.shown)) << c.overlay << " global " << c.global;
    }
}

// The bridge answers text that is no JSON in its own words, and a text
// argument holding U+0000 is refused by name before anything changes.
TEST_F(MessagesProcessTest, BadRequestsAreAnsweredInTheProgramsOwnWords)
{
    const struct
    {
        QByteArray request;
        const char *code;
        const char *says;
    } cases[] = {
        {R"({"tool":"set_text","arguments":{"text":"a)", "invalid_request", "a string is not closed"},
        {"{\"tool\":\"set_text\",\"arguments\":{\"text\":\"\xff\"}}", "invalid_request", "a string is not valid UTF-8"},
        {"", "invalid_request", "The message is empty."},
        {"{\"tool\":\"set_text\",\"arguments\":{\"text\":\"a\\u0000b\"}}", "invalid_arguments",
         "Argument \"text\" must not hold the character U+0000."},
    };
    for (const auto &c : cases) {
        QProcess bridge;
        bridge.setProcessEnvironment(app->environment);
        bridge.start(app->executable(), {QStringLiteral("--automation")});
        ASSERT_TRUE(bridge.waitForStarted(10000));
        bridge.write(c.request + '\n');
        bridge.closeWriteChannel();
        ASSERT_TRUE(bridge.waitForFinished(15000));
        const QJsonObject reply = QJsonDocument::fromJson(bridge.readAllStandardOutput().trimmed()).object();
        EXPECT_EQ(reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
                  QLatin1String(c.code))
            << c.request.constData();
        EXPECT_TRUE(message(reply).contains(QString::fromUtf8(c.says))) << message(reply).toStdString();
        EXPECT_FALSE(message(reply).contains(QLatin1String("illegal value"))) << message(reply).toStdString();
    }
}

TEST_F(MessagesProcessTest, AConnectionCodeIsDescribedAsSixCharacters)
{
    for (const char *arguments : {"{}", R"({"code":"12345"})"}) {
        const QJsonObject reply = app->call(QStringLiteral("test_connection"),
                                            QJsonDocument::fromJson(arguments).object());
        const QString text = message(reply);
        EXPECT_TRUE(text.contains(QLatin1String("a string of exactly 6 characters"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("6 to 6"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("))"))) << text.toStdString();
    }
}

} // namespace

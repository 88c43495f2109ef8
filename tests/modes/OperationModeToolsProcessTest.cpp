// The operation-mode and idle-mode tools through the real executable on the
// fake platform with two displays.
#include "support/AutomationProcess.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Starts the real executable anew for each test and drives it through tool calls: result() where a
// call should succeed, refusal() where the refusal code is what counts. Effects are read back in
// two ways, from the rows of list_rest_displays and from the fake power log, whose path the
// fixture shares with the process through the environment. Every check therefore sees the state of
// another process at the time of the call, and a change that takes time has to be polled for.
class OperationModeToolsProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    void SetUp() override
    {
        // Has to be set before start(), which hands the path over in the environment.
        powerLog = TestSupport::scratchDirectory() + QStringLiteral("/power");
        start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1920x1080,1280x1024")},
               {QStringLiteral("NIMBRELLA_FAKE_POWER_LOG"), powerLog}});
    }
    QList<bool> resting()
    {
        QList<bool> states;
        for (const QJsonValue &row : result(QStringLiteral("list_rest_displays")).value("displays").toArray())
            states.append(row.toObject().value("resting").toBool());
        return states;
    }
    // An unreadable log gives a marker text, so a failed check that prints it tells a missing file
    // from an empty log.
    QByteArray held()
    {
        QFile file(powerLog);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    QString powerLog;
};

} // namespace

TEST_F(OperationModeToolsProcess, BlackScreenCoversEveryDisplayAndHoldsAnInhibitorUntilDaily)
{
    ASSERT_EQ(resting(), (QList<bool>{false, false}));
    QJsonObject r = result(QStringLiteral("set_operation_mode"), {{"mode", "black_screen"}});
    EXPECT_EQ(r, (QJsonObject{{"mode", "black_screen"}, {"requested_mode", "black_screen"}, {"state", "applied"}}));
    EXPECT_EQ(resting(), (QList<bool>{true, true}));
    EXPECT_TRUE(held().contains("display Nimbrella — Black Screen Mode\n")) << held().toStdString();
    // Black screen refuses single displays and a partial restore.
    EXPECT_EQ(refusal(QStringLiteral("set_rest_mode"), {{"enabled", false}, {"scope", "selected"}}),
              QStringLiteral("black_screen_mode"));

    // The covers go with their restore animation.
    r = result(QStringLiteral("set_operation_mode"), {{"mode", "daily"}});
    // The restore animation may still be running when the call returns, so either state is
    // accepted here.
    EXPECT_EQ(r.value("requested_mode"), QStringLiteral("daily"));
    EXPECT_TRUE(r.value("state") == QStringLiteral("applied") || r.value("state") == QStringLiteral("transitioning"));
    QElapsedTimer waited;
    waited.start();
    // Each pass is a whole tool call. After 10 seconds the loop gives up and the next check
    // reports the states still wrong.
    while (resting() != QList<bool>{false, false} && waited.elapsed() < 10000)
        QThread::msleep(100);
    EXPECT_EQ(resting(), (QList<bool>{false, false}));
    EXPECT_FALSE(held().contains("Black Screen")) << held().toStdString();

    EXPECT_EQ(result(QStringLiteral("set_operation_mode"), {{"mode", "meeting"}}).value("mode"), QStringLiteral("meeting"));
    EXPECT_EQ(refusal(QStringLiteral("set_rest_mode"), {{"enabled", true}}), QStringLiteral("meeting_mode"));
    EXPECT_EQ(refusal(QStringLiteral("set_operation_mode"), {{"mode", "night"}}), QStringLiteral("invalid_arguments"));
}

TEST_F(OperationModeToolsProcess, IdleModeIsSetAndRefusedThroughTheBridge)
{
    const QJsonObject r = result(QStringLiteral("set_idle_mode"), {{"enabled", true}, {"minutes", 15}});
    EXPECT_EQ(r.value("enabled"), true);
    EXPECT_EQ(r.value("minutes"), 15);
    EXPECT_EQ(r.value("target_available"), false);
    EXPECT_EQ(refusal(QStringLiteral("set_idle_mode"), {{"minutes", 7}}), QStringLiteral("invalid_arguments"));
    // With black screen on, even turning idle mode off is refused, with a code of its own rather
    // than invalid_arguments.
    result(QStringLiteral("set_operation_mode"), {{"mode", "black_screen"}});
    EXPECT_EQ(refusal(QStringLiteral("set_idle_mode"), {{"enabled", false}}), QStringLiteral("idle_mode_unavailable"));
}

/*
 * Starts the built program as a child process and judges it from outside: by its exit, by the
 * session-open marker and by the event names in its diagnostics folder. The fixture gives each
 * test a home and a runtime folder of its own; start() launches into them, waitForMarker() tells
 * when a session is open, and events() reads back what was logged. Processes started within one
 * test share these folders, so a later run meets what an earlier one left. The last test does
 * without the fixture and talks to the program through AutomationProcess.
 */
#include "support/AutomationProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Runs the real executable in a home of its own with the fake platform.
class ApplicationProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = TestSupport::scratchDirectory();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *sub : {"config", "data"})
            QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
        // Socket paths must stay short: the runtime folder lives directly in /tmp.
        ASSERT_TRUE(runtime.isValid());
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("fake"));
        environment = env;
        // Lies below the XDG_DATA_HOME set above, so the marker and the event log read here come
        // from this test's own runs.
        diagnostics = home + QStringLiteral("/data/local.prototype.nimbrella/Diagnostics");
    }

    void start(QProcess &process, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(environment);
        // The child's stderr goes straight to the test's own, so its messages show up beside a
        // failure.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(NIMBRELLA_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Polls every 20 ms, for at most 20 s, until the marker's existence equals `present`; false
    // means that the time ran out.
    bool waitForMarker(bool present)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            if (QFileInfo::exists(diagnostics + QStringLiteral("/session-open")) == present)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Reads the log afresh on each call, oldest event first. A file that is absent or does not
    // parse as an array gives an empty list, so callers can poll while the program is still
    // starting.
    QStringList events() const
    {
        QFile f(diagnostics + QStringLiteral("/events.json"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList names;
        for (const auto &v : QJsonDocument::fromJson(f.readAll()).array())
            names << v.toObject().value(QStringLiteral("event")).toString();
        return names;
    }

    QString home, diagnostics;
    QTemporaryDir runtime{QStringLiteral("/tmp/nimbrella-rt-XXXXXX")};
    QProcessEnvironment environment;
};

} // namespace

TEST_F(ApplicationProcess, TerminationSignalsTakeTheNormalQuitPath)
{
    // Both rounds use the same home, so the log grows across them: two runs of two events give the
    // four names compared at the end.
    for (int signal : {SIGTERM, SIGINT}) {
        QProcess app;
        start(app);
        // The open session shows that startup has come far enough; a signal that came before the
        // program handles it would end it by the default action.
        ASSERT_TRUE(waitForMarker(true));
        ::kill(pid_t(app.processId()), signal);
        ASSERT_TRUE(app.waitForFinished(20000));
        // QProcess reports CrashExit for a child that a signal killed, so this tells a handled
        // signal from a fatal one.
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_FALSE(QFileInfo::exists(diagnostics + QStringLiteral("/session-open")));
        EXPECT_EQ(events().last(), QStringLiteral("appExited"));
    }
    EXPECT_EQ(events(), (QStringList{QStringLiteral("sessionStarted"), QStringLiteral("appExited"),
                                     QStringLiteral("sessionStarted"), QStringLiteral("appExited")}));
}

TEST_F(ApplicationProcess, KilledRunIsReportedByTheNextStart)
{
    {
        QProcess app;
        start(app);
        ASSERT_TRUE(waitForMarker(true));
        // SIGKILL cannot be handled, so the program has no chance to remove its marker or to log
        // an exit.
        app.kill();
        app.waitForFinished(20000);
    }
    EXPECT_TRUE(QFileInfo::exists(diagnostics + QStringLiteral("/session-open")));
    QProcess again;
    start(again);
    QElapsedTimer timer;
    timer.start();
    // The marker cannot show that the second run is up, since the killed run left it behind. The
    // log can: it holds one event from the first run, and a second one must come from this run.
    while (events().size() < 2 && timer.elapsed() < 20000)
        QThread::msleep(20);
    again.terminate();
    ASSERT_TRUE(again.waitForFinished(20000));
    EXPECT_EQ(events(), (QStringList{QStringLiteral("sessionStarted"), QStringLiteral("previousSessionInterrupted"),
                                     QStringLiteral("sessionStarted"), QStringLiteral("appExited")}));
}

TEST_F(ApplicationProcess, SecondLaunchHandsOverToTheRunningInstance)
{
    QProcess first;
    start(first);
    ASSERT_TRUE(waitForMarker(true));
    QProcess second;
    // Same environment, hence the same runtime folder, which is where the two launches can find
    // each other.
    start(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    // One pair of events only: the second launch opened no session of its own.
    EXPECT_EQ(events(), (QStringList{QStringLiteral("sessionStarted"), QStringLiteral("appExited")}));
}

TEST_F(ApplicationProcess, ObsoleteScheduleTickExitsAtOnceWithoutTouchingSettings)
{
    QProcess tick;
    start(tick, {QStringLiteral("--system-schedule-tick")});
    ASSERT_TRUE(tick.waitForFinished(20000));
    EXPECT_EQ(tick.exitCode(), 0);
    // SetUp() creates this folder empty, so an entry in it would have been written by the tick.
    EXPECT_TRUE(QDir(home + QStringLiteral("/config")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(diagnostics));
}

// The Linux platform under a Qt plugin without an X server: every X11
// service must stand aside instead of calling into a null display.
TEST(RealPlatformProcess, StartsWithoutAnXServerAndAnswersAutomation)
{
    AutomationProcess app;
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
               {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
    EXPECT_EQ(app.app.state(), QProcess::Running) << "exit code " << app.app.exitCode();
    EXPECT_TRUE(app.call(QStringLiteral("list_rest_displays")).value(QStringLiteral("ok")).toBool());
    // Asked again after the call, because a crash while answering would show only now.
    EXPECT_EQ(app.app.state(), QProcess::Running);
}

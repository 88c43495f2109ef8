// A termination signal ends the program within seconds, also when the main
// thread never gets back to the event loop or the quit it starts hangs.
#include "main/shell/UnixSignalWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

namespace {
constexpr const char *kChildMode = "NIMBRELLA_TEST_SIGNAL_CHILD";
}

// Run as a second process by the test below, never on its own.
TEST(UnixSignalWatcherChild, StaysBusy)
{
    const QString mode = qEnvironmentVariable(kChildMode);
    if (mode.isEmpty())
        GTEST_SKIP() << "the other program of UnixSignalWatcher.EndsTheProgramWhenTheSignalOrTheQuitIsStuck";
    UnixSignalWatcher watcher;
    QObject::connect(&watcher, &UnixSignalWatcher::terminationRequested, [] {
        std::puts("taken");
        std::fflush(stdout);
        QThread::sleep(120); // a quit that never ends
    });
    std::puts("ready");
    std::fflush(stdout);
    if (mode == QLatin1String("busy"))
        QThread::sleep(120); // a main thread that never gets back to the event loop
    else
        QCoreApplication::exec();
}

TEST(UnixSignalWatcher, EndsTheProgramWhenTheSignalOrTheQuitIsStuck)
{
    const struct
    {
        const char *mode;
        int boundMs; // generous: 2 s to take the signal, 20 s for the quit
        bool taken;
    } cases[] = {{"busy", 10000, false}, {"quit", 40000, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildMode), QString::fromLatin1(c.mode));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=UnixSignalWatcherChild.StaysBusy")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("ready") && child.waitForReadyRead(20000))
            out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready"));
        ::kill(pid_t(child.processId()), SIGTERM);
        const bool ended = child.waitForFinished(c.boundMs);
        if (!ended) {
            child.kill();
            child.waitForFinished(10000);
        }
        EXPECT_TRUE(ended);
        out += child.readAllStandardOutput();
        EXPECT_EQ(out.contains("taken"), c.taken);
        // Ended as the signal ends a program without a handler, and said why.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(child.readAllStandardError().contains("the termination signal was not handled in time"));
    }
}

// Changes made while the settings folder's file system is full, through the
// real program: settings are kept and written once there is room, at the
// latest as the program ends; a change of the system schedule file, written
// at once, is refused.
#include "main/automation/NimboAutomationCLI.h"
#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// Names both the preferences folder and the file in it: config/<domain>/<domain>.plist.
constexpr const char *kDomain = "local.prototype.nimbrella";

// A 4 MB tmpfs on `home`, in a mount namespace a holder process keeps; the
// program runs in it, and the test reaches its files through the holder.
class FullDiskProcess : public ::testing::Test
{
protected:
    // Checks what the machine offers before anything is mounted. A skip leaves SetUp() early, but
    // TearDown() still runs, which is why stop() accepts a process that never started.
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a tmpfs in a mount namespace of its own needs root; not root here";
        for (const char *tool : {"unshare", "nsenter"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(m_runtime.isValid());
        m_home = TestSupport::scratchDirectory();
        // The first "sh" after the script becomes its $0 and m_home its $1. Private propagation
        // keeps the mount out of the test's own namespace. Both unshare and the shell's exec keep
        // the process id, so m_holder.processId() stays the id of a process inside the namespace.
        m_holder.start(QStringLiteral("unshare"),
                       {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount -t tmpfs -o size=4m,mode=0700 tmpfs \"$1\" || exit 90; echo ready; "
                                       "exec sleep 600"),
                        QStringLiteral("sh"), m_home});
        ASSERT_TRUE(m_holder.waitForStarted(5000));
        // "ready" is printed only after the mount succeeded; a failed mount exits with 90 and
        // prints nothing there, which turns into a skip below.
        m_holder.waitForReadyRead(10000);
        if (!m_holder.readAllStandardOutput().contains("ready"))
            GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace here";
        // The holder's root as the kernel shows it: with process id 4242 and home /tmp/h this is
        // /proc/4242/root/tmp/h. Opening m_home directly would reach the plain folder under the
        // mount instead.
        m_inside = QStringLiteral("/proc/%1/root%2").arg(m_holder.processId()).arg(m_home);
        ASSERT_TRUE(QDir().mkpath(preferences()));
        ASSERT_TRUE(QDir().mkpath(m_inside + QStringLiteral("/data")));
        // Stored before the first launch, because the tests steer and question the program through
        // automation calls.
        UserDefaults(QString::fromLatin1(kDomain), preferences())
            .setValue(QStringLiteral("nimboLocalAutomationEnabled"), true);
        // System schedules running, so that pausing them changes their file.
        const QString schedules = m_inside + QStringLiteral("/data/local.prototype.nimbrella/SystemActions");
        ASSERT_TRUE(QDir().mkpath(schedules));
        NimboSystemScheduleStore(schedules, std::nullopt, [] { return Clock::referenceSeconds(QDateTime::currentDateTime()); })
            .setPaused(false);
    }
    // The program goes first, then the holder. Once no process is left in the namespace, the
    // kernel drops it together with the tmpfs.
    void TearDown() override
    {
        stop(m_app);
        stop(m_holder);
    }
    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        // SIGKILL rather than a request to quit, so that a program stuck on a full disk cannot
        // hold up the tests.
        process.kill();
        process.waitForFinished(5000);
    }

    // A path for the test's side, through the holder; the program itself is given m_home paths in
    // launch().
    QString preferences() const { return m_inside + QStringLiteral("/config/") + QString::fromLatin1(kDomain); }

    // Starts the program inside the holder's namespace and waits until it answers. May be called
    // again after terminate(), to see what a new run reads back from the same files.
    void launch()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program sees the tmpfs at m_home itself, so it gets the plain paths and not those
        // through /proc.
        environment.insert(QStringLiteral("HOME"), m_home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
        // The runtime folder is outside the tmpfs: the log below can still be written when the
        // settings' file system is full.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("fake"));
        m_app.setProcessEnvironment(environment);
        // Appending keeps the first run's messages when a test launches a second time.
        m_app.setStandardErrorFile(m_runtime.path() + QStringLiteral("/stderr.log"), QIODevice::Append);
        // nsenter joins only the mount namespace and then replaces itself with the program, so
        // SIGTERM and the exit status belong to the program and not to a wrapper.
        m_app.start(QStringLiteral("nsenter"), {QStringLiteral("-t"), QString::number(m_holder.processId()),
                                                QStringLiteral("-m"), QStringLiteral("--"),
                                                QStringLiteral(NIMBRELLA_EXECUTABLE)});
        ASSERT_TRUE(m_app.waitForStarted(10000));
        // Up to 400 tries with 50 ms between them, about 20 s besides the calls themselves.
        // Running out is not reported here; the callers' next check shows it.
        for (int i = 0; i < 400 && !call("get_status").value("ok").toBool(); ++i)
            QThread::msleep(50);
    }
    // SIGTERM, and the end it asks for.
    void terminate()
    {
        m_app.terminate();
        ASSERT_TRUE(m_app.waitForFinished(30000));
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    }
    QJsonObject call(const QString &tool, const QJsonObject &arguments = {})
    {
        NimboAutomationCLI::CallOptions options;
        // The same folder that launch() hands to the program as XDG_RUNTIME_DIR.
        options.temporaryDirectory = m_runtime.path();
        return NimboAutomationCLI::call({{QStringLiteral("tool"), tool}, {QStringLiteral("arguments"), arguments}},
                                        options);
    }
    // For calls that must succeed. It uses EXPECT because ASSERT cannot return from a function
    // with a result; after a failure the caller gets whatever "result" holds, or an empty object.
    QJsonObject result(const QString &tool, const QJsonObject &arguments = {})
    {
        const QJsonObject reply = call(tool, arguments);
        EXPECT_TRUE(reply.value("ok").toBool()) << tool.toStdString() << ": "
                                                << QJsonDocument(reply).toJson().toStdString();
        return reply.value("result").toObject();
    }
    QString log() const
    {
        QFile file(m_runtime.path() + QStringLiteral("/stderr.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Fills the tmpfs to its last byte.
    void fill()
    {
        QFile filler(m_inside + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // write() alone may only fill QFile's buffer. The flush hands the block to the file
        // system, and its failure is what ends the loop.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray byte(1, 'x');
        // Single bytes take up what is too small for a further block, so that even a tiny settings
        // file finds no room.
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }
    // What is on the disk now, not what the program holds in memory. A file that cannot be opened
    // gives an empty array, in which no text is found.
    QByteArray settingsFile() const
    {
        QFile file(preferences() + QLatin1Char('/') + QString::fromLatin1(kDomain) + QStringLiteral(".plist"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Removing the filler gives back the room that fill() took; nothing else on the tmpfs is
    // touched.
    void release() { ASSERT_TRUE(QFile::remove(m_inside + QStringLiteral("/filler"))); }

    // One field from each row of a list tool's answer; a missing array gives an empty list.
    QStringList names(const QString &listTool, const QString &array, const QString &field)
    {
        QStringList found;
        for (const QJsonValue &row : result(listTool).value(array).toArray())
            found << row.toObject().value(field).toString();
        return found;
    }

    QTemporaryDir m_runtime{QStringLiteral("/tmp/nimbrella-rt-XXXXXX")};
    QString m_home;
    QString m_inside;
    QProcess m_holder;
    QProcess m_app;
};

} // namespace

TEST_F(FullDiskProcess, ChangesAnsweredOkAreWrittenOnceThereIsRoomAtTheLatestAsTheProgramEnds)
{
    launch();
    ASSERT_TRUE(call("get_status").value("ok").toBool()) << log().toStdString();
    fill();
    // result() demands "ok" for these four even though the disk is full: settings are accepted in
    // memory first.
    result("set_text", {{"text", "Written after all"}, {"enabled", true}});
    result("create_reminder", {{"title", "Drink water"}, {"interval_minutes", 45}});
    result("create_rest_schedule", {{"time", "07:30"}, {"name", "Morning"}});
    result("set_mode_rule", {{"target", "daily"}, {"weekdays", QJsonArray{2, 3}}, {"minute_of_day", 600},
                             {"behavior", "prompt"}});
    // Kept in a file of its own, written at once: refused when it cannot be.
    const QJsonObject paused = call("pause_system_action_schedules");
    // Shows that a write really met the full disk; without it the rest could pass on a tmpfs that
    // still had room.
    EXPECT_TRUE(log().contains("No space left on device")) << log().toStdString();
    // Room made, and the end asked for before any later change.
    release();
    terminate();
    EXPECT_FALSE(log().contains("could not be saved before the end")) << log().toStdString();

    // Read before the second launch, so the text can only have been written by the run that just
    // ended.
    EXPECT_TRUE(settingsFile().contains("Written after all")) << log().toStdString();
    launch();
    // In this answer "text" is a flag, set by enabled: true above, not the words themselves.
    EXPECT_EQ(result("get_status").value("text"), true);
    EXPECT_TRUE(names("list_reminders", "reminders", "title").contains("Drink water"));
    EXPECT_TRUE(names("list_rest_schedules", "schedules", "name").contains("Morning"));
    EXPECT_EQ(result("list_mode_rules").value("rules").toArray().size(), 1);
    // The pause was refused, not taken for done.
    EXPECT_EQ(paused.value("ok"), false);
    EXPECT_TRUE(paused.value("error").toObject().value("message").toString().contains("No space left on device"))
        << QJsonDocument(paused).toJson().toStdString();
    EXPECT_EQ(result("list_system_action_schedules").value("paused"), false);
}

TEST_F(FullDiskProcess, ChangesAreWrittenWhileTheProgramRunsOnceThereIsRoom)
{
    launch();
    ASSERT_TRUE(call("get_status").value("ok").toBool()) << log().toStdString();
    // With nothing waiting to be written the reply has no "saved" key at all, so absence stands
    // for the normal case.
    EXPECT_FALSE(call("get_status").contains("saved"));
    fill();
    // Answered, but not as kept: a kill before the retry would lose it.
    const QJsonObject answer = call("set_text", {{"text", "Kept in memory"}});
    // "ok" says that the change took effect and "saved" says whether it reached the disk; here the
    // two differ.
    EXPECT_EQ(answer.value("ok"), true);
    EXPECT_EQ(answer.value("saved"), false) << QJsonDocument(answer).toJson().toStdString();
    EXPECT_TRUE(answer.value("warning").toString().contains("No space left on device"));
    release();
    // No later change and no end: the retry writes it.
    bool written = false;
    // At most 200 rounds of 50 ms, 10 s in all, for the program's own retry.
    for (int i = 0; i < 200 && !written; ++i) {
        QThread::msleep(50);
        // Looks into the file, because an automation answer could come from memory and would prove
        // nothing about the disk.
        written = settingsFile().contains("Kept in memory");
    }
    EXPECT_TRUE(written) << log().toStdString();
    EXPECT_TRUE(log().contains("earlier write failed to save are written")) << log().toStdString();
    // The key disappears again once the retry has succeeded, as before the disk was filled.
    EXPECT_FALSE(call("get_status").contains("saved"));
}

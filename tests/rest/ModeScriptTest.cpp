// Entry scripts: their storage, their limits and the runner's results, with
// fake processes and with real zsh processes.
#include "main/rest/NimboModeScript.h"
#include "main/shell/Localization.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/fake/FakeScriptProcesses.h"
#include "platform/linux/PosixScriptProcesses.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cerrno>

namespace {

using Script = NimboModeScript;
using Kind = NimboModeScript::Result::Kind;

// A monotonic clock that the runner's thread may read while a test moves it.
class SteppingClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(qint64(seconds.load())); }
    double uptime() const override { return seconds.load(); }
    double bootTime() const override { return seconds.load(); }
    QString bootId() const override { return {}; }
    std::unique_ptr<ClockTimer> createTimer() override { return nullptr; }
    std::atomic<double> seconds{100};
};

// Real processes; every pause between two polls moves the clock by `step`.
class SteppingPosixProcesses final : public PosixScriptProcesses
{
public:
    explicit SteppingPosixProcesses(SteppingClock &clock) : clock(clock) {}
    void pause(int milliseconds) override
    {
        PosixScriptProcesses::pause(milliseconds);
        clock.seconds = clock.seconds + step;
    }
    SteppingClock &clock;
    double step = 0;
};

Script shell(const QString &source)
{
    Script script;
    script.enabled = true;
    script.source = source;
    return script;
}

Script::Result runNow(const Script &script, ScriptProcesses &processes, Clock &clock, double timeout = 15)
{
    Script::Execution execution(processes);
    return script.runNow(processes, clock, timeout, {}, execution);
}

// No live process (zombies waiting for a reaper do not count) in the process
// group, or with the process id.
bool nothingLiveIn(qint64 group, bool isGroup)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (entry.toLongLong() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid pgrp ..."; comm may hold blanks.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields.at(0) == "Z")
            continue;
        if (isGroup ? fields.at(2).toLongLong() == group : entry.toLongLong() == group)
            return false;
    }
    return true;
}
bool groupIsGone(qint64 group) { return nothingLiveIn(group, true); }

class ModeScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        defaults.removePersistentDomain(defaults.domainName());
    }
    void TearDown() override { defaults.removePersistentDomain(defaults.domainName()); }
    QString marker(const QString &name) { return scratch + QLatin1Char('/') + name; }

    QTemporaryDir runtime;
    QString scratch = TestSupport::scratchDirectory();
    UserDefaults defaults{QStringLiteral("local.prototype.nimbrella.scripts-test"), TestSupport::scratchDirectory()};
    SteppingClock clock;
    FakeScriptProcesses fake;
};

} // namespace

TEST_F(ModeScriptTest, StorageKeepsOneEntryPerModeAndBlankScriptsRemoveIt)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    Script script = shell(QStringLiteral("echo hi"));
    script.delaySeconds = 5;
    script.save(a, defaults);
    EXPECT_EQ(Script::load(a, defaults), script);
    EXPECT_EQ(Script::load(b, defaults), Script());
    const QVariantMap stored = defaults.dictionaryValue(QStringLiteral("nimboLocalModeScripts"));
    EXPECT_TRUE(stored.contains(a.toString(QUuid::WithoutBraces).toUpper()));

    // Whitespace only counts as blank, whatever the other fields say.
    shell(QStringLiteral("  \n\t ")).save(a, defaults);
    EXPECT_FALSE(defaults.contains(QStringLiteral("nimboLocalModeScripts")));

    defaults.setValue(QStringLiteral("nimboLocalModeScripts"),
                      QVariantMap{{b.toString(QUuid::WithoutBraces).toUpper(), QByteArray("{not json")}});
    EXPECT_EQ(Script::load(b, defaults), Script());
    EXPECT_FALSE(Script::load(b, defaults).enabled);
}

TEST_F(ModeScriptTest, ScriptsOfArrivingModesAreSwitchedOffAndOtherwiseKept)
{
    const QUuid arriving = QUuid::createUuid(), local = QUuid::createUuid(), unreadable = QUuid::createUuid();
    Script script = shell(QStringLiteral("touch /tmp/x"));
    script.delaySeconds = 3;
    script.save(arriving, defaults);
    script.save(local, defaults);
    QVariantMap stored = defaults.dictionaryValue(QStringLiteral("nimboLocalModeScripts"));
    const QString unreadableKey = unreadable.toString(QUuid::WithoutBraces).toUpper();
    stored.insert(unreadableKey, QByteArray("{not json"));
    defaults.setValue(QStringLiteral("nimboLocalModeScripts"), stored);

    Script::switchOffArrived({arriving, unreadable, QUuid::createUuid()}, defaults);

    Script expected = script;
    expected.enabled = false;
    EXPECT_EQ(Script::load(arriving, defaults), expected);
    EXPECT_FALSE(Script::load(arriving, defaults).willRun());
    EXPECT_EQ(Script::load(local, defaults), script);
    EXPECT_EQ(defaults.dictionaryValue(QStringLiteral("nimboLocalModeScripts")).value(unreadableKey).toByteArray(),
              QByteArray("{not json"));
}

TEST_F(ModeScriptTest, SizeLimitDelayAndResultWords)
{
    EXPECT_TRUE(shell(QString(65536, QLatin1Char('a'))).hasValidSizeAndEncoding());
    EXPECT_FALSE(shell(QString(65537, QLatin1Char('a'))).hasValidSizeAndEncoding());
    // Bytes count, not characters: 21,846 three-byte characters are 65,538 bytes.
    EXPECT_FALSE(shell(QString(21846, QChar(0x4E2D))).hasValidSizeAndEncoding());
    EXPECT_FALSE(shell(QStringLiteral("echo a") + QChar(0) + QStringLiteral("b")).hasValidSizeAndEncoding());

    const struct { std::optional<int> stored; int effective; } delays[] = {
        {std::nullopt, 1}, {0, 0}, {2, 1}, {3, 3}, {60, 60}, {90, 1}, {-5, 1}};
    for (const auto &row : delays) {
        Script script;
        script.delaySeconds = row.stored;
        EXPECT_EQ(script.effectiveDelay(), row.effective);
    }
    EXPECT_EQ((Script::Result{Kind::failed, 3}).state(), "failed");
    EXPECT_EQ((Script::Result{Kind::skippedWhileCovered}).state(), "skipped_while_covered");
    EXPECT_EQ(Script::resultText({Kind::failed, 2}), L("脚本运行失败（退出码 %@）", QStringLiteral("2")));
}

TEST_F(ModeScriptTest, ResultsOfTheRunnerWithFakeProcesses)
{
    // Checked, then run: two launches of /bin/zsh.
    EXPECT_EQ(runNow(shell("true"), fake, clock), (Script::Result{Kind::completed}));
    ASSERT_EQ(fake.launched().size(), 2);
    EXPECT_EQ(fake.launched().at(0).mid(0, 4), QStringList({"/bin/zsh", "-f", "-n", "--"}));
    EXPECT_EQ(fake.launched().at(1).mid(0, 3), QStringList({"/bin/zsh", "-f", "--"}));

    fake.queue({0});
    fake.queue({3});
    EXPECT_EQ(runNow(shell("exit 3"), fake, clock), (Script::Result{Kind::failed, 3}));

    // A failed check is a syntax error, and the script itself never starts.
    const qsizetype before = fake.launched().size();
    fake.queue({1});
    EXPECT_EQ(runNow(shell("if"), fake, clock).kind, Kind::syntaxError);
    EXPECT_EQ(fake.launched().size(), before + 1);

    EXPECT_EQ(runNow(shell(" \n "), fake, clock).kind, Kind::empty);
    EXPECT_EQ(runNow(shell(QString(65537, QLatin1Char('a'))), fake, clock).kind, Kind::invalidSource);
    Script apple = shell("display dialog \"hi\"");
    apple.language = Script::Language::appleScript;
    EXPECT_EQ(runNow(apple, fake, clock).kind, Kind::couldNotStart);
    fake.queue({0, true});
    EXPECT_EQ(runNow(shell("true"), fake, clock).kind, Kind::couldNotStart);
    fake.workingFolderFails = true;
    EXPECT_EQ(runNow(shell("true"), fake, clock).kind, Kind::couldNotStart);
    fake.workingFolderFails = false;

    // Every working folder is gone afterwards.
    for (const QString &folder : fake.workingFolders())
        EXPECT_FALSE(QDir(folder).exists()) << folder.toStdString();
    EXPECT_EQ(fake.runningCount(), 0);
}

TEST_F(ModeScriptTest, DeadlinesCancellationAndTheOneSlot)
{
    // A script still running at the deadline is killed with its group.
    fake.queue({0});
    fake.queue({std::nullopt});
    fake.onPause = [this] { clock.seconds = clock.seconds + 1; };
    EXPECT_EQ(runNow(shell("sleep 100"), fake, clock).kind, Kind::timedOut);
    EXPECT_EQ(fake.killedGroups().size(), 2); // the check's group after it ended, then the script's
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.runningCount() == 0; }, 2000));

    // A check still running at the deadline: the script never starts.
    const qsizetype launched = fake.launched().size();
    fake.queue({std::nullopt});
    EXPECT_EQ(runNow(shell("true"), fake, clock).kind, Kind::timedOut);
    EXPECT_EQ(fake.launched().size(), launched + 1);
    fake.onPause = nullptr;

    // Cancelled before anything was spawned: nothing starts.
    Script::Execution cancelled(fake);
    cancelled.cancel();
    EXPECT_EQ(shell("true").runNow(fake, clock, 15, {}, cancelled).kind, Kind::cancelled);
    EXPECT_EQ(fake.launched().size(), launched + 1);

    // A second run while one runs is busy at once; the first completes once.
    QSemaphore release, entered;
    std::atomic<int> completions{0};
    std::optional<Script::Result> first;
    QSemaphore firstDone;
    auto execution = shell("true").run(fake, clock, 15, [&release, &entered]() -> std::optional<Script::Result> {
        entered.release();
        release.acquire();
        return std::nullopt;
    }, [&](const Script::Result &r) { first = r; ++completions; firstDone.release(); });
    ASSERT_TRUE(entered.tryAcquire(1, 5000));
    EXPECT_EQ(runNow(shell("true"), fake, clock).kind, Kind::busy);
    release.release();
    ASSERT_TRUE(firstDone.tryAcquire(1, 5000));
    EXPECT_EQ(first->kind, Kind::completed);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(execution->processGroup(), 0);
}

TEST_F(ModeScriptTest, RealZshScriptsRunInAGroupOfTheirOwnWithNoInput)
{
    PosixScriptProcesses processes;
    const QString touched = marker("touched"), input = marker("input"), never = marker("never");
    EXPECT_EQ(runNow(shell("touch '" + touched + "'"), processes, clock).kind, Kind::completed);
    EXPECT_TRUE(QFile::exists(touched));
    EXPECT_EQ(runNow(shell("exit 3"), processes, clock), (Script::Result{Kind::failed, 3}));
    EXPECT_EQ(runNow(shell("kill -TERM $$"), processes, clock), (Script::Result{Kind::failed, 143}));
    // A syntax error runs none of the commands before it.
    EXPECT_EQ(runNow(shell("touch '" + never + "'\nif then fi ((("), processes, clock).kind, Kind::syntaxError);
    EXPECT_FALSE(QFile::exists(never));
    // Standard input is at its end at once.
    EXPECT_EQ(runNow(shell("if read -r line; then exit 9; fi; touch '" + input + "'"), processes, clock).kind, Kind::completed);
    EXPECT_TRUE(QFile::exists(input));
    // The working folder is owner-only and under the runtime folder, and gone afterwards.
    const QString seen = marker("folder");
    EXPECT_EQ(runNow(shell("print -r -- ${0:h} > '" + seen + "'; [[ $(stat -c %a ${0:h}) == 700 ]]"), processes, clock).kind,
              Kind::completed);
    QFile folderFile(seen);
    ASSERT_TRUE(folderFile.open(QIODevice::ReadOnly));
    const QString folder = QString::fromUtf8(folderFile.readAll()).trimmed();
    EXPECT_TRUE(folder.startsWith(runtime.path() + QStringLiteral("/Nimbrella-mode-"))) << folder.toStdString();
    EXPECT_FALSE(QDir(folder).exists());
}

// Without $XDG_RUNTIME_DIR the working folder goes where every other runtime
// file goes: the user's own private runtime folder.
TEST_F(ModeScriptTest, WorkingFolderFallsBackToTheUserRuntimeFolder)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString userFolder = scratch + QStringLiteral("/user-runtime");
    ASSERT_TRUE(QDir().mkpath(userFolder));
    ASSERT_TRUE(QFile::setPermissions(userFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    AppPaths::setUserRuntimeFolder(userFolder);
    const auto restore = qScopeGuard([] { AppPaths::setUserRuntimeFolder(QString()); });

    PosixScriptProcesses processes;
    const QString folder = processes.makeWorkingFolder();
    EXPECT_TRUE(folder.startsWith(userFolder + QStringLiteral("/Nimbrella-mode-"))) << folder.toStdString();
    EXPECT_EQ(TestSupport::fileMode(folder), 0700);
    processes.removeWorkingFolder(folder);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(ModeScriptTest, RealProcessesLeftBehindOrPastTheDeadlineAreKilledWithTheirGroup)
{
    SteppingPosixProcesses processes(clock);
    // A background process the script started ends with the script's group.
    const QString pidFile = marker("child");
    EXPECT_EQ(runNow(shell("sleep 30 &\nprint $! > '" + pidFile + "'"), processes, clock).kind, Kind::completed);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(file.readAll().trimmed().toLongLong());
    ASSERT_GT(child, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nothingLiveIn(child, false); }, 2000));

    // Past the 15 s deadline (the clock moves a second per poll): timed out, no process left.
    processes.step = 1;
    const QString groupFile = marker("group");
    Script::Execution execution(processes);
    const Script::Result result = shell("print $$ > '" + groupFile + "'; sleep 60").runNow(processes, clock, 15, {}, execution);
    EXPECT_EQ(result.kind, Kind::timedOut);
    EXPECT_EQ(execution.processGroup(), 0);
    QFile group(groupFile);
    if (group.open(QIODevice::ReadOnly)) {
        const qint64 id = group.readAll().trimmed().toLongLong();
        ASSERT_TRUE(QTest::qWaitFor([&] { return groupIsGone(id); }, 2000));
    }
}

TEST_F(ModeScriptTest, CancellingARealRunKillsItsGroup)
{
    PosixScriptProcesses processes;
    QSemaphore done;
    std::optional<Script::Result> result;
    const QString groupFile = marker("group");
    auto execution = shell("print $$ > '" + groupFile + "'; sleep 60").run(processes, clock, 15, {}, [&](const Script::Result &r) {
        result = r;
        done.release();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(groupFile).size() > 0; }, 5000));
    QFile file(groupFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 group = file.readAll().trimmed().toLongLong();
    // The runner records the group once the spawn returns, which a busy machine can
    // schedule after the script has already written its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return execution->processGroup() == group; }, 5000));
    execution->cancel();
    ASSERT_TRUE(done.tryAcquire(1, 5000));
    EXPECT_EQ(result->kind, Kind::cancelled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return groupIsGone(group); }, 2000));
}

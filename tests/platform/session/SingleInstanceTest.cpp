/*
 * Plays out several launches inside one test process: SingleInstance objects share a folder, and
 * each claim() reports which of them runs, hands over, or has to give up. The instance under test
 * lives on the test's thread and answers only while that thread processes events, so launchAgain
 * puts the later launch on a thread of its own and waits with waitUntil. Folders under the runtime
 * folder get a random name, which keeps the locks and sockets of one test away from the next. Some
 * tests take the lock or open the socket themselves, to stand in for a running instance that is
 * old or hung.
 */
#include "LogindMock.h"

#include "platform/LockFile.h"
#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sys/stat.h>

namespace {

// A short folder inside the test's runtime folder (socket paths are limited
// to 107 bytes).
QString freshRuntimeFolder()
{
    // Id128 writes the UUID as 32 hex digits without braces or dashes, and eight of them are kept,
    // so the name adds 12 characters to the runtime folder's path. Only the path is made up here;
    // a test that needs the folder to exist beforehand creates it.
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/si-")
           + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

// Permission bits of the path itself, or -1 if it cannot be examined. The -1 also fails a masked
// check: -1 & 077 is 63, not 0, so a missing socket does not pass for a private one.
int modeOf(const QString &path)
{
    // lstat does not follow a symbolic link, so a link put in place of the file would show its own
    // mode, not its target's.
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type: a folder's 040700 becomes 0700.
    return int(info.st_mode & 07777);
}

// Runs a later launch on its own thread while this thread serves the
// running instance.
SingleInstance::Outcome launchAgain(const QString &folder, int timeoutMs = 5000, const QString &token = {})
{
    std::atomic<int> outcome{-1};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // Created inside the thread so that the object and whatever sockets it opens belong to
        // that thread; it is destroyed there too, before the thread ends.
        SingleInstance second(folder);
        outcome = int(second.claim(timeoutMs, token));
    }));
    thread->start();
    // A plain thread->wait() here would block the running instance, which needs this thread's
    // events to answer. The limit lies 5 seconds above the claim's own, so a claim that times out
    // still ends within it.
    waitUntil([&] { return thread->isFinished(); }, timeoutMs + 5000);
    // The lambda refers to locals of this function, and a QThread must not be destroyed while it
    // runs, so the thread has to be over before the return.
    thread->wait();
    return SingleInstance::Outcome(outcome.load());
}

TEST(SingleInstance, aLaterLaunchHandsOverToTheRunningOne)
{
    const QString folder = freshRuntimeFolder();
    int reopens = 0;
    {
        // The inner scope ends this instance before the next one claims; while it lives, the
        // folder stays taken.
        SingleInstance first(folder);
        QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopens; });
        ASSERT_EQ(first.claim(), SingleInstance::Outcome::Primary) << first.errorString().toStdString();
        EXPECT_EQ(modeOf(folder), 0700);
        // No bit for group or others may be set on the socket.
        EXPECT_EQ(modeOf(first.socketPath()) & 077, 0);

        EXPECT_EQ(launchAgain(folder), SingleInstance::Outcome::HandedOver);
        // The launch may have its answer before the signal is emitted, so the count is waited for,
        // not read at once.
        EXPECT_TRUE(waitUntil([&] { return reopens == 1; }));
        // A second hand-over shows that the instance goes on listening after it has served one
        // launch.
        EXPECT_EQ(launchAgain(folder), SingleInstance::Outcome::HandedOver);
        EXPECT_TRUE(waitUntil([&] { return reopens == 2; }));
    }
    // Once it has quit, the next launch runs.
    SingleInstance next(folder);
    EXPECT_EQ(next.claim(), SingleInstance::Outcome::Primary) << next.errorString().toStdString();
}

// The launch is answered before the running instance reopens, so a reopen
// that keeps it busy (a window to build, a dialog) is not mistaken for silence.
TEST(SingleInstance, aLaunchIsAnsweredBeforeTheRunningOneReopens)
{
    const QString folder = freshRuntimeFolder();
    SingleInstance first(folder);
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] {
        ++reopens;
        // Longer than the 1000 ms the launch below waits: if the answer came only after this
        // handler, the claim would run out of time and not end as HandedOver.
        QThread::msleep(1500);
    });
    ASSERT_EQ(first.claim(), SingleInstance::Outcome::Primary) << first.errorString().toStdString();
    EXPECT_EQ(launchAgain(folder, 1000), SingleInstance::Outcome::HandedOver);
    EXPECT_EQ(reopens, 1);
}

// Launches that start at the same moment: exactly one runs, every other one
// hands over to it.
TEST(SingleInstance, ofLaunchesStartingTogetherOnlyOneRuns)
{
    constexpr int kLaunches = 4;
    // A race between launches shows only on some schedules, so it is run five times, each in a new
    // folder.
    for (int round = 0; round < 5; ++round) {
        const QString folder = freshRuntimeFolder();
        std::atomic<int> ready{0};
        std::atomic<int> primaries{0};
        std::atomic<int> handedOver{0};
        std::atomic<int> reopens{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < kLaunches; ++i) {
            threads.emplace_back(QThread::create([&] {
                SingleInstance instance(folder);
                // Without a context object the lambda runs on the thread that emits, here the
                // launch's own, which is why the counters are atomic.
                QObject::connect(&instance, &SingleInstance::reopenRequested, [&] { ++reopens; });
                ++ready;
                // Holds every thread until all four have built their instance, so that the claims
                // begin as close together as possible.
                while (ready.load() < kLaunches)
                    QThread::yieldCurrentThread();
                switch (instance.claim(8000)) {
                case SingleInstance::Outcome::Primary:
                    ++primaries;
                    // The winner must stay alive and process events until the other three have
                    // reached it. If it returned at once, its lock would be free again and a
                    // slower launch could become a second primary. The 10 seconds keep a failed
                    // round from hanging.
                    waitUntil([&] { return reopens.load() == kLaunches - 1; }, 10000);
                    break;
                case SingleInstance::Outcome::HandedOver:
                    ++handedOver;
                    break;
                // Other outcomes are not counted, but they show in the sums below: with one Failed
                // launch, primaries and handedOver add up to 3 instead of 4.
                default:
                    break;
                }
            }));
            threads.back()->start();
        }
        // Blocking is fine here, since the winner serves the others from its own thread.
        for (auto &thread : threads)
            thread->wait();
        EXPECT_EQ(primaries.load(), 1) << "round " << round;
        EXPECT_EQ(handedOver.load(), kLaunches - 1) << "round " << round;
        EXPECT_EQ(reopens.load(), kLaunches - 1) << "round " << round;
    }
}

// The desktop's activation token of a later launch reaches the running
// instance, which needs it to take the focus; a launch without one, or with
// one that cannot travel in a request line, still reopens it.
TEST(SingleInstance, aLaterLaunchHandsItsActivationTokenOver)
{
    const QString folder = freshRuntimeFolder();
    SingleInstance first(folder);
    QStringList tokens;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&](const QString &token) { tokens << token; });
    ASSERT_EQ(first.claim(), SingleInstance::Outcome::Primary) << first.errorString().toStdString();

    const QString mutterLike = QStringLiteral("gnome-shell/Nimbrella/2286-8-host_TIME123456");
    // The longest token that is passed on; the list below also sends one of 257 characters, which
    // is dropped.
    const QString longest(256, QLatin1Char('k'));
    // Matched by index with the list below. The last four hold a space, a line break, one
    // character too many and a letter outside ASCII; each of these arrives as an empty token,
    // while the launch itself still counts as handed over.
    const QString sent[] = {mutterLike, longest, QString(), QStringLiteral("two words"), QStringLiteral("line\nbreak"),
                            QString(257, QLatin1Char('k')), QStringLiteral("caf\u00e9")};
    const QString received[] = {mutterLike, longest, QString(), QString(), QString(), QString(), QString()};
    for (const QString &token : sent)
        EXPECT_EQ(launchAgain(folder, 5000, token), SingleInstance::Outcome::HandedOver) << token.toStdString();
    // Each launch ends before the next begins, so the tokens arrive in the order sent. The check
    // has to stop the test on failure, because the loop below indexes all seven entries.
    ASSERT_TRUE(waitUntil([&] { return tokens.size() == 7; })) << tokens.join(QLatin1Char('|')).toStdString();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tokens[i], received[i]) << i;
}

// A running instance of an earlier version knows only the plain request and
// drops the one with a token: the launch asks again without it.
TEST(SingleInstance, aRunningInstanceThatKnowsNoTokensIsAskedPlainly)
{
    const QString folder = freshRuntimeFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // The held lock tells the launch that an instance is running; the server below then plays that
    // instance on this thread.
    LockFile held(folder + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(held.isLocked());
    QLocalServer earlier;
    ASSERT_TRUE(earlier.listen(folder + QStringLiteral("/instance.socket")));
    QList<QByteArray> requests;
    QObject::connect(&earlier, &QLocalServer::newConnection, [&] {
        QLocalSocket *client = earlier.nextPendingConnection();
        // With the client as context the connection ends together with it, so the captured pointer
        // is not used after its deletion.
        QObject::connect(client, &QLocalSocket::readyRead, client, [&requests, client] {
            // A request may arrive in pieces; the rest triggers readyRead again.
            if (!client->canReadLine())
                return;
            const QByteArray line = client->readLine();
            requests << line;
            // Only the exact plain line is answered. For "reopen token=token-1" the connection
            // closes without a word, and the launch has to connect anew to ask again.
            if (line == "reopen\n")
                client->write("ok\n");
            client->flush();
            client->disconnectFromServer();
        });
    });
    EXPECT_EQ(launchAgain(folder, 5000, QStringLiteral("token-1")), SingleInstance::Outcome::HandedOver);
    // The order matters: the token is tried first, and the plain request follows just once.
    EXPECT_EQ(requests, (QList<QByteArray>{"reopen token=token-1\n", "reopen\n"}));
}

TEST(SingleInstance, aSocketLeftByACrashedInstanceIsReplaced)
{
    const QString folder = freshRuntimeFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // A plain file is enough to occupy the path, and listening on a path that exists fails
        // until it is removed. Nobody holds the lock, so the claim may take the file for a
        // leftover.
        QFile stale(folder + QStringLiteral("/instance.socket"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first(folder);
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopens; });
    ASSERT_EQ(first.claim(), SingleInstance::Outcome::Primary) << first.errorString().toStdString();
    // Reaching the instance shows that the new socket works, not merely that the lock was free.
    EXPECT_EQ(launchAgain(folder), SingleInstance::Outcome::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return reopens == 1; }));
}

TEST(SingleInstance, aRunningInstanceThatDoesNotAnswerIsAFailureNotAHandOver)
{
    const QString folder = freshRuntimeFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // The lock is held but nobody listens on the socket. This relies on the lock excluding a
    // second holder even within the same process.
    LockFile hung(folder + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(hung.isLocked());

    SingleInstance second(folder);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(second.claim(400), SingleInstance::Outcome::Failed);
    // Well above the 400 ms allowed, to leave room for a slow machine, yet low enough to catch a
    // claim that ignores its limit.
    EXPECT_LT(elapsed.elapsed(), 3000);
    EXPECT_FALSE(second.errorString().isEmpty());
}

// A link at the lock file's place is no running instance: the launch says
// what is wrong with the file, at once.
TEST(SingleInstance, aLinkInPlaceOfTheLockFileIsNamedAsSuch)
{
    const QString folder = freshRuntimeFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // The link's target does not exist, so opening the lock through it with leave to create would
    // make the file; the last check of this test looks for that.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/elsewhere"), folder + QStringLiteral("/instance.lock")));
    SingleInstance launch(folder);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(launch.claim(3000), SingleInstance::Outcome::Failed);
    // Less than the 3000 ms the claim was given, so it cannot have waited for an answer first.
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_TRUE(launch.errorString().contains(QStringLiteral("symbolic link"))) << launch.errorString().toStdString();
    EXPECT_FALSE(launch.errorString().contains(QStringLiteral("does not answer")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/elsewhere")));
}

TEST(SingleInstance, refusesAFolderItDoesNotControl)
{
    const QString target = freshRuntimeFolder();
    ASSERT_TRUE(QDir().mkpath(target));
    const QString link = freshRuntimeFolder();
    ASSERT_TRUE(QFile::link(target, link));
    SingleInstance viaLink(link);
    EXPECT_EQ(viaLink.claim(), SingleInstance::Outcome::Failed);
    // Refused before anything was written: no lock file appeared behind the link.
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/instance.lock")));

    // A folder of ours that others could enter is made private first.
    const QString open = freshRuntimeFolder();
    ASSERT_TRUE(QDir().mkpath(open));
    // Set explicitly, since the mode mkpath leaves depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    SingleInstance opened(open);
    EXPECT_EQ(opened.claim(), SingleInstance::Outcome::Primary) << opened.errorString().toStdString();
    EXPECT_EQ(modeOf(open), 0700);

    // Braces, because with parentheses this line would declare a function. An empty folder is
    // reported as Unavailable, unlike a folder that is refused, which is Failed.
    SingleInstance nowhere{QString()};
    EXPECT_EQ(nowhere.claim(), SingleInstance::Outcome::Unavailable);
}

// Without a runtime folder a lock beside the settings keeps one instance: a
// later launch cannot reach the running one and is told so.
TEST(SingleInstance, withoutARuntimeFolderTheSettingsFolderLockKeepsOneInstance)
{
    const QString settings = TestSupport::scratchDirectory() + QStringLiteral("/config/local.prototype.nimbrella");
    const QString lock = settings + QStringLiteral("/instance.lock");
    {
        // The settings folder is not created beforehand; the claim has to make it, and with a
        // private mode.
        SingleInstance first(QString(), settings);
        ASSERT_EQ(first.claim(), SingleInstance::Outcome::PrimaryByLockOnly) << first.errorString().toStdString();
        EXPECT_EQ(first.lockPath(), lock);
        EXPECT_EQ(modeOf(settings), 0700);
        EXPECT_EQ(modeOf(lock), 0600);
        EXPECT_FALSE(QFileInfo::exists(first.socketPath()));

        SingleInstance second(QString(), settings);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(second.claim(3000), SingleInstance::Outcome::AlreadyRunning);
        // With no socket to ask, there is nothing to wait for, so the answer comes well before the
        // 3000 ms are up.
        EXPECT_LT(elapsed.elapsed(), 2000);
        EXPECT_TRUE(second.errorString().contains(lock)) << second.errorString().toStdString();
        EXPECT_TRUE(second.errorString().contains(QStringLiteral("a copy is running already"))) << second.errorString().toStdString();
    }
    // Gone with the instance that held it.
    SingleInstance next(QString(), settings);
    EXPECT_EQ(next.claim(), SingleInstance::Outcome::PrimaryByLockOnly);

    // A link in the lock's place is not followed: the launch runs unguarded
    // as it did before, and says why.
    const QString other = TestSupport::scratchDirectory() + QStringLiteral("/linked");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::link(other + QStringLiteral("/elsewhere"), other + QStringLiteral("/instance.lock")));
    SingleInstance linked(QString(), other);
    // With a runtime folder the same link gives Failed; here, where the lock is only the fallback,
    // it gives Unavailable.
    EXPECT_EQ(linked.claim(), SingleInstance::Outcome::Unavailable);
    EXPECT_TRUE(linked.errorString().contains(QStringLiteral("symbolic link"))) << linked.errorString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/elsewhere")));
}

TEST(SingleInstance, malformedRequestsAreDroppedWithoutAReopen)
{
    const QString folder = freshRuntimeFolder();
    SingleInstance first(folder);
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopens; });
    ASSERT_EQ(first.claim(), SingleInstance::Outcome::Primary);

    // An unknown word, a valid word with something after it, and 400 bytes without a line end. The
    // last must be dropped for its length, as waiting for the end of the line would keep the
    // connection open.
    for (const QByteArray &request : {QByteArrayLiteral("quit\n"), QByteArrayLiteral("reopen now\n"),
                                      QByteArray(400, 'r')}) {
        QLocalSocket client;
        client.connectToServer(first.socketPath());
        ASSERT_TRUE(waitUntil([&] { return client.state() == QLocalSocket::ConnectedState; }));
        client.write(request);
        client.flush();
        // The instance closes the connection itself, and the check after it shows that it sent no
        // reply.
        EXPECT_TRUE(waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }))
            << request.left(20).toStdString();
        EXPECT_TRUE(client.readAll().isEmpty());
    }
    // Leaves time for a late reopen to arrive before the count is taken as zero.
    spin(50);
    EXPECT_EQ(reopens, 0);
    // The bad requests have not stopped the instance from serving a proper launch.
    EXPECT_EQ(launchAgain(folder), SingleInstance::Outcome::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return reopens == 1; }));
}

} // namespace

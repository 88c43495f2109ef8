// The daemon as a process on a socket in a temporary folder with its power
// schedule in memory: what a client gets back, what a refused request gets
// (nothing), and the application on the fake platform asking it for the
// wake-up before a rule.
#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "platform/Clock.h"
#include "platform/linux/SocketWakeChannel.h"
#include "shared/NimboWakeReply.h"
#include "shared/NimboWakeServiceProtocol.h"
#include "support/AutomationProcess.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Protocol = NimboWakeServiceProtocol;

namespace {

double uptime()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double referenceNow() { return Clock::referenceSeconds(QDateTime::currentDateTimeUtc()); }

QByteArray dates(int count, double from)
{
    std::set<double> set;
    for (int i = 0; i < count; ++i)
        set.insert(std::floor(from) + 60 * i);
    return Protocol::encodeDates(set);
}

const char *const kFloodScript = R"(
import socket, sys, time
path, end = sys.argv[1], time.time() + float(sys.argv[2])
print('started', flush=True)
while time.time() < end:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM | socket.SOCK_NONBLOCK)
    try:
        s.connect(path)
    except OSError:
        pass
    s.close()
)";

class WakeDaemonProcess : public ::testing::Test
{
protected:
    // `launcher` is the executable whose processes the daemon admits.
    void startDaemon(const QString &launcher)
    {
        ASSERT_TRUE(folder.isValid());
        QFile::remove(folder.path() + QStringLiteral("/wakemond.sock"));
        socket = folder.path() + QStringLiteral("/wakemond.sock");
        list = folder.path() + QStringLiteral("/schedule.txt");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WAKEMOND_TEST_SOCKET"), socket);
        environment.insert(QStringLiteral("WAKEMOND_TEST_SCHEDULE_LIST"), list);
        environment.insert(QStringLiteral("WAKEMOND_TEST_CONSOLE_UID"), QString::number(::getuid()));
        environment.insert(QStringLiteral("WAKEMOND_TEST_FIRST_UID"), QString::number(::getuid()));
        environment.insert(QStringLiteral("WAKEMOND_TEST_LAUNCHER"), launcher);
        daemon.setProcessEnvironment(environment);
        daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        daemon.start(QStringLiteral(WAKEMOND_TEST), {});
        ASSERT_TRUE(daemon.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, 10000));
    }
    void TearDown() override
    {
        for (const auto &flood : floods) {
            flood->kill();
            flood->waitForFinished(5000);
        }
        daemon.kill();
        daemon.waitForFinished();
    }

    // A process of the user "nobody" that connects to the daemon and closes at
    // once, in a loop, for `seconds`.
    bool startFlood(int seconds)
    {
        auto flood = std::make_unique<QProcess>();
        flood->start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                      QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), QLatin1String(kFloodScript), socket,
                      QString::number(seconds)});
        const bool started = flood->waitForReadyRead(10000) && flood->readLine().startsWith("started");
        floods.push_back(std::move(flood));
        return started;
    }

    void expectWakeUpBeforeARule(int withinMs);

    // What the launcher stand-in got back; none when nothing came.
    std::optional<QByteArray> request(const QByteArray &body, double sentAt)
    {
        QProcess client;
        client.setProcessChannelMode(QProcess::SeparateChannels);
        client.start(QStringLiteral(WAKE_REQUEST), {socket, QString::number(sentAt, 'g', 17)});
        client.write(body);
        client.closeWriteChannel();
        EXPECT_TRUE(client.waitForFinished(10000));
        const QByteArray out = client.readAllStandardOutput();
        if (client.exitCode() != 0) {
            EXPECT_TRUE(out.isEmpty());
            return std::nullopt;
        }
        return out;
    }

    QStringList scheduled() const
    {
        QFile file(list);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir folder{QStringLiteral("/tmp/wakemond-XXXXXX")};
    QString socket;
    QString list;
    QProcess daemon;
    std::vector<std::unique_ptr<QProcess>> floods;
};

TEST_F(WakeDaemonProcess, AnswersAValidRequestAndNothingToARefusedOne)
{
    startDaemon(QStringLiteral(WAKE_REQUEST));
    const double from = referenceNow() + 3600;
    const QByteArray two = dates(2, from);
    const double sentAt = uptime();
    const auto reply = request(two, sentAt);
    ASSERT_TRUE(reply.has_value());
    const auto decoded = NimboWakeReply::decode(*reply);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->registered, *Protocol::decodeDates(two));
    EXPECT_FALSE(decoded->cleanupFailed);
    // The client has exited since: its wake-ups go with it.
    EXPECT_TRUE(waitUntil([&] { return scheduled().isEmpty(); }, 10000));

    // A stale sentAt, 101 dates, 8,193 bytes: no answer and no wake-up.
    EXPECT_FALSE(request(dates(1, from), sentAt - Protocol::kFreshness - 1).has_value());
    EXPECT_FALSE(request(dates(101, from), uptime()).has_value());
    QByteArray oversized = dates(1, from);
    oversized.append(QByteArray(Protocol::kMaxRequestBytes + 1 - oversized.size(), ' '));
    EXPECT_FALSE(request(oversized, uptime()).has_value());
    EXPECT_TRUE(scheduled().isEmpty());

    const auto cleared = request("[]", uptime());
    ASSERT_TRUE(cleared.has_value());
    EXPECT_TRUE(NimboWakeReply::decode(*cleared)->registered.empty());
}

TEST_F(WakeDaemonProcess, AProcessRunningAnotherExecutableGetsNothing)
{
    startDaemon(QStringLiteral(WAKE_REQUEST));
    SocketWakeChannel channel(socket, uint(::getuid()));
    std::optional<std::optional<QByteArray>> answer;
    auto pending = channel.send(dates(1, referenceNow() + 3600), uptime(), [&](std::optional<QByteArray> body) { answer = body; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 10000));
    EXPECT_FALSE(answer->has_value());
    EXPECT_TRUE(scheduled().isEmpty());
}

TEST_F(WakeDaemonProcess, TheClientTrustsOnlyASocketOfTheExpectedOwner)
{
    startDaemon(QStringLiteral(WAKE_REQUEST));
    EXPECT_TRUE(SocketWakeChannel::isTrusted(socket, uint(::getuid())));
    EXPECT_FALSE(SocketWakeChannel::isTrusted(socket, uint(::getuid()) + 1));
    EXPECT_FALSE(SocketWakeChannel::isTrusted(list, uint(::getuid())));
    SocketWakeChannel elsewhere(socket, uint(::getuid()) + 1);
    std::optional<std::optional<QByteArray>> answer;
    auto pending = elsewhere.send("[]", uptime(), [&](std::optional<QByteArray> body) { answer = body; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 10000));
    EXPECT_FALSE(answer->has_value());
}

TEST(WakeDaemonStart, TheInstalledDaemonRefusesToRunWithoutRoot)
{
    QProcess daemon;
    if (::geteuid() == 0) {
        daemon.setChildProcessModifier([] {
            const gid_t nobodyGroup = 65534;
            if (::setgroups(1, &nobodyGroup) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
    }
    daemon.start(QStringLiteral(WAKEMOND), {});
    ASSERT_TRUE(daemon.waitForFinished(10000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.exitCode(), 1);
    EXPECT_TRUE(daemon.readAll().isEmpty());
}

// A socket folder others may write to, or a link left where the socket or
// its staging name goes: the daemon never works through the link, and a
// start that cannot listen says why.
TEST(WakeDaemonStart, ASocketFolderOthersMayWriteOrALinkInTheWayIsRefusedWithALogLine)
{
    struct Case
    {
        const char *name;
        mode_t folderMode;
        const char *linkAt;  // beside the socket, or empty
        bool starts;
        const char *logged;
    };
    const Case cases[] = {
        {"folder others may write", 0777, "", false, "may be written by others"},
        {"sticky folder others may write", 01777, "", false, "may be written by others"},
        {"folder its group may write", 0770, "", false, "may be written by others"},
        {"link at the socket path", 0755, "wakemond.sock", false, "a symbolic link lies at"},
        {"link at the old staging name", 0755, "wakemond.sock.new", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder(QStringLiteral("/tmp/wakemond-XXXXXX"));
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), c.folderMode), 0);
        // What a link would hand the daemon: a file of someone else's.
        const QString target = folder.path() + QStringLiteral("/target");
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        const QString socket = folder.path() + QStringLiteral("/wakemond.sock");
        const QString link = folder.path() + QLatin1Char('/') + QLatin1String(c.linkAt);
        if (*c.linkAt)
            ASSERT_TRUE(QFile::link(target, link));

        QProcess daemon;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WAKEMOND_TEST_SOCKET"), socket);
        environment.insert(QStringLiteral("WAKEMOND_TEST_SCHEDULE_LIST"), folder.path() + QStringLiteral("/schedule.txt"));
        environment.insert(QStringLiteral("WAKEMOND_TEST_LAUNCHER"), QStringLiteral(WAKE_REQUEST));
        daemon.setProcessEnvironment(environment);
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start(QStringLiteral(WAKEMOND_TEST), {});
        ASSERT_TRUE(daemon.waitForStarted());
        struct stat info{};
        if (c.starts) {
            EXPECT_TRUE(waitUntil([&] { return ::lstat(QFile::encodeName(socket).constData(), &info) == 0; }, 10000));
            EXPECT_TRUE(S_ISSOCK(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0666u);
            daemon.kill();
        } else {
            EXPECT_TRUE(daemon.waitForFinished(10000));
            EXPECT_EQ(daemon.exitCode(), 1);
            EXPECT_FALSE(::lstat(QFile::encodeName(socket).constData(), &info) == 0 && S_ISSOCK(info.st_mode));
        }
        daemon.waitForFinished(5000);
        const QString log = QString::fromUtf8(daemon.readAll());
        if (*c.logged)
            EXPECT_TRUE(log.contains(QLatin1String(c.logged))) << log.toStdString();
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
        EXPECT_EQ(info.st_uid, 65534u);
        if (*c.linkAt)
            EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    }
}

// The application on the fake platform, with a display-sleep rule five
// minutes ahead and wake before execution on, asks for a wake-up one minute
// before it; true once the daemon holds it and the program has its answer.
void WakeDaemonProcess::expectWakeUpBeforeARule(int withinMs)
{
    QDateTime at = QDateTime::currentDateTime().addSecs(300);
    at.setTime(QTime(at.time().hour(), at.time().minute()));
    AutomationProcess app;
    app.prepareSettings = [&](UserDefaults &) {
        NimboSystemScheduleStore store(app.home + QStringLiteral("/data/local.prototype.nimbrella/SystemActions"), std::nullopt,
                                       [] { return referenceNow() - 60; });
        store.setPaused(false);
        store.setWakeBeforeExecution(true);
        NimboSystemRule rule;
        rule.id = QUuid::createUuid();
        rule.action = NimboSystemAction::displaySleep;
        rule.hour = at.time().hour();
        rule.minute = at.time().minute();
        rule.weekdays = {1, 2, 3, 4, 5, 6, 7};
        rule.enabled = true;
        store.save(rule, false);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_system_action_schedules"), {},
              {{QStringLiteral("NIMBRELLA_FAKE_WAKEMOND_SOCKET"), socket}});
    const double wakeAt = Clock::referenceSeconds(at) - 60;
    ASSERT_TRUE(waitUntil([&] { return !scheduled().isEmpty(); }, withinMs));
    EXPECT_EQ(scheduled(), QStringList{QStringLiteral("local.prototype.nimbrella.Wakemond.%1 wake %2")
                                           .arg(::getuid())
                                           .arg(wakeAt, 0, 'g', 17)});
    // The daemon has the request; the program takes in its answer a moment later.
    QJsonArray rows;
    EXPECT_TRUE(waitUntil([&] {
        rows = app.result(QStringLiteral("list_system_action_schedules")).value(QStringLiteral("schedules")).toArray();
        return rows.size() == 1
            && rows[0].toObject().value(QStringLiteral("wake_reservation_status")) == QStringLiteral("scheduled");
    }, 10000));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("wake_reservation_status")), QStringLiteral("scheduled"));
}

TEST_F(WakeDaemonProcess, TheApplicationAsksForAWakeUpAMinuteBeforeARule)
{
    startDaemon(QStringLiteral(NIMBRELLA_EXECUTABLE));
    expectWakeUpBeforeARule(20000);
}

// Another local user connects and closes in a loop, from many processes, to
// keep the daemon's listen queue full: the console user is served on a
// socket of its own, which only it may connect to, every time and at once,
// not after the program's long wait between tries.
TEST_F(WakeDaemonProcess, AConnectFloodOfAnotherUserDelaysTheConsoleUserOnlyBriefly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()
        || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs /usr/bin/python3 and setpriv";
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    startDaemon(QStringLiteral(WAKE_REQUEST));
    const QString own = Protocol::consoleSocketPath(folder.path(), uint(::getuid()));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(own); }, 10000)) << "no socket of the console user's own";
    struct stat ownSocket{};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &ownSocket), 0);
    EXPECT_TRUE(S_ISSOCK(ownSocket.st_mode));
    EXPECT_EQ(ownSocket.st_uid, ::getuid());
    EXPECT_EQ(ownSocket.st_mode & 0777, 0600u);
    EXPECT_TRUE(SocketWakeChannel::isTrustedOwnSocket(own, uint(::getuid())));
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(startFlood(60));

    // The stand-in client, one request after the other: each answered.
    QElapsedTimer served;
    served.start();
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(request("[]", uptime()).has_value()) << "request " << i;
    EXPECT_LT(served.elapsed(), 20000);

    // The program itself, under the same flood.
    daemon.kill();
    daemon.waitForFinished();
    startDaemon(QStringLiteral(NIMBRELLA_EXECUTABLE));
    expectWakeUpBeforeARule(10000);
    for (const auto &flood : floods)
        EXPECT_EQ(flood->state(), QProcess::Running) << "the flood ended early";
}

// The console user's own processes, running the launcher at a higher
// priority than the daemon's client, hold as many connections to the user's
// own socket as they can and take each again the moment it is closed,
// silent or with half a request sent: every request of the client is still
// answered.
TEST_F(WakeDaemonProcess, TheConsoleUsersOwnHoldersDoNotKeepItsRequestsOut)
{
    if (QStandardPaths::findExecutable(QStringLiteral("nice")).isEmpty())
        GTEST_SKIP() << "needs nice";
    startDaemon(QStringLiteral(WAKE_REQUEST));
    const QString own = Protocol::consoleSocketPath(folder.path(), uint(::getuid()));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(own); }, 10000)) << "no socket of the console user's own";
    for (const char *how : {"silent", "partial"}) {
        SCOPED_TRACE(how);
        std::vector<std::unique_ptr<QProcess>> holders;
        for (int i = 0; i < 16; ++i) {
            auto holder = std::make_unique<QProcess>();
            // Raising the priority needs root; otherwise they run at ours.
            holder->start(QStringLiteral("nice"), {QStringLiteral("-n"), QLatin1String(::geteuid() == 0 ? "-10" : "0"),
                                                   QStringLiteral(WAKE_REQUEST), socket, QStringLiteral("hold"),
                                                   QStringLiteral("200"), QStringLiteral("60"), QLatin1String(how)});
            ASSERT_TRUE(holder->waitForReadyRead(10000) && holder->readLine().startsWith("started"));
            holders.push_back(std::move(holder));
        }
        int answered = 0;
        for (int i = 0; i < 25; ++i)
            answered += request("[]", uptime()).has_value() ? 1 : 0;
        std::printf("%s holders: %d of 25 requests answered\n", how, answered);
        EXPECT_EQ(answered, 25);
        for (const auto &holder : holders) {
            EXPECT_EQ(holder->state(), QProcess::Running) << "a holder ended early";
            holder->kill();
            holder->waitForFinished(5000);
        }
    }
}

} // namespace

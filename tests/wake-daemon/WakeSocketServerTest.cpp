// The daemon's socket under a hostile local user: real peers (the launcher
// here is Python, run as root for the console user and as "nobody" for the
// other), the server in this process on a power schedule in memory.
#include "shared/NimboWakeServiceProtocol.h"
#include "support/WaitUntil.h"
#include "wake-daemon/FakePowerSchedule.h"
#include "wake-daemon/WakeListener.h"
#include "wake-daemon/WakeSocketServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Protocol = NimboWakeServiceProtocol;

namespace {

constexpr uint kOtherUser = 65534;
constexpr double kServerNow = 800000000.0;
constexpr double kServerUptime = 100.0;

// client.py SOCKET MODE FRAME SECONDS
//   ask:   one request, prints the reply
//   hold:  holds as many connections as it can, takes each again as it frees
//   partial: holds one connection that has sent half of the request, and
//          takes it again when it is closed
//   flood: one complete request after the other
//   exec:  connects, waits for a line on standard input, then runs another
//          program that sends the request
const char *const kClientScript = R"(
import os, select, socket, sys, time
path, mode, frame, seconds = sys.argv[1], sys.argv[2], open(sys.argv[3], 'rb').read(), float(sys.argv[4])
def connect():
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    return s
def ask(s):
    s.sendall(frame)
    s.shutdown(socket.SHUT_WR)
    reply = b''
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return reply
        reply += chunk
if mode == 'ask':
    reply = ask(connect())
    sys.stdout.buffer.write(reply)
    sys.exit(0 if reply else 3)
if mode == 'exec':
    s = connect()
    sys.stdin.readline()
    os.dup2(s.fileno(), 3)
    os.execv('/bin/sh', ['sh', '-c', 'cat "$0" >&3; exec 3>&-; sleep "$1"', sys.argv[3], str(seconds)])
end = time.time() + seconds
held = []
sys.stdout.write('started\n')
sys.stdout.flush()
while time.time() < end:
    if mode == 'flood':
        try:
            ask(connect())
        except OSError:
            pass
        continue
    readable = select.select(held, [], [], 0)[0] if held else []
    for s in readable:
        try:
            gone = not s.recv(1)
        except OSError:
            gone = True
        if gone:
            held.remove(s)
            s.close()
    while len(held) < (1 if mode == 'partial' else 40):
        try:
            s = connect()
            if mode == 'partial':
                s.sendall(frame[:len(frame) // 2])
            held.append(s)
        except OSError:
            break
    time.sleep(0.005)
)";

class WakeSocketServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run a client as another user";
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()
            || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "needs /usr/bin/python3 and setpriv";
        ASSERT_TRUE(folder.isValid());
        ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
        socket = folder.path() + QStringLiteral("/wakemond.sock");
        script = folder.path() + QStringLiteral("/client.py");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kClientScript);
        file.close();
        ::chmod(QFile::encodeName(script).constData(), 0644);

        listener = std::make_unique<WakeListener>(schedule, environment([] { return std::optional<uint>(0); }));
        WakeSocketServer::Admission admission;
        admission.firstUserID = 0;
        admission.launcherPath = QStringLiteral("/usr/bin/python3");
        const int fd = WakeSocketServer::listenAt(socket, 0666);
        ASSERT_GE(fd, 0);
        server = std::make_unique<WakeSocketServer>(*listener, fd, admission);
    }

    void TearDown() override
    {
        for (auto &process : clients) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // The console user as `console` says; the log into `logged`.
    WakeListener::Environment environment(std::function<std::optional<uint>()> console)
    {
        WakeListener::Environment e;
        e.consoleUser = std::move(console);
        e.processAlive = [](int pid) { return ::kill(pid, 0) == 0; };
        e.uptime = [] { return kServerUptime; };
        e.now = [] { return kServerNow; };
        e.log = [this](const QString &line) { logged.append(line); };
        return e;
    }

    // A request frame for one wake-up an hour ahead, in a file a client reads.
    QString frame(double sentAt)
    {
        const QString path = folder.path() + QStringLiteral("/frame-%1").arg(++frames);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Protocol::encodeRequest(Protocol::encodeDates({kServerNow + 3600}), sentAt));
        file.close();
        ::chmod(QFile::encodeName(path).constData(), 0644);
        return path;
    }

    QProcess *client(bool asNobody, const QString &mode, const QString &framePath, double seconds)
    {
        auto process = std::make_unique<QProcess>();
        QStringList arguments{QStringLiteral("/usr/bin/python3"), script, socket, mode, framePath, QString::number(seconds)};
        if (asNobody)
            arguments = QStringList{QStringLiteral("--reuid=%1").arg(kOtherUser), QStringLiteral("--regid=%1").arg(kOtherUser),
                                    QStringLiteral("--clear-groups"), QStringLiteral("--")}
                + arguments;
        const QString program = asNobody ? QStringLiteral("setpriv") : arguments.takeFirst();
        process->start(program, arguments);
        clients.push_back(std::move(process));
        return clients.back().get();
    }

    // This test's process as the launcher, for connections it makes itself.
    static WakeSocketServer::Admission selfAsLauncher()
    {
        WakeSocketServer::Admission admission;
        admission.launcherPath = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        return admission;
    }
    static int connectTo(const QString &path)
    {
        const auto address = Protocol::socketAddress(path);
        const int fd = address ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // What the console user's request got back; none when nothing came.
    std::optional<QByteArray> ask(double sentAt)
    {
        QProcess *p = client(false, QStringLiteral("ask"), frame(sentAt), 0);
        EXPECT_TRUE(waitUntil([&] { return p->state() == QProcess::NotRunning; }, 15000));
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            return std::nullopt;
        return p->readAllStandardOutput();
    }

    QTemporaryDir folder{QStringLiteral("/tmp/wakemond-XXXXXX")};
    QString socket;
    QString script;
    int frames = 0;
    QStringList logged;
    FakePowerSchedule schedule;
    std::unique_ptr<WakeListener> listener;
    std::unique_ptr<WakeSocketServer> server;
    std::vector<std::unique_ptr<QProcess>> clients;
};

} // namespace

TEST_F(WakeSocketServerTest, AnotherUserCannotCrowdOutTheConsoleUserNorFloodTheLog)
{
    QProcess *holder = client(true, QStringLiteral("hold"), frame(kServerUptime), 6);
    ASSERT_TRUE(waitUntil([&] { return logged.join(QLatin1Char('\n')).contains(QLatin1String("not the console user")); }, 15000))
        << holder->readAllStandardError().constData();
    // It is never answered: its connections are closed as they come, even
    // while it takes each one again as it frees.
    for (int i = 0; i < 20; ++i) {
        ::settle(50);
        EXPECT_EQ(server->openConnections(kOtherUser), 0);
    }
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(ask(kServerUptime - i).has_value()) << "request " << i;

    // Refusals past the first ones of a minute are counted, not logged.
    QProcess *flood = client(true, QStringLiteral("flood"), frame(kServerUptime), 3);
    ASSERT_TRUE(waitUntil([&] { return flood->state() == QProcess::NotRunning; }, 20000));
    EXPECT_LE(logged.size(), WakeListener::kLogLinesPerWindow + 1) << logged.size();
    EXPECT_TRUE(logged.constLast().contains(QLatin1String("too many refusals"))) << logged.constLast().toStdString();
}

TEST_F(WakeSocketServerTest, ASilentConnectionIsDroppedAfterTheDeadline)
{
    // This test's own process as the launcher, its connection never speaking.
    const QString path = folder.path() + QStringLiteral("/own.sock");
    WakeSocketServer own(*listener, WakeSocketServer::listenAt(path, 0600), selfAsLauncher());
    const int fd = connectTo(path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(waitUntil([&] { return own.openConnections() == 1; }, 5000));
    QElapsedTimer held;
    held.start();
    EXPECT_TRUE(waitUntil([&] { return own.openConnections() == 0; }, 10000));
    EXPECT_LT(held.elapsed(), 3000);
    ::close(fd);
}

// The process out of descriptors with a connection in the listen queue:
// the event loop does not spin on the readable listening socket, and once
// descriptors are free again the connection is taken and its request
// answered.
TEST_F(WakeSocketServerTest, OutOfDescriptorsTheQueueWaitsWithoutSpinning)
{
    const QString path = folder.path() + QStringLiteral("/own.sock");
    WakeSocketServer own(*listener, WakeSocketServer::listenAt(path, 0600), selfAsLauncher());
    const int fd = connectTo(path);
    ASSERT_GE(fd, 0);
    const QByteArray request = Protocol::encodeRequest(Protocol::encodeDates({kServerNow + 3600}), kServerUptime);
    ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
    ::shutdown(fd, SHUT_WR);

    // Every descriptor below a lowered limit taken; given back on any exit.
    struct Exhausted
    {
        rlimit saved{};
        std::vector<int> fillers;
        Exhausted()
        {
            ::getrlimit(RLIMIT_NOFILE, &saved);
            const rlim_t open = rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
            const rlimit lowered{open + 8, saved.rlim_max};
            ::setrlimit(RLIMIT_NOFILE, &lowered);
            for (int i = 0; i < 4096; ++i) {
                const int filler = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (filler < 0)
                    break;
                fillers.push_back(filler);
            }
        }
        ~Exhausted() { release(); }
        void release()
        {
            for (const int filler : fillers)
                ::close(filler);
            fillers.clear();
            ::setrlimit(RLIMIT_NOFILE, &saved);
        }
    } exhausted;
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int probeError = errno;
    if (probe >= 0)
        ::close(probe);
    ASSERT_LT(probe, 0);
    ASSERT_EQ(probeError, EMFILE);

    const auto threadSeconds = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    const double before = threadSeconds();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double used = threadSeconds() - before;
    EXPECT_EQ(own.openConnections(), 0);
    exhausted.release();
    EXPECT_LT(used, 0.2) << "seconds of processor time in 1 s out of descriptors";

    ASSERT_TRUE(waitUntil([&] {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }, 5000));
    char reply[4096];
    EXPECT_GT(::recv(fd, reply, sizeof reply, MSG_DONTWAIT), 0) << "the request was refused";
    ::close(fd);
}

TEST_F(WakeSocketServerTest, APeerThatRunsAnotherProgramSinceItConnectedIsRefused)
{
    QProcess *exec = client(false, QStringLiteral("exec"), frame(kServerUptime), 3);
    // Admitted while it ran the launcher.
    ASSERT_TRUE(waitUntil([&] { return server->openConnections() == 1; }, 10000));
    exec->write("go\n");
    ASSERT_TRUE(waitUntil([&] { return !logged.isEmpty() || !schedule.log.isEmpty(); }, 10000));
    EXPECT_TRUE(schedule.log.isEmpty());
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.constLast().contains(QLatin1String("no longer the launcher"))) << logged.constLast().toStdString();
    exec->kill();
}

// The console user's own processes holding half-sent requests open do not
// keep its client out, and what is refused to the client is logged however
// much another user has flooded the log.
TEST_F(WakeSocketServerTest, HeldRequestsOfTheConsoleUsersOwnProcessesDoNotKeepItsClientOut)
{
    for (int i = 0; i < WakeSocketServer::kMostConnectionsPerUser; ++i)
        client(false, QStringLiteral("partial"), frame(kServerUptime), 8);
    ASSERT_TRUE(waitUntil([&] { return server->openConnections(0) == WakeSocketServer::kMostConnectionsPerUser; }, 15000));
    // As the program's client does, a request turned away is asked again.
    const auto askWithRetries = [&] {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (ask(kServerUptime).has_value())
                return true;
        return false;
    };
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(askWithRetries()) << "request " << i;

    QProcess *flood = client(true, QStringLiteral("flood"), frame(kServerUptime), 2);
    ASSERT_TRUE(waitUntil([&] { return flood->state() == QProcess::NotRunning; }, 20000));
    ASSERT_TRUE(logged.join(QLatin1Char('\n')).contains(QLatin1String("too many refusals")));
    EXPECT_FALSE(ask(kServerUptime - 31).has_value());
    EXPECT_TRUE(waitUntil([&] { return logged.constLast().contains(QLatin1String("stale request")); }, 5000))
        << logged.mid(logged.size() - 5).join(u'\n').toStdString();
}

// The console user's own processes sending one bad request after the other
// do not make the daemon write its log without bound: past the first lines
// of a minute they are counted, apart from other users' refusals.
TEST_F(WakeSocketServerTest, TheConsoleUsersBadRequestsAreCountedNotAllLogged)
{
    QProcess *flood = client(false, QStringLiteral("flood"), frame(kServerUptime - 100), 2);
    ASSERT_TRUE(waitUntil([&] { return flood->state() == QProcess::NotRunning; }, 20000));
    const QStringList stale = logged.filter(QLatin1String("stale request"));
    EXPECT_GT(stale.size(), 0);
    EXPECT_LE(logged.size(), WakeListener::kLogLinesPerWindow + 1) << logged.size();
    EXPECT_TRUE(logged.constLast().contains(QLatin1String("too many refusals of the console user")))
        << logged.constLast().toStdString();
}

// Something other than a socket at the console user's own socket path: said
// once, not at every check while it lies there, and said again once the
// socket is made after all.
TEST_F(WakeSocketServerTest, AnOwnSocketThatCannotBeMadeIsLoggedOncePerChange)
{
    WakeListener own(schedule, environment([] { return std::optional<uint>(0); }));
    WakeSocketServer::Admission admission;
    admission.firstUserID = 0;
    admission.launcherPath = QStringLiteral("/usr/bin/python3");
    admission.consoleSocketFolder = folder.path() + QStringLiteral("/own");
    ASSERT_EQ(::mkdir(QFile::encodeName(admission.consoleSocketFolder).constData(), 0755), 0);
    const QString path = Protocol::consoleSocketPath(admission.consoleSocketFolder, 0);
    ASSERT_TRUE(QFile::link(folder.path() + QStringLiteral("/elsewhere"), path));
    const QString shared = admission.consoleSocketFolder + QStringLiteral("/wakemond.sock");
    WakeSocketServer ownServer(own, WakeSocketServer::listenAt(shared, 0666), admission);
    EXPECT_TRUE(ownServer.consoleSocketPath().isEmpty());
    // Every connection to the shared socket checks the own socket again, as
    // does the timer every 2 s.
    socket = shared;
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(ask(kServerUptime).has_value()) << "request " << i;
    ::settle(WakeSocketServer::kConsoleCheckMs * 2 + 500);
    EXPECT_EQ(logged.filter(QLatin1String("a socket of its own at")).size(), 1) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged.filter(QLatin1String("a socket of its own at")).value(0).contains(QLatin1String("a symbolic link lies at")));

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(waitUntil([&] { return ownServer.consoleSocketPath() == path; }, 10000));
    EXPECT_EQ(logged.filter(QLatin1String("has a socket of its own")).size(), 1) << logged.join(u'\n').toStdString();
}

// The console user's own socket: the user's alone, beside the shared one,
// served like it while a flood of another user fills the shared one's queue;
// it follows the console to the next user.
TEST_F(WakeSocketServerTest, TheConsoleUserHasASocketOfItsOwn)
{
    std::optional<uint> console = 0;
    WakeListener own(schedule, environment([&] { return console; }));
    WakeSocketServer::Admission admission;
    admission.firstUserID = 0;
    admission.launcherPath = QStringLiteral("/usr/bin/python3");
    admission.consoleSocketFolder = folder.path() + QStringLiteral("/own");
    ASSERT_EQ(::mkdir(QFile::encodeName(admission.consoleSocketFolder).constData(), 0755), 0);
    const QString shared = admission.consoleSocketFolder + QStringLiteral("/wakemond.sock");
    WakeSocketServer ownServer(own, WakeSocketServer::listenAt(shared, 0666), admission);
    const QString path = Protocol::consoleSocketPath(admission.consoleSocketFolder, 0);
    ASSERT_EQ(ownServer.consoleSocketPath(), path);
    struct stat info{};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, 0u);

    socket = shared;
    for (int i = 0; i < 16; ++i)
        client(true, QStringLiteral("flood"), frame(kServerUptime), 6);
    socket = path;
    for (int i = 1; i <= 25; ++i)
        EXPECT_TRUE(ask(kServerUptime).has_value()) << "request " << i;

    // Another user at the console: the socket is now that user's.
    console = kOtherUser;
    ASSERT_TRUE(waitUntil([&] { return ownServer.consoleSocketPath() != path; }, 10000));
    EXPECT_FALSE(QFileInfo::exists(path));
    const QString next = Protocol::consoleSocketPath(admission.consoleSocketFolder, kOtherUser);
    EXPECT_EQ(ownServer.consoleSocketPath(), next);
    ASSERT_EQ(::lstat(QFile::encodeName(next).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, kOtherUser);
    console.reset();
    ASSERT_TRUE(waitUntil([&] { return ownServer.consoleSocketPath().isEmpty(); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(next));
}

// The socket is never created at its own path: it is bound elsewhere and
// moved there whole, so no one can connect while it still has the umask's
// mode. Whatever else lies at the path is left as it is.
TEST(WakeSocketServerListen, TheSocketAppearsAtItsPathOnlyWithItsMode)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.path() + QStringLiteral("/own.sock");
    const QByteArray name = QFile::encodeName(path);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_CREATE | IN_MOVED_TO), 0);
    const mode_t umaskBefore = ::umask(0);
    const int fd = WakeSocketServer::listenAt(path, 0600);
    ::umask(umaskBefore);
    ASSERT_GE(fd, 0);
    struct stat info{};
    ASSERT_EQ(::lstat(name.constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    alignas(inotify_event) char events[4096];
    const ssize_t length = ::read(watch, events, sizeof(events));
    ASSERT_GT(length, 0);
    QStringList created, moved;
    for (ssize_t at = 0; at < length;) {
        const auto *event = reinterpret_cast<const inotify_event *>(events + at);
        (event->mask & IN_CREATE ? created : moved).append(QString::fromUtf8(event->name));
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    ::close(watch);
    EXPECT_FALSE(created.contains(QStringLiteral("own.sock")));
    EXPECT_EQ(moved, QStringList{QStringLiteral("own.sock")});
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("own.sock")});

    // An old socket is replaced; a file that is no socket is not.
    const int again = WakeSocketServer::listenAt(path, 0600);
    EXPECT_GE(again, 0);
    ::close(again);
    ::close(fd);
    const QString file = folder.path() + QStringLiteral("/file");
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("kept");
    plain.close();
    EXPECT_LT(WakeSocketServer::listenAt(file, 0600), 0);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), QByteArray("kept"));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".new")));
}

#include "wake-daemon/WakeSocketServer.h"

#include "shared/NimboWakeServiceProtocol.h"
#include "wake-daemon/WakeListener.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Protocol = NimboWakeServiceProtocol;

namespace {

// More than a valid request can hold: what lies beyond is never read.
constexpr qsizetype kMostReceived = Protocol::kMaxHeaderBytes + Protocol::kMaxRequestBytes + 1;

} // namespace

struct WakeSocketServer::Connection
{
    int fd = -1;
    uint uid = 0;
    int pid = 0;
    // The peer process itself, which a reused process id cannot stand for.
    int pidfd = -1;
    QByteArray received;
    QByteArray unsent;  // what is left of the reply
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
    QTimer deadline;
    QElapsedTimer open;
};

WakeSocketServer::WakeSocketServer(WakeListener &listener, int listenFd, Admission admission, QObject *parent)
    : QObject(parent)
    , m_listener(listener)
    , m_listenFd(listenFd)
    , m_admission(std::move(admission))
{
    m_acceptNotifier = std::make_unique<QSocketNotifier>(m_listenFd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, [this] { acceptConnections(m_listenFd); });
    m_acceptPause = std::make_unique<QTimer>();
    m_acceptPause->setSingleShot(true);
    connect(m_acceptPause.get(), &QTimer::timeout, this, &WakeSocketServer::resumeAccepting);
    if (!m_admission.consoleSocketFolder.isEmpty()) {
        // Who is at the console changes with a switch of user.
        m_consoleCheck = std::make_unique<QTimer>();
        m_consoleCheck->setInterval(kConsoleCheckMs);
        connect(m_consoleCheck.get(), &QTimer::timeout, this, &WakeSocketServer::keepConsoleSocket);
        m_consoleCheck->start();
        keepConsoleSocket();
    }
}

WakeSocketServer::~WakeSocketServer()
{
    m_acceptNotifier.reset();
    for (const auto &connection : m_connections) {
        connection->notifier.reset();
        connection->writeNotifier.reset();
        ::close(connection->fd);
        ::close(connection->pidfd);
    }
    closeConsoleSocket();
    ::close(m_listenFd);
}

void WakeSocketServer::keepConsoleSocket()
{
    if (m_admission.consoleSocketFolder.isEmpty())
        return;
    const std::optional<uint> console = m_listener.consoleUser();
    if (console == m_consoleSocketUser && (m_consoleListenFd >= 0 || !console))
        return;
    closeConsoleSocket();
    m_consoleSocketUser = console;
    if (!console)
        return;
    const QString path = Protocol::consoleSocketPath(m_admission.consoleSocketFolder, *console);
    // Only that user may connect: the socket is the user's, in a folder the
    // user cannot write to, served by this process.
    QString problem;
    const int fd = listenAt(path, 0600, *console, &problem);
    if (fd < 0) {
        // Tried again at every check; said once, and again when it changes.
        const QString line =
            QStringLiteral("cannot offer user %1 a socket of its own at %2: %3").arg(*console).arg(path, problem);
        if (line != m_consoleSocketProblem)
            m_listener.logAlways(line);
        m_consoleSocketProblem = line;
        return;
    }
    if (!m_consoleSocketProblem.isEmpty())
        m_listener.logAlways(QStringLiteral("user %1 has a socket of its own at %2 again").arg(*console).arg(path));
    m_consoleSocketProblem.clear();
    m_consoleListenFd = fd;
    m_consoleSocketPath = path;
    m_consoleAcceptNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    m_consoleAcceptNotifier->setEnabled(!m_acceptPause->isActive());
    connect(m_consoleAcceptNotifier.get(), &QSocketNotifier::activated, this, [this] { acceptConnections(m_consoleListenFd); });
}

void WakeSocketServer::pauseAccepting()
{
    m_acceptNotifier->setEnabled(false);
    if (m_consoleAcceptNotifier)
        m_consoleAcceptNotifier->setEnabled(false);
    m_acceptPause->start(kAcceptPauseMs);
}

void WakeSocketServer::resumeAccepting()
{
    m_acceptPause->stop();
    m_acceptNotifier->setEnabled(true);
    if (m_consoleAcceptNotifier)
        m_consoleAcceptNotifier->setEnabled(true);
}

void WakeSocketServer::closeConsoleSocket()
{
    m_consoleAcceptNotifier.reset();
    if (m_consoleListenFd >= 0) {
        ::close(m_consoleListenFd);
        m_consoleListenFd = -1;
    }
    if (!m_consoleSocketPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_consoleSocketPath).constData());
        m_consoleSocketPath.clear();
    }
    m_consoleSocketUser.reset();
}

int WakeSocketServer::listenAt(const QString &path, uint mode, std::optional<uint> owner, QString *problem)
{
    const auto fail = [problem](int error, const QString &why) {
        if (problem)
            *problem = why;
        errno = error;
        return -1;
    };
    const auto errorText = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const QByteArray name = QFile::encodeName(path);
    const QFileInfo where(path);
    const QString folder = where.path();
    // Another user who may write to the folder could swap what lies in it
    // while the socket is set up; such a folder is not used at all.
    struct stat folderInfo{};
    if (::lstat(QFile::encodeName(folder).constData(), &folderInfo) != 0)
        return fail(errno, QStringLiteral("the folder %1 cannot be read: %2").arg(folder, errorText(errno)));
    if (!S_ISDIR(folderInfo.st_mode))
        return fail(ENOTDIR, QStringLiteral("%1 is not a folder").arg(folder));
    if ((folderInfo.st_uid != 0 && folderInfo.st_uid != ::geteuid())
        || (folderInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return fail(EPERM, QStringLiteral("the folder %1 may be written by others (owner %2, mode %3); it is not used")
                               .arg(folder)
                               .arg(folderInfo.st_uid)
                               .arg(folderInfo.st_mode & 07777, 4, 8, QLatin1Char('0')));
    // Bound under a name nobody can guess and renamed once its mode and
    // owner are set, so that the path never offers a socket others may
    // still reach.
    const QString stagingPrefix = where.fileName() + QStringLiteral(".new-");
    const QString staging = path + QStringLiteral(".new-")
        + QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    const QByteArray stagingName = QFile::encodeName(staging);
    const auto address = Protocol::socketAddress(staging);
    if (!address || !Protocol::socketAddress(path))
        return fail(ENAMETOOLONG, QStringLiteral("the path %1 is too long for a socket").arg(path));
    // Sockets an earlier run left while it set one up.
    for (const QString &left : QDir(folder).entryList({stagingPrefix + QLatin1Char('*')}, QDir::System | QDir::Hidden)) {
        const QByteArray leftName = QFile::encodeName(folder + QLatin1Char('/') + left);
        struct stat info{};
        if (::lstat(leftName.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(leftName.constData());
    }
    // Only an old socket is replaced: anything else at the path is kept.
    struct stat old{};
    if (::lstat(name.constData(), &old) == 0 && !S_ISSOCK(old.st_mode))
        return fail(EEXIST, S_ISLNK(old.st_mode)
                                ? QStringLiteral("a symbolic link lies at %1; it is left alone").arg(path)
                                : QStringLiteral("something other than a socket lies at %1; it is left alone").arg(path));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(errno, QStringLiteral("no socket: %1").arg(errorText(errno)));
    // Made with its mode: no moment with a wider one.
    const mode_t umaskBefore = ::umask(0777 & ~mode_t(mode));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) == 0;
    const int bindError = errno;
    ::umask(umaskBefore);
    if (!bound) {
        ::close(fd);
        return fail(bindError, QStringLiteral("cannot bind %1: %2").arg(staging, errorText(bindError)));
    }
    const auto undo = [&](int error, const QString &why) {
        ::unlink(stagingName.constData());
        ::close(fd);
        return fail(error, why);
    };
    // Mode and owner set through a descriptor of what was bound, never
    // through the name, which a link could stand in for.
    const int node = ::open(stagingName.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (node < 0)
        return undo(errno, QStringLiteral("cannot open %1: %2").arg(staging, errorText(errno)));
    struct stat made{};
    bool ok = ::fstat(node, &made) == 0 && S_ISSOCK(made.st_mode) && made.st_uid == ::geteuid();
    int error = ok ? 0 : EPERM;
    if (ok && (made.st_mode & 0777) != mode) {
        // A default ACL of the folder may have narrowed or widened it.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(node);
        ok = ::chmod(self.constData(), mode_t(mode)) == 0;
        error = errno;
    }
    if (ok && owner) {
        ok = ::fchownat(node, "", uid_t(*owner), gid_t(-1), AT_EMPTY_PATH) == 0;
        error = errno;
    }
    ::close(node);
    if (!ok)
        return undo(error, QStringLiteral("cannot set the mode and owner of %1: %2").arg(staging, errorText(error)));
    if (::listen(fd, SOMAXCONN) != 0)
        return undo(errno, QStringLiteral("cannot listen on %1: %2").arg(staging, errorText(errno)));
    if (::lstat(name.constData(), &old) == 0 && !S_ISSOCK(old.st_mode))
        return undo(EEXIST, QStringLiteral("something other than a socket came to lie at %1; it is left alone").arg(path));
    if (::rename(stagingName.constData(), name.constData()) != 0)
        return undo(errno, QStringLiteral("cannot move the socket to %1: %2").arg(path, errorText(errno)));
    return fd;
}

bool WakeSocketServer::runsLauncher(int pid, const QString &launcherPath, const QSet<uint> &owners)
{
    struct stat launcher{};
    struct stat running{};
    if (::stat(QFile::encodeName(launcherPath).constData(), &launcher) != 0
        || ::stat(QByteArray("/proc/" + QByteArray::number(pid) + "/exe").constData(), &running) != 0)
        return false;
    return S_ISREG(launcher.st_mode) && launcher.st_dev == running.st_dev && launcher.st_ino == running.st_ino
        && owners.contains(uint(launcher.st_uid)) && (launcher.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void WakeSocketServer::acceptConnections(int listenFd)
{
    keepConsoleSocket();
    if (listenFd < 0)
        return;
    // Another user may connect and close in a loop to keep the listen queue
    // full. Only the console user is ever answered, so a connection of anyone
    // else is closed at the least cost (accept and the peer's credentials),
    // and the queue empties faster than users can fill it; the console user's
    // connections are admitted. A batch is bounded so that a steady flood
    // still lets the event loop answer.
    const std::optional<uint> console = m_listener.consoleUser();
    QMap<uint, int> refused, dropped;
    for (int accepted = 0; accepted < kMostAcceptedAtOnce;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseAccepting();
            break;
        }
        ++accepted;
        ucred peer{};
        socklen_t length = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
            || !admits(uint(peer.uid), int(peer.pid), m_admission.firstUserID)) {
            ::close(fd);
            continue;
        }
        const uint uid = uint(peer.uid);
        if (uid != console) {
            ++refused[uid];
            ::close(fd);
        } else if (!admit(fd, uid, int(peer.pid))) {
            ++dropped[uid];
        }
    }
    for (auto it = refused.cbegin(); it != refused.cend(); ++it)
        m_listener.log(QStringLiteral("refused %1 connection(s) of user %2: not the console user").arg(it.value()).arg(it.key()));
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it)
        m_listener.log(QStringLiteral("refused %1 connection(s) of user %2: too many connections").arg(it.value()).arg(it.key()));
}

bool WakeSocketServer::admit(int fd, uint uid, int pid)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (pidfd < 0 || !runsLauncher(pid, m_admission.launcherPath, m_admission.launcherOwners)) {
        m_listener.log(QStringLiteral("refused a connection of user %1 (process %2): not the launcher").arg(uid).arg(pid));
        if (pidfd >= 0)
            ::close(pidfd);
        ::close(fd);
        return true;
    }
    // Connections of a user who was at the console before make room, the
    // oldest first.
    if (int(m_connections.size()) >= kMostConnections) {
        const auto oldest = std::find_if(m_connections.cbegin(), m_connections.cend(), [&](const auto &c) { return c->uid != uid; });
        if (oldest != m_connections.cend())
            close(oldest->get());
    }
    auto connection = std::make_unique<Connection>();
    Connection *c = connection.get();
    c->fd = fd;
    c->uid = uid;
    c->pid = pid;
    c->pidfd = pidfd;
    c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, c] { readFrom(c); });
    c->deadline.setSingleShot(true);
    connect(&c->deadline, &QTimer::timeout, this, [this, c] { close(c); });
    c->deadline.start(kConnectionDeadlineMs);
    c->open.start();
    m_connections.push_back(std::move(connection));
    emit activity();
    // A client sends its whole request as it connects: answered now, it needs
    // no place among the connections still waiting for theirs.
    readFrom(c);
    if (isWaiting(c) && !makeRoomFor(c)) {
        close(c);
        return false;
    }
    return true;
}

bool WakeSocketServer::isWaiting(const Connection *c) const
{
    const bool open = std::any_of(m_connections.cbegin(), m_connections.cend(), [c](const auto &p) { return p.get() == c; });
    return open && c->unsent.isEmpty() && c->notifier->isEnabled();
}

int WakeSocketServer::openConnections(uint uid) const
{
    return int(std::count_if(m_connections.cbegin(), m_connections.cend(), [uid](const auto &c) { return c->uid == uid; }));
}

bool WakeSocketServer::makeRoomFor(Connection *c)
{
    const auto others = [&] {
        std::vector<Connection *> list;
        for (const auto &p : m_connections)
            if (p.get() != c && p->uid == c->uid)
                list.push_back(p.get());
        return list;
    };
    if (int(others().size()) < kMostConnectionsPerUser)
        return true;
    // Those whose request has come whole since are answered, which frees
    // their place: the client sends its request as it connects.
    for (Connection *other : others())
        if (isWaiting(other))
            readFrom(other);
    std::vector<Connection *> held = others();
    if (int(held.size()) < kMostConnectionsPerUser)
        return true;
    // The user's own processes holding connections open do not keep its
    // client out: the place goes to the newcomer when another process holds
    // more connections still waiting than the newcomer's would with it, and
    // that process's oldest is closed. Between processes holding as many,
    // only one silent or stuck for a while gives way, so that they do not
    // take places from each other, or from a client about to send, at once.
    QHash<int, int> waitingOf;
    for (const Connection *other : held)
        if (isWaiting(other))
            ++waitingOf[other->pid];
    const Connection *victim = nullptr;
    for (const Connection *other : held)
        if (isWaiting(other) && (!victim || waitingOf.value(other->pid) > waitingOf.value(victim->pid)))
            victim = other;
    if (!victim)
        return false;
    const int theirs = waitingOf.value(victim->pid);
    const int ours = waitingOf.value(c->pid) + 1;
    const bool aged = victim->open.elapsed() >= (victim->received.isEmpty() ? kSilentGivesWayMs : kStuckGivesWayMs);
    if (theirs < ours || (theirs == ours && !aged))
        return false;
    // Counted with the refusals of connections, so that the user's own
    // processes crowd out none of what is refused to its client's requests.
    m_listener.log(QStringLiteral("closed a connection of user %1 (process %2) for one of process %3: too many connections")
                       .arg(c->uid)
                       .arg(victim->pid)
                       .arg(c->pid));
    close(const_cast<Connection *>(victim));
    return true;
}

bool WakeSocketServer::peerUnchanged(const Connection *c) const
{
    return ::syscall(SYS_pidfd_send_signal, c->pidfd, 0, nullptr, 0) == 0
        && runsLauncher(c->pid, m_admission.launcherPath, m_admission.launcherOwners);
}

void WakeSocketServer::readFrom(Connection *c)
{
    char buffer[4096];
    for (;;) {
        const qsizetype room = kMostReceived - c->received.size();
        if (room <= 0)
            return answer(c);
        const ssize_t n = ::read(c->fd, buffer, size_t(std::min<qsizetype>(room, qsizetype(sizeof(buffer)))));
        if (n > 0) {
            c->received.append(buffer, qsizetype(n));
            continue;
        }
        if (n == 0)
            return answer(c);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            close(c);
        return;
    }
}

void WakeSocketServer::answer(Connection *c)
{
    c->notifier->setEnabled(false);
    // The process may have ended, or gone on to run another program, since
    // it connected.
    if (!peerUnchanged(c)) {
        m_listener.logConsoleUser(QStringLiteral("refused a request of user %1 (process %2): no longer the launcher").arg(c->uid).arg(c->pid));
        return close(c);
    }
    const auto request = Protocol::decodeRequest(c->received);
    std::optional<QByteArray> reply;
    if (request)
        reply = m_listener.reconcile(request->body, request->sentAt, c->uid, c->pid);
    else
        m_listener.logConsoleUser(QStringLiteral("refused a request of user %1 (process %2): unreadable").arg(c->uid).arg(c->pid));
    if (!reply || reply->isEmpty())
        return close(c);
    c->unsent = *reply;
    // The client has the deadline's time again to read it.
    c->deadline.start(kConnectionDeadlineMs);
    writeReply(c);
}

// Continues where a full socket buffer stopped the last write; the
// connection closes once all of it is written, or at its deadline.
void WakeSocketServer::writeReply(Connection *c)
{
    while (!c->unsent.isEmpty()) {
        const ssize_t n = ::send(c->fd, c->unsent.constData(), size_t(c->unsent.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c->unsent.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!c->writeNotifier) {
                c->writeNotifier = std::make_unique<QSocketNotifier>(c->fd, QSocketNotifier::Write);
                connect(c->writeNotifier.get(), &QSocketNotifier::activated, this, [this, c] { writeReply(c); });
            }
            return;
        }
        break;
    }
    close(c);
}

void WakeSocketServer::close(Connection *c)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(), [c](const auto &p) { return p.get() == c; });
    if (it == m_connections.end())
        return;
    std::unique_ptr<Connection> connection = std::move(*it);
    m_connections.erase(it);
    connection->deadline.stop();
    connection->notifier->setEnabled(false);
    if (connection->writeNotifier)
        connection->writeNotifier->setEnabled(false);
    ::close(connection->fd);
    connection->fd = -1;
    ::close(connection->pidfd);
    connection->pidfd = -1;
    if (m_acceptPause->isActive())
        resumeAccepting();
    // Freed once the signal that brought us here has returned.
    Connection *raw = connection.release();
    QMetaObject::invokeMethod(this, [raw] { delete raw; }, Qt::QueuedConnection);
    emit activity();
}

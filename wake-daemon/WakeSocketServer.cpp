#include "wake-daemon/WakeSocketServer.h"

#include "shared/NimboWakeServiceProtocol.h"
#include "wake-daemon/WakeListener.h"

#include <QFile>
#include <QMap>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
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
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer deadline;
};

WakeSocketServer::WakeSocketServer(WakeListener &listener, int listenFd, Admission admission, QObject *parent)
    : QObject(parent)
    , m_listener(listener)
    , m_listenFd(listenFd)
    , m_admission(std::move(admission))
{
    m_acceptNotifier = std::make_unique<QSocketNotifier>(m_listenFd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, &WakeSocketServer::acceptConnections);
}

WakeSocketServer::~WakeSocketServer()
{
    m_acceptNotifier.reset();
    for (const auto &connection : m_connections) {
        connection->notifier.reset();
        ::close(connection->fd);
        ::close(connection->pidfd);
    }
    ::close(m_listenFd);
}

int WakeSocketServer::listenAt(const QString &path, uint mode)
{
    const QByteArray name = QFile::encodeName(path);
    const auto address = Protocol::socketAddress(path);
    if (!address)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    struct stat old{};
    if (::lstat(name.constData(), &old) == 0 && S_ISSOCK(old.st_mode))
        ::unlink(name.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0 || ::chmod(name.constData(), mode) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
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

void WakeSocketServer::acceptConnections()
{
    // Another user may connect and close in a loop to keep the listen queue
    // full. Only the console user is ever answered, so a connection of anyone
    // else is closed at the least cost (accept and the peer's credentials),
    // and the queue empties faster than users can fill it; the console user's
    // connections are admitted. A batch is bounded so that a steady flood
    // still lets the event loop answer.
    const std::optional<uint> console = m_listener.consoleUser();
    QMap<uint, int> refused, dropped;
    for (int accepted = 0; accepted < kMostAcceptedAtOnce;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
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
        } else if (!admitsAnother(uid)) {
            ++dropped[uid];
            ::close(fd);
        } else {
            admit(fd, uid, int(peer.pid));
        }
    }
    for (auto it = refused.cbegin(); it != refused.cend(); ++it)
        m_listener.log(QStringLiteral("refused %1 connection(s) of user %2: not the console user").arg(it.value()).arg(it.key()));
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it)
        m_listener.log(QStringLiteral("refused %1 connection(s) of user %2: too many connections").arg(it.value()).arg(it.key()));
}

void WakeSocketServer::admit(int fd, uint uid, int pid)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (pidfd < 0 || !runsLauncher(pid, m_admission.launcherPath, m_admission.launcherOwners)) {
        m_listener.log(QStringLiteral("refused a connection of user %1 (process %2): not the launcher").arg(uid).arg(pid));
        if (pidfd >= 0)
            ::close(pidfd);
        ::close(fd);
        return;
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
    m_connections.push_back(std::move(connection));
    emit activity();
}

int WakeSocketServer::openConnections(uint uid) const
{
    return int(std::count_if(m_connections.cbegin(), m_connections.cend(), [uid](const auto &c) { return c->uid == uid; }));
}

bool WakeSocketServer::admitsAnother(uint uid)
{
    if (openConnections(uid) >= kMostConnectionsPerUser)
        return false;
    // Connections of a user who was at the console before make room, the
    // oldest first.
    if (int(m_connections.size()) >= kMostConnections) {
        const auto oldest = std::find_if(m_connections.cbegin(), m_connections.cend(), [&](const auto &c) { return c->uid != uid; });
        if (oldest == m_connections.cend())
            return false;
        close(oldest->get());
    }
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
        m_listener.log(QStringLiteral("refused a request of user %1 (process %2): no longer the launcher").arg(c->uid).arg(c->pid));
        return close(c);
    }
    const auto request = Protocol::decodeRequest(c->received);
    std::optional<QByteArray> reply;
    if (request)
        reply = m_listener.reconcile(request->body, request->sentAt, c->uid, c->pid);
    else
        m_listener.log(QStringLiteral("refused a request of user %1 (process %2): unreadable").arg(c->uid).arg(c->pid));
    if (reply) {
        const char *data = reply->constData();
        qsizetype left = reply->size();
        while (left > 0) {
            const ssize_t n = ::send(c->fd, data, size_t(left), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data += n;
            left -= n;
        }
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
    ::close(connection->fd);
    connection->fd = -1;
    ::close(connection->pidfd);
    connection->pidfd = -1;
    // Freed once the signal that brought us here has returned.
    Connection *raw = connection.release();
    QMetaObject::invokeMethod(this, [raw] { delete raw; }, Qt::QueuedConnection);
    emit activity();
}

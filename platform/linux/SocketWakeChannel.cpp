#include "platform/linux/SocketWakeChannel.h"

#include "shared/NimboWakeServiceProtocol.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <iterator>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Protocol = NimboWakeServiceProtocol;

namespace {

bool ownedBy(const QString &path, uint owner, bool socket)
{
    struct stat s{};
    if (::lstat(QFile::encodeName(path).constData(), &s) != 0 || s.st_uid != owner)
        return false;
    return socket ? S_ISSOCK(s.st_mode) : S_ISDIR(s.st_mode);
}

// A connected socket to `path` whose peer runs as `owner`, or -1 with the
// connect's error in `error` (0 when it was not the connect that failed).
int connectTo(const QString &path, uint owner, int &error)
{
    error = 0;
    const auto address = Protocol::socketAddress(path);
    if (!address)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != owner) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Another local user may keep the daemon's listen queue full for a while
// (connecting and closing in a loop): a connect the queue turns away is tried
// again after these pauses (under 2 s in all, leaving time for the answer
// within the caller's 3 s wait) before the request counts as failed and
// waits for the caller's next try.
constexpr int kConnectRetryDelaysMs[] = {25, 50, 100, 200, 300, 300, 300, 300, 300};

class SocketRequest final : public QObject, public WakeChannel::Request
{
public:
    SocketRequest(QString path, uint owner, QByteArray frame, WakeChannel::Reply reply)
        : m_path(std::move(path))
        , m_owner(owner)
        , m_frame(std::move(frame))
        , m_reply(std::move(reply))
    {
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, &SocketRequest::attempt);
        // From the event loop: the reply is never called before send() returns.
        m_retry.start(0);
    }
    ~SocketRequest() override
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void attempt()
    {
        int error = 0;
        // The console user's own socket first, which other users cannot
        // crowd; the shared one starts the daemon when it is not running.
        const QString own = Protocol::consoleSocketPath(QFileInfo(m_path).path(), uint(::geteuid()));
        int fd = SocketWakeChannel::isTrustedOwnSocket(own, m_owner) ? connectTo(own, m_owner, error) : -1;
        if (fd < 0)
            fd = SocketWakeChannel::isTrusted(m_path, m_owner) ? connectTo(m_path, m_owner, error) : -1;
        if (fd < 0) {
            // A full queue (EAGAIN), or a daemon between its socket and its
            // start (ECONNREFUSED): soon there may be room.
            const bool turnedAway = error == EAGAIN || error == ECONNREFUSED || error == EINTR;
            if (turnedAway && m_attempts < int(std::size(kConnectRetryDelaysMs)))
                return m_retry.start(kConnectRetryDelaysMs[m_attempts++]);
            return finish(std::nullopt);
        }
        if (!sendAll(fd, m_frame) || ::shutdown(fd, SHUT_WR) != 0) {
            ::close(fd);
            return finish(std::nullopt);
        }
        m_fd = fd;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &SocketRequest::readReply);
    }
    void readReply()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0) {
                m_received.append(buffer, qsizetype(n));
                if (m_received.size() > Protocol::kMaxReplyBytes)
                    return finish(std::nullopt);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            return finish(n == 0 && !m_received.isEmpty() ? std::optional(m_received) : std::nullopt);
        }
    }
    void finish(std::optional<QByteArray> body)
    {
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (auto reply = std::exchange(m_reply, nullptr))
            reply(std::move(body));
    }

    QString m_path;
    uint m_owner;
    QByteArray m_frame;
    int m_fd = -1;
    int m_attempts = 0;
    QTimer m_retry;
    WakeChannel::Reply m_reply;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_received;
};

} // namespace

SocketWakeChannel::SocketWakeChannel(QString socketPath, uint trustedOwner)
    : m_path(std::move(socketPath))
    , m_owner(trustedOwner)
{
}

bool SocketWakeChannel::isTrusted(const QString &path, uint owner)
{
    return ownedBy(QFileInfo(path).path(), owner, false) && ownedBy(path, owner, true);
}

bool SocketWakeChannel::isTrustedOwnSocket(const QString &path, uint owner)
{
    struct stat s{};
    return ownedBy(QFileInfo(path).path(), owner, false) && ::lstat(QFile::encodeName(path).constData(), &s) == 0
        && S_ISSOCK(s.st_mode) && (s.st_uid == owner || s.st_uid == ::geteuid()) && (s.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::unique_ptr<WakeChannel::Request> SocketWakeChannel::send(const QByteArray &body, double sentAt, Reply reply)
{
    return std::make_unique<SocketRequest>(m_path, m_owner, Protocol::encodeRequest(body, sentAt), std::move(reply));
}

#include "platform/linux/SocketWakeChannel.h"

#include "shared/NimboWakeServiceProtocol.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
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

// A connected socket to `path` whose peer runs as `owner`, or -1.
int connectTo(const QString &path, uint owner)
{
    const auto address = Protocol::socketAddress(path);
    if (!address)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0
        || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != owner) {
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

class SocketRequest final : public QObject, public WakeChannel::Request
{
public:
    SocketRequest(int fd, WakeChannel::Reply reply)
        : m_fd(fd)
        , m_reply(std::move(reply))
    {
        if (m_fd < 0) {
            QTimer::singleShot(0, this, [this] { finish(std::nullopt); });
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &SocketRequest::readReply);
    }
    ~SocketRequest() override
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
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

    int m_fd;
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

std::unique_ptr<WakeChannel::Request> SocketWakeChannel::send(const QByteArray &body, double sentAt, Reply reply)
{
    int fd = isTrusted(m_path, m_owner) ? connectTo(m_path, m_owner) : -1;
    if (fd >= 0 && (!sendAll(fd, Protocol::encodeRequest(body, sentAt)) || ::shutdown(fd, SHUT_WR) != 0)) {
        ::close(fd);
        fd = -1;
    }
    return std::make_unique<SocketRequest>(fd, std::move(reply));
}

#include "platform/SingleInstance.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/LockFile.h"
#include "platform/UnixSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kReopenRequest = QByteArrayLiteral("reopen\n");
// "reopen token=<token>\n": a reopen with the launch's activation token.
// A running instance of an older version drops it; the plain request follows.
const QByteArray kTokenReopenPrefix = QByteArrayLiteral("reopen token=");
const QByteArray kAccepted = QByteArrayLiteral("ok\n");
constexpr qsizetype kMaxTokenBytes = 256;
constexpr qsizetype kMaxRequestBytes = 300;
static_assert(kMaxRequestBytes >= kMaxTokenBytes + 14);
// A client that connects and says nothing is dropped after this.
constexpr int kClientIdleMs = 2000;
// How long one attempt to reach the running instance may take.
constexpr std::chrono::milliseconds kInstanceConnectAttempt{500};

using InstanceClock = std::chrono::steady_clock;

bool peerIsSameUser(int descriptor)
{
    const std::optional<uid_t> peer = UnixSocket::peerUser(descriptor);
    return peer && *peer == ::geteuid();
}

QString errnoText() { return QString::fromLocal8Bit(strerror(errno)); }

// Owns a descriptor until it goes out of scope or is released.
struct InstanceDescriptor
{
    explicit InstanceDescriptor(int fd) : fd(fd) {}
    ~InstanceDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    InstanceDescriptor(const InstanceDescriptor &) = delete;
    InstanceDescriptor &operator=(const InstanceDescriptor &) = delete;
    int release() { return std::exchange(fd, -1); }
    int fd;
};

bool sendToInstance(int fd, const QByteArray &bytes, InstanceClock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count > 0) {
            sent += count;
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (UnixSocket::await(fd, POLLOUT, deadline) != UnixSocket::Wait::ready)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// One connection to the running instance, served until it has sent its
// request line, hung up or stayed silent too long.
class InstanceClient : public QObject
{
public:
    InstanceClient(int fd, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_readable(fd, QSocketNotifier::Read)
    {
        QTimer::singleShot(kClientIdleMs, this, [this] { drop(); });
    }
    ~InstanceClient() override { closeDescriptor(); }

    QSocketNotifier &readable() { return m_readable; }

    // The request line once it is complete; none while more is to come.
    // A hang-up, an error or a line too long drops the client.
    std::optional<QByteArray> readRequest()
    {
        char chunk[kMaxRequestBytes + 1];
        for (;;) {
            const ssize_t count = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (count > 0) {
                m_received.append(chunk, qsizetype(count));
                if (const qsizetype end = m_received.indexOf('\n'); end >= 0)
                    return m_received.left(end + 1);
                if (m_received.size() > kMaxRequestBytes)
                    break;
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return std::nullopt;
            break;
        }
        drop();
        return std::nullopt;
    }

    void answer(const QByteArray &bytes)
    {
        // A fresh socket's buffer takes the few bytes at once.
        [[maybe_unused]] const ssize_t sent = ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        drop();
    }

    void drop()
    {
        closeDescriptor();
        deleteLater();
    }

private:
    void closeDescriptor()
    {
        m_readable.setEnabled(false);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    QSocketNotifier m_readable;
    QByteArray m_received;
};

// The token of a request line, empty for a plain reopen; none for a line
// that is no reopen request.
std::optional<QString> reopenToken(const QByteArray &request)
{
    if (request == kReopenRequest)
        return QString();
    if (!request.startsWith(kTokenReopenPrefix) || !request.endsWith('\n'))
        return std::nullopt;
    const QString token = QString::fromLatin1(request.mid(kTokenReopenPrefix.size()).chopped(1));
    if (token.isEmpty() || !SingleInstance::isUsableToken(token))
        return std::nullopt;
    return token;
}

} // namespace

QString SingleInstance::launchActivationToken()
{
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return isUsableToken(token) ? token : QString();
}

bool SingleInstance::isUsableToken(const QString &token)
{
    if (token.size() > kMaxTokenBytes)
        return false;
    return std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

SingleInstance::SingleInstance(QObject *parent)
    : SingleInstance(AppPaths::runtime().isEmpty()
                         ? QString()
                         : AppPaths::runtime() + QLatin1Char('/') + QLatin1String(AppPaths::kBundleIdentifier),
                     AppPaths::preferences(), parent)
{
}

SingleInstance::SingleInstance(const QString &directory, const QString &lockFolder, QObject *parent)
    : QObject(parent)
    , m_directory(directory)
    , m_lockFolder(lockFolder)
{
}

SingleInstance::~SingleInstance()
{
    // Close the socket before the lock goes, so that a launch that wins the
    // lock next never finds a live socket of ours.
    closeListener();
}

QString SingleInstance::socketPath() const { return m_directory + QStringLiteral("/instance.socket"); }
QString SingleInstance::lockPath() const
{
    return (m_directory.isEmpty() ? m_lockFolder : m_directory) + QStringLiteral("/instance.lock");
}

SingleInstance::Outcome SingleInstance::claim(int timeoutMs, const QString &activationToken)
{
    if (m_directory.isEmpty())
        return claimByLockOnly();
    if (!prepareDirectory())
        return Outcome::Failed;
    const QByteArray request = isUsableToken(activationToken) && !activationToken.isEmpty()
        ? kTokenReopenPrefix + activationToken.toLatin1() + '\n'
        : kReopenRequest;

    // The running instance may be between taking the lock and listening, or
    // may be quitting: keep trying both ways until the deadline.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (tryBecomePrimary())
            return listen() ? Outcome::Primary : Outcome::Failed;
        if (tryHandOver(int(qMax<qint64>(deadline.remainingTime(), 0)), request))
            return Outcome::HandedOver;
        // An older running instance knows only the plain request.
        if (request != kReopenRequest && tryHandOver(int(qMax<qint64>(deadline.remainingTime(), 0)), kReopenRequest))
            return Outcome::HandedOver;
        // A lock file that cannot be opened is held by nobody: waiting
        // changes nothing, and "does not answer" would send the user
        // looking for an instance that is not there.
        if (!m_lockProblem.isEmpty()) {
            m_error = m_lockProblem;
            return Outcome::Failed;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    m_error = QStringLiteral("Another instance holds %1 but does not answer on %2.").arg(lockPath(), socketPath());
    return Outcome::Failed;
}

// Two copies on one settings file would overwrite each other's changes: the
// settings folder (the user's own, as the settings are) keeps the lock then.
SingleInstance::Outcome SingleInstance::claimByLockOnly()
{
    QString notice = AppPaths::runtimeNotice();
    if (notice.isEmpty())
        notice = QStringLiteral("there is no runtime folder");
    QString problem;
    if (m_lockFolder.isEmpty()) {
        problem = QStringLiteral("no lock folder");
    } else if (AtomicFile::ensureDirectory(m_lockFolder, 0700, &problem)) {
        auto lock = std::make_unique<LockFile>(lockPath(), LockFile::Mode::TryOnce);
        if (lock->isLocked()) {
            m_lock = std::move(lock);
            m_error = notice + QStringLiteral("; %1 keeps this the only running instance, and a later launch ends "
                                              "without reopening it")
                                   .arg(lockPath());
            return Outcome::PrimaryByLockOnly;
        }
        if (lock->isHeldElsewhere()) {
            m_error = QStringLiteral("a copy is running already (it holds %1); without a runtime folder it cannot "
                                     "be asked to show itself, so this launch ends (%2)")
                          .arg(lockPath(), notice);
            return Outcome::AlreadyRunning;
        }
        problem = lock->errorCode() == ELOOP ? QStringLiteral("%1 is a symbolic link").arg(lockPath())
                                             : QStringLiteral("%1: %2").arg(lockPath(), lock->error());
    }
    m_error = notice + QStringLiteral("; another running instance cannot be detected (%1)").arg(problem);
    return Outcome::Unavailable;
}

// The folder must be a real folder of ours that nobody else can enter:
// the socket and lock inside it are trusted because of that.
bool SingleInstance::prepareDirectory()
{
    const QByteArray path = QFile::encodeName(m_directory);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        m_error = QStringLiteral("Cannot create %1: %2").arg(m_directory, errnoText());
        return false;
    }
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0) {
        m_error = QStringLiteral("Cannot read the status of %1: %2").arg(m_directory, errnoText());
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        m_error = QStringLiteral("%1 is not a folder owned by this user.").arg(m_directory);
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        m_error = QStringLiteral("Cannot make %1 private: %2").arg(m_directory, errnoText());
        return false;
    }
    return true;
}

bool SingleInstance::tryBecomePrimary()
{
    auto lock = std::make_unique<LockFile>(lockPath(), LockFile::Mode::TryOnce);
    if (!lock->isLocked()) {
        if (!lock->isHeldElsewhere())
            m_lockProblem = lock->errorCode() == ELOOP
                ? QStringLiteral("%1 is a symbolic link, not a lock file: remove it and start again.").arg(lockPath())
                : QStringLiteral("Cannot use the lock file %1: %2. Remove it and start again.").arg(lockPath(), lock->error());
        return false;
    }
    m_lock = std::move(lock);
    return true;
}

bool SingleInstance::listen()
{
    // Holding the lock, any socket file left here belongs to an instance
    // that is gone.
    const QByteArray path = QFile::encodeName(socketPath());
    ::unlink(path.constData());
    const std::optional<UnixSocket::Address> address = UnixSocket::address(socketPath());
    if (!address) {
        m_error = QStringLiteral("Cannot listen on %1: the path is too long.").arg(socketPath());
        m_lock.reset();
        return false;
    }
    InstanceDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Made owner-only once bound; nobody else can enter the folder meanwhile.
    if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<const sockaddr *>(&address->address), address->length) != 0
        || ::chmod(path.constData(), 0600) != 0 || ::listen(listener.fd, SOMAXCONN) != 0) {
        m_error = QStringLiteral("Cannot listen on %1: %2").arg(socketPath(), errnoText());
        if (listener.fd >= 0)
            ::unlink(path.constData());
        m_lock.reset();
        return false;
    }
    m_listener = listener.release();
    m_incoming = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::closeListener()
{
    if (m_listener < 0)
        return;
    delete m_incoming;
    m_incoming = nullptr;
    ::unlink(QFile::encodeName(socketPath()).constData());
    ::close(m_listener);
    m_listener = -1;
}

bool SingleInstance::tryHandOver(int timeoutMs, const QByteArray &request)
{
    const InstanceClock::time_point deadline = InstanceClock::now() + std::chrono::milliseconds(qMax(timeoutMs, 1));
    const std::optional<UnixSocket::Address> address = UnixSocket::address(socketPath());
    if (!address)
        return false;
    InstanceDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd < 0)
        return false;
    // A full queue of waiting connections answers EAGAIN: try again shortly.
    const InstanceClock::time_point connectBy = std::min(deadline, InstanceClock::now() + kInstanceConnectAttempt);
    while (::connect(socket.fd, reinterpret_cast<const sockaddr *>(&address->address), address->length) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || InstanceClock::now() >= connectBy)
            return false;
        QThread::msleep(10);
    }
    if (!peerIsSameUser(socket.fd)) {
        m_error = QStringLiteral("%1 is served by another user.").arg(socketPath());
        return false;
    }
    if (!sendToInstance(socket.fd, request, deadline))
        return false;
    QByteArray answer;
    char chunk[kMaxRequestBytes];
    while (!answer.endsWith('\n') && answer.size() < kMaxRequestBytes) {
        const ssize_t count = ::recv(socket.fd, chunk, size_t(kMaxRequestBytes - answer.size()), MSG_DONTWAIT);
        if (count > 0)
            answer.append(chunk, qsizetype(count));
        else if (count < 0 && errno == EINTR)
            continue;
        else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (UnixSocket::await(socket.fd, POLLIN, deadline) != UnixSocket::Wait::ready)
                break;
        } else
            break;
    }
    return answer == kAccepted;
}

void SingleInstance::onNewConnection()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!peerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        auto *client = new InstanceClient(fd, this);
        const auto serve = [this, client] {
            const std::optional<QByteArray> request = client->readRequest();
            if (!request)
                return;
            const std::optional<QString> token = reopenToken(*request);
            if (!token) {
                client->drop();
                return;
            }
            // Answer before reopening: the reopen may keep this thread busy
            // (or end the instance), and the waiting launch would then
            // report that nobody answered.
            client->answer(kAccepted);
            emit reopenRequested(*token);
        };
        connect(&client->readable(), &QSocketNotifier::activated, client, serve);
        serve();
    }
}

#include "main/automation/NimboAutomationServer.h"

#include "main/automation/NimboAutomationTool.h"
#include "main/automation/NimboAutomationWire.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace NimboAutomationWire;

namespace {

const QString kBusyRequest = QStringLiteral("Send a bounded JSON request followed by a newline.");
const QString kUnavailable = QStringLiteral("Open Nimbrella and enable local automation in Settings.");

// The accept thread of one listening period with the descriptors it polls.
// They are closed only after the thread has ended, so that the stop's wake
// signal can never reach a reused descriptor number.
struct AcceptThread
{
    std::thread thread;
    int listenFd = -1;
    int wakeFd = -1;  // tells the thread to end
    int kickFd = -1;  // tells it a place came free
};

struct Listener
{
    AcceptThread acceptor;
    int lockFd = -1;
    QString path;
    QUuid identifier;
};

} // namespace

// The shared state of the server. `mutex` plays the serial state queue: it
// alone guards `listener` and `clients`, and nothing that holds it waits for
// anything else.
struct NimboAutomationServer::Core
{
    Handler handler;
    Timing timing;
    QString temporaryDirectory;
    QObject *mainContext = nullptr;

    mutable std::mutex mutex;
    std::optional<Listener> listener;
    // Every accepted connection not yet closed, in a place or waiting for one.
    std::map<int, Connection *> clients;
    std::vector<AcceptThread> retired;
    // Answered connections whose peer may still send, for the accept thread
    // to read and drop their input until they close: no thread waits on a
    // peer that keeps its socket open.
    std::vector<std::shared_ptr<Connection>> toLinger;
    bool closed = false;

    QThreadPool workers;
    // Replies to connections given no place; apart, so that a peer slow to
    // close after its reply delays no request.
    QThreadPool turningAway;

    ~Core()
    {
        if (mainContext)
            mainContext->deleteLater();
    }

    void startListening(const std::shared_ptr<Core> &self);
    // Caller holds `mutex`.
    void stopListening();
    // Caller holds `mutex`. The connections holding a place: their request
    // handed to a worker and not yet answered.
    int placesTaken() const;
    void joinRetired();
    // Tells the accept thread that a place came free.
    void kick();
    // Hands an answered connection to the accept thread, which closes it
    // once its peer has closed or the write time has passed.
    void linger(const std::shared_ptr<Connection> &connection);
};

// One accepted connection of one listening period. Its descriptor leaves
// `clients` and is closed under the state lock, so that stop never shuts
// down a reused descriptor number.
struct NimboAutomationServer::Connection
{
    Connection(int fd, std::weak_ptr<Core> core, const QUuid &identifier, bool placed)
        : fd(fd), core(std::move(core)), identifier(identifier), placed(placed) {}
    ~Connection() { close(); }

    // The reply has been written: the place is free for the next caller, also
    // one that reconnects before this connection is closed.
    void answer()
    {
        if (std::shared_ptr<Core> owner = core.lock()) {
            bool freed;
            {
                std::lock_guard lock(owner->mutex);
                freed = placed && !answered;
                answered = true;
            }
            if (freed)
                owner->kick();
        }
    }

    void close()
    {
        std::shared_ptr<Core> owner = core.lock();
        if (owner) {
            std::lock_guard lock(owner->mutex);
            closeLocked(&owner->clients);
        } else {
            closeLocked(nullptr);
        }
    }

    int fd;
    std::weak_ptr<Core> core;
    const QUuid identifier;
    const Clock::time_point acceptedAt = Clock::now();
    std::atomic<bool> finished{false};
    // The request could not be read whole: what the peer still sends is
    // read and dropped after the reply, so that it sees the reply rather
    // than a reset connection.
    std::atomic<bool> unread{false};
    // Owned by the accept thread: when its request began to arrive.
    std::optional<Clock::time_point> heardAt;
    // Under the state lock.
    bool placed;
    bool answered = false;

private:
    void closeLocked(std::map<int, Connection *> *clients)
    {
        if (fd < 0)
            return;
        if (clients)
            clients->erase(fd);
        ::close(fd);
        fd = -1;
    }
};

namespace {

using Core = NimboAutomationServer::Core;
using Connection = NimboAutomationServer::Connection;

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Empty when nothing is left at the path; else what stands in the way.
QString clearSocketPath(const QString &path)
{
    const QByteArray native = path.toUtf8();
    struct stat info{};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return QStringLiteral("%1 cannot be read: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to user %2 and was left alone.").arg(path).arg(info.st_uid);
    if (!S_ISSOCK(info.st_mode) && !S_ISREG(info.st_mode))
        return QStringLiteral("%1 is %2 and was left alone.").arg(path, fileKind(info.st_mode));
    if (::unlink(native.constData()) != 0)
        return QStringLiteral("%1 cannot be removed: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// What an answered peer may still send is read and dropped until it closes,
// so that closing with its request unread does not reset the connection
// before it has read the reply; beyond this much it is closed anyway.
constexpr qsizetype kMostDropped = 16 * 1024 * 1024;

bool inputWaiting(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
}

void writeReply(int fd, const NimboAutomationResult &result, const NimboAutomationServer::Timing &timing)
{
    try {
        writeMessage(result.object(), fd, deadlineAfter(timing.write));
    } catch (const NimboAutomationFailure &failure) {
        if (failure.is(NimboAutomationError::messageTooLarge)) {
            const NimboAutomationResult fallback = NimboAutomationResult::failure(
                QStringLiteral("response_too_large"), QStringLiteral("The response exceeds the automation size limit."));
            try {
                writeMessage(fallback.object(), fd, deadlineAfter(timing.fallbackWrite));
            } catch (const NimboAutomationFailure &) {
            }
        }
    }
}

void reply(const std::shared_ptr<Connection> &connection, const NimboAutomationResult &result, Core &core)
{
    writeReply(connection->fd, result, core.timing);
    connection->answer();
    if (connection->unread || inputWaiting(connection->fd))
        core.linger(connection);
    else
        connection->close();
}

NimboAutomationResult busyResult()
{
    return NimboAutomationResult::failure(QStringLiteral("timeout"), QStringLiteral("Nimbrella is busy. Try again."));
}

// Queues the reply on the workers; later calls are ignored. A reply that
// comes after its listening period ended (stop, or the server's release) is
// dropped: its connection was shut down and only needs closing. Checking
// and queuing under the state lock keeps a task from being queued after the
// release has waited for the workers.
void finish(const std::weak_ptr<Core> &weakCore, const std::shared_ptr<Connection> &connection,
            const NimboAutomationResult &result)
{
    if (connection->finished.exchange(true))
        return;
    std::shared_ptr<Core> core = weakCore.lock();
    if (!core) {
        connection->close();
        return;
    }
    bool queued = false;
    {
        std::lock_guard lock(core->mutex);
        if (!core->closed && core->listener && core->listener->identifier == connection->identifier) {
            // The copy lives in the task alone, which drops it before it ends.
            core->workers.start([weakCore, connection = std::shared_ptr<Connection>(connection), result]() mutable {
                if (std::shared_ptr<Core> owner = weakCore.lock())
                    reply(connection, result, *owner);
                connection.reset();
            });
            queued = true;
        }
    }
    if (!queued)
        connection->close();
}

void handle(const std::weak_ptr<Core> &weakCore, std::shared_ptr<Connection> connection, const QUuid &identifier)
{
    std::shared_ptr<Core> core = weakCore.lock();
    if (!core)
        return;

    // 1.-3. One bounded request line naming a catalogue tool with arguments
    // that its schema accepts, read within the read time of its arrival.
    const Deadline readDeadline = connection->acceptedAt + core->timing.read;
    std::variant<NimboAutomationServer::Request, NimboAutomationResult> checked;
    try {
        checked = NimboAutomationServer::check(readMessage(connection->fd, readDeadline));
    } catch (const NimboAutomationFailure &) {
        connection->unread = true;
        checked = NimboAutomationResult::failure(QStringLiteral("invalid_request"), kBusyRequest);
    }
    if (const auto *refusal = std::get_if<NimboAutomationResult>(&checked)) {
        reply(connection, *refusal, *core);
        return;
    }
    const NimboAutomationServer::Request &request = std::get<NimboAutomationServer::Request>(checked);
    const QString toolName = request.tool;
    const QJsonObject arguments = request.arguments;

    // 4. The tool must start on the main thread before the start deadline.
    const Deadline startDeadline = deadlineAfter(core->timing.start);
    QMetaObject::invokeMethod(
        core->mainContext,
        [weakCore, connection, identifier, startDeadline, toolName, arguments]() {
            std::shared_ptr<Core> owner = weakCore.lock();
            if (!owner)
                return;
            bool sameListener;
            {
                std::lock_guard lock(owner->mutex);
                sameListener = owner->listener && owner->listener->identifier == identifier;
            }
            if (!sameListener) {
                finish(weakCore, connection,
                       NimboAutomationResult::failure(QStringLiteral("unavailable"), kUnavailable));
                return;
            }
            if (Clock::now() >= startDeadline) {
                finish(weakCore, connection, busyResult());
                return;
            }
            const NimboAutomationServer::Reply finishClosure = [weakCore, connection](const NimboAutomationResult &result) {
                finish(weakCore, connection, result);
            };
            if (!owner->handler) {
                finishClosure(NimboAutomationResult::failure(QStringLiteral("unavailable"), kUnavailable));
                return;
            }
            owner->handler(toolName, arguments, finishClosure);
        },
        Qt::QueuedConnection);
}

struct Lingering
{
    std::shared_ptr<Connection> connection;
    Clock::time_point until;
    qsizetype dropped = 0;
};

// The accept thread of one listening period. It keeps every accepted
// connection that has not sent anything yet in its poll set, so that one
// that sends nothing holds no place: a connection gets a place once its
// request begins to arrive, in the order of arrival. Every connection it
// accepts from the user gets a reply line: its answer; "invalid_request"
// when nothing came within the read time; "busy" when no place came free in
// time, or when it sent nothing and kMaxWaiting newer ones came after it.
class AcceptLoop
{
public:
    AcceptLoop(std::weak_ptr<Core> core, int listenFd, int wakeFd, int kickFd, QUuid identifier)
        : m_core(std::move(core)), m_listenFd(listenFd), m_wakeFd(wakeFd), m_kickFd(kickFd),
          m_identifier(identifier) {}

    void run()
    {
        std::vector<pollfd> entries;
        for (;;) {
            if (m_spare < 0)
                m_spare = openSpare();
            entries.clear();
            // Out of descriptors, the listening socket stays readable: left
            // out of the poll set a while, it cannot keep the thread awake.
            const bool paused = Clock::now() < m_acceptPausedUntil;
            entries.push_back({paused ? -1 : m_listenFd, POLLIN, 0});
            entries.push_back({m_wakeFd, POLLIN, 0});
            entries.push_back({m_kickFd, POLLIN, 0});
            for (const auto &connection : m_silent)
                entries.push_back({connection->fd, POLLIN, 0});
            const size_t lingeringAt = entries.size();
            for (const auto &lingering : m_lingering)
                entries.push_back({lingering.connection->fd, POLLIN, 0});
            const int result = ::poll(entries.data(), nfds_t(entries.size()), timeout());
            if (result < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (entries[1].revents)
                break;
            std::shared_ptr<Core> core = m_core.lock();
            if (!core)
                break;
            if (entries[2].revents) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(m_kickFd, &count, sizeof count);
            }
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < m_lingering.size(); ++i)
                if (entries[lingeringAt + i].revents && !dropInput(m_lingering[i]))
                    m_lingering[i].until = now;
            // Closing takes the state lock, which this thread does not hold here.
            std::erase_if(m_lingering, [now](const Lingering &lingering) { return lingering.until <= now; });
            takeLingering(*core, now);
            // Requests arriving, in the order the poll lists them (oldest first).
            std::vector<std::shared_ptr<Connection>> stillSilent;
            for (size_t i = 0; i < m_silent.size(); ++i) {
                if (entries[3 + i].revents) {
                    m_silent[i]->heardAt = now;
                    m_arriving.push_back(std::move(m_silent[i]));
                } else {
                    stillSilent.push_back(std::move(m_silent[i]));
                }
            }
            m_silent.swap(stillSilent);
            expire(*core, now);
            if (entries[0].revents)
                accept(core);
            givePlaces(core);
        }
        // Stopping shut every connection down; dropping them closes them.
        m_silent.clear();
        m_arriving.clear();
        m_lingering.clear();
        closeIfOpen(m_spare);
    }

private:
    int timeout() const
    {
        std::shared_ptr<Core> core = m_core.lock();
        const bool paused = Clock::now() < m_acceptPausedUntil;
        if (!core || (m_silent.empty() && m_arriving.empty() && m_lingering.empty() && !paused))
            return -1;
        Clock::time_point next = paused ? m_acceptPausedUntil : Clock::time_point::max();
        for (const auto &lingering : m_lingering)
            next = std::min(next, lingering.until);
        for (const auto &connection : m_silent)
            next = std::min(next, connection->acceptedAt + core->timing.read);
        for (const auto &connection : m_arriving)
            next = std::min(next, *connection->heardAt + core->timing.start);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        return int(std::clamp<long long>(wait, 0, 60000));
    }

    void expire(Core &core, Clock::time_point now)
    {
        std::erase_if(m_silent, [&](const std::shared_ptr<Connection> &connection) {
            if (now < connection->acceptedAt + core.timing.read)
                return false;
            turnAway(core, connection,
                     NimboAutomationResult::failure(QStringLiteral("invalid_request"), kBusyRequest));
            return true;
        });
        std::erase_if(m_arriving, [&](const std::shared_ptr<Connection> &connection) {
            if (now < *connection->heardAt + core.timing.start)
                return false;
            turnAway(core, connection, busyResult());
            return true;
        });
    }

    // Answered without a place, on the workers: its request, if any came,
    // is read and dropped by this thread afterwards.
    void turnAway(Core &core, const std::shared_ptr<Connection> &connection, const NimboAutomationResult &result)
    {
        connection->finished = true;
        connection->unread = true;
        std::lock_guard lock(core.mutex);
        if (core.closed)
            return;  // the last copy closes it
        core.turningAway.start([weakCore = m_core, connection = std::shared_ptr<Connection>(connection), result,
                                timing = core.timing]() mutable {
            writeReply(connection->fd, result, timing);
            if (std::shared_ptr<Core> owner = weakCore.lock())
                owner->linger(connection);
            connection.reset();
        });
    }

    // Reads and drops what a lingering peer sent; whether to keep waiting
    // for its close.
    static bool dropInput(Lingering &lingering)
    {
        char scrap[16384];
        while (lingering.dropped < kMostDropped) {
            const ssize_t count = ::recv(lingering.connection->fd, scrap, sizeof scrap, MSG_DONTWAIT);
            if (count > 0) {
                lingering.dropped += count;
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return false;
    }

    void takeLingering(Core &core, Clock::time_point now)
    {
        std::vector<std::shared_ptr<Connection>> handed;
        {
            std::lock_guard lock(core.mutex);
            handed.swap(core.toLinger);
        }
        for (auto &connection : handed)
            m_lingering.push_back({std::move(connection), now + core.timing.write});
    }

    void accept(const std::shared_ptr<Core> &core)
    {
        for (int i = 0; i < NimboAutomationServer::kAcceptsPerEvent; ++i) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                if ((errno == EMFILE || errno == ENFILE) && answerBusyWithSpare())
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    m_acceptPausedUntil = Clock::now() + kAcceptPause;
                return;
            }
            // A new descriptor takes the lowest free number, so all below it
            // are in use: near the limit, a connection kept would leave the
            // rest of the program none to start a thread or open a file.
            if (nearDescriptorLimit(fd)) {
                answerBusyAndClose(fd);
                continue;
            }
            try {
                configureSocket(fd);
            } catch (const NimboAutomationFailure &) {
                ::close(fd);
                continue;
            }
            const std::optional<uid_t> peer = peerUser(fd);
            if (!peer || *peer != ::geteuid()) {
                ::close(fd);
                continue;
            }
            auto connection = std::make_shared<Connection>(fd, core, m_identifier, false);
            {
                std::lock_guard lock(core->mutex);
                if (!core->listener || core->listener->identifier != m_identifier)
                    return;  // `connection` closes it, after the lock
                core->clients.emplace(fd, connection.get());
            }
            m_silent.push_back(std::move(connection));
            if (qsizetype(m_silent.size()) > NimboAutomationServer::kMaxWaiting)
                putOutOldestSilent(*core);
        }
    }

    static int openSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

    // Out of descriptors: the spare one is given up to take the oldest
    // connection in the queue and tell it to try again, so that it gets its
    // reply line rather than waiting unseen. Whether one was answered; else
    // errno says why not.
    bool answerBusyWithSpare()
    {
        if (m_spare < 0)
            return false;
        closeIfOpen(m_spare);
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        const int acceptError = errno;
        if (fd >= 0)
            answerBusyAndClose(fd);
        m_spare = openSpare();
        errno = acceptError;
        return fd >= 0;
    }

    static bool nearDescriptorLimit(int fd)
    {
        rlimit limit{};
        return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && rlim_t(fd) + NimboAutomationServer::kReservedDescriptors >= limit.rlim_cur;
    }

    // Told to try again without being kept: it holds no descriptor past this.
    static void answerBusyAndClose(int fd)
    {
        const std::optional<uid_t> peer = peerUser(fd);
        if (peer && *peer == ::geteuid()) {
            // What it sent already is read first, so that closing does not
            // reset the connection under the reply. A fresh socket's buffer
            // takes the short line at once.
            char scrap[4096];
            for (int i = 0; i < 16 && ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0; ++i) {
            }
            const QByteArray line = encode(busyResult().object(), kMessageLimit) + '\n';
            [[maybe_unused]] const ssize_t sent =
                ::send(fd, line.constData(), size_t(line.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    // Too many connections sending nothing: the oldest one, unless its
    // request has just begun to arrive, is told to try again.
    void putOutOldestSilent(Core &core)
    {
        for (auto it = m_silent.begin(); it != m_silent.end(); ++it) {
            if (inputWaiting((*it)->fd)) {
                (*it)->heardAt = Clock::now();
                m_arriving.push_back(std::move(*it));
                m_silent.erase(it);
                return;
            }
            turnAway(core, *it, busyResult());
            m_silent.erase(it);
            return;
        }
    }

    void givePlaces(const std::shared_ptr<Core> &core)
    {
        while (!m_arriving.empty()) {
            std::shared_ptr<Connection> connection;
            {
                std::lock_guard lock(core->mutex);
                if (core->closed || core->placesTaken() >= NimboAutomationServer::kMaxClients)
                    return;
                connection = std::move(m_arriving.front());
                connection->placed = true;
                std::weak_ptr<Core> weakCore = core;
                // No copy stays here: dropping the last one under the lock
                // would deadlock in the connection's close.
                core->workers.start([weakCore, connection, identifier = m_identifier]() mutable {
                    handle(weakCore, connection, identifier);
                    connection.reset();
                });
            }
            m_arriving.erase(m_arriving.begin());
        }
    }

    std::weak_ptr<Core> m_core;
    const int m_listenFd;
    const int m_wakeFd;
    const int m_kickFd;
    const QUuid m_identifier;
    // Accepted, nothing sent yet, oldest first.
    std::vector<std::shared_ptr<Connection>> m_silent;
    // Their request arriving, waiting for a place, in order of arrival.
    std::vector<std::shared_ptr<Connection>> m_arriving;
    // Answered, their peer's input read and dropped until it closes.
    std::vector<Lingering> m_lingering;
    // Kept open to be given up when the process is out of descriptors.
    int m_spare = -1;
    // No descriptor even for a refusal: accepts wait until then, when some
    // may have been freed by connections closed meanwhile.
    static constexpr std::chrono::milliseconds kAcceptPause{100};
    Clock::time_point m_acceptPausedUntil;
};

void acceptLoop(std::weak_ptr<Core> weakCore, int listenFd, int wakeFd, int kickFd, QUuid identifier)
{
    AcceptLoop(std::move(weakCore), listenFd, wakeFd, kickFd, identifier).run();
}

} // namespace

int Core::placesTaken() const
{
    return int(std::count_if(clients.cbegin(), clients.cend(), [](const auto &entry) {
        const Connection *c = entry.second;
        return c->placed && !c->answered;
    }));
}

void Core::kick()
{
    std::lock_guard lock(mutex);
    if (!listener)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(listener->acceptor.kickFd, &one, sizeof one);
}

void Core::linger(const std::shared_ptr<Connection> &connection)
{
    {
        std::lock_guard lock(mutex);
        if (!closed && listener && listener->identifier == connection->identifier) {
            ::shutdown(connection->fd, SHUT_WR);
            toLinger.push_back(connection);
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(listener->acceptor.kickFd, &one, sizeof one);
            return;
        }
    }
    connection->close();
}

void Core::startListening(const std::shared_ptr<Core> &self)
{
    std::lock_guard lock(mutex);
    // 1.
    if (listener)
        return;
    // 2.
    const Endpoint where = temporaryDirectory.isEmpty() ? endpoint(true) : endpoint(true, temporaryDirectory);
    // 3., 4.
    const QString lockPath = where.lockPath();
    int lockFd = ::open(lockPath.toUtf8().constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0)
        throw NimboAutomationFailure::because(
            NimboAutomationError::invalidEndpoint,
            QStringLiteral("%1 cannot be opened: %2.").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno))));
    if (const QString problem = ownershipProblem(lockPath, S_IFREG); !problem.isEmpty()) {
        closeIfOpen(lockFd);
        throw NimboAutomationFailure::because(NimboAutomationError::invalidEndpoint, problem);
    }
    // 5.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        closeIfOpen(lockFd);
        throw NimboAutomationFailure(NimboAutomationError::alreadyRunning);
    }
    // 6. A socket left behind by a crash, or a stale file of ours that would
    // block automation for good; anything else is reported, not touched.
    const QByteArray socketPath = where.socketPath.toUtf8();
    if (const QString problem = clearSocketPath(where.socketPath); !problem.isEmpty()) {
        closeIfOpen(lockFd);
        throw NimboAutomationFailure::because(NimboAutomationError::invalidEndpoint, problem);
    }
    // 7.
    int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    try {
        if (listenFd < 0)
            throw NimboAutomationFailure(NimboAutomationError::socketFailure);
        configureSocket(listenFd);
    } catch (const NimboAutomationFailure &) {
        closeIfOpen(listenFd);
        closeIfOpen(lockFd);
        throw;
    }
    // 8.
    Address socketAddress;
    try {
        socketAddress = address(where.socketPath);
    } catch (const NimboAutomationFailure &) {
        closeIfOpen(listenFd);
        closeIfOpen(lockFd);
        throw;
    }
    // 9.
    if (::bind(listenFd, reinterpret_cast<const sockaddr *>(&socketAddress.address), socketAddress.length) != 0) {
        closeIfOpen(listenFd);
        closeIfOpen(lockFd);
        throw NimboAutomationFailure(NimboAutomationError::socketFailure);
    }
    // 10.
    if (::chmod(socketPath.constData(), 0600) != 0 || ::listen(listenFd, kBacklog) != 0) {
        closeIfOpen(listenFd);
        ::unlink(socketPath.constData());
        closeIfOpen(lockFd);
        throw NimboAutomationFailure(NimboAutomationError::socketFailure);
    }
    // 11.
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int kickFd = wakeFd < 0 ? -1 : ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (kickFd < 0) {
        if (wakeFd >= 0)
            ::close(wakeFd);
        closeIfOpen(listenFd);
        ::unlink(socketPath.constData());
        closeIfOpen(lockFd);
        throw NimboAutomationFailure(NimboAutomationError::socketFailure);
    }
    Listener fresh;
    fresh.acceptor.listenFd = listenFd;
    fresh.acceptor.wakeFd = wakeFd;
    fresh.acceptor.kickFd = kickFd;
    fresh.lockFd = lockFd;
    fresh.path = where.socketPath;
    fresh.identifier = QUuid::createUuid();
    // 12.
    fresh.acceptor.thread =
        std::thread(acceptLoop, std::weak_ptr<Core>(self), listenFd, wakeFd, kickFd, fresh.identifier);
    listener = std::move(fresh);
}

void Core::stopListening()
{
    // 1., 2.
    if (!listener)
        return;
    Listener old = std::move(*listener);
    listener.reset();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t signalled = ::write(old.acceptor.wakeFd, &one, sizeof one);
    retired.push_back(std::move(old.acceptor));
    // 3.
    if (owned(old.path, S_IFSOCK))
        ::unlink(old.path.toUtf8().constData());
    // 4.
    closeIfOpen(old.lockFd);
    // 5. Each connection's own reply step closes it.
    for (const auto &entry : clients)
        ::shutdown(entry.first, SHUT_RDWR);
}

void Core::joinRetired()
{
    std::vector<AcceptThread> threads;
    {
        std::lock_guard lock(mutex);
        threads.swap(retired);
    }
    for (AcceptThread &acceptor : threads) {
        if (acceptor.thread.get_id() == std::this_thread::get_id()) {
            // Stopped from its own accept thread: it ends at its next wake-up.
            acceptor.thread.detach();
            continue;
        }
        if (acceptor.thread.joinable())
            acceptor.thread.join();
        closeIfOpen(acceptor.listenFd);
        closeIfOpen(acceptor.wakeFd);
        closeIfOpen(acceptor.kickFd);
    }
}

std::variant<NimboAutomationServer::Request, NimboAutomationResult> NimboAutomationServer::check(const QByteArray &line)
{
    // 1.
    QJsonObject request;
    try {
        request = decode(line);
    } catch (const NimboAutomationFailure &) {
        return NimboAutomationResult::failure(QStringLiteral("invalid_request"), kBusyRequest);
    }
    // 2.
    const QJsonValue toolValue = request.value(QStringLiteral("tool"));
    const NimboAutomationTool *tool = toolValue.isString() ? NimboAutomationTool::find(toolValue.toString()) : nullptr;
    if (!tool)
        return NimboAutomationResult::failure(QStringLiteral("unknown_tool"), QStringLiteral("This automation tool is unavailable."));
    // 3.
    const QJsonValue argumentsValue = request.value(QStringLiteral("arguments"));
    const QJsonObject arguments = argumentsValue.toObject();
    if (request.contains(QStringLiteral("arguments")) && !argumentsValue.isObject())
        return NimboAutomationResult::failure(QStringLiteral("invalid_arguments"),
                                              QStringLiteral("\"arguments\" must be a JSON object."));
    if (const QString problem = tool->problem(arguments); !problem.isEmpty())
        return NimboAutomationResult::failure(QStringLiteral("invalid_arguments"), problem);
    return Request{tool->name, arguments};
}

NimboAutomationServer::NimboAutomationServer(Handler handler)
    : NimboAutomationServer(std::move(handler), Timing())
{
}

NimboAutomationServer::NimboAutomationServer(Handler handler, Timing timing, const QString &temporaryDirectory)
    : m_core(std::make_shared<Core>())
{
    m_core->handler = std::move(handler);
    m_core->timing = timing;
    m_core->temporaryDirectory = temporaryDirectory;
    m_core->mainContext = new QObject;
    m_core->workers.setMaxThreadCount(kMaxClients * 2);
    m_core->turningAway.setMaxThreadCount(kMaxClients * 2);
}

NimboAutomationServer::~NimboAutomationServer()
{
    stop();
    {
        std::lock_guard lock(m_core->mutex);
        m_core->closed = true;
    }
    m_core->workers.waitForDone();
    m_core->turningAway.waitForDone();
}

void NimboAutomationServer::start()
{
    m_core->startListening(m_core);
}

void NimboAutomationServer::stop()
{
    std::vector<std::shared_ptr<Connection>> lingering;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->stopListening();
        lingering.swap(m_core->toLinger);
    }
    // Closing takes the state lock.
    lingering.clear();
    m_core->joinRetired();
}

bool NimboAutomationServer::isListening() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->listener.has_value();
}

QUuid NimboAutomationServer::identifier() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->listener ? m_core->listener->identifier : QUuid();
}

QString NimboAutomationServer::socketPath() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->listener ? m_core->listener->path : QString();
}

int NimboAutomationServer::clientCount() const
{
    std::lock_guard lock(m_core->mutex);
    return int(m_core->clients.size());
}

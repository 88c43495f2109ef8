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
    bool closed = false;

    QThreadPool workers;

    ~Core()
    {
        if (mainContext)
            mainContext->deleteLater();
    }

    void startListening(const std::shared_ptr<Core> &self);
    // Caller holds `mutex`.
    void stopListening();
    // Caller holds `mutex`. The connections holding a place: accepted into
    // one (or given one) and not yet answered or put out.
    int placesTaken() const;
    int waitingForAPlace() const;
    // A connection that found every place taken has sent its request: it
    // takes the place of the oldest one that has sent nothing yet. False
    // when every place is held by a request.
    bool givePlace(Connection *caller);
    void joinRetired();
    void acceptClients(int listenFd, const QUuid &identifier, const std::shared_ptr<Core> &self);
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
            std::lock_guard lock(owner->mutex);
            answered = true;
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
    std::atomic<bool> heard{false};  // its request has begun to arrive
    // Under the state lock.
    bool placed;
    bool answered = false;
    bool putOut = false;  // shut down to make room for a caller with a request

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

void reply(const std::shared_ptr<Connection> &connection, const NimboAutomationResult &result, const Core &core)
{
    try {
        writeMessage(result.object(), connection->fd, deadlineAfter(core.timing.write));
    } catch (const NimboAutomationFailure &failure) {
        if (failure.is(NimboAutomationError::messageTooLarge)) {
            const NimboAutomationResult fallback = NimboAutomationResult::failure(
                QStringLiteral("response_too_large"), QStringLiteral("The response exceeds the automation size limit."));
            try {
                writeMessage(fallback.object(), connection->fd, deadlineAfter(core.timing.fallbackWrite));
            } catch (const NimboAutomationFailure &) {
            }
        }
    }
    connection->answer();
    connection->close();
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
    // that its schema accepts.
    const Deadline readDeadline = deadlineAfter(core->timing.read);
    bool placed;
    {
        std::lock_guard lock(core->mutex);
        placed = connection->placed;
    }
    if (!placed) {
        // Every place was taken when it came: it gets one only for a request
        // sent at once, in place of a connection that has sent nothing.
        bool sent = true;
        try {
            awaitIO(connection->fd, kReadable, std::min(readDeadline, deadlineAfter(NimboAutomationServer::kWaitForAPlace)));
        } catch (const NimboAutomationFailure &) {
            sent = false;
        }
        std::lock_guard lock(core->mutex);
        if (!sent || !core->givePlace(connection.get()))
            return;  // closed without a reply once the last copy goes
    }
    std::variant<NimboAutomationServer::Request, NimboAutomationResult> checked;
    try {
        try {
            awaitIO(connection->fd, kReadable, readDeadline);
        } catch (const NimboAutomationFailure &) {
        }
        connection->heard = true;
        checked = NimboAutomationServer::check(readMessage(connection->fd, readDeadline));
    } catch (const NimboAutomationFailure &) {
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
                finish(weakCore, connection,
                       NimboAutomationResult::failure(QStringLiteral("timeout"), QStringLiteral("Nimbrella is busy. Try again.")));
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

void acceptLoop(std::weak_ptr<Core> weakCore, int listenFd, int wakeFd, QUuid identifier)
{
    for (;;) {
        pollfd entries[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int result = ::poll(entries, 2, -1);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (entries[1].revents)
            break;
        if (entries[0].revents) {
            std::shared_ptr<Core> core = weakCore.lock();
            if (!core)
                break;
            core->acceptClients(listenFd, identifier, core);
        }
    }
}

} // namespace

int Core::placesTaken() const
{
    return int(std::count_if(clients.cbegin(), clients.cend(), [](const auto &entry) {
        const Connection *c = entry.second;
        return c->placed && !c->answered && !c->putOut;
    }));
}

int Core::waitingForAPlace() const
{
    return int(std::count_if(clients.cbegin(), clients.cend(), [](const auto &entry) { return !entry.second->placed; }));
}

bool Core::givePlace(Connection *caller)
{
    if (placesTaken() < kMaxClients) {
        caller->placed = true;
        return true;
    }
    // A caller sends its request the moment it has connected; one accepted
    // only a moment ago may be about to.
    const Clock::time_point acceptedLongAgo = Clock::now() - NimboAutomationServer::kSilenceBeforePuttingOut;
    Connection *silent = nullptr;
    for (const auto &[fd, c] : clients) {
        if (!c->placed || c->answered || c->putOut || c->heard || c->acceptedAt > acceptedLongAgo)
            continue;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 0) != 0)
            continue;  // its request is there, not read yet
        if (!silent || c->acceptedAt < silent->acceptedAt)
            silent = c;
    }
    if (!silent)
        return false;
    // Its read fails at once, and its own reply step closes it.
    silent->putOut = true;
    ::shutdown(silent->fd, SHUT_RDWR);
    caller->placed = true;
    return true;
}

void Core::acceptClients(int listenFd, const QUuid &identifier, const std::shared_ptr<Core> &self)
{
    std::lock_guard lock(mutex);
    if (!listener || listener->identifier != identifier)
        return;
    for (int i = 0; i < kAcceptsPerEvent; ++i) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // Beyond the places, a connection waits a moment for its request
        // (see handle); beyond those waiting too, it is closed at once.
        const bool placed = placesTaken() < kMaxClients;
        if (!placed && waitingForAPlace() >= kMaxWaiting) {
            ::close(fd);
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
        auto connection = std::make_shared<Connection>(fd, self, identifier, placed);
        clients.emplace(fd, connection.get());
        std::weak_ptr<Core> weakCore = self;
        // No copy stays here: dropping the last one under the lock would
        // deadlock in the connection's close.
        workers.start([weakCore, connection = std::move(connection), identifier]() mutable {
            handle(weakCore, connection, identifier);
            connection.reset();
        });
    }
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
    if (wakeFd < 0) {
        closeIfOpen(listenFd);
        ::unlink(socketPath.constData());
        closeIfOpen(lockFd);
        throw NimboAutomationFailure(NimboAutomationError::socketFailure);
    }
    Listener fresh;
    fresh.acceptor.listenFd = listenFd;
    fresh.acceptor.wakeFd = wakeFd;
    fresh.lockFd = lockFd;
    fresh.path = where.socketPath;
    fresh.identifier = QUuid::createUuid();
    // 12.
    fresh.acceptor.thread = std::thread(acceptLoop, std::weak_ptr<Core>(self), listenFd, wakeFd, fresh.identifier);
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
    m_core->workers.setMaxThreadCount(kMaxClients * 2 + kMaxWaiting);
}

NimboAutomationServer::~NimboAutomationServer()
{
    stop();
    {
        std::lock_guard lock(m_core->mutex);
        m_core->closed = true;
    }
    m_core->workers.waitForDone();
}

void NimboAutomationServer::start()
{
    m_core->startListening(m_core);
}

void NimboAutomationServer::stop()
{
    {
        std::lock_guard lock(m_core->mutex);
        m_core->stopListening();
    }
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
    return m_core->placesTaken();
}

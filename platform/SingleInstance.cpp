#include "platform/SingleInstance.h"

#include "platform/AppPaths.h"
#include "platform/LockFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kReopenRequest = QByteArrayLiteral("reopen\n");
const QByteArray kAccepted = QByteArrayLiteral("ok\n");
constexpr qsizetype kMaxRequestBytes = 64;
// A client that connects and says nothing is dropped after this.
constexpr int kClientIdleMs = 2000;

bool peerIsSameUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

QString errnoText() { return QString::fromLocal8Bit(strerror(errno)); }

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : SingleInstance(AppPaths::runtime().isEmpty()
                         ? QString()
                         : AppPaths::runtime() + QLatin1Char('/') + QLatin1String(AppPaths::kBundleIdentifier),
                     parent)
{
}

SingleInstance::SingleInstance(const QString &directory, QObject *parent)
    : QObject(parent)
    , m_directory(directory)
{
}

SingleInstance::~SingleInstance()
{
    // Close the socket before the lock goes, so that a launch that wins the
    // lock next never finds a live socket of ours.
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPath() const { return m_directory + QStringLiteral("/instance.socket"); }
QString SingleInstance::lockPath() const { return m_directory + QStringLiteral("/instance.lock"); }

SingleInstance::Outcome SingleInstance::claim(int timeoutMs)
{
    if (m_directory.isEmpty()) {
        m_error = QStringLiteral("XDG_RUNTIME_DIR is not set; another running instance cannot be detected.");
        return Outcome::Unavailable;
    }
    if (!prepareDirectory())
        return Outcome::Failed;

    // The running instance may be between taking the lock and listening, or
    // may be quitting: keep trying both ways until the deadline.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (tryBecomePrimary())
            return listen() ? Outcome::Primary : Outcome::Failed;
        if (tryHandOver(int(qMax<qint64>(deadline.remainingTime(), 0))))
            return Outcome::HandedOver;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    m_error = QStringLiteral("Another instance holds %1 but does not answer on %2.").arg(lockPath(), socketPath());
    return Outcome::Failed;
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
    if (!lock->isLocked())
        return false;
    m_lock = std::move(lock);
    return true;
}

bool SingleInstance::listen()
{
    // Holding the lock, any socket file left here belongs to an instance
    // that is gone.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_error = QStringLiteral("Cannot listen on %1: %2").arg(socketPath(), m_server->errorString());
        delete m_server;
        m_server = nullptr;
        m_lock.reset();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

bool SingleInstance::tryHandOver(int timeoutMs)
{
    const QDeadlineTimer deadline(qMax(timeoutMs, 1));
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(int(qMin<qint64>(deadline.remainingTime(), 500))))
        return false;
    if (!peerIsSameUser(socket.socketDescriptor())) {
        m_error = QStringLiteral("%1 is served by another user.").arg(socketPath());
        return false;
    }
    socket.write(kReopenRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < kMaxRequestBytes) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.read(kMaxRequestBytes - answer.size());
    }
    return answer == kAccepted;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onClientReadable(socket); });
        QTimer::singleShot(kClientIdleMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable())
            onClientReadable(socket);
    }
}

void SingleInstance::onClientReadable(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray request = socket->readLine(kMaxRequestBytes + 1);
    if (request != kReopenRequest) {
        socket->abort();
        return;
    }
    // Answer before reopening: the reopen may keep this thread busy (or end
    // the instance) before the event loop would send a buffered answer, and
    // the waiting launch would then report that nobody answered.
    socket->write(kAccepted);
    socket->flush();
    socket->disconnectFromServer();
    emit reopenRequested();
}

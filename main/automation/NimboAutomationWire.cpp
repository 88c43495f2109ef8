/*
 * Moves JSON messages over a descriptor, one compact object per line, and finds the folder where
 * both ends meet. endpoint derives the folder from the runtime path, creates it on request and
 * hands it out only after ownershipProblem has found nothing to object to. An outgoing object goes
 * through encode inside writeMessage; incoming bytes go through LineReader, directly or by way of
 * readMessage, and the caller then passes the line to decode. A deadline is one fixed instant
 * shared by all waits of a message, so a peer that trickles bytes does not extend it.
 */
#include "main/automation/NimboAutomationWire.h"
#include "platform/JsonProblem.h"

#include "platform/AppPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace NimboAutomationWire {

namespace {

// Being noreturn matters in awaitIO: its timeout case has no break and relies on this throw to
// stay out of the failed case.
[[noreturn]] void fail(NimboAutomationError error)
{
    throw NimboAutomationFailure(error);
}

// Walks arrays and objects recursively, so one bad number at any depth rejects the whole value.
// Empty containers pass, and an undefined value fails because JSON has no form for it.
bool finiteEverywhere(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array:
        for (const QJsonValue &element : value.toArray())
            if (!finiteEverywhere(element))
                return false;
        return true;
    case QJsonValue::Object:
        for (const QJsonValue &element : value.toObject())
            if (!finiteEverywhere(element))
                return false;
        return true;
    case QJsonValue::Undefined:
        return false;
    default:
        return true;
    }
}

// What is wrong with a message that is no JSON.
QString jsonProblem(const QByteArray &bytes, const QJsonParseError &error)
{
    // Trimmed only to choose the wording: a message of blanks counts as empty, and leading blanks
    // do not hide an opening brace or bracket. The parser has already run on the untrimmed bytes.
    const QByteArray text = bytes.trimmed();
    if (text.isEmpty())
        return QStringLiteral("The message is empty. ") + errorDescription(NimboAutomationError::invalidMessage);
    if (!text.startsWith('{') && !text.startsWith('['))
        return QStringLiteral("The message is not a JSON object: it does not start with \"{\". ")
            + errorDescription(NimboAutomationError::invalidMessage);
    return QStringLiteral("The message is not valid JSON: %1. ").arg(JsonProblem::describe(error))
        + errorDescription(NimboAutomationError::invalidMessage);
}

} // namespace

QString fileKind(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return QStringLiteral("a directory");
    case S_IFREG:
        return QStringLiteral("a regular file");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFLNK:
        return QStringLiteral("a symbolic link");
    case S_IFIFO:
        return QStringLiteral("a named pipe");
    default:
        return QStringLiteral("a device");
    }
}

namespace {
QString endpointFolder(const QString &temporaryDirectory)
{
    // The separator is added only when missing, so "/run/x" and "/run/x/" both give
    // "/run/x/nimbrella-ipc-v1".
    QString directory = temporaryDirectory;
    if (!directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    return directory + QStringLiteral("nimbrella-ipc-v1");
}
} // namespace

bool endpointAbsent(const QString &temporaryDirectory)
{
    const QString runtime = temporaryDirectory.isEmpty() ? AppPaths::runtime() : temporaryDirectory;
    if (!runtime.startsWith(QLatin1Char('/')))
        return false;
    struct stat info{};
    // Only ENOENT counts as absent. A folder that exists but is unsuitable, or one that lstat may
    // not reach, gives false, so callers can tell "nobody serves" from "something is wrong".
    return ::lstat(endpointFolder(runtime).toUtf8().constData(), &info) != 0 && errno == ENOENT;
}

Endpoint endpoint(bool create)
{
    return endpoint(create, AppPaths::runtime());
}

Endpoint endpoint(bool create, const QString &temporaryDirectory)
{
    // A relative path is refused because it would depend on the working directory, and the two
    // ends could then end up in different folders.
    if (temporaryDirectory.size() < 1 || !temporaryDirectory.startsWith(QLatin1Char('/')))
        throw NimboAutomationFailure::because(
            NimboAutomationError::invalidEndpoint,
            (AppPaths::runtimeNotice().isEmpty() ? QStringLiteral("no runtime folder") : AppPaths::runtimeNotice())
                + QLatin1Char('.'));
    const QString directory = endpointFolder(temporaryDirectory);

    if (create) {
        const QByteArray native = directory.toUtf8();
        // EEXIST is no failure here, since the folder normally survives from an earlier run. It
        // proves nothing about what already stands at that path, which is why the ownership check
        // below runs in either case.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw NimboAutomationFailure::because(
                NimboAutomationError::invalidEndpoint,
                QStringLiteral("%1 cannot be created: %2.").arg(directory, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (const QString problem = ownershipProblem(directory, S_IFDIR); !problem.isEmpty())
        throw NimboAutomationFailure::because(NimboAutomationError::invalidEndpoint, problem);
    return {directory, directory + QStringLiteral("/local.sock")};
}

bool owned(const QString &path, mode_t type)
{
    struct stat info{};
    // lstat examines a symbolic link itself, so a link to a suitable file has type S_IFLNK and
    // fails the type test.
    if (::lstat(path.toUtf8().constData(), &info) != 0)
        return false;
    return info.st_uid == ::geteuid() && (info.st_mode & S_IFMT) == type && (info.st_mode & 077) == 0;
}

QString ownershipProblem(const QString &path, mode_t type)
{
    struct stat info{};
    if (::lstat(path.toUtf8().constData(), &info) != 0)
        return QStringLiteral("%1 cannot be read: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    // Type, owner and mode are tested in this order and the first mismatch is reported. The
    // conditions match those of owned; a change to one belongs in the other as well.
    if ((info.st_mode & S_IFMT) != type)
        return QStringLiteral("%1 is %2, not %3.").arg(path, fileKind(info.st_mode), fileKind(type));
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to user %2, not to user %3.").arg(path).arg(info.st_uid).arg(::geteuid());
    // The mask 077 covers all group and other bits, so 0700 and 0600 pass while 0750 fails. The
    // message prints the mode as four octal digits, for example "0750".
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to group or others (mode %2).").arg(path).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

Address address(const QString &path)
{
    const std::optional<Address> result = UnixSocket::address(path);
    if (!result)
        fail(NimboAutomationError::invalidEndpoint);
    return *result;
}

void configureSocket(int fd)
{
    if (!UnixSocket::configure(fd))
        fail(NimboAutomationError::socketFailure);
}

void awaitIO(int fd, short events, Deadline deadline)
{
    switch (UnixSocket::await(fd, events, deadline)) {
    case UnixSocket::Wait::ready:
        return;
    case UnixSocket::Wait::timeout:
        fail(NimboAutomationError::timeout);
    case UnixSocket::Wait::failed:
        fail(NimboAutomationError::socketFailure);
    }
}

std::optional<QByteArray> LineReader::next(std::optional<Deadline> deadline)
{
    // Bytes kept from an earlier call are searched first, so a line that has already arrived is
    // returned without a read or a look at the deadline.
    qsizetype end = buffer.indexOf('\n');
    while (end < 0) {
        // Checked before each read, so a peer that never sends a line feed cannot grow the buffer
        // without end: it holds at most 65536 + 4096 = 69632 bytes.
        if (buffer.size() > kMessageLimit)
            fail(NimboAutomationError::messageTooLarge);
        if (deadline)
            awaitIO(fd, kReadable, *deadline);
        char chunk[kReadChunk];
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0) {
            // The older bytes are known to hold no line feed, so the search resumes at the first
            // new byte instead of rescanning the buffer for each chunk.
            const qsizetype searchFrom = buffer.size();
            buffer.append(chunk, qsizetype(count));
            end = buffer.indexOf('\n', searchFrom);
            continue;
        }
        if (count == 0) {
            // End of stream is clean only between lines. Leftover bytes without a line feed are a
            // truncated message and fail instead of being returned as a line.
            if (buffer.isEmpty())
                return std::nullopt;
            fail(NimboAutomationError::invalidMessage);
        }
        // A Unix socket reports a reset when its peer closed with our bytes unread.
        if (errno == ECONNRESET)
            fail(NimboAutomationError::notDelivered);
        // Interruptions and "nothing to read yet" go round the loop again, where awaitIO applies
        // the deadline if there is one.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            fail(NimboAutomationError::socketFailure);
    }
    // The index of the line feed equals the line's length, so 65536 bytes pass and 65537 fail. The
    // test in the loop does not catch a last chunk that both crosses the limit and ends the line.
    if (end > kMessageLimit)
        fail(NimboAutomationError::messageTooLarge);
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    return line;
}

QByteArray readMessage(int fd, Deadline deadline)
{
    // The reader is dropped on return together with any bytes it took in after the first line. A
    // stream carrying several messages needs one LineReader kept across calls.
    LineReader reader(fd);
    std::optional<QByteArray> line = reader.next(deadline);
    if (!line)
        fail(NimboAutomationError::invalidMessage);
    return *line;
}

QJsonObject decode(const QByteArray &bytes)
{
    if (bytes.size() > kMessageLimit)
        fail(NimboAutomationError::messageTooLarge);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw NimboAutomationFailure::json(jsonProblem(bytes, error));
    if (!document.isObject())
        fail(NimboAutomationError::invalidMessage);
    return document.object();
}

QByteArray encode(const QJsonObject &object, qsizetype limit)
{
    // Checked up front because Qt writes infinities and NaN as null, which would change the value
    // silently.
    if (!finiteEverywhere(object))
        fail(NimboAutomationError::invalidMessage);
    // QJsonObject keeps its keys sorted, so the compact form is already the
    // sorted-key form.
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (bytes.size() > limit)
        fail(NimboAutomationError::messageTooLarge);
    return bytes;
}

void writeMessage(const QJsonObject &object, int fd, Deadline deadline)
{
    QByteArray bytes = encode(object, kMessageLimit);
    // The line feed is added after the size check, so an object of exactly 65536 bytes can be
    // sent, and LineReader accepts the same length. JSON escapes line feeds inside strings, so
    // this one is the only one in the message.
    bytes.append('\n');
    qsizetype written = 0;
    // Assumes a socket until send reports ENOTSOCK, then stays with write for the rest of the
    // message, which lets pipes and files be used too. The failed send transferred nothing, so no
    // byte is repeated.
    bool isSocket = true;
    while (written < bytes.size()) {
        awaitIO(fd, kWritable, deadline);
        const char *data = bytes.constData() + written;
        const size_t remaining = size_t(bytes.size() - written);
        ssize_t count = isSocket ? ::send(fd, data, remaining, MSG_NOSIGNAL) : ::write(fd, data, remaining);
        if (count < 0 && isSocket && errno == ENOTSOCK) {
            isSocket = false;
            continue;
        }
        if (count > 0) {
            // A short write moves the start forward: if 3000 of 5000 bytes were taken, the next
            // round offers the last 2000.
            written += count;
            continue;
        }
        if (count == 0)
            fail(NimboAutomationError::socketFailure);
        if (errno == EPIPE || errno == ECONNRESET)
            fail(NimboAutomationError::notDelivered);
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            fail(NimboAutomationError::socketFailure);
    }
}

} // namespace NimboAutomationWire

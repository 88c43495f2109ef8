/*
 * Each request opens its own connection to the socket named by $SWAYSOCK, sends one framed
 * message, reads one framed JSON reply and closes again, so no state is kept between calls. Window
 * lookups fetch the whole tree and search it for this process's id and the window's title; a
 * command goes to a node id found that way earlier. Calls block the calling thread, for about a
 * second at most, and failures come back as an empty optional or false.
 */
#include "platform/linux/wayland/SwayIpc.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWindow>

#include "platform/UnixSocket.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The array also holds a closing NUL, so the message takes 6 bytes of it by count.
constexpr char kMagic[] = "i3-ipc";
constexpr quint32 kRunCommand = 0;
constexpr quint32 kGetTree = 4;
// sway answers at once; a socket that does not is not waited for.
constexpr std::chrono::milliseconds kTimeout{1000};
// A tree of many windows is a few hundred kilobytes.
constexpr quint32 kLargestReply = 64u << 20;

// Writes all of `data` by the deadline.
bool sendAll(int fd, const QByteArray &data, UnixSocket::Deadline deadline)
{
    // A stream socket may accept part of the data: `sent` moves on by what was taken, and the rest
    // is tried again.
    for (qsizetype sent = 0; sent < data.size();) {
        // Without MSG_NOSIGNAL, writing to a socket sway has closed would raise SIGPIPE and by
        // default end the program; this way it is an ordinary error.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        } else if (UnixSocket::await(fd, POLLOUT, deadline) != UnixSocket::Wait::ready) {
            return false;
        }
    }
    return true;
}

// Reads exactly `size` bytes by the deadline.
std::optional<QByteArray> receive(int fd, qsizetype size, UnixSocket::Deadline deadline)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype read = 0; read < size;) {
        const ssize_t n = ::recv(fd, data.data() + read, size_t(size - read), 0);
        if (n > 0) {
            // A reply may arrive in pieces: of 14 bytes, a first read of 10 leaves 4 for the next.
            read += n;
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return std::nullopt;
        } else if (UnixSocket::await(fd, POLLIN, deadline) != UnixSocket::Wait::ready) {
            return std::nullopt;
        }
    }
    return data;
}

// One deadline covers connecting, sending and both reads: if connecting takes 300 ms, 700 ms
// remain for the rest.
std::optional<QJsonValue> request(quint32 type, const QByteArray &payload)
{
    const std::optional<UnixSocket::Address> address = UnixSocket::address(qEnvironmentVariable("SWAYSOCK"));
    if (!address)
        return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    std::optional<QJsonValue> answer;
    // The socket also turns writable when a pending connection fails; the first send then reports
    // it.
    if (UnixSocket::configure(fd)
        && (::connect(fd, reinterpret_cast<const sockaddr *>(&address->address), address->length) == 0
            || (errno == EINPROGRESS && UnixSocket::await(fd, POLLOUT, deadline) == UnixSocket::Wait::ready))) {
        QByteArray message(kMagic, 6);
        // Two 32-bit words in the machine's own byte order follow the magic: payload length, then
        // type. A 20-byte command thus makes a message of 6 + 8 + 20 = 34 bytes.
        const quint32 header[2] = {quint32(payload.size()), type};
        message.append(reinterpret_cast<const char *>(header), sizeof header);
        message.append(payload);
        if (sendAll(fd, message, deadline))
            if (const std::optional<QByteArray> head = receive(fd, 6 + qsizetype(sizeof header), deadline);
                head && head->startsWith(kMagic)) {
                quint32 length = 0;
                // Copied rather than read through a cast, as offset 6 is not aligned for a 32-bit
                // value.
                std::memcpy(&length, head->constData() + 6, sizeof length);
                // Checked before the body's memory is allocated. A length of 0 passes, but an
                // empty body is no JSON and leaves `answer` empty.
                if (length <= kLargestReply)
                    if (const std::optional<QByteArray> body = receive(fd, qsizetype(length), deadline)) {
                        QJsonParseError error;
                        const QJsonDocument document = QJsonDocument::fromJson(*body, &error);
                        if (error.error == QJsonParseError::NoError)
                            answer = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
                    }
            }
    }
    ::close(fd);
    return answer;
}

// Depth first, the node before its children and tiled ones before floating; of two windows with
// the same title, the first met is taken.
std::optional<QJsonObject> find(const QJsonObject &node, qint64 pid, const QString &title)
{
    // Nodes without a pid read as -1, which matches no process.
    if (node.value(QLatin1String("pid")).toInteger(-1) == pid && node.value(QLatin1String("name")).toString() == title)
        return node;
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            if (auto found = find(child.toObject(), pid, title))
                return found;
    return std::nullopt;
}

// The node of the program's mapped window `window` in sway's tree.
std::optional<QJsonObject> nodeFor(const QWindow *window)
{
    if (!window)
        return std::nullopt;
    const std::optional<QJsonValue> tree = request(kGetTree, {});
    if (!tree)
        return std::nullopt;
    return find(tree->toObject(), QCoreApplication::applicationPid(), window->title());
}

} // namespace

bool SwayIpc::isOffered() { return !qEnvironmentVariableIsEmpty("SWAYSOCK"); }

std::optional<qint64> SwayIpc::nodeOf(const QWindow *window)
{
    if (const std::optional<QJsonObject> node = nodeFor(window))
        return node->value(QLatin1String("id")).toInteger();
    return std::nullopt;
}

std::optional<QRect> SwayIpc::frameOf(const QWindow *window)
{
    const std::optional<QJsonObject> node = nodeFor(window);
    if (!node)
        return std::nullopt;
    const QJsonObject rect = node->value(QLatin1String("rect")).toObject();
    const QRect frame(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                      rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt());
    // A missing rect reads as 0 by 0, which is not valid, so it gives none as well.
    return frame.isValid() ? std::optional(frame) : std::nullopt;
}

bool SwayIpc::runOn(qint64 node, const QString &command)
{
    // The node by its number, never by a title: no text of the window's
    // reaches the command.
    const std::optional<QJsonValue> results =
        request(kRunCommand, QStringLiteral("[con_id=%1] %2").arg(node).arg(command).toUtf8());
    if (!results || !results->isArray())
        return false;
    bool all = true;
    // sway answers with one result for each command in the string; a single failure makes the
    // whole false.
    for (const QJsonValue &result : results->toArray())
        all = all && result.toObject().value(QLatin1String("success")).toBool();
    return all;
}

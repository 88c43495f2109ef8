#pragma once

#include "main/automation/NimboAutomationError.h"
#include "platform/UnixSocket.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

// What both ends of local automation share: the per-user socket paths and
// their ownership rule, one-line JSON framing, and reads and writes under a
// deadline. Every operation reports failure by throwing NimboAutomationFailure
// and none closes the descriptor it is given.
namespace NimboAutomationWire {

inline constexpr qsizetype kMessageLimit = 65536;
inline constexpr qsizetype kReadChunk = 4096;
inline constexpr short kReadable = 0x001;  // POLLIN
inline constexpr short kWritable = 0x004;  // POLLOUT

using Clock = std::chrono::steady_clock;
using Deadline = UnixSocket::Deadline;
inline Deadline deadlineAfter(std::chrono::milliseconds duration) { return Clock::now() + duration; }

struct Endpoint
{
    QString directory;
    QString socketPath;
    QString lockPath() const { return directory + QStringLiteral("/listener.lock"); }
};

// "nimbrella-ipc-v1" inside the runtime folder (AppPaths::runtime());
// created with mode 0700 when asked. The folder must be owned by this user
// and closed to others; the failure says what is wrong with it.
Endpoint endpoint(bool create);
Endpoint endpoint(bool create, const QString &temporaryDirectory);
// Whether the endpoint's folder is only absent from a usable runtime folder
// (empty: AppPaths::runtime()), as it is while no Nimbrella serves there.
bool endpointAbsent(const QString &temporaryDirectory = QString());

// The path (not followed when it is a link) is of the given file type
// (S_IFDIR, S_IFREG, S_IFSOCK), owned by the effective user, and gives
// nothing to group or others. Never fails.
bool owned(const QString &path, mode_t type);
// "a directory", "a socket", "a regular file", … for a mode's file type.
QString fileKind(mode_t mode);
// Why the path fails that rule, as a sentence naming the path ("… is a
// directory, not a socket."); empty when it passes.
QString ownershipProblem(const QString &path, mode_t type);

using Address = UnixSocket::Address;
// Fails with invalidEndpoint when the path and its NUL do not fit sun_path.
Address address(const QString &path);

// Non-blocking and close-on-exec (writes use MSG_NOSIGNAL in place of a
// socket option); socketFailure when a setting cannot be applied.
void configureSocket(int fd);
// The peer's user from SO_PEERCRED; none when it cannot be read.
using UnixSocket::peerUser;

// Returns once poll reports anything for the descriptor; timeout at the
// deadline, socketFailure on a poll error.
void awaitIO(int fd, short events, Deadline deadline);

// Reads lines (without their line feed) of at most kMessageLimit bytes and
// keeps what follows a line for the next call. Owned by one caller.
class LineReader
{
public:
    explicit LineReader(int fd) : fd(fd) {}
    // The next line, or nothing at the end of the stream. Without a deadline
    // it blocks in read(). notDelivered when the peer closed with what we
    // sent still unread.
    std::optional<QByteArray> next(std::optional<Deadline> deadline = std::nullopt);

    int fd;
    QByteArray buffer;
};

// One line from a fresh reader; invalidMessage when the stream ends first.
QByteArray readMessage(int fd, Deadline deadline);
// A JSON object of at most kMessageLimit bytes; a parse error carries the
// parser's description, any other top-level value is invalidMessage.
QJsonObject decode(const QByteArray &bytes);
// Compact with sorted keys; invalidMessage for a non-finite number,
// messageTooLarge beyond the limit.
QByteArray encode(const QJsonObject &object, qsizetype limit);
// The encoded object and a line feed, continuing partial writes;
// notDelivered when the peer has closed.
void writeMessage(const QJsonObject &object, int fd, Deadline deadline);

} // namespace NimboAutomationWire

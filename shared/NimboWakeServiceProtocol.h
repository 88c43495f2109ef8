#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <optional>
#include <set>

#include <sys/un.h>

// The one request between the application and the wake daemon, over the
// daemon's Unix socket, one connection per request. The client writes its
// system uptime (`sentAt`) as decimal text and a newline, then the request
// body, a JSON array of the wanted wake dates (seconds since 2001-01-01 UTC),
// and shuts its side down. The daemon answers with an encoded
// NimboWakeReply, or closes without a byte when it refuses.
namespace NimboWakeServiceProtocol {

// Whether this build has wake-ups at all: read by the application and the daemon.
bool supported();

// Where the system's socket unit listens, and the paths the daemon trusts.
QString socketPath();
QString daemonExecutable();
QString daemonUnit();
QString launcherPath();
// The socket the daemon keeps for the console user alone, in `folder`
// (the shared socket's own).
QString consoleSocketPath(const QString &folder, uint uid);

// Dates count seconds from 2001-01-01 UTC: Unix time minus this.
inline constexpr double kUnixToReference = 978307200.0;

inline constexpr qsizetype kMaxRequestBytes = 8192;
inline constexpr qsizetype kMaxDates = 100;
// How far ahead the daemon accepts a date, and the client's own bound, one second inside.
inline constexpr double kMaxSecondsAhead = 31622400.0;
inline constexpr double kClientSecondsAhead = 31622399.0;
// How long ago `sentAt` may lie by the daemon's uptime.
inline constexpr double kFreshness = 30.0;
// The longest `sentAt` line, newline included.
inline constexpr qsizetype kMaxHeaderBytes = 32;
// An answer holds at most the request's dates.
inline constexpr qsizetype kMaxReplyBytes = 16384;
// Accounts below this are the system's own and are not admitted.
inline constexpr uint kFirstUserID = 1000;

// The address of the socket at `path`; none when the path is too long for one.
std::optional<sockaddr_un> socketAddress(const QString &path);

QByteArray encodeDates(const std::set<double> &dates);
// None unless the body is a JSON array of numbers; repeated values collapse.
std::optional<std::set<double>> decodeDates(const QByteArray &body);
std::optional<std::set<double>> decodeDates(const QJsonArray &array);

QByteArray encodeRequest(const QByteArray &body, double sentAt);

// A request as the daemon reads it from the connection.
struct Request
{
    QByteArray body;
    double sentAt = 0;
};
// Splits what the client sent; none when the `sentAt` line is missing,
// too long or not a number. The body's size is checked by the caller.
std::optional<Request> decodeRequest(const QByteArray &received);

} // namespace NimboWakeServiceProtocol

/*
 * Carries tool requests from the command line or an MCP session on standard input to the running
 * application over a Unix socket, and writes JSON replies one per line. run picks the mode from
 * the exact argument list: one request with an exit code, or a loop that feeds lines through a
 * single MCPSession. Both modes use call unless the environment supplies its own forward function.
 * In a session, initialize has to come first, then notifications/initialized, before tools can be
 * listed or called. Lower layers report trouble by throwing NimboAutomationFailure, which is
 * turned here into JSON replies and exit codes.
 */
#include "main/automation/NimboAutomationCLI.h"

#include "main/automation/NimboAutomationTool.h"
#include "main/automation/NimboAutomationWire.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace NimboAutomationWire;

namespace NimboAutomationCLI {

namespace {

const QString kUnavailableMessage = QStringLiteral("Open Nimbrella and enable local automation in Settings.");
// call recognises a connection that was turned away by this exact text, so a change here has to
// match what the application sends or the retry no longer happens.
const QString kBusyMessage = QStringLiteral("Nimbrella is busy. Try again.");
// Offered when a client asks for a protocol version that knownVersions does not list.
const QString kFallbackVersion = QStringLiteral("2025-11-25");
const QString kOldestVersion = QStringLiteral("2025-03-26");

// call also compares a received reply with such an object as a whole, so an extra key or another
// wording makes the two differ.
QJsonObject failureReply(const QString &code, const QString &message)
{
    return QJsonObject{{QStringLiteral("ok"), false},
                       {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QJsonObject unavailable()
{
    return failureReply(QStringLiteral("unavailable"), kUnavailableMessage);
}

// Owns one descriptor, with -1 for none, and closes it on leaving the scope. Copying is deleted
// because two owners would close the same number twice, perhaps after it had been given to another
// file.
class SocketGuard
{
public:
    explicit SocketGuard(int fd) : fd(fd) {}
    SocketGuard(const SocketGuard &) = delete;
    SocketGuard &operator=(const SocketGuard &) = delete;
    ~SocketGuard() { reset(-1); }
    // The old descriptor is closed only after the caller has opened the new one, so for a moment
    // both are open.
    void reset(int other)
    {
        if (fd >= 0)
            ::close(fd);
        fd = other;
    }
    int fd;
};

// Accepts strings and whole numbers in the signed 64-bit range; null, booleans and 1.5 are
// refused. The lower literal is the double just below -2^63, so -2^63 itself passes, while the
// upper one rounds to 2^63 and is excluded.
bool isAllowedId(const QJsonValue &id)
{
    if (id.isString())
        return true;
    if (!id.isDouble())
        return false;
    const double number = id.toDouble();
    return std::isfinite(number) && number == std::trunc(number) && number > -9.223372036854778e18
        && number < 9.223372036854776e18;
}

QJsonObject resultResponse(const QJsonValue &id, const QJsonObject &result)
{
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}};
}

void writeInvalidRequest(const QString &description, int fd)
{
    // A failed write is dropped: there is no other channel to report it on, and the callers return
    // 2 in either case.
    try {
        writeStdout(failureReply(QStringLiteral("invalid_request"), description), fd);
    } catch (const NimboAutomationFailure &) {
    }
}

// The client learns why the session ends before it does: an over-long frame
// or a last frame without its line feed. The id is echoed only when the
// frame is a whole message that carries an acceptable one.
void answerUnreadableFrame(const QByteArray &frame, const NimboAutomationFailure &failure, int fd)
{
    QJsonValue id = QJsonValue::Null;
    // Other failures, such as an over-long frame, leave the id null, because the buffer then holds
    // no whole message to take one from.
    if (failure.is(NimboAutomationError::invalidMessage)) {
        try {
            const QJsonValue candidate = decode(frame).value(QStringLiteral("id"));
            if (isAllowedId(candidate))
                id = candidate;
        } catch (const NimboAutomationFailure &) {
        }
    }
    try {
        writeStdout(MCPSession::error(id, -32700, failure.description()), fd);
    } catch (const NimboAutomationFailure &) {
    }
}

// Exit codes: 0 for a reply whose "ok" is true, 1 for another reply, 2 when the input cannot be
// read or decoded or the output cannot be written. call turns its own failures into replies, so an
// application that is not running gives 1, not 2.
int singleRequest(const QList<QByteArray> &arguments, const Environment &environment)
{
    QJsonObject reply;
    try {
        // 1.
        QByteArray bytes;
        if (arguments.size() == 2) {
            bytes = arguments.at(1);
        } else {
            // Without a second argument the request is the first line of the input; later lines
            // are not used.
            LineReader reader(environment.input);
            std::optional<QByteArray> line;
            try {
                line = reader.next();
            } catch (const NimboAutomationFailure &failure) {
                // A request file without a final line feed ends at the end of the stream.
                if (!failure.is(NimboAutomationError::invalidMessage) || reader.buffer.isEmpty())
                    throw;
                line = reader.buffer;
            }
            // The stream ended without a line, so there is no request to decode.
            if (!line)
                throw NimboAutomationFailure(NimboAutomationError::invalidMessage);
            bytes = *line;
        }
        // 2.
        const QJsonObject request = decode(bytes);
        // 3.
        reply = environment.forward ? environment.forward(request) : call(request);
        // 4.
        writeStdout(reply, environment.output);
    } catch (const NimboAutomationFailure &failure) {
        writeInvalidRequest(failure.description(), environment.output);
        return 2;
    }
    // 5.
    return reply.value(QStringLiteral("ok")) == QJsonValue(true) ? 0 : 1;
}

} // namespace

// A build that does not define NIMBRELLA_VERSION reports "1".
QString applicationVersion()
{
#ifdef NIMBRELLA_VERSION
    return QStringLiteral(NIMBRELLA_VERSION);
#else
    return QStringLiteral("1");
#endif
}

int run(int argc, char **argv)
{
    // Writing to a closed pipe would otherwise kill the process; with the signal ignored, write
    // fails with EPIPE and the code below can still return an exit code.
    std::signal(SIGPIPE, SIG_IGN);
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return run(arguments);
}

// The order of the tests matters: "--automation --help" also fits the general two-argument case
// further down, where "--help" would be decoded as JSON and refused. An empty list, an unknown
// option or a third argument falls through to exit code 2.
int run(const QList<QByteArray> &arguments, const Environment &environment)
{
    // 1.
    if (arguments == QList<QByteArray>{"--mcp"})
        return runMCP(environment);
    // 2.
    if (arguments == QList<QByteArray>{"--automation", "--help"}) {
        try {
            writeStdout(help(), environment.output);
            return 0;
        } catch (const NimboAutomationFailure &) {
            return 1;
        }
    }
    // 3.
    if (!arguments.isEmpty() && arguments.first() == "--automation" && arguments.size() <= 2)
        return singleRequest(arguments, environment);
    // 4.
    writeInvalidRequest(errorDescription(NimboAutomationError::invalidMessage), environment.output);
    return 2;
}

QJsonObject help()
{
    // The names the command line takes; the published "nimbrella_" form is accepted too.
    QJsonArray tools;
    for (const NimboAutomationTool &tool : NimboAutomationTool::all()) {
        QJsonObject described = tool.exposed();
        // Replaces the name that exposed() put there, since insert overwrites an existing key.
        described.insert(QStringLiteral("name"), tool.name);
        tools.append(described);
    }
    return {
        {QStringLiteral("usage"),
         QJsonArray{QStringLiteral("nimbrella --automation '{\"tool\":\"get_status\"}'"),
                    QStringLiteral("nimbrella --automation < request.json"), QStringLiteral("nimbrella --mcp")}},
        {QStringLiteral("tools"), tools},
    };
}

// Sends one request and returns its reply; a NimboAutomationFailure on the way becomes a reply
// with "ok" false. The request is encoded once up front, with the bytes discarded, so that an
// over-long one fails before a socket is opened.
QJsonObject call(const QJsonObject &request, const CallOptions &options)
{
    try {
        // 1.
        encode(request, kMessageLimit);
        // 2.
        const Endpoint where = options.temporaryDirectory.isEmpty() ? endpoint(false) : endpoint(false, options.temporaryDirectory);
        // 3.
        if (!owned(where.socketPath, S_IFSOCK))
            return unavailable();
        // 5.
        const bool slowTool = request.value(QStringLiteral("tool")) == QJsonValue(QStringLiteral("change_brightness_scene"));
        // Fixed once for the whole call: connecting, sending, reading and the pauses between
        // attempts draw on the same time, so a retry does not extend it.
        const Deadline deadline = deadlineAfter(slowTool ? options.brightnessSceneDeadline : options.deadline);
        // 6.
        const Address socketAddress = address(where.socketPath);
        // 4, 7. A full queue of waiting connections, or a server already
        // serving all the clients it takes, which closes the connection with
        // the request unread, means the application runs but is busy:
        // nothing ran, so connecting again is safe.
        const Deadline busyUntil = std::min(deadline, deadlineAfter(options.busyWait));
        std::chrono::milliseconds pause{10};
        // Sleeps before another attempt and tells whether time is left for it. The pause grows 10,
        // 20, 40, 80, 160, then stays at 200 ms, and is captured by reference, so both retry loops
        // share the growth. The sleep is cut to the time remaining, and the clock is read again
        // afterwards.
        const auto pauseUntil = [&pause](Deadline until) {
            const Deadline now = Clock::now();
            if (now >= until)
                return false;
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, until - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(200));
            return Clock::now() < until;
        };
        for (;;) {
            // A new guard for each attempt closes the previous connection before the next one is
            // opened.
            SocketGuard socket(-1);
            int connected;
            for (;;) {
                socket.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
                if (socket.fd < 0)
                    throw NimboAutomationFailure(NimboAutomationError::socketFailure);
                configureSocket(socket.fd);
                connected = ::connect(socket.fd, reinterpret_cast<const sockaddr *>(&socketAddress.address), socketAddress.length);
                // On Linux a non-blocking Unix socket reports a full backlog as EAGAIN. No
                // connection is then under way that could be polled, so the attempt starts again
                // with a new socket.
                if (connected == 0 || errno != EAGAIN)
                    break;
                if (!pauseUntil(busyUntil))
                    return failureReply(QStringLiteral("timeout"), kBusyMessage);
            }
            if (connected != 0) {
                // errno is still the one from connect, as nothing has run since the inner loop
                // ended; a call placed in between could overwrite it.
                if (errno != EINPROGRESS)
                    return unavailable();
                awaitIO(socket.fd, kWritable, deadline);
                // Becoming writable only says that the attempt has finished. SO_ERROR tells how: 0
                // means connected, another value is the error.
                int pending = 0;
                socklen_t length = sizeof pending;
                if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0)
                    return unavailable();
            }
            // 8.
            const std::optional<uid_t> peer = peerUser(socket.fd);
            // The process at the other end has to run as the same effective user. The check stands
            // before writeMessage, so a request does not reach another user's process.
            if (!peer || *peer != ::geteuid())
                return unavailable();
            // 9.
            try {
                writeMessage(request, socket.fd, deadline);
                const QJsonObject reply = decode(readMessage(socket.fd, deadline));
                // Told to try again at once: the program turned this
                // connection away before reading it (a crowd of connections
                // that send nothing came after it), so nothing ran. A
                // program that had no place for the request within its own
                // wait answers only once that wait is over.
                if (reply != failureReply(QStringLiteral("timeout"), kBusyMessage) || !pauseUntil(busyUntil))
                    return reply;
                // pauseUntil has already slept in the condition above, so this skips the second
                // pause at the end of the loop.
                continue;
            } catch (const NimboAutomationFailure &failure) {
                // Only a request known to be undelivered is sent again. After another failure the
                // application may already have acted on it, and a repeat could run the tool twice.
                if (!failure.is(NimboAutomationError::notDelivered))
                    throw;
            }
            // Here the retries may use the whole deadline, not just the shorter busy wait.
            if (!pauseUntil(deadline))
                return failureReply(QStringLiteral("timeout"), kBusyMessage);
        }
    } catch (const NimboAutomationFailure &failure) {
        // 10. A socket folder that is only missing means that Nimbrella does
        // not run with automation on. Without a usable runtime folder, or
        // with a socket folder that is not the user's own, automation stays
        // off however Nimbrella is set: the cause is what helps.
        if (failure.is(NimboAutomationError::invalidEndpoint))
            return endpointAbsent(options.temporaryDirectory) ? unavailable()
                                                              : failureReply(QStringLiteral("unavailable"), failure.description());
        return failureReply(QStringLiteral("connection_failed"), failure.description());
    }
}

// Writes the object and a line feed, which the reader needs to tell replies apart. Encoding comes
// first, so an object that cannot be encoded leaves no partial line behind.
void writeStdout(const QJsonObject &object, int fd)
{
    QByteArray bytes = encode(object, kStdoutLimit);
    bytes.append('\n');
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write may take only part: of 1000 bytes it may accept 600, and the next round then
        // starts at offset 600 with 400 left.
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count > 0) {
            written += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // The descriptor may have been inherited in non-blocking mode. poll waits without a time
        // limit until the reader makes room, instead of spinning.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd entry{fd, POLLOUT, 0};
            ::poll(&entry, 1, -1);
            continue;
        }
        throw NimboAutomationFailure(NimboAutomationError::socketFailure);
    }
}

// Answers lines until the input ends, which returns 0. An unreadable frame or a failed write
// returns 1. The session lives outside the loop because the handshake has to last from one line to
// the next.
int runMCP(const Environment &environment)
{
    const Forward forward = environment.forward ? environment.forward : Forward([](const QJsonObject &request) { return call(request); });
    LineReader reader(environment.input);
    MCPSession session;
    for (;;) {
        // 1.
        std::optional<QByteArray> line;
        try {
            line = reader.next();
        } catch (const NimboAutomationFailure &failure) {
            // These two kinds concern the stream rather than a frame, so there is nothing to
            // answer.
            if (!failure.is(NimboAutomationError::socketFailure) && !failure.is(NimboAutomationError::notDelivered))
                answerUnreadableFrame(reader.buffer, failure, environment.output);
            return 1;
        }
        if (!line)
            return 0;
        // 2., 3.
        std::optional<QJsonObject> response;
        try {
            response = session.receive(decode(*line), forward);
        } catch (const NimboAutomationFailure &) {
            // A complete line with bad JSON does not end the session: the next line still starts
            // at a known place, unlike after a framing failure.
            response = MCPSession::error(QJsonValue::Null, -32700, QStringLiteral("Invalid JSON message."));
        }
        // Notifications get no answer, as JSON-RPC requires.
        if (!response)
            continue;
        try {
            writeStdout(*response, environment.output);
        } catch (const NimboAutomationFailure &) {
            return 1;
        }
    }
}

const QStringList &MCPSession::knownVersions()
{
    static const QStringList versions{QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"), kOldestVersion};
    return versions;
}

QJsonObject MCPSession::error(const QJsonValue &id, int code, const QString &message)
{
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("id"), id},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

// Handles one message and returns its response, or nullopt for a notification. The checks run from
// the envelope inwards, so errors found before the id is accepted carry a null id and later ones
// echo it.
std::optional<QJsonObject> MCPSession::receive(const QJsonObject &message, const Forward &call)
{
    // 4.
    const QJsonValue method = message.value(QStringLiteral("method"));
    if (message.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")) || !method.isString())
        return error(QJsonValue::Null, -32600, QStringLiteral("Invalid JSON-RPC request."));
    const QString name = method.toString();
    // 5.
    if (!message.contains(QStringLiteral("id"))) {
        // Counts only after initialize has set a version. Sent too early, it is dropped without a
        // reply and has to be sent again.
        if (name == QLatin1String("notifications/initialized") && negotiatedVersion)
            isInitialized = true;
        return std::nullopt;
    }
    // 6.
    const QJsonValue id = message.value(QStringLiteral("id"));
    if (!isAllowedId(id))
        return error(QJsonValue::Null, -32600, QStringLiteral("Invalid JSON-RPC request."));
    // 7.
    QJsonObject params;
    if (message.contains(QStringLiteral("params"))) {
        const QJsonValue value = message.value(QStringLiteral("params"));
        // Missing params read as an empty object, but a present value of another type, including
        // an array, is refused.
        if (!value.isObject())
            return error(id, -32602, QStringLiteral("Invalid method parameters."));
        params = value.toObject();
    }
    // 8.
    if (name == QLatin1String("ping"))
        return resultResponse(id, QJsonObject());
    if (name == QLatin1String("initialize")) {
        const QJsonValue requested = params.value(QStringLiteral("protocolVersion"));
        // The version is settled once per session, since callTool shapes its results by it.
        if (negotiatedVersion)
            return error(id, -32602, QStringLiteral("The session is already initialized."));
        if (!requested.isString())
            return error(id, -32602, QStringLiteral("Provide an MCP protocol version to initialize."));
        // A listed version is echoed; "2024-11-05", for example, is answered with "2025-11-25",
        // and the client decides whether to go on.
        negotiatedVersion = knownVersions().contains(requested.toString()) ? requested.toString() : kFallbackVersion;
        return resultResponse(
            id, QJsonObject{
                    {QStringLiteral("protocolVersion"), *negotiatedVersion},
                    {QStringLiteral("capabilities"),
                     QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}}}},
                    {QStringLiteral("serverInfo"),
                     QJsonObject{{QStringLiteral("name"), QStringLiteral("nimbrella")},
                                 {QStringLiteral("title"), QStringLiteral("Nimbrella")},
                                 {QStringLiteral("version"), applicationVersion()}}},
                    {QStringLiteral("instructions"),
                     QStringLiteral("Open Nimbrella and enable local automation in Settings to use these tools.")},
                });
    }
    // ping and initialize stand above this gate because they have to work before the handshake is
    // complete. An unknown method sent too early therefore gets -32002, not -32601.
    if (!isInitialized)
        return error(id, -32002, QStringLiteral("MCP session is not initialized."));
    if (name == QLatin1String("tools/list")) {
        QJsonArray tools;
        for (const NimboAutomationTool &tool : NimboAutomationTool::all())
            tools.append(tool.exposed());
        return resultResponse(id, QJsonObject{{QStringLiteral("tools"), tools}});
    }
    if (name == QLatin1String("tools/call"))
        return callTool(id, params, call);
    return error(id, -32601, QStringLiteral("Unsupported MCP method."));
}

// Only an unknown tool name becomes a JSON-RPC error. A tool that fails still gives a normal
// result, with isError true and the reply as its content.
QJsonObject MCPSession::callTool(const QJsonValue &id, const QJsonObject &params, const Forward &call) const
{
    // 1.
    const QJsonValue nameValue = params.value(QStringLiteral("name"));
    const QString prefix = QLatin1String(NimboAutomationTool::kPublishedPrefix);
    const QString published = nameValue.toString();
    // The published prefix is required here, unlike on the command line: "nimbrella_get_status" is
    // looked up as "get_status", while a bare "get_status" is refused.
    const NimboAutomationTool *tool = nameValue.isString() && published.startsWith(prefix)
        ? NimboAutomationTool::find(published.mid(prefix.size()))
        : nullptr;
    if (!tool)
        return error(id, -32602, QStringLiteral("Unknown Nimbrella tool."));
    // 2.
    const QJsonValue arguments = params.contains(QStringLiteral("arguments")) ? params.value(QStringLiteral("arguments"))
                                                                               : QJsonValue(QJsonObject());
    // 3.
    const QJsonObject reply = call(QJsonObject{{QStringLiteral("tool"), tool->name}, {QStringLiteral("arguments"), arguments}});
    // 4.
    QString text;
    // A reply that cannot be encoded within the limit leaves the text empty, and the result is
    // still returned.
    try {
        text = QString::fromUtf8(encode(reply, kMessageLimit));
    } catch (const NimboAutomationFailure &) {
    }
    QJsonObject result{
        {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}}},
        {QStringLiteral("isError"), reply.value(QStringLiteral("ok")) != QJsonValue(true)},
    };
    // structuredContent entered MCP with 2025-06-18, so a session on the oldest version gets the
    // text alone.
    if (negotiatedVersion != kOldestVersion)
        result.insert(QStringLiteral("structuredContent"), reply);
    return resultResponse(id, result);
}

} // namespace NimboAutomationCLI

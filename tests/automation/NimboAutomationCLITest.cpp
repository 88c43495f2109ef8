/*
 * Checks the path of a tool request from a command line, standard input or an MCP session to the
 * program's socket, and of the reply back. The tests go outward step by step: messages handed
 * straight to an MCPSession, whole runs over pipes, calls over a real socket, and last the built
 * executable as a process of its own. A Forward joins the two halves: recording() keeps the
 * requests and gives a set reply, while call() carries them to a listening server. A session takes
 * tool calls here only after initialize and the initialized notification, so initialized() sends
 * both first. The later tests swap the server for plain listeners that are full or turn calls
 * away, to check how long and how often the bridge tries again.
 */
#include "main/automation/NimboAutomationCLI.h"
#include "main/automation/NimboAutomationServer.h"
#include "main/automation/NimboAutomationTool.h"
#include "main/automation/NimboAutomationWire.h"

#include "AutomationTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace NimboAutomationCLI;
using namespace std::chrono_literals;
using AutomationTest::object;
using AutomationTest::whileServing;

namespace {

// Feeds standard input from bytes and collects standard output.
struct Pipes
{
    // Two threads stand at the far ends of the pipes, so the code under test can read and write
    // from the test's own thread without stalling on a full pipe. They start in the constructor's
    // body, when the members below are already initialized.
    explicit Pipes(const QByteArray &input)
    {
        int in[2], out[2];
        // EXPECT and not ASSERT, because a constructor cannot use the returning form.
        // Close-on-exec keeps the ends out of started processes: a copy of a write end there would
        // hold back the end of input.
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        inputRead = in[0];
        outputRead = out[0];
        outputWrite = out[1];
        // The feeder alone owns the write end of the input. Closing it after the last byte is what
        // lets the reader see the end of its input, also when the input is empty.
        feeder = std::thread([fd = in[1], input] {
            qsizetype done = 0;
            while (done < input.size()) {
                const ssize_t n = ::write(fd, input.constData() + done, size_t(input.size() - done));
                // A write may take only part of the bytes, so the loop goes on from what was taken
                // and gives up on an error.
                if (n <= 0)
                    break;
                done += n;
            }
            ::close(fd);
        });
        // Until finish() has joined this thread, output belongs to it and must not be read
        // elsewhere.
        collector = std::thread([this] {
            char chunk[8192];
            ssize_t n;
            while ((n = ::read(outputRead, chunk, sizeof chunk)) > 0)
                output.append(chunk, n);
        });
    }
    // Waits for the writer side to finish and returns everything written.
    QByteArray finish()
    {
        // The collector's read returns 0 only once the write end is closed, so the close has to
        // come before the join.
        if (outputWrite >= 0)
            ::close(outputWrite);
        // Marks the pipe as finished for the destructor, which would otherwise close the number
        // again and join threads that have already been joined.
        outputWrite = -1;
        // Input larger than a pipe holds must have been read far enough for the rest to fit, or
        // this join waits on a feeder still stuck in write.
        feeder.join();
        collector.join();
        return output;
    }
    // Joins the threads if the test did not ask for the output, since destroying a joinable
    // std::thread ends the program. The read ends are closed only after that, when neither thread
    // can still use them.
    ~Pipes()
    {
        if (outputWrite >= 0)
            finish();
        ::close(inputRead);
        ::close(outputRead);
    }
    // Passes the descriptors by number and keeps their ownership here. It is of use only before
    // finish(), which closes the output.
    Environment environment(Forward forward) const { return Environment{inputRead, outputWrite, std::move(forward)}; }
    // Ends the writing side through finish(), so it comes after the run and only once per Pipes. A
    // line that is no JSON object turns into an empty object, which then fails the comparison in
    // the test.
    QList<QJsonObject> lines()
    {
        QList<QJsonObject> result;
        for (const QByteArray &line : finish().split('\n'))
            if (!line.isEmpty())
                result.append(QJsonDocument::fromJson(line).object());
        return result;
    }

    int inputRead = -1, outputRead = -1, outputWrite = -1;
    std::thread feeder, collector;
    QByteArray output;
};

QJsonObject okReply()
{
    return object(R"({"ok":true,"result":{"mode":"daily"}})");
}

// Keeps the pointer but copies the reply: the list must outlive the Forward, and one list can
// gather the requests of several runs in order.
Forward recording(QList<QJsonObject> *requests, QJsonObject reply = okReply())
{
    return [requests, reply](const QJsonObject &request) {
        requests->append(request);
        return reply;
    };
}

// Builds the expected answer with the session's own error(), so a comparison checks which id, code
// and message were chosen and not the shape of the error object itself.
QJsonObject errorResponse(const QJsonValue &id, int code, const char *message)
{
    return MCPSession::error(id, code, QString::fromUtf8(message));
}

// Takes a session through both steps of the handshake and returns the answer to the first. The
// reply is dereferenced unchecked, as an initialize request has to be answered; the notification
// has no reply to look at.
QJsonObject initialized(MCPSession &session, const char *version = "2025-06-18")
{
    const QJsonObject response = *session.receive(
        QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", QJsonObject{{"protocolVersion", version}}}}, {});
    session.receive(object(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), {});
    return response;
}

} // namespace

TEST(NimboAutomationMCP, HandshakeNegotiatesKnownVersionsOnly)
{
    // A version that is not known is not refused: a client asking for 1999-01-01 is offered
    // 2025-11-25 and may decide for itself whether to go on.
    for (const auto &[asked, agreed] : {std::pair{"2025-11-25", "2025-11-25"}, std::pair{"2025-06-18", "2025-06-18"},
                                        std::pair{"2025-03-26", "2025-03-26"}, std::pair{"1999-01-01", "2025-11-25"}}) {
        MCPSession session;
        const QJsonObject result = initialized(session, asked).value("result").toObject();
        EXPECT_EQ(result.value("protocolVersion").toString(), agreed);
        EXPECT_TRUE(session.isInitialized);
        EXPECT_EQ(result.value("capabilities").toObject(), object(R"({"tools":{"listChanged":false}})"));
        EXPECT_EQ(result.value("serverInfo").toObject().value("name").toString(), "nimbrella");
        EXPECT_EQ(result.value("serverInfo").toObject().value("title").toString(), "Nimbrella");
        EXPECT_EQ(result.value("instructions").toString(), "Open Nimbrella and enable local automation in Settings to use these tools.");
    }
    MCPSession session;
    initialized(session);
    // A second initialize, and one without a version, are refused.
    EXPECT_EQ(session.receive(object(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"), {}),
              errorResponse(2, -32602, "The session is already initialized."));
    // The version is sent as the number 20250618 and not as a string, which counts as none given.
    // The refused request must leave the session as it was, so the notification after it has no
    // effect.
    MCPSession fresh;
    EXPECT_EQ(fresh.receive(object(R"({"jsonrpc":"2.0","id":"x","method":"initialize","params":{"protocolVersion":20250618}})"), {}),
              errorResponse("x", -32602, "Provide an MCP protocol version to initialize."));
    EXPECT_FALSE(fresh.negotiatedVersion);
    // The notification counts only after a version was negotiated.
    EXPECT_FALSE(fresh.receive(object(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), {}));
    EXPECT_FALSE(fresh.isInitialized);
}

TEST(NimboAutomationMCP, ToolListWaitsForTheInitializedNotification)
{
    MCPSession session;
    // The same request is sent three times, before initialize, between initialize and the
    // notification, and after both. Only the third gets the list.
    const QJsonObject list = object(R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})");
    EXPECT_EQ(session.receive(list, {}), errorResponse(5, -32002, "MCP session is not initialized."));
    // A ping is answered even before the handshake, so a client can test the connection at any
    // stage.
    EXPECT_EQ(session.receive(object(R"({"jsonrpc":"2.0","id":6,"method":"ping"})"), {}),
              object(R"({"jsonrpc":"2.0","id":6,"result":{}})"));
    session.receive(object(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"), {});
    EXPECT_EQ(session.receive(list, {}), errorResponse(5, -32002, "MCP session is not initialized."));
    session.receive(object(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), {});

    const QJsonArray tools = session.receive(list, {})->value("result").toObject().value("tools").toArray();
    // The help test further down expects the same number, so adding or removing a tool means
    // changing both. The first and last entries are checked as well, which pins the ends of the
    // list's order.
    ASSERT_EQ(tools.size(), 76);
    EXPECT_EQ(tools.first().toObject(), NimboAutomationTool::all().first().exposed());
    EXPECT_EQ(tools.last().toObject().value("name").toString(), "nimbrella_set_reminders_enabled");
}

// The id in an error depends on how far the message could be accepted. The large id at the end is
// 2^53 + 1, which a double cannot hold: passed through one, it would come back as
// 9007199254740992.
TEST(NimboAutomationMCP, JsonRpcErrors)
{
    MCPSession session;
    initialized(session);
    // A wrong version, method type or id type gives a null id, even where an id of 1 could be
    // read. Once those three are right, later errors carry the caller's id, as with 7 for
    // parameters that are an array.
    struct Case
    {
        const char *message;
        QJsonObject expected;
    } cases[] = {
        {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", errorResponse(QJsonValue::Null, -32600, "Invalid JSON-RPC request.")},
        {R"({"id":1,"method":"ping"})", errorResponse(QJsonValue::Null, -32600, "Invalid JSON-RPC request.")},
        {R"({"jsonrpc":"2.0","id":1,"method":7})", errorResponse(QJsonValue::Null, -32600, "Invalid JSON-RPC request.")},
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", errorResponse(QJsonValue::Null, -32600, "Invalid JSON-RPC request.")},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", errorResponse(QJsonValue::Null, -32600, "Invalid JSON-RPC request.")},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", errorResponse(QJsonValue::Null, -32600, "Invalid JSON-RPC request.")},
        {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", errorResponse(QJsonValue::Null, -32600, "Invalid JSON-RPC request.")},
        {R"({"jsonrpc":"2.0","id":7,"method":"ping","params":[]})", errorResponse(7, -32602, "Invalid method parameters.")},
        {R"({"jsonrpc":"2.0","id":"a","method":"resources/list"})", errorResponse("a", -32601, "Unsupported MCP method.")},
        {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"get_status"}})",
         errorResponse(8, -32602, "Unknown Nimbrella tool.")},
        {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"nimbrella_nothing"}})",
         errorResponse(9, -32602, "Unknown Nimbrella tool.")},
        {R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":7}})", errorResponse(10, -32602, "Unknown Nimbrella tool.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(session.receive(object(c.message), {}), c.expected) << c.message;
    // Notifications, known or not, are never answered.
    EXPECT_FALSE(session.receive(object(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":[]})"), {}));
    // Whole-valued ids are echoed unchanged.
    EXPECT_EQ(session.receive(object(R"({"jsonrpc":"2.0","id":9007199254740993,"method":"ping"})"), {})->value("id").toInteger(),
              9007199254740993LL);
}

TEST(NimboAutomationMCP, ToolCallForwardsAndWrapsTheReply)
{
    MCPSession session;
    initialized(session);
    QList<QJsonObject> requests;
    // The call leaves out its arguments, and the forwarded request still has an empty object for
    // them. The prefix is cut off on the way: nimbrella_get_status becomes get_status.
    const QJsonObject response = *session.receive(
        object(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"nimbrella_get_status"}})"), recording(&requests));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first(), object(R"({"tool":"get_status","arguments":{}})"));
    // The reply travels twice, as JSON text inside content and as an object in structuredContent.
    // isError is the opposite of the reply's "ok".
    EXPECT_EQ(response.value("result").toObject(),
              object(R"({"content":[{"type":"text","text":"{\"ok\":true,\"result\":{\"mode\":\"daily\"}}"}],"isError":false,
                         "structuredContent":{"ok":true,"result":{"mode":"daily"}}})"));

    // Arguments travel unchanged, also when they are not an object.
    const QJsonObject refused = object(R"({"ok":false,"error":{"code":"invalid_arguments","message":"m"}})");
    const QJsonObject failed = *session.receive(
        object(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"nimbrella_set_rest_mode","arguments":[1]}})"),
        recording(&requests, refused));
    // The session does not judge the arguments: the array [1] reaches the server's side as it
    // came, and the refusal there comes back as a tool result with isError set, not as a JSON-RPC
    // error.
    EXPECT_EQ(requests.last(), object(R"({"tool":"set_rest_mode","arguments":[1]})"));
    EXPECT_TRUE(failed.value("result").toObject().value("isError").toBool());
    // A reply without a Boolean "ok" is an error too.
    const QJsonObject odd = *session.receive(object(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"nimbrella_get_status"}})"),
                                             recording(&requests, object(R"({"ok":"true"})")));
    EXPECT_TRUE(odd.value("result").toObject().value("isError").toBool());

    // A session agreed on 2025-03-26 gets its result without structuredContent, so the text in
    // content is all such a client has to read.
    MCPSession oldest;
    initialized(oldest, "2025-03-26");
    const QJsonObject plain = oldest.receive(object(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"nimbrella_get_status"}})"),
                                             recording(&requests))->value("result").toObject();
    EXPECT_TRUE(plain.contains("content"));
    EXPECT_TRUE(plain.contains("isError"));
    EXPECT_FALSE(plain.contains("structuredContent"));
}

TEST(NimboAutomationMCP, ProtocolModeOverStandardInputAndOutput)
{
    QList<QJsonObject> requests;
    // Six lines go in and four answers come out: an error for each of the first two, then the
    // replies to ids 1 and 2. The two notifications add nothing, and a line that cannot be parsed
    // does not end the session.
    Pipes pipes("not json\n"
                "[1]\n"
                R"({"jsonrpc":"2.0","method":"notifications/unknown"})" "\n"
                R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
                R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"nimbrella_get_status","arguments":{}}})" "\n");
    EXPECT_EQ(run({"--mcp"}, pipes.environment(recording(&requests))), 0);
    const QList<QJsonObject> lines = pipes.lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], errorResponse(QJsonValue::Null, -32700, "Invalid JSON message."));
    EXPECT_EQ(lines[1], errorResponse(QJsonValue::Null, -32700, "Invalid JSON message."));
    EXPECT_EQ(lines[2].value("id").toInt(), 1);
    EXPECT_EQ(lines[3].value("result").toObject().value("isError"), QJsonValue(false));
    EXPECT_EQ(requests.size(), 1);

    // Unreadable input ends the session with status 1, after an error that
    // says why (with the frame's id when it can be read).
    const struct
    {
        QByteArray input;
        QJsonValue id;
        const char *message;
    } unreadable[] = {
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", 7, "Send a single JSON object followed by a newline."},
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", QJsonValue::Null, "Send a single JSON object followed by a newline."},
        {R"({"jsonrpc":"2.0","id":7,"meth)", QJsonValue::Null, "Send a single JSON object followed by a newline."},
        {"{\"id\":3,\"x\":\"" + QByteArray(70000, ' ') + "\"}\n", QJsonValue::Null,
         "The local automation message exceeds the size limit."},
        {QByteArray(70000, ' '), QJsonValue::Null, "The local automation message exceeds the size limit."},
    };
    // The error repeats an id only if the unterminated frame is whole JSON with a valid id, as
    // with 7. A frame cut off in the middle, one with id true and one past the size limit get
    // null, although the long one starts with id 3.
    for (const auto &frame : unreadable) {
        // The ping ahead of the bad frame proves that the session was answering, so the status of
        // 1 comes from the frame. No newline is added after the frame, because its absence is what
        // some cases test.
        Pipes pipes(R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n" + frame.input);
        EXPECT_EQ(runMCP(pipes.environment({})), 1);
        const QList<QJsonObject> answers = pipes.lines();
        ASSERT_EQ(answers.size(), 2) << frame.input.left(60).toStdString();
        EXPECT_EQ(answers[0].value("result"), QJsonValue(QJsonObject()));
        EXPECT_EQ(answers[1], errorResponse(frame.id, -32700, frame.message)) << frame.input.left(60).toStdString();
    }
    // Input that ends before any frame has begun is an ordinary end of the session, with status 0,
    // unlike input that ends inside a frame.
    Pipes empty("");
    EXPECT_EQ(runMCP(empty.environment({})), 0);
}

TEST(NimboAutomationBridge, ArgumentShapesAndStatuses)
{
    // Shared by the blocks below. It must still be empty after the help text and the wrong
    // argument shapes, which shows that they forwarded nothing.
    QList<QJsonObject> requests;
    {
        Pipes pipes("");
        EXPECT_EQ(run({"--automation", "--help"}, pipes.environment({})), 0);
        const QJsonObject help = pipes.lines().value(0);
        EXPECT_EQ(help.value("usage").toArray().toVariantList(),
                  (QVariantList{"nimbrella --automation '{\"tool\":\"get_status\"}'", "nimbrella --automation < request.json",
                                "nimbrella --mcp"}));
        const QJsonArray tools = help.value("tools").toArray();
        EXPECT_EQ(tools.size(), 76);
        // Every listed name is one the command line takes, in either form; the
        // descriptions speak of this system.
        static const QRegularExpression foreign(QStringLiteral("macOS|\\bMacs?\\b|Finder|Night Shift"));
        for (const QJsonValue &tool : tools) {
            const QString name = tool.toObject().value("name").toString();
            EXPECT_TRUE(NimboAutomationTool::find(name)) << name.toStdString();
            EXPECT_TRUE(NimboAutomationTool::find(QStringLiteral("nimbrella_") + name)) << name.toStdString();
            const QString description = tool.toObject().value("description").toString();
            EXPECT_FALSE(foreign.match(description).hasMatch()) << name.toStdString() << ": " << description.toStdString();
        }
    }
    for (const QList<QByteArray> &arguments : {QList<QByteArray>{"--automation", "{}", "x"}, QList<QByteArray>{"--mcp", "x"},
                                               QList<QByteArray>{"--other"}, QList<QByteArray>{}}) {
        Pipes pipes("");
        // The statuses tell a script where it went wrong: 2 when no usable request was given, 1
        // when the reply was not ok, 0 when it was.
        EXPECT_EQ(run(arguments, pipes.environment(recording(&requests))), 2);
        EXPECT_EQ(pipes.lines().value(0),
                  object(R"({"ok":false,"error":{"code":"invalid_request","message":"Send a single JSON object followed by a newline."}})"));
    }
    EXPECT_TRUE(requests.isEmpty());
    {
        Pipes pipes("");
        EXPECT_EQ(run({"--automation", R"({"tool":"get_status"})"}, pipes.environment(recording(&requests))), 0);
        EXPECT_EQ(pipes.lines().value(0), okReply());
        EXPECT_EQ(requests.last(), object(R"({"tool":"get_status"})"));
    }
    {
        // Only the first line is the request: the second makes no further call and no further
        // output. The failed reply is still written unchanged, and only the status of 1 marks it.
        Pipes pipes("{\"tool\":\"get_status\"}\nignored\n");
        const QJsonObject failure = object(R"({"ok":false,"error":{"code":"unavailable","message":"m"}})");
        EXPECT_EQ(run({"--automation"}, pipes.environment(recording(&requests, failure))), 1);
        EXPECT_EQ(pipes.lines(), QList<QJsonObject>{failure});
    }
    {
        // A request file that does not end with a line feed.
        Pipes pipes("{\"tool\":\"get_status\"}");
        EXPECT_EQ(run({"--automation"}, pipes.environment(recording(&requests))), 0);
        EXPECT_EQ(pipes.lines().value(0), okReply());
        EXPECT_EQ(requests.last(), object(R"({"tool":"get_status"})"));
    }
    // Nothing at all, an array, and a text past the size limit with and without its newline: each
    // is refused on this side, with status 2 and an answer that can still be parsed.
    for (const QByteArray &input : {QByteArray(""), QByteArray("[]\n"), QByteArray(70000, 'x') + "\n", QByteArray(70000, 'x')}) {
        Pipes pipes(input);
        EXPECT_EQ(run({"--automation"}, pipes.environment(recording(&requests))), 2) << input.left(30).constData();
        EXPECT_EQ(pipes.lines().value(0).value("error").toObject().value("code").toString(), "invalid_request");
    }
    {
        Pipes pipes("");
        EXPECT_EQ(run({"--automation", "{\"tool\":"}, pipes.environment(recording(&requests))), 2);
    }
}

TEST(NimboAutomationBridge, ForwardsOverTheSocketWithDeadlines)
{
    AutomationTest::ShortTemporaryDirectory directory;
    CallOptions options;
    options.temporaryDirectory = directory.path();
    // Chosen around the 600 ms that a slow reply takes below: 200 ms is over before it arrives,
    // while 1500 ms leaves room for it. A change to one of the three must keep that order.
    options.deadline = 200ms;
    options.brightnessSceneDeadline = 1500ms;

    // Nothing listens: "unavailable".
    EXPECT_EQ(call(object(R"({"tool":"get_status"})"), options),
              object(R"({"ok":false,"error":{"code":"unavailable","message":"Open Nimbrella and enable local automation in Settings."}})"));

    // Read by the server's handler through a reference, and switched only between two calls of
    // whileServing, so no request is under way when it changes.
    bool slow = false;
    NimboAutomationServer server(
        [&](const QString &tool, const QJsonObject &arguments, const NimboAutomationServer::Reply &reply) {
            QJsonObject echo{{"tool", tool}, {"arguments", arguments}};
            if (!slow)
                return reply(NimboAutomationResult::success(echo));
            // The late reply comes from a thread of its own, so the handler returns at once. Reply
            // and echo are captured by value because the handler's own are gone by the time the
            // thread wakes.
            std::thread([reply, echo] {
                std::this_thread::sleep_for(600ms);
                reply(NimboAutomationResult::success(echo));
            }).detach();
        },
        NimboAutomationServer::Timing(), directory.path());
    server.start();

    EXPECT_EQ(whileServing([&] { return call(object(R"({"tool":"set_rest_mode","arguments":{"enabled":true}})"), options); }),
              object(R"({"ok":true,"result":{"tool":"set_rest_mode","arguments":{"enabled":true}}})"));

    // Through the protocol: the server's refusal comes back as a tool error.
    MCPSession session;
    initialized(session);
    // Here the session's Forward is call() itself, so the request takes the whole way through the
    // session, the socket and the server. The empty array as arguments is turned down by the
    // server, and its code reaches the client inside structuredContent.
    const QJsonObject refused = whileServing([&] {
        return *session.receive(
            object(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nimbrella_set_rest_mode","arguments":[]}})"),
            [&](const QJsonObject &request) { return call(request, options); });
    });
    EXPECT_TRUE(refused.value("result").toObject().value("isError").toBool());
    EXPECT_EQ(refused.value("result").toObject().value("structuredContent").toObject().value("error").toObject().value("code").toString(),
              "invalid_arguments");

    slow = true;
    // A program that was reached but did not answer in time gives connection_failed, not the
    // unavailable of the first call, where nothing was listening.
    EXPECT_EQ(whileServing([&] { return call(object(R"({"tool":"get_status"})"), options); }),
              object(R"({"ok":false,"error":{"code":"connection_failed","message":"The local automation request timed out."}})"));
    // The brightness scene tool has the longer deadline.
    EXPECT_EQ(whileServing([&] { return call(object(R"({"tool":"change_brightness_scene","arguments":{"action":"restore"}})"), options); })
                  .value("ok"),
              QJsonValue(true));
    // A request that cannot be sent is not sent.
    EXPECT_EQ(call(QJsonObject{{"tool", QString(70000, 'x')}}, options).value("error").toObject().value("code").toString(),
              "connection_failed");
    // Longer than the 600 ms of the detached threads, so that their replies are made while the
    // server still exists. After that the server runs until its last client is gone.
    std::this_thread::sleep_for(700ms);
    AutomationTest::serveUntil([&] { return server.clientCount() == 0; });
}

TEST(NimboAutomationBridge, ExecutableDispatchesBeforeAnyApplicationObject)
{
    const QString executable = QStringLiteral(NIMBRELLA_BINARY_DIR "/main/nimbrella");
    if (!QFileInfo(executable).isExecutable())
        GTEST_SKIP() << "the application is not built";
    AutomationTest::ShortTemporaryDirectory directory;
    NimboAutomationServer server(
        [](const QString &tool, const QJsonObject &, const NimboAutomationServer::Reply &reply) {
            reply(NimboAutomationResult::success({{"tool", tool}}));
        },
        NimboAutomationServer::Timing(), directory.path());
    server.start();

    // No display and no platform plugin: the bridge must not need them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The started process finds the socket through this variable, so it reaches the server of this
    // test and not a program running on the same desktop.
    environment.insert("XDG_RUNTIME_DIR", directory.path());
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "none");
    // The process belongs to the thread that waits for it.
    const auto [finished, exitCode, output] = whileServing([&] {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(executable, {"--automation", R"({"tool":"test_connection","arguments":{"code":"123456"}})"});
        const bool done = process.waitForFinished(10000);
        // The output is read here because the process object ends with the lambda.
        return std::tuple{done, process.exitCode(), process.readAllStandardOutput()};
    });
    ASSERT_TRUE(finished);
    EXPECT_EQ(exitCode, 0);
    // Compares bytes and not parsed JSON: a script gets one compact line that ends in a newline,
    // and nothing else on standard output.
    EXPECT_EQ(output, QByteArray("{\"ok\":true,\"result\":{\"tool\":\"test_connection\"}}\n"));
}

// The bridge is started by scripts and assistants for every request: it runs
// with Qt Core alone, without the GUI libraries or the application module.
TEST(NimboAutomationBridge, BridgeModesLoadNoGuiLibrary)
{
    const QString executable = QStringLiteral(NIMBRELLA_BINARY_DIR "/main/nimbrella");
    if (!QFileInfo(executable).isExecutable())
        GTEST_SKIP() << "the application is not built";
    AutomationTest::ShortTemporaryDirectory directory;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", directory.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    // The protocol mode stays alive as long as its input is open, which leaves time to look at its
    // memory map. A single automation request would have ended by then.
    process.start(executable, {"--mcp"});
    ASSERT_TRUE(process.waitForStarted(10000));
    process.write(R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n");
    QByteArray answer;
    // A read may bring only part of the line, so it collects until the newline. Waiting for the
    // answer also means the process has done its start and one request before the map is read.
    while (!answer.endsWith('\n') && process.waitForReadyRead(10000))
        answer += process.readAllStandardOutput();
    EXPECT_EQ(answer, QByteArray(R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n"));

    QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // Shows that the map was really read and names libraries in this form. Without it, an empty
    // map would pass the checks for absent libraries below.
    EXPECT_TRUE(mapped.contains("libQt6Core"));
    for (const char *library : {"libQt6Gui", "libQt6Widgets", "libQt6DBus", "nimbrella-application"})
        EXPECT_FALSE(mapped.contains(library)) << library;

    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
}

namespace {

// A listener at the bridge's socket whose queue of waiting connections is
// full, as when many clients call at once.
struct BusyListener
{
    explicit BusyListener(const QString &directory)
    {
        const NimboAutomationWire::Endpoint where = NimboAutomationWire::endpoint(true, directory);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        at = NimboAutomationWire::address(where.socketPath);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&at.address), at.length), 0);
        EXPECT_EQ(::chmod(where.socketPath.toUtf8().constData(), 0600), 0);
        // Even with a backlog of 0 Linux lets a connection wait, so the loop below fills the queue
        // instead of counting on a size. The clients do not block: the first connect that fails
        // marks the queue as full, and 64 is only an upper bound.
        EXPECT_EQ(::listen(fd, 0), 0);
        for (int i = 0; i < 64; ++i) {
            const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(client, reinterpret_cast<const sockaddr *>(&at.address), at.length) != 0) {
                ::close(client);
                break;
            }
            waiting.push_back(client);
        }
        // If not even one client could connect, the failure came from the socket and not from a
        // full queue.
        EXPECT_FALSE(waiting.empty());
    }
    // Joins before closing, as the thread still accepts on fd. The thread returns after it has
    // served one caller, so a test that calls drainAfter() must also send a call that stays for
    // its reply.
    ~BusyListener()
    {
        if (server.joinable())
            server.join();
        for (int client : waiting)
            ::close(client);
        ::close(fd);
    }
    // The queue drains after `delay`; the first caller that stays gets `reply`.
    void drainAfter(std::chrono::milliseconds delay, const QJsonObject &reply)
    {
        server = std::thread([this, delay, reply] {
            std::this_thread::sleep_for(delay);
            // The exchange empties the list, so the destructor does not close the same numbers
            // again. From drainAfter() until the join, the list belongs to this thread.
            for (int client : std::exchange(waiting, {}))
                ::close(client);
            for (;;) {
                // Closing a client does not take it out of the queue: accept still returns it, and
                // reading its request then fails. The loop passes over these until a live caller
                // has had its reply.
                const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                try {
                    NimboAutomationWire::readMessage(client, NimboAutomationWire::deadlineAfter(5000ms));
                    NimboAutomationWire::writeMessage(reply, client, NimboAutomationWire::deadlineAfter(5000ms));
                    ::close(client);
                    return;
                } catch (const NimboAutomationFailure &) {
                    ::close(client); // one of the callers that gave up
                }
            }
        });
    }

    int fd = -1;
    NimboAutomationWire::Address at;
    std::vector<int> waiting;
    std::thread server;
};

// One run of the executable in bridge mode; its answer is the last line it writes.
struct BridgeRun
{
    int exitCode = -1;
    QJsonObject answer;
    std::chrono::milliseconds took{};
};

// Runs the executable once with its whole input given ahead and closed. The time includes starting
// the process, so it suits a lower bound better than a tight upper one.
BridgeRun runBridge(const QString &runtime, const QStringList &arguments, const QByteArray &input = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime);
    QProcess process;
    process.setProcessEnvironment(environment);
    const auto started = std::chrono::steady_clock::now();
    process.start(QStringLiteral(NIMBRELLA_BINARY_DIR "/main/nimbrella"), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(20000));
    BridgeRun run;
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    run.exitCode = process.exitCode();
    // Splitting empty output still gives one empty element, so last() is valid and the answer
    // becomes an empty object. In an MCP session the last line is the reply to the last request,
    // the tool call.
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    run.answer = QJsonDocument::fromJson(lines.last()).object();
    return run;
}

// The reply of the application as each bridge mode hands it on.
QJsonObject forwarded(const BridgeRun &run, bool mcp)
{
    return mcp ? run.answer.value("result").toObject().value("structuredContent").toObject() : run.answer;
}

} // namespace

// While the application's queue is full, both bridge modes say that it is
// busy (not that automation is off), after trying again for a moment; when a
// place comes free within that moment, the call gets through.
TEST(NimboAutomationBridge, AFullQueueIsBusyAndTriedAgainBriefly)
{
    if (!QFileInfo(QStringLiteral(NIMBRELLA_BINARY_DIR "/main/nimbrella")).isExecutable())
        GTEST_SKIP() << "the application is not built";
    // The version matters here: forwarded() reads structuredContent, which a session agreed on
    // 2025-03-26 would not have.
    const QByteArray mcpSession = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
                                  R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                                  R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"nimbrella_get_status"}})" "\n";
    const QJsonObject busy = object(R"({"ok":false,"error":{"code":"timeout","message":"Nimbrella is busy. Try again."}})");
    const QJsonObject served = object(R"({"ok":true,"result":{"mode":"daily"}})");
    for (const bool mcp : {false, true}) {
        SCOPED_TRACE(mcp ? "--mcp" : "--automation");
        const QStringList arguments = mcp ? QStringList{"--mcp"} : QStringList{"--automation", R"({"tool":"get_status"})"};
        const QByteArray input = mcp ? mcpSession : QByteArray();
        AutomationTest::ShortTemporaryDirectory directory;
        BusyListener listener(directory.path());

        const BridgeRun refused = runBridge(directory.path(), arguments, input);
        EXPECT_EQ(forwarded(refused, mcp), busy);
        // For an MCP session a busy program is an error within one tool result, so the session
        // itself ends with 0. The single request has only its status to report with and gives 1.
        EXPECT_EQ(refused.exitCode, mcp ? 0 : 1);
        // The lower bound shows that the bridge kept trying for a while and did not give up at the
        // first full queue.
        EXPECT_GE(refused.took, 1500ms);

        // The 300 ms run from here, before the process has even started, and end well within the
        // 1500 ms of trying seen above.
        listener.drainAfter(300ms, served);
        const BridgeRun through = runBridge(directory.path(), arguments, input);
        EXPECT_EQ(forwarded(through, mcp), served);
        EXPECT_EQ(through.exitCode, 0);
    }
}

// A program that turns a call away as soon as it comes ("busy": a crowd of
// connections that send nothing came after it, so nothing ran) is called
// again within the bridge's short wait; one that keeps doing so is busy.
TEST(NimboAutomationBridge, ACallTurnedAwayAtOnceIsMadeAgain)
{
    const QJsonObject busy = object(R"({"ok":false,"error":{"code":"timeout","message":"Nimbrella is busy. Try again."}})");
    const QJsonObject served = object(R"({"ok":true,"result":{"mode":"daily"}})");
    // With 2, the connections counted 0 and 1 are turned away and the third is served, which makes
    // 3 in all. 1000 is meant to outlast the wait, so that the last answer is still busy.
    for (const int turnedAway : {2, 1000}) {
        SCOPED_TRACE(turnedAway);
        AutomationTest::ShortTemporaryDirectory directory;
        const NimboAutomationWire::Endpoint where = NimboAutomationWire::endpoint(true, directory.path());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const NimboAutomationWire::Address at = NimboAutomationWire::address(where.socketPath);
        // The ASSERTs stand before the thread is started: returning from the test with a joinable
        // thread would end the whole program.
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&at.address), at.length), 0);
        ASSERT_EQ(::chmod(where.socketPath.toUtf8().constData(), 0600), 0);
        ASSERT_EQ(::listen(fd, 8), 0);
        std::atomic<int> connections{0};
        std::thread program([&] {
            for (;;) {
                const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                const bool away = connections++ < turnedAway;
                try {
                    // The answer goes out before the request is read, as from a program that turns
                    // calls away on arrival. The request is read afterwards all the same, because
                    // closing a Unix socket with unread bytes can reset the caller before it has
                    // its answer.
                    NimboAutomationWire::writeMessage(away ? busy : served, client, NimboAutomationWire::deadlineAfter(2000ms));
                    NimboAutomationWire::readMessage(client, NimboAutomationWire::deadlineAfter(2000ms));
                } catch (const NimboAutomationFailure &) {
                }
                ::close(client);
            }
        });
        CallOptions options;
        options.temporaryDirectory = directory.path();
        // Well above busyWait, so that in the second case the short wait ends the attempts and not
        // the deadline for the whole request.
        options.deadline = 5000ms;
        options.busyWait = 1000ms;
        const auto started = std::chrono::steady_clock::now();
        const QJsonObject answer = call(object(R"({"tool":"get_status"})"), options);
        const auto took = std::chrono::steady_clock::now() - started;
        ::shutdown(fd, SHUT_RDWR);
        // The shutdown makes the waiting accept4 fail, which is the only way out of the thread's
        // loop. The descriptor is closed after the join, so the thread cannot accept on a number
        // that has been given to something else.
        program.join();
        ::close(fd);
        if (turnedAway == 2) {
            EXPECT_EQ(answer, served);
            EXPECT_EQ(connections.load(), 3);
        } else {
            EXPECT_EQ(answer, busy);
            // Slightly under the busyWait of 1000 ms, as the last attempt may end a little before
            // it. The upper bound stays below the 5000 ms deadline, so a bridge that went on until
            // then would fail.
            EXPECT_GE(took, 900ms);
            EXPECT_LT(took, 4000ms) << "called again past the short wait";
        }
    }
}

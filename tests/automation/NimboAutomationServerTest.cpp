/*
 * Runs the automation server against real Unix sockets in a temporary folder and checks what
 * clients receive, from framing and argument errors to busy, stop, restart and wrong-user cases. A
 * request travels from a client socket through the server's checks to the handler on the main
 * thread, and the handler's Reply carries the result back. Since that thread is also the one
 * running the test, blocking client work goes through whileServing, and conditions are awaited
 * with serveUntil. The fixture keeps the handler, the result it returns and a record of its last
 * call, which the tests read afterwards. Tests with their own handler set it before they build the
 * server meant to use it.
 */
#include "main/automation/NimboAutomationCLI.h"
#include "main/automation/NimboAutomationServer.h"
#include "main/automation/NimboAutomationWire.h"

#include "platform/AppPaths.h"

#include "AutomationTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace NimboAutomationWire;
using namespace std::chrono_literals;
using AutomationTest::object;
using AutomationTest::serveUntil;
using AutomationTest::whileServing;

namespace {

// Short limits keep the timeout tests quick. Tests that depend on one limit override just that
// field, and the silent client test relies on read being 300 ms.
NimboAutomationServer::Timing fastTiming()
{
    NimboAutomationServer::Timing timing;
    timing.read = 300ms;
    timing.start = 2000ms;
    timing.write = 500ms;
    timing.fallbackWrite = 500ms;
    return timing;
}

// A connected client socket, closed at the end.
struct Client
{
    // A failed connect does not throw; it shows only in connected, which a test has to check
    // itself. The socket is blocking, so send and connect may wait.
    explicit Client(const QString &path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const Address target = address(path);
        connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&target.address), target.length) == 0;
    }
    // Closing here ends the connection, so a copy of a Client would close the same descriptor
    // twice. Collections of clients therefore hold them by unique_ptr.
    ~Client()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // MSG_NOSIGNAL turns a write to a connection the server has already closed into a failed
    // assertion instead of a SIGPIPE that kills the test program. ASSERT_EQ returns from this
    // method alone, so the calling test goes on after a failure.
    void send(const QByteArray &bytes) { ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size()); }
    // The reply line, or an empty array when the server closed without one.
    QByteArray receive(std::chrono::milliseconds limit = 5000ms)
    {
        // Both outcomes without a reply are kept apart: the text "timeout" means that the
        // connection stayed open and silent, an empty array that reading failed in some other way,
        // such as the server closing. Tests use this to tell a hanging client from a dropped one.
        try {
            return readMessage(fd, deadlineAfter(limit));
        } catch (const NimboAutomationFailure &failure) {
            return failure.is(NimboAutomationError::timeout) ? QByteArray("timeout") : QByteArray();
        }
    }
    int fd = -1;
    bool connected = false;
};

// Sends one line on a fresh connection and decodes the answer. Waiting for the reply directly on
// the main thread would block the handler that has to produce it. A connection closed without a
// reply gives an empty object, so later lookups in it find nothing instead of failing to decode.
QJsonObject request(const QString &path, const QByteArray &line)
{
    return whileServing([&] {
        Client client(path);
        client.send(line);
        const QByteArray reply = client.receive();
        return reply.isEmpty() ? QJsonObject() : decode(reply);
    });
}

// Missing members turn into empty values at each step, so a successful or empty reply gives an
// empty string and not a crash.
QString codeOf(const QJsonObject &reply)
{
    return reply.value("error").toObject().value("code").toString();
}

class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda reads result and hold on every call, so a test can change them between two
        // requests to the same server. It captures the fixture, which outlives the servers because
        // those are locals of the test bodies.
        handler = [this](const QString &tool, const QJsonObject &arguments, const NimboAutomationServer::Reply &reply) {
            // A plain int is enough, as the handler and the test body both run on the main thread.
            ++calls;
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            lastTool = tool;
            lastArguments = arguments;
            // With hold set the request stays running until the test calls held itself, which
            // stands for a tool that takes long.
            if (hold)
                held = reply;
            else
                reply(result);
        };
    }

    std::unique_ptr<NimboAutomationServer> makeServer(NimboAutomationServer::Timing timing = fastTiming())
    {
        return std::make_unique<NimboAutomationServer>(handler, timing, directory.path());
    }
    // Spelled out here and not taken from the server, so that a changed folder or socket name
    // makes the tests fail.
    QString socketPath() const { return directory.path() + "/nimbrella-ipc-v1/local.sock"; }

    // The folder path has to be short because the whole socket path must fit into a Unix socket
    // address.
    AutomationTest::ShortTemporaryDirectory directory;
    NimboAutomationServer::Handler handler;
    NimboAutomationResult result = NimboAutomationResult::success({{"mode", "daily"}});
    bool hold = false;
    NimboAutomationServer::Reply held;
    int calls = 0;
    bool onMainThread = false;
    QString lastTool;
    QJsonObject lastArguments;
};

mode_t modeOf(const QString &path)
{
    // Zeroed first, so a path that does not exist gives mode 0 and fails the S_ISSOCK checks.
    // lstat looks at the entry itself, so a symbolic link to a socket does not count as one.
    struct stat info{};
    ::lstat(path.toUtf8().constData(), &info);
    return info.st_mode;
}

} // namespace

// Covers the whole normal path: private file modes, a successful reply, a failure reply from the
// tool, and the release of the connection afterwards.
TEST_F(ServerTest, AnswersACheckedRequestOnTheMainThread)
{
    auto server = makeServer();
    server->start();
    EXPECT_TRUE(server->isListening());
    EXPECT_TRUE(S_ISSOCK(modeOf(socketPath())));
    EXPECT_EQ(modeOf(socketPath()) & 0777, 0600u);
    EXPECT_EQ(modeOf(directory.path() + "/nimbrella-ipc-v1") & 0777, 0700u);
    EXPECT_EQ(modeOf(directory.path() + "/nimbrella-ipc-v1/listener.lock") & 0777, 0600u);

    // "arguments" left out means the empty object.
    const QJsonObject reply = request(socketPath(), "{\"tool\":\"get_status\"}\n");
    EXPECT_EQ(reply, object(R"({"ok":true,"result":{"mode":"daily"}})"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(lastTool, "get_status");
    EXPECT_TRUE(lastArguments.isEmpty());

    result = NimboAutomationResult::failure("protected_rest", "Restore first.");
    // The unknown member "other" is ignored, while "arguments" reaches the handler unchanged. The
    // line feed is a separate literal because inside the raw string it would be a backslash and an
    // n.
    EXPECT_EQ(request(socketPath(), R"({"tool":"set_rest_mode","arguments":{"enabled":true},"other":1})" "\n"),
              object(R"({"ok":false,"error":{"code":"protected_rest","message":"Restore first."}})"));
    EXPECT_EQ(lastArguments, object(R"({"enabled":true})"));
    // The count is awaited and not compared at once, since a client can have its reply before the
    // server has let go of the connection.
    EXPECT_TRUE(serveUntil([&] { return server->clientCount() == 0; }));
}

TEST_F(ServerTest, RefusesBadRequestsBeforeTheHandler)
{
    auto server = makeServer();
    server->start();
    // The expected code shows which check refuses a line. Broken framing, JSON or UTF-8 gives
    // "invalid_request"; a missing, non-string or differently capitalised tool gives
    // "unknown_tool"; only then are the arguments judged. There null is not the same as leaving
    // them out, the number 1 is not accepted for a boolean, and a name the tool does not know is
    // refused.
    struct Case
    {
        QByteArray line;
        const char *code;
    } cases[] = {
        {"not json\n", "invalid_request"},
        {"[]\n", "invalid_request"},
        {"\n", "invalid_request"},
        {"{\"tool\":\"get_status\"}", "invalid_request"},  // no line feed before the deadline
        {QByteArray(70000, ' ') + "\n", "invalid_request"},
        {"{\"tool\":\"get_\xff\"}\n", "invalid_request"},
        {"{}\n", "unknown_tool"},
        {"{\"tool\":7}\n", "unknown_tool"},
        {"{\"tool\":\"Get_Status\"}\n", "unknown_tool"},
        {"{\"tool\":\"get_status\",\"arguments\":[]}\n", "invalid_arguments"},
        {"{\"tool\":\"get_status\",\"arguments\":null}\n", "invalid_arguments"},
        {"{\"tool\":\"set_rest_mode\",\"arguments\":{\"enabled\":1}}\n", "invalid_arguments"},
        {"{\"tool\":\"get_status\",\"arguments\":{\"x\":true}}\n", "invalid_arguments"},
    };
    for (const Case &c : cases) {
        const QJsonObject reply = request(socketPath(), c.line);
        // Only the first 60 bytes are printed, as one of the lines is 70001 bytes long.
        EXPECT_EQ(codeOf(reply), c.code) << c.line.left(60).constData();
        EXPECT_EQ(reply.value("ok"), QJsonValue(false));
    }
    EXPECT_EQ(request(socketPath(), "{}\n").value("error").toObject().value("message").toString(),
              "This automation tool is unavailable.");
    EXPECT_EQ(calls, 0);
}

TEST_F(ServerTest, SilentClientGetsInvalidRequestAfterTheReadDeadline)
{
    auto server = makeServer();
    server->start();
    // Taken before the client connects, so the measured time includes the server's whole read time
    // and cannot come out shorter than 300 ms by chance.
    const auto started = std::chrono::steady_clock::now();
    const QJsonObject reply = whileServing([&] {
        Client client(socketPath());
        return decode(client.receive());
    });
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(reply, object(R"({"ok":false,"error":{"code":"invalid_request","message":"Send a bounded JSON request followed by a newline."}})"));
}

// Four requests still running hold every place: a fifth that sends its
// request waits for one for the start time and is then told the program is
// busy, with its request read, not reset; one that sends nothing holds no
// place and is answered when its read time ends.
TEST_F(ServerTest, AFifthRequestWhileFourRunIsToldBusy)
{
    // Declared before the server, so the vector outlives it and the handler never writes into a
    // destroyed one. As long as a Reply in it has not been called, its request counts as running.
    std::vector<NimboAutomationServer::Reply> running;
    handler = [&](const QString &, const QJsonObject &, const NimboAutomationServer::Reply &reply) { running.push_back(reply); };
    NimboAutomationServer::Timing timing = fastTiming();
    // The read time is three times the start time so that the two cases below can be told apart: a
    // fifth that sends its request is refused after 500 ms, a silent one not before 1500 ms.
    timing.read = 1500ms;
    timing.start = 500ms;
    auto server = makeServer(timing);
    server->start();
    std::vector<std::unique_ptr<Client>> four;
    for (int i = 0; i < 4; ++i) {
        four.push_back(std::make_unique<Client>(socketPath()));
        four.back()->send("{\"tool\":\"get_status\"}\n");
    }
    // The fifth may connect only once all four requests have reached the handler; before that it
    // could still get a free place.
    ASSERT_TRUE(serveUntil([&] { return running.size() == 4; }));

    struct Case
    {
        bool sends;
        const char *reply;
        std::chrono::milliseconds earliest;
    };
    for (const Case &c : {Case{true, R"({"ok":false,"error":{"code":"timeout","message":"Nimbrella is busy. Try again."}})", 500ms},
                          Case{false, R"({"ok":false,"error":{"code":"invalid_request","message":"Send a bounded JSON request followed by a newline."}})", 1500ms}}) {
        SCOPED_TRACE(c.sends ? "a fifth that sends its request" : "a fifth that sends nothing");
        const auto started = std::chrono::steady_clock::now();
        Client fifth(socketPath());
        ASSERT_TRUE(fifth.connected);
        if (c.sends)
            fifth.send("{\"tool\":\"get_status\"}\n");
        const QByteArray line = whileServing([&] { return fifth.receive(); });
        EXPECT_EQ(decode(line), object(c.reply)) << line.toStdString();
        EXPECT_GE(std::chrono::steady_clock::now() - started, c.earliest);
        // The refused connection must be gone before the next case starts, leaving only the four
        // that are running.
        EXPECT_TRUE(serveUntil([&] { return server->clientCount() == 4; }));
    }

    // The four are still answered.
    for (const NimboAutomationServer::Reply &reply : running)
        reply(result);
    for (const auto &client : four)
        EXPECT_EQ(decode(whileServing([&] { return client->receive(); })).value("ok"), QJsonValue(true));
    // The replacement handler does not touch the counter, so it stays 0 although four requests
    // ran.
    EXPECT_EQ(calls, 0);
}

// Sleeping on the main thread keeps the queued request from being started. The 1000 ms are far
// beyond the 50 ms start time, so the request is already too late when events are delivered again.
TEST_F(ServerTest, RequestThatCannotStartInTimeIsRefused)
{
    NimboAutomationServer::Timing timing = fastTiming();
    timing.start = 50ms;
    auto server = makeServer(timing);
    server->start();
    Client client(socketPath());
    client.send("{\"tool\":\"get_status\"}\n");
    // The main thread is busy well past the start deadline.
    std::this_thread::sleep_for(1000ms);
    const QJsonObject reply = whileServing([&] { return decode(client.receive()); });
    EXPECT_EQ(reply, object(R"({"ok":false,"error":{"code":"timeout","message":"Nimbrella is busy. Try again."}})"));
    EXPECT_EQ(calls, 0);
}

// A request queued before a stop must not run after the next start, even though the same server
// object is listening again by then.
TEST_F(ServerTest, RequestFromAnEarlierListeningPeriodNeverReachesTheHandler)
{
    auto server = makeServer();
    server->start();
    Client client(socketPath());
    client.send("{\"tool\":\"get_status\"}\n");
    // Without delivering main-thread events, so the request can only queue.
    for (int i = 0; i < 500 && server->clientCount() == 0; ++i)
        std::this_thread::sleep_for(2ms);
    // The count rises without any main-thread events, which shows that connections are accepted
    // elsewhere. The loop above gives this at least one second, 500 waits of 2 ms.
    ASSERT_EQ(server->clientCount(), 1);
    std::this_thread::sleep_for(200ms);  // checked and queued for the main thread
    server->stop();
    server->start();
    // It is answered "unavailable", but stopping shut its connection down.
    EXPECT_EQ(whileServing([&] { return client.receive(); }), QByteArray());
    // Delivers whatever is still queued, so that a request from the earlier period would show up
    // in the counter checked next.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(serveUntil([&] { return server->clientCount() == 0; }));
}

// The handler does run here; only its answer is too big. The client gets a complete small failure
// in its place and not a cut-off line that it could not decode.
TEST_F(ServerTest, OversizedResultIsReplacedBySizeFailure)
{
    auto server = makeServer();
    server->start();
    result = NimboAutomationResult::success({{"text", QString(70000, 'x')}});
    EXPECT_EQ(request(socketPath(), "{\"tool\":\"get_status\"}\n"),
              object(R"({"ok":false,"error":{"code":"response_too_large","message":"The response exceeds the automation size limit."}})"));
}

TEST_F(ServerTest, StoppingShutsDownAClientWaitingForALongTool)
{
    auto server = makeServer();
    server->start();
    hold = true;
    Client client(socketPath());
    client.send("{\"tool\":\"get_status\"}\n");
    ASSERT_TRUE(serveUntil([&] { return bool(held); }));
    server->stop();
    // An empty array is the wanted outcome: the connection has ended. "timeout" would mean that
    // the client was left waiting.
    EXPECT_EQ(whileServing([&] { return client.receive(1000ms); }), QByteArray());
    EXPECT_FALSE(QFile::exists(socketPath()));
    // Stopping ends the connection for the client, but the server goes on counting it until the
    // outstanding Reply has been called.
    EXPECT_EQ(server->clientCount(), 1);
    // The late reply is dropped at once, not queued behind the stop, and the
    // connection is released.
    held(NimboAutomationResult::success());
    EXPECT_EQ(server->clientCount(), 0);
    // Calling a Reply a second time has no effect; in particular it does not count the same
    // connection down twice.
    held(NimboAutomationResult::success());
    EXPECT_EQ(server->clientCount(), 0);
}

// A client that reconnects the moment it has read its reply finds its slot
// free again, so sequential clients are never refused.
TEST_F(ServerTest, FourClientsReconnectingAtOnceAreAllAnswered)
{
    auto server = makeServer();
    server->start();
    // As many clients as there are places, so a place released late would show as a refused call.
    // Together they make 4 * 2500 = 10000 calls.
    constexpr int kClients = 4, kRequests = 2500;
    NimboAutomationCLI::CallOptions options;
    options.temporaryDirectory = directory.path();
    const int failures = whileServing(
        [&] {
            // Atomic because all client threads count into it. The options are shared between them
            // too, but are only read.
            std::atomic<int> failed{0};
            std::vector<std::thread> clients;
            for (int c = 0; c < kClients; ++c)
                clients.emplace_back([&] {
                    for (int i = 0; i < kRequests; ++i)
                        if (NimboAutomationCLI::call(object(R"({"tool":"get_status"})"), options).value("ok") != QJsonValue(true))
                            ++failed;
                });
            for (std::thread &client : clients)
                client.join();
            return failed.load();
        },
        120s);
    EXPECT_EQ(failures, 0);
    // The exact number also shows that no call ran its tool twice.
    EXPECT_EQ(calls, kClients * kRequests);
}

// Replies that arrive from other threads while the server stops or is
// released are dropped or written, never written into a released server.
TEST_F(ServerTest, StoppingOrReleasingWhileRepliesAreInFlight)
{
    // Guards pending, and like pending it is declared outside the loop so that it outlives the
    // server of every round.
    std::mutex heldMutex;
    std::vector<NimboAutomationServer::Reply> pending;
    handler = [&](const QString &, const QJsonObject &, const NimboAutomationServer::Reply &reply) {
        std::lock_guard lock(heldMutex);
        pending.push_back(reply);
    };
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        auto server = makeServer();
        server->start();
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < NimboAutomationServer::kMaxClients; ++i) {
            clients.push_back(std::make_unique<Client>(socketPath()));
            clients.back()->send("{\"tool\":\"get_status\"}\n");
        }
        // The race is worth testing only when every client has a request running, so the round
        // waits for all the replies first.
        ASSERT_TRUE(serveUntil([&] {
            std::lock_guard lock(heldMutex);
            return pending.size() == clients.size();
        }));
        std::vector<NimboAutomationServer::Reply> replies;
        {
            std::lock_guard lock(heldMutex);
            // Swapping with the new, empty vector also leaves pending empty, which the size check
            // of the next round depends on.
            replies.swap(pending);
        }
        std::vector<std::thread> repliers;
        // Each thread gets its own copy of the Reply, so clearing the vector later does not affect
        // it.
        for (const NimboAutomationServer::Reply &reply : replies)
            repliers.emplace_back([reply] { reply(NimboAutomationResult::success()); });
        if (round % 2)
            server->stop();
        // The server is released before the threads are joined, on purpose: replies may arrive
        // before, during or after its destruction. Odd rounds stop it first, even rounds go
        // straight to the destructor.
        server.reset();
        for (std::thread &replier : repliers)
            replier.join();
        replies.clear();
        // Each client has its reply or sees the connection end; none hangs.
        for (const auto &client : clients) {
            // An empty line is accepted, since the stop may have won the race. A line that did
            // arrive must be complete and successful.
            const QByteArray line = client->receive(2000ms);
            EXPECT_NE(line, QByteArray("timeout"));
            if (!line.isEmpty()) {
                EXPECT_EQ(decode(line).value("ok"), QJsonValue(true));
            }
        }
    }
}

// Both servers use the same folder, so the second finds the first one in its way and has to say so
// with its own error code.
TEST_F(ServerTest, ASecondServerOfTheUserCannotListen)
{
    auto first = makeServer();
    first->start();
    auto second = makeServer();
    try {
        second->start();
        ADD_FAILURE() << "second server listens";
    } catch (const NimboAutomationFailure &failure) {
        EXPECT_TRUE(failure.is(NimboAutomationError::alreadyRunning));
    }
    EXPECT_FALSE(second->isListening());
    // Destroying the server that was refused must not remove the socket of the one that is
    // listening, which the next two checks confirm.
    second.reset();
    EXPECT_TRUE(S_ISSOCK(modeOf(socketPath())));
    EXPECT_EQ(request(socketPath(), "{\"tool\":\"get_status\"}\n").value("ok"), QJsonValue(true));
}

TEST_F(ServerTest, RestartsCleanlyAndClearsAStaleSocket)
{
    auto server = makeServer();
    server->start();
    // The identifier names one listening period: it stays the same while the server listens, is
    // null after a stop and is a new one after the next start.
    const QUuid firstPeriod = server->identifier();
    server->start();  // listening already: nothing happens
    EXPECT_EQ(server->identifier(), firstPeriod);
    server->stop();
    EXPECT_FALSE(QFile::exists(socketPath()));
    EXPECT_TRUE(server->identifier().isNull());
    // Stopping a stopped server is allowed and does not prevent a later start.
    server->stop();
    server->start();
    EXPECT_NE(server->identifier(), firstPeriod);
    EXPECT_EQ(modeOf(socketPath()) & 0777, 0600u);
    server.reset();

    // A socket left behind by a crash.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const Address target = address(socketPath());
    // Binding creates the socket file, and closing the descriptor does not remove it, so the next
    // start finds a socket that nobody listens on. The bind succeeds only because destroying the
    // server took its own file away; an existing path would be refused.
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr *>(&target.address), target.length), 0);
    ::close(stale);
    ASSERT_TRUE(QFile::exists(socketPath()));
    server = makeServer();
    server->start();
    EXPECT_EQ(request(socketPath(), "{\"tool\":\"get_status\"}\n").value("ok"), QJsonValue(true));
    server.reset();

    // A stale regular file of ours would block automation for good: removed.
    QFile file(socketPath());
    // Opening for writing creates the empty file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    server = makeServer();
    server->start();
    EXPECT_TRUE(S_ISSOCK(modeOf(socketPath())));
    EXPECT_EQ(request(socketPath(), "{\"tool\":\"get_status\"}\n").value("ok"), QJsonValue(true));
    server.reset();

    // Anything else is left alone, and the failure says what is in the way.
    const QByteArray path = socketPath().toUtf8();
    // Each entry pairs the way to put an obstacle at the socket path with the way to take it away.
    // kind is also the wording expected in the error, so the first case looks for the socket path
    // followed by " is a directory".
    const struct
    {
        const char *kind;
        std::function<int()> make, remove;
    } obstacles[] = {
        {"a directory", [&] { return ::mkdir(path.constData(), 0700); }, [&] { return ::rmdir(path.constData()); }},
        {"a named pipe", [&] { return ::mkfifo(path.constData(), 0600); }, [&] { return ::unlink(path.constData()); }},
    };
    for (const auto &obstacle : obstacles) {
        SCOPED_TRACE(obstacle.kind);
        ASSERT_EQ(obstacle.make(), 0);
        server = makeServer();
        try {
            server->start();
            ADD_FAILURE();
        } catch (const NimboAutomationFailure &failure) {
            EXPECT_TRUE(failure.is(NimboAutomationError::invalidEndpoint));
            EXPECT_TRUE(failure.description().contains(socketPath() + " is " + obstacle.kind)) << failure.what();
        }
        EXPECT_FALSE(server->isListening());
        // Removal succeeds only if the obstacle is still there, which proves that the server left
        // it alone. It also frees the path for the next case.
        EXPECT_EQ(obstacle.remove(), 0);
    }
}

// Without $XDG_RUNTIME_DIR both ends meet in the user's own runtime folder,
// provided it is private; a shared folder is never used.
TEST_F(ServerTest, BothEndsFallBackToThePrivateUserRuntimeFolder)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString userFolder = directory.path() + "/user";
    ASSERT_EQ(::mkdir(userFolder.toUtf8().constData(), 0700), 0);
    AppPaths::setUserRuntimeFolder(userFolder);
    // A guard, because a failed ASSERT leaves the test early and later tests need the environment
    // as it was. It is declared before the server, so the server is destroyed first, while the
    // changed settings still apply.
    const auto restore = qScopeGuard([&] {
        AppPaths::setUserRuntimeFolder(QString());
        qputenv("XDG_RUNTIME_DIR", saved);
    });

    // No folder is passed, and the call below gets no options either, so both have to find the
    // same place through AppPaths.
    NimboAutomationServer server(handler, fastTiming());
    server.start();
    EXPECT_EQ(server.socketPath(), userFolder + "/nimbrella-ipc-v1/local.sock");
    const QJsonObject reply = whileServing([] { return NimboAutomationCLI::call(object(R"({"tool":"get_status"})")); });
    EXPECT_EQ(reply.value("ok"), QJsonValue(true));
    server.stop();

    // A per-user folder open to others is not used by either end.
    ASSERT_EQ(::chmod(userFolder.toUtf8().constData(), 0755), 0);
    try {
        server.start();
        ADD_FAILURE();
    } catch (const NimboAutomationFailure &failure) {
        EXPECT_TRUE(failure.is(NimboAutomationError::invalidEndpoint));
        EXPECT_TRUE(failure.description().contains("XDG_RUNTIME_DIR is not set")) << failure.what();
    }
    // Where the server throws, the caller gets an ordinary error reply with the code
    // "unavailable".
    EXPECT_EQ(NimboAutomationCLI::call(object(R"({"tool":"get_status"})")).value("error").toObject().value("code"),
              QJsonValue("unavailable"));
}

TEST(AppPathsRuntime, VariableFirstThenOnlyAPrivateFolderOfTheUser)
{
    // Gives folders whose modes and owner are known, so the rule can be checked without touching
    // the environment.
    AutomationTest::ShortTemporaryDirectory base;
    const QString privateFolder = base.path() + "/private", openFolder = base.path() + "/open",
                  file = base.path() + "/file", link = base.path() + "/link";
    ASSERT_EQ(::mkdir(privateFolder.toUtf8().constData(), 0700), 0);
    ASSERT_EQ(::mkdir(openFolder.toUtf8().constData(), 0700), 0);
    // The mode is set by chmod because the umask can take bits away from the mode given to mkdir.
    ASSERT_EQ(::chmod(openFolder.toUtf8().constData(), 0770), 0);
    // Closing a failed open gives -1, so this one check covers both calls.
    ASSERT_EQ(::close(::open(file.toUtf8().constData(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_EQ(::symlink(privateFolder.toUtf8().constData(), link.toUtf8().constData()), 0);
    // An empty expected path means that no folder is acceptable. The first row shows that a
    // private folder named by the variable wins, and that its trailing slash is dropped. A link is
    // refused even though it leads to a private folder, and a refused variable falls through to
    // the user folder, which must pass the same test.
    const struct
    {
        QString variable, userFolder, expected;
    } cases[] = {
        {privateFolder + "/", openFolder, privateFolder},
        // A variable naming a folder others may enter, or no folder of this
        // user, is held to the same rule as the fallback.
        {openFolder, privateFolder, privateFolder},
        {"/tmp", privateFolder, privateFolder},
        {link, privateFolder, privateFolder},
        {base.path() + "/missing", privateFolder, privateFolder},
        {openFolder, openFolder, ""},
        {"", privateFolder, privateFolder},
        {"relative/dir", privateFolder, privateFolder},
        {"", openFolder, ""},
        {"", file, ""},
        {"", link, ""},
        {"", base.path() + "/missing", ""},
        {"", "/tmp", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppPaths::runtime(c.variable, c.userFolder), c.expected) << c.variable.toStdString() << " " << c.userFolder.toStdString();
}

TEST_F(ServerTest, TooLongSocketPathFailsToStart)
{
    // The added folder takes 101 characters with its slash and the server's own part 28, so the
    // path is 129 characters longer than the base, while a Linux socket address holds 108 bytes.
    // The folder itself is valid and private, which leaves the length as the reason for the
    // failure.
    const QString deep = directory.path() + "/" + QString(100, 'd');
    ASSERT_EQ(::mkdir(deep.toUtf8().constData(), 0700), 0);
    NimboAutomationServer server(handler, fastTiming(), deep);
    try {
        server.start();
        ADD_FAILURE();
    } catch (const NimboAutomationFailure &failure) {
        EXPECT_TRUE(failure.is(NimboAutomationError::invalidEndpoint));
    }
    EXPECT_FALSE(server.isListening());
}

TEST_F(ServerTest, PeerOfAnotherUserIsClosedWithoutAReply)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    auto server = makeServer();
    server->start();
    // Let the other user reach the socket; the server itself checks the peer.
    ::chmod(directory.path().toUtf8().constData(), 0711);
    ::chmod((directory.path() + "/nimbrella-ipc-v1").toUtf8().constData(), 0711);
    ::chmod(socketPath().toUtf8().constData(), 0666);
    // Worked out before the fork, so the child only has to use the finished bytes.
    const Address target = address(socketPath());
    const pid_t child = ::fork();
    // The group is changed before the user, because a process that has given up root may no longer
    // change its group. The exit code tells which step failed: 10 for changing identity, 11 for
    // connecting, 12 for receiving anything but the end of the connection.
    if (child == 0) {
        // No allocation here: the parent has threads.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&target.address), target.length) != 0)
            ::_exit(11);
        // Sending nothing: an accepted peer would get "invalid_request".
        char buffer[64];
        ::_exit(::read(fd, buffer, sizeof buffer) == 0 ? 0 : 12);
    }
    int status = 0;
    // WNOHANG makes this a poll, so the main thread goes on serving while the child runs.
    ASSERT_TRUE(serveUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(calls, 0);
}

// More callers than the server serves at once: each bridge call is tried
// again while the server is full, so all of them are answered, and each tool
// runs once per call.
TEST_F(ServerTest, CallersBeyondTheFourAreAnsweredAfterTheirTurn)
{
    // The tool's delay runs on its own thread, since sleeping here would block the main thread and
    // no second request could start meanwhile. The thread takes a copy of the Reply because the
    // reference is valid only during the call.
    handler = [this](const QString &, const QJsonObject &, const NimboAutomationServer::Reply &reply) {
        ++calls;
        // A tool that takes a moment, so that the four places stay taken.
        std::thread([reply] {
            std::this_thread::sleep_for(20ms);
            reply(NimboAutomationResult::success({{"mode", "daily"}}));
        }).detach();
    };
    auto server = makeServer();
    server->start();
    NimboAutomationCLI::CallOptions options;
    options.temporaryDirectory = directory.path();
    // Four times as many callers as places, with three calls each, makes 48 calls in all.
    constexpr int kCallers = 16;
    const int failures = whileServing([&] {
        std::atomic<int> failed{0};
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i)
            callers.emplace_back([&] {
                for (int round = 0; round < 3; ++round)
                    if (NimboAutomationCLI::call(object(R"({"tool":"get_status"})"), options).value("ok") != QJsonValue(true))
                        ++failed;
            });
        for (std::thread &caller : callers)
            caller.join();
        return failed.load();
    });
    EXPECT_EQ(failures, 0);
    // A request told to try again must not have run already; if it had, the count would exceed 48.
    EXPECT_EQ(calls, kCallers * 3);
}

// Connections that send nothing shut no caller out: they hold no place, so
// calls are answered while more of them than the server keeps reconnect the
// moment they are told to try again, and a call finds the program busy only
// while four requests are running, in the server's own words.
TEST_F(ServerTest, ConnectionsThatSendNothingShutNoCallerOut)
{
    NimboAutomationServer::Timing timing = fastTiming();
    // A connection that sends nothing can thus last longer than a whole call, which has 2000 ms.
    timing.read = 3000ms;
    auto server = makeServer(timing);
    server->start();
    NimboAutomationCLI::CallOptions options;
    options.temporaryDirectory = directory.path();
    options.deadline = 2000ms;

    // More than the server keeps waiting even if its running places are counted in, so some silent
    // connections have to be turned away.
    constexpr int kHolders = NimboAutomationServer::kMaxWaiting + NimboAutomationServer::kMaxClients;
    std::atomic<bool> holding{true};
    std::atomic<int> heldConnections{0};
    std::atomic<int> toldBusy{0};
    std::vector<std::thread> holders;
    for (int i = 0; i < kHolders; ++i)
        holders.emplace_back([&] {
            // Each holder connects, sends nothing and connects again as soon as its connection
            // gets data or ends. Polling in steps of 50 ms lets it notice soon that holding has
            // been cleared.
            while (holding) {
                Client idle(socketPath());
                ++heldConnections;
                pollfd entry{idle.fd, POLLIN, 0};
                while (holding && ::poll(&entry, 1, 50) == 0) {
                }
                if (holding && idle.receive(200ms).contains("busy"))
                    ++toldBusy;
            }
        });
    // Declared after the threads and so run before their vector is destroyed, also when an ASSERT
    // leaves the test early. Destroying a thread that has not been joined would end the program.
    const auto stopHolders = qScopeGuard([&] {
        holding = false;
        for (std::thread &holder : holders)
            holder.join();
    });
    // Every holder counts once per connection, so a total above kHolders means that at least one
    // has come round again and the pressure is on before the calls begin.
    ASSERT_TRUE(serveUntil([&] { return heldConnections.load() > kHolders; }));

    constexpr int kCalls = 40;
    const int answered = whileServing(
        [&] {
            int ok = 0;
            for (int i = 0; i < kCalls; ++i)
                ok += NimboAutomationCLI::call(object(R"({"tool":"get_status"})"), options).value("ok") == QJsonValue(true);
            return ok;
        },
        120s);
    EXPECT_EQ(answered, kCalls);
    EXPECT_EQ(calls, kCalls);
    EXPECT_GT(toldBusy.load(), 0) << "no connection that sent nothing was told to try again";

    // Four running requests do keep a call out, which then says so.
    std::vector<NimboAutomationServer::Reply> running;
    handler = [&](const QString &, const QJsonObject &, const NimboAutomationServer::Reply &reply) { running.push_back(reply); };
    // The first server is still listening, so this one gets a folder of its own. The folder is
    // created only after the object, but before start, which is when the server needs it.
    auto busyServer = std::make_unique<NimboAutomationServer>(handler, timing, directory.path() + "/busy");
    QDir().mkpath(directory.path() + "/busy");
    ::chmod(QFile::encodeName(directory.path() + "/busy").constData(), 0700);
    ASSERT_NO_THROW(busyServer->start());
    options.temporaryDirectory = directory.path() + "/busy";
    // Longer than the 2000 ms start time, so that the server's own busy answer can arrive before
    // the call gives up.
    options.deadline = 5000ms;
    std::vector<std::unique_ptr<Client>> four;
    for (int i = 0; i < NimboAutomationServer::kMaxClients; ++i) {
        four.push_back(std::make_unique<Client>(busyServer->socketPath()));
        four.back()->send("{\"tool\":\"get_status\"}\n");
    }
    ASSERT_TRUE(serveUntil([&] { return running.size() == 4; }));
    const QJsonObject busy = whileServing([&] { return NimboAutomationCLI::call(object(R"({"tool":"get_status"})"), options); });
    EXPECT_EQ(busy, object(R"({"ok":false,"error":{"code":"timeout","message":"Nimbrella is busy. Try again."}})"))
        << QJsonDocument(busy).toJson(QJsonDocument::Compact).toStdString();
    // Answers the four requests while their clients and the server still exist, so none is left
    // running when the test ends.
    for (const NimboAutomationServer::Reply &reply : running)
        reply(result);
}

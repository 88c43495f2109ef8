// The automation socket of the real program under many callers: every
// connection it accepts gets a reply line, connections that send nothing
// keep no caller out, and a request line past the size limit is answered.
#include "main/automation/NimboAutomationServer.h"
#include "support/AutomationProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// What a caller that connects, sends one line and reads the reply saw.
enum class Outcome { answered, busy, refused, reset, noConnection };

struct Tally
{
    std::atomic<int> answered{0}, busy{0}, refused{0}, reset{0}, noConnection{0};
    void add(Outcome outcome)
    {
        switch (outcome) {
        case Outcome::answered: ++answered; break;
        case Outcome::busy: ++busy; break;
        case Outcome::refused: ++refused; break;
        case Outcome::reset: ++reset; break;
        case Outcome::noConnection: ++noConnection; break;
        }
    }
    std::string text() const
    {
        return "answered " + std::to_string(answered) + ", busy " + std::to_string(busy) + ", refused "
            + std::to_string(refused) + ", reset or closed without a reply " + std::to_string(reset)
            + ", not connected " + std::to_string(noConnection);
    }
};

// A connect that does not wait for room in the listen queue fails with
// EAGAIN when the queue is full, as a raw client's would.
int connectTo(const QString &path, bool waiting = true)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (waiting ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = path.toUtf8();
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Blocking, like a script's client: whatever came until the first newline
// or the end; empty after a reset.
QByteArray replyLine(int fd, std::chrono::milliseconds limit = 10s)
{
    QByteArray line;
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (!line.contains('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) <= 0)
            break;
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count < 0 ? QByteArray() : line;
        line.append(buffer, count);
    }
    return line;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t count = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        sent += count;
    }
    return true;
}

Outcome requestOnce(const QString &path, const QByteArray &line, bool waiting = true)
{
    const int fd = connectTo(path, waiting);
    if (fd < 0)
        return Outcome::noConnection;
    const bool sent = sendAll(fd, line);
    const QByteArray reply = replyLine(fd);
    ::close(fd);
    if (!reply.endsWith('\n'))
        return Outcome::reset;
    if (reply.contains("\"ok\":true"))
        return Outcome::answered;
    if (reply.contains("Nimbrella is busy. Try again."))
        return Outcome::busy;
    return sent ? Outcome::refused : Outcome::reset;
}

// Reads every connection's reply line, all at once, until each has one or
// the time is over; closes each connection as it answers or ends.
std::vector<QByteArray> collectReplies(std::vector<int> &fds, std::chrono::milliseconds limit)
{
    std::vector<QByteArray> replies(fds.size());
    size_t complete = 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (complete < fds.size() && std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> entries;
        std::vector<size_t> which;
        for (size_t i = 0; i < fds.size(); ++i)
            if (!replies[i].contains('\n') && fds[i] >= 0) {
                entries.push_back({fds[i], POLLIN, 0});
                which.push_back(i);
            }
        if (::poll(entries.data(), nfds_t(entries.size()), 100) <= 0)
            continue;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (!entries[k].revents)
                continue;
            const size_t i = which[k];
            char buffer[4096];
            const ssize_t count = ::recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0)
                replies[i].append(buffer, count);
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
                ::close(fds[i]);
                fds[i] = -1;
            }
            if (replies[i].contains('\n'))
                ++complete;
        }
    }
    for (int &fd : fds)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    return replies;
}

// What the process has used of the processors so far, from /proc.
double processorSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // Past the name in parentheses: the state, then utime and stime as the
    // 12th and 13th fields.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

int openDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

class ConnectionsProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    void SetUp() override { start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status")); }
    QString socket() const { return runtime.path() + QStringLiteral("/nimbrella-ipc-v1/local.sock"); }
};

const QByteArray kRequest = "{\"tool\":\"get_status\",\"arguments\":{}}\n";

// The figures of a longer run, when asked for: NIMBRELLA_LOAD="kept,requests".
int loadFigure(int which, int otherwise)
{
    const QList<QByteArray> figures = qgetenv("NIMBRELLA_LOAD").split(',');
    return which < figures.size() && figures[which].toInt() > 0 ? figures[which].toInt() : otherwise;
}

} // namespace

// One request per connection, no pause between them, from more callers than
// there are places: none sees its connection reset or closed unanswered.
TEST_F(ConnectionsProcess, EveryConnectionOfManyCallersGetsAReplyLine)
{
    for (const int callers : {4, 8}) {
        SCOPED_TRACE(std::to_string(callers) + " callers");
        constexpr int kRequests = 150;
        Tally tally;
        std::vector<std::thread> threads;
        for (int c = 0; c < callers; ++c)
            threads.emplace_back([&] {
                for (int i = 0; i < kRequests; ++i)
                    tally.add(requestOnce(socket(), kRequest));
            });
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(tally.reset + tally.noConnection + tally.refused, 0) << tally.text();
        EXPECT_EQ(tally.answered + tally.busy, callers * kRequests) << tally.text();
        EXPECT_GT(tally.answered, callers * kRequests / 2) << tally.text();
    }
}

// Raw clients that connect without waiting for room in the listen queue,
// one request after the other: every connect is taken and answered.
TEST_F(ConnectionsProcess, ConnectsThatDoNotWaitAreNeverTurnedAway)
{
    // A burst faster than any accept loop: the listen queue takes them all.
    std::vector<int> burst;
    int turnedAway = 0;
    for (int i = 0; i < 48; ++i) {
        const int fd = connectTo(socket(), false);
        if (fd < 0)
            ++turnedAway;
        else
            burst.push_back(fd);
    }
    EXPECT_EQ(turnedAway, 0) << "of 48 connects at once";
    for (const int fd : burst) {
        EXPECT_TRUE(sendAll(fd, kRequest));
        EXPECT_TRUE(replyLine(fd).endsWith('\n'));
        ::close(fd);
    }

    const int requests = loadFigure(1, 200);
    for (const int callers : {8, 16}) {
        SCOPED_TRACE(std::to_string(callers) + " callers");
        Tally tally;
        std::vector<std::thread> threads;
        for (int c = 0; c < callers; ++c)
            threads.emplace_back([&] {
                for (int i = 0; i < requests; ++i)
                    tally.add(requestOnce(socket(), kRequest, false));
            });
        for (std::thread &thread : threads)
            thread.join();
        std::printf("%d raw callers x %d: %s\n", callers, requests, tally.text().c_str());
        EXPECT_EQ(tally.reset + tally.noConnection + tally.refused, 0) << tally.text();
    }
}

// Callers that connect, send their request and keep the socket open, many
// at once: each gets its reply line soon, the answer or "busy", and a
// turned-away connection holds up no other's reply.
TEST_F(ConnectionsProcess, ConnectionsKeptOpenAfterTheirRequestAllGetAReply)
{
    const int kept = loadFigure(0, 300);
    // All connected first, so that most wait without a request for a
    // while, and past the waiting slots are turned away.
    std::vector<int> fds;
    for (int i = 0; i < kept; ++i) {
        const int fd = connectTo(socket());
        ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
        fds.push_back(fd);
    }
    for (const int fd : fds)
        ASSERT_TRUE(sendAll(fd, kRequest));
    const std::vector<QByteArray> replies = collectReplies(fds, 20s);
    int answered = 0, busy = 0, none = 0;
    for (const QByteArray &reply : replies) {
        if (!reply.contains('\n'))
            ++none;
        else if (reply.contains("\"ok\":true"))
            ++answered;
        else if (reply.contains("Nimbrella is busy. Try again."))
            ++busy;
    }
    std::printf("%d kept connections: answered %d, busy %d, no reply within 20 s %d\n", kept, answered, busy, none);
    EXPECT_EQ(none, 0) << "answered " << answered << ", busy " << busy;
    EXPECT_EQ(answered + busy, kept);
    EXPECT_EQ(call(QStringLiteral("get_status")).value("ok"), true);
}

// Out of descriptors (a limit that allows a few more than the program holds,
// as a desktop's 1,024 does for 1,000 kept connections): while connections
// that send nothing hold the last ones, the accept thread does not spin on
// the queue, and every connection still gets its reply line soon, most of
// them "busy".
TEST_F(ConnectionsProcess, OutOfDescriptorsTheAcceptLoopWaitsAndEveryConnectionIsAnswered)
{
    const qint64 pid = app.processId();
    // Room for 16 connections beside what the program keeps for itself.
    const rlim_t limit = rlim_t(openDescriptors(pid) + NimboAutomationServer::kReservedDescriptors + 16);
    const rlimit lowered{limit, limit};
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, &lowered, nullptr), 0) << std::strerror(errno);
    constexpr int kHolders = 100;
    constexpr int kCallers = 100;
    std::vector<int> fds;
    for (int i = 0; i < kHolders + kCallers; ++i) {
        const int fd = connectTo(socket());
        ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
        // One told to try again already may be closed to it: its reply
        // still waits to be read.
        if (i >= kHolders) {
            sendAll(fd, kRequest);
        }
        fds.push_back(fd);
    }
    // The holders keep their descriptors in the program for its read time.
    std::this_thread::sleep_for(200ms);
    const double before = processorSeconds(pid);
    std::this_thread::sleep_for(1500ms);
    const double used = processorSeconds(pid) - before;
    EXPECT_GE(before, 0);
    EXPECT_LT(used, 0.3) << "seconds of processor time in 1.5 s while out of descriptors";

    const std::vector<QByteArray> replies = collectReplies(fds, 10s);
    int none = 0, callersAnswered = 0;
    for (size_t i = 0; i < replies.size(); ++i) {
        if (!replies[i].contains('\n'))
            ++none;
        else if (i >= size_t(kHolders)
                 && (replies[i].contains("\"ok\":true") || replies[i].contains("Nimbrella is busy. Try again.")))
            ++callersAnswered;
    }
    EXPECT_EQ(none, 0) << "of " << replies.size();
    EXPECT_EQ(callersAnswered, kCallers);
    EXPECT_EQ(call(QStringLiteral("get_status")).value("ok"), true);
}

// More connections that send nothing, and reconnect the moment they are
// answered, than there are places and waiting slots: a caller that sends its
// request is still served.
TEST_F(ConnectionsProcess, IdleHoldersShutNoCallerOut)
{
    constexpr int kHolders = 32;
    std::atomic<bool> holding{true};
    std::vector<std::thread> holders;
    for (int i = 0; i < kHolders; ++i)
        holders.emplace_back([&] {
            while (holding) {
                const int fd = connectTo(socket());
                if (fd < 0) {
                    std::this_thread::sleep_for(5ms);
                    continue;
                }
                pollfd entry{fd, POLLIN, 0};
                while (holding && ::poll(&entry, 1, 50) == 0) {
                }
                ::close(fd);
            }
        });
    std::this_thread::sleep_for(300ms);
    Tally tally;
    for (int i = 0; i < 60; ++i)
        tally.add(requestOnce(socket(), kRequest));
    const QJsonObject bridged = call(QStringLiteral("get_status"));
    holding = false;
    for (std::thread &holder : holders)
        holder.join();
    EXPECT_EQ(tally.answered, 60) << tally.text();
    EXPECT_EQ(bridged.value("ok"), true) << QJsonDocument(bridged).toJson().toStdString();
}

// A request line far past the size limit is read to its end and answered,
// rather than reset under the caller while it still writes.
TEST_F(ConnectionsProcess, ARequestLinePastTheLimitIsAnsweredInvalidRequest)
{
    const int fd = connectTo(socket());
    ASSERT_GE(fd, 0);
    QByteArray line = "{\"tool\":\"set_text\",\"arguments\":{\"text\":\"" + QByteArray(1024 * 1024, 'x') + "\"}}\n";
    EXPECT_TRUE(sendAll(fd, line)) << std::strerror(errno);
    const QByteArray reply = replyLine(fd);
    ::close(fd);
    EXPECT_TRUE(reply.contains("\"code\":\"invalid_request\"")) << reply.toStdString();
    EXPECT_EQ(result(QStringLiteral("get_status")).value("text"), false);
}

/*
 * Checks the line-framed JSON transport over real Unix socket pairs, then the endpoint folder and
 * the socket address built from it. Stream tests feed one end of a SocketPair and read the other,
 * with a second thread wherever one side could block the other. Calls expected to fail go through
 * errorOf, which turns a thrown NimboAutomationFailure into a value that can be compared.
 * Deadlines are made fresh for each call, so a hung read or write ends as a failure and does not
 * stall the run.
 */
#include "main/automation/NimboAutomationResult.h"
#include "main/automation/NimboAutomationWire.h"

#include "AutomationTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace NimboAutomationWire;
using namespace std::chrono_literals;

namespace {

// Owns both descriptors of a connected stream pair. The value -1 means closed, so a test that
// closes reader by hand must also set it to -1, or the destructor closes that number a second
// time.
struct SocketPair
{
    SocketPair()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        reader = fds[0];
        writer = fds[1];
    }
    ~SocketPair()
    {
        closeWriter();
        if (reader >= 0)
            ::close(reader);
    }
    void send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        // A stream write may take fewer bytes than offered, so the rest is sent from where the
        // last write stopped.
        while (done < bytes.size()) {
            const ssize_t n = ::write(writer, bytes.constData() + done, size_t(bytes.size() - done));
            // A fatal assertion only returns from this function; the calling test carries on.
            ASSERT_GT(n, 0);
            done += n;
        }
    }
    void closeWriter()
    {
        if (writer >= 0)
            ::close(writer);
        // Makes a second call harmless, which the destructor relies on after a test has closed the
        // writer itself.
        writer = -1;
    }
    // Blocks until the other end is closed, so the writer must be closed beforehand or by another
    // thread.
    QByteArray drain()
    {
        QByteArray all;
        char chunk[8192];
        ssize_t n;
        while ((n = ::read(reader, chunk, sizeof chunk)) > 0)
            all.append(chunk, n);
        return all;
    }
    int reader = -1;
    int writer = -1;
};

// Three outcomes stay apart: no throw gives nullopt, a failure with a code gives that code, and a
// failure without one gives -1. Exceptions of other types pass through to the test.
template<typename Work>
std::optional<NimboAutomationError> errorOf(Work work)
{
    try {
        work();
    } catch (const NimboAutomationFailure &failure) {
        return failure.error().value_or(NimboAutomationError(-1));
    }
    return std::nullopt;
}

Deadline soon()
{
    return deadlineAfter(2000ms);
}

} // namespace

TEST(NimboAutomationWire, LineAtTheSizeLimitPassesOneByteMoreDoesNot)
{
    {
        SocketPair pair;
        // The frame around the text is 8 bytes, 6 for {"a":" and 2 for "}, so 65528 letters make a
        // line of exactly 65536. The line feed sent after it does not count towards the limit.
        const QByteArray line = "{\"a\":\"" + QByteArray(65536 - 8, 'x') + "\"}";
        ASSERT_EQ(line.size(), 65536);
        // Sent from a thread because a line this long may not fit the socket buffer, and a write
        // with nobody reading would then block for good.
        std::thread writer([&] { pair.send(line + "\n"); });
        const QByteArray read = readMessage(pair.reader, soon());
        writer.join();
        EXPECT_EQ(read, line);
        EXPECT_EQ(decode(read).value("a").toString().size(), 65528);
    }
    // 65,537 bytes: refused whether the line feed has arrived or not.
    for (const bool withLineFeed : {true, false}) {
        SocketPair pair;
        std::thread writer([&] { pair.send(QByteArray(65537, 'x') + (withLineFeed ? "\n" : "")); });
        // Without a line feed this only holds if the length is checked while bytes are still being
        // gathered; a check made at the line feed would wait and report a timeout.
        EXPECT_EQ(errorOf([&] { readMessage(pair.reader, soon()); }), NimboAutomationError::messageTooLarge);
        pair.closeWriter();
        writer.join();
    }
}

TEST(NimboAutomationWire, ReaderKeepsWhatFollowsALine)
{
    SocketPair pair;
    // Both lines go out before any read, so the first read can pick up bytes of the second line.
    pair.send("{\"n\":1}\r\n{\"n\":2}\n");
    LineReader reader(pair.reader);
    // A carriage return stays in the line and the parser takes it as space.
    const std::optional<QByteArray> first = reader.next(soon());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, QByteArray("{\"n\":1}\r"));
    EXPECT_EQ(decode(*first).value("n").toInt(), 1);
    // The second line comes from the buffer: the descriptor is not read.
    reader.fd = -1;
    // Reading descriptor -1 would fail, so next must search what it has kept before it reads
    // again.
    EXPECT_EQ(reader.next(soon()), QByteArray("{\"n\":2}"));
}

TEST(NimboAutomationWire, EndOfStreamBeforeALineFeed)
{
    {
        SocketPair pair;
        pair.send("{");
        pair.closeWriter();
        // Bytes were received but no line feed, so the half line is refused and not handed on.
        EXPECT_EQ(errorOf([&] { readMessage(pair.reader, soon()); }), NimboAutomationError::invalidMessage);
    }
    {
        SocketPair pair;
        pair.closeWriter();
        LineReader reader(pair.reader);
        // A stream that ends with nothing pending is a normal end for LineReader and gives no
        // value. readMessage needs one message and reports the same end as invalidMessage.
        EXPECT_FALSE(reader.next(soon()));
        EXPECT_EQ(errorOf([&] { readMessage(pair.reader, soon()); }), NimboAutomationError::invalidMessage);
    }
}

TEST(NimboAutomationWire, LineArrivingInFragmentsIsJoinedAndASilentPeerTimesOut)
{
    SocketPair pair;
    std::thread writer([&] {
        // The cuts fall inside a key and inside a value, and the pauses make it likely that each
        // piece arrives in a read of its own.
        for (const char *fragment : {"{\"to", "ol\":\"get_", "status\"}", "\n"}) {
            pair.send(fragment);
            std::this_thread::sleep_for(10ms);
        }
    });
    EXPECT_EQ(decode(readMessage(pair.reader, soon())).value("tool").toString(), QStringLiteral("get_status"));
    writer.join();

    // The writer stays open and sends no line feed, so neither a full line nor the end of the
    // stream can finish the read; only the deadline can.
    pair.send("{\"partial\":");
    const auto started = Clock::now();
    EXPECT_EQ(errorOf([&] { readMessage(pair.reader, deadlineAfter(80ms)); }), NimboAutomationError::timeout);
    // The start is taken before the deadline is computed, so a reader that waits the deadline out
    // cannot measure less than 80 ms.
    EXPECT_GE(Clock::now() - started, 80ms);
}

TEST(NimboAutomationWire, DecodeAcceptsOnlyOneJsonObject)
{
    // Parser errors carry the parser's own text, not a transport error.
    for (const QByteArray &bytes : {QByteArray(""), QByteArray("3"), QByteArray("{\"a\":"), QByteArray("{\"a\":\"\xff\"}")}) {
        try {
            decode(bytes);
            ADD_FAILURE() << bytes.constData();
        } catch (const NimboAutomationFailure &failure) {
            // Callers tell the two kinds of failure apart by this: text that does not parse has a
            // description but no code.
            EXPECT_FALSE(failure.error()) << bytes.constData();
            EXPECT_FALSE(failure.description().isEmpty());
        }
    }
    // An array is well-formed JSON of the wrong kind, so it does carry a code, unlike the bare
    // number above.
    EXPECT_EQ(errorOf([] { decode("[]"); }), NimboAutomationError::invalidMessage);
    // The size is checked before the content: these spaces would otherwise count as an empty
    // message, which has no code.
    EXPECT_EQ(errorOf([] { decode(QByteArray(65537, ' ')); }), NimboAutomationError::messageTooLarge);
    EXPECT_EQ(decode("{\"b\":2,\"a\":1} \r").value("b").toInt(), 2);
}

// Text that is no JSON is described in this program's words, never in the
// parser's ("illegal value"), and says what to send instead.
TEST(NimboAutomationWire, BadJsonIsDescribedInOwnWords)
{
    // Each says is a fragment that the description must contain. Byte positions count from zero:
    // in {"a":" the opening quote of the value is byte 5, so the bad byte after it is byte 6.
    const struct
    {
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"", "The message is empty."},
        {" \r", "The message is empty."},
        {"get_status", "it does not start with \"{\""},
        {"3", "it does not start with \"{\""},
        {"{\"tool\":", "an object is not closed"},
        {"{\"a\":\"\xff\"}", "a string is not valid UTF-8 (near byte 6)"},
        {"{\"a\" 1}", "a member name is not followed by \":\""},
        {"{\"a\":tru}", "a value is none of"},
        {"{\"a\":\"abc", "a string is not closed"},
        {"{\"a\":1}x", "something follows the end of the object"},
        {"{\"a\":12", "the text ends after a number"},
    };
    static const QRegularExpression parserWords(
        QStringLiteral("illegal value|invalid UTF8|unterminated|garbage at the end|separator|termination by number"));
    for (const auto &c : cases) {
        try {
            decode(c.bytes);
            ADD_FAILURE() << c.bytes.constData();
        } catch (const NimboAutomationFailure &failure) {
            const QString text = failure.description();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << c.bytes.constData() << ": " << text.toStdString();
            EXPECT_TRUE(text.endsWith(QLatin1String("Send a single JSON object followed by a newline."))) << text.toStdString();
            EXPECT_FALSE(parserWords.match(text).hasMatch()) << text.toStdString();
        }
    }
}

TEST(NimboAutomationWire, ReplyAtTheLimitIsWrittenOneByteMoreIsNot)
{
    {
        SocketPair pair;
        // With the 8 bytes around the text this encodes to 65536 bytes, and the line feed makes
        // the 65537 received.
        const QJsonObject reply{{"a", QString(65528, 'y')}};
        // The thread closes its end after writing, which is what lets drain return.
        std::thread writer([&] {
            writeMessage(reply, pair.writer, soon());
            pair.closeWriter();
        });
        const QByteArray received = pair.drain();
        writer.join();
        EXPECT_EQ(received.size(), 65537);
        EXPECT_TRUE(received.endsWith('\n'));
    }
    {
        SocketPair pair;
        EXPECT_EQ(errorOf([&] { writeMessage(QJsonObject{{"a", QString(65529, 'y')}}, pair.writer, soon()); }),
                  NimboAutomationError::messageTooLarge);
        pair.closeWriter();
        // The size is checked before the first byte goes out, so the peer never gets the start of
        // a line that has no end.
        EXPECT_TRUE(pair.drain().isEmpty());
    }
    // JSON has no way to write NaN, so encode refuses it, even when it sits inside an array.
    EXPECT_EQ(errorOf([] { encode(QJsonObject{{"x", QJsonArray{std::nan("")}}}, kMessageLimit); }),
              NimboAutomationError::invalidMessage);
}

TEST(NimboAutomationWire, FailureReplyIsCompactSortedAndFramed)
{
    SocketPair pair;
    writeMessage(NimboAutomationResult::failure("unknown_tool", "This automation tool is unavailable.").object(), pair.writer, soon());
    pair.closeWriter();
    // The reply is compared byte for byte. QJsonObject keeps its keys sorted, which is why "error"
    // precedes "ok" here and "a" precedes "z" below, although "z" was given first.
    EXPECT_EQ(pair.drain(),
              QByteArray("{\"error\":{\"code\":\"unknown_tool\",\"message\":\"This automation tool is unavailable.\"},\"ok\":false}\n"));
    EXPECT_EQ(AutomationTest::compact(NimboAutomationResult::success({{"z", 1}, {"a", 2.5}}).object()),
              QByteArray("{\"ok\":true,\"result\":{\"a\":2.5,\"z\":1}}"));
}

TEST(NimboAutomationWire, WritingToAVanishedPeerFailsWithoutASignal)
{
    SocketPair pair;
    ::close(pair.reader);
    // Keeps the destructor from closing a number that may by then belong to another descriptor.
    pair.reader = -1;
    // Writing to a closed peer raises SIGPIPE by default, which would end the whole test program;
    // getting an error back shows that the signal is held off.
    EXPECT_EQ(errorOf([&] { writeMessage(QJsonObject{{"a", 1}}, pair.writer, soon()); }), NimboAutomationError::notDelivered);
}

TEST(NimboAutomationWire, EndpointIsAPrivateFolderOfThisUser)
{
    AutomationTest::ShortTemporaryDirectory base;
    // With true the folder is created when absent; with false, as further down, an existing one is
    // only looked up.
    const Endpoint created = endpoint(true, base.path());
    EXPECT_EQ(created.directory, base.path() + "/nimbrella-ipc-v1");
    EXPECT_EQ(created.socketPath, created.directory + "/local.sock");
    struct stat info{};
    // lstat describes the entry itself, so a link in place of the folder would show as a link.
    ASSERT_EQ(::lstat(created.directory.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(endpoint(false, base.path()).socketPath, created.socketPath);

    // A folder open to others is refused and left as it is.
    ::chmod(created.directory.toUtf8().constData(), 0755);
    // Asking for creation does not repair an existing folder: the call fails and the mode stays
    // 0755.
    EXPECT_EQ(errorOf([&] { endpoint(true, base.path()); }), NimboAutomationError::invalidEndpoint);
    ::lstat(created.directory.toUtf8().constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    // A link is not followed, even to a good folder.
    AutomationTest::ShortTemporaryDirectory other;
    const QString target = endpoint(true, other.path()).directory;
    AutomationTest::ShortTemporaryDirectory linked;
    ASSERT_TRUE(QFile::link(target, linked.path() + "/nimbrella-ipc-v1"));
    // The link points to a folder that passes by itself, so the refusal comes from the entry being
    // a link and not from its target.
    EXPECT_FALSE(owned(linked.path() + "/nimbrella-ipc-v1", S_IFDIR));
    EXPECT_EQ(errorOf([&] { endpoint(false, linked.path()); }), NimboAutomationError::invalidEndpoint);

    EXPECT_EQ(errorOf([] { endpoint(false, QString()); }), NimboAutomationError::invalidEndpoint);
    EXPECT_EQ(errorOf([] { endpoint(false, QStringLiteral("relative/dir")); }), NimboAutomationError::invalidEndpoint);
    // A lookup creates nothing, so a base that does not exist is an error, like the empty and the
    // relative one.
    EXPECT_EQ(errorOf([&] { endpoint(false, base.path() + "/missing"); }), NimboAutomationError::invalidEndpoint);
}

TEST(NimboAutomationWire, SocketPathMustFitTheAddress)
{
    const QString longest = "/" + QString(106, 'a');  // 107 bytes and a NUL fill sun_path
    const Address fitting = address(longest);
    EXPECT_EQ(fitting.address.sun_family, AF_UNIX);
    EXPECT_EQ(QByteArray(fitting.address.sun_path), longest.toUtf8());
    // One more letter makes 108 bytes and leaves no room for the NUL. The accented path below has
    // only 61 characters but takes 1 + 60 * 2 = 121 bytes.
    EXPECT_EQ(errorOf([&] { address(longest + "a"); }), NimboAutomationError::invalidEndpoint);
    // Counted in UTF-8 bytes, not characters.
    EXPECT_EQ(errorOf([] { address("/" + QString(60, QChar(0x00e9))); }), NimboAutomationError::invalidEndpoint);
}

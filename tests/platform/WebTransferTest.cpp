/*
 * Runs WebTransfer against a small HTTP server living in the same thread's event loop, so a test
 * has to keep that loop turning while it waits. The fixture registers canned answers by path; a
 * transfer started on one of those addresses reports through callbacks, which write down the order
 * of events, the answer and the body. The tests then compare that record with what was expected,
 * or look at the raw request the server kept. Deleting the transfer from within its own callbacks
 * is covered as well.
 */
#include "platform/WebTransfer.h"
#include "support/WaitUntil.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Plain HTTP on loopback: a fixed answer per path, the connection closed
// after it; the requests as they arrived.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied until it gives null.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request can arrive in pieces. They are gathered per socket until the blank
                    // line that ends the headers, and nothing is answered before that.
                    m_pending[socket] += socket->readAll();
                    const QByteArray request = m_pending[socket];
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // Dropped before the socket goes away, so that a later socket allocated at the
                    // same address starts with an empty buffer.
                    m_pending.remove(socket);
                    requests << request;
                    // "GET /art HTTP/1.1" split at the spaces has "/art" at index 1. A request
                    // without a second part gives an empty path, which finds no answer and gets
                    // the 404.
                    const QByteArray path = request.split(' ').value(1);
                    socket->write(answers.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
                    // Closes after the bytes still waiting have been written, so the answer is not
                    // cut short.
                    socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one; address() reads it back from the
        // server.
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl address(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    QHash<QByteArray, QByteArray> answers;
    QByteArrayList requests;

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

struct Outcome
{
    QStringList events;
    // Stays empty when the transfer fails before any answer is reported.
    std::optional<WebTransfer::Answer> answer;
    QByteArray body;
    // Empty until the end is reported, which keeps "still running" apart from "ended in failure".
    std::optional<bool> complete;
};

// The callbacks hold a reference to the outcome, so it must outlive the transfer they are given
// to.
WebTransfer::Events recording(Outcome &outcome)
{
    WebTransfer::Events events;
    events.answered = [&outcome](const WebTransfer::Answer &answer) {
        outcome.events << QStringLiteral("answered");
        outcome.answer = answer;
    };
    events.received = [&outcome](const QByteArray &chunk) {
        // Chunks that follow one another count as one event, since how the body is cut up is up to
        // the network. On an empty list the index is -1 and value() gives an empty string, so a
        // first chunk is still noted.
        if (outcome.events.value(outcome.events.size() - 1) != QLatin1String("received"))
            outcome.events << QStringLiteral("received");
        outcome.body += chunk;
    };
    events.finished = [&outcome](bool complete) {
        outcome.events << QStringLiteral("finished");
        outcome.complete = complete;
    };
    return events;
}

class WebTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.answers.insert("/art", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
        server.answers.insert("/moved", "HTTP/1.1 302 Found\r\nLocation: /art\r\nContent-Length: 0\r\n\r\n");
        // Without a Content-Length the body ends where the connection does, so its 100 bytes can't
        // be known in advance and have to be counted as they come.
        server.answers.insert("/unannounced", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(100, 'x'));
    }

    Outcome run(WebTransfer::Request request)
    {
        // Declared before the transfer and therefore destroyed after it, as the callbacks need.
        Outcome outcome;
        std::unique_ptr<WebTransfer> transfer = WebTransfer::start(request, recording(outcome));
        EXPECT_TRUE(transfer);
        // EXPECT_TRUE carries on after a failure; without a transfer there would be no end to wait
        // for.
        if (transfer) {
            EXPECT_TRUE(waitUntil([&] { return outcome.complete.has_value(); }));
        }
        return outcome;
    }

    LoopbackServer server;
};

// Headers first, then the body, the end last; redirects end where the
// owner allows them to, and a body over the limit, announced or not, fails.
TEST_F(WebTransferTest, ReportsTheAnswerTheBodyAndTheEnd)
{
    const auto allow = [](const QUrl &) { return true; };
    const auto refuse = [](const QUrl &) { return false; };
    struct Case
    {
        const char *path;
        std::function<bool(const QUrl &)> mayRedirect;
        // The limit is inclusive: the five bytes of "hello" pass at 5 and fail at 4. An announced
        // length over the limit fails before the answer is reported (status 0), an unannounced one
        // after it (status 200). With -1 the body is expected to pass.
        qint64 limit;
        bool complete;
        int status;  // 0: never answered
        // The path the answer must name as its source: for /moved that is /art, where the redirect
        // led.
        const char *answeredFrom;
        QByteArray body;
    } cases[] = {
        {"/art", allow, -1, true, 200, "/art", "hello"},
        {"/art", allow, 5, true, 200, "/art", "hello"},
        {"/moved", allow, -1, true, 200, "/art", "hello"},
        {"/moved", refuse, -1, false, 0, "", ""},
        {"/art", allow, 4, false, 0, "", ""},
        {"/unannounced", allow, 10, false, 200, "/unannounced", ""},
        {"/unannounced", allow, 100, true, 200, "/unannounced", QByteArray(100, 'x')},
        {"/missing", allow, -1, false, 404, "/missing", ""},
    };
    for (const Case &c : cases) {
        WebTransfer::Request request;
        request.address = server.address(QString::fromLatin1(c.path));
        request.mayRedirect = c.mayRedirect;
        request.limit = c.limit;
        const Outcome outcome = run(request);
        const std::string label = std::string(c.path) + " limit " + std::to_string(c.limit);
        // An empty optional equals neither true nor false, so a run that never ended fails here
        // whichever result was expected.
        EXPECT_EQ(outcome.complete, c.complete) << label;
        EXPECT_EQ(outcome.answer ? outcome.answer->status : 0, c.status) << label;
        EXPECT_EQ(outcome.events.last(), QStringLiteral("finished")) << label;
        if (outcome.answer) {
            EXPECT_EQ(outcome.answer->address, server.address(QString::fromLatin1(c.answeredFrom))) << label;
            EXPECT_EQ(outcome.events.first(), QStringLiteral("answered")) << label;
        }
        // How much of a body was handed over before a failure is left open.
        if (c.complete) {
            EXPECT_EQ(outcome.body, c.body) << label;
        }
    }
}

TEST_F(WebTransferTest, SendsTheRequestHeaders)
{
    WebTransfer::Request request;
    request.address = server.address(QStringLiteral("/art"));
    request.headers = {{"Range", "bytes=0-0"}};
    // The server pays no heed to the range and sends the whole body; what matters is the request
    // it recorded.
    EXPECT_EQ(run(request).complete, true);
    // Asserted, because first() below needs an element. It also shows that the request was sent
    // once.
    ASSERT_EQ(server.requests.size(), 1);
    // The line breaks on both sides make this match a whole header line, not part of another.
    EXPECT_TRUE(server.requests.first().contains("\r\nRange: bytes=0-0\r\n")) << server.requests.first().constData();
}

// The owner may end the transfer from inside any of its events: nothing
// follows, and nothing is left running.
TEST_F(WebTransferTest, EndsQuietlyWhenDeletedFromInsideAnEvent)
{
    // The first round deletes the transfer while it reports the answer, the second while it hands
    // over the body.
    for (const bool inAnswer : {true, false}) {
        std::unique_ptr<WebTransfer> transfer;
        QStringList events;
        WebTransfer::Request request;
        request.address = server.address(QStringLiteral("/art"));
        WebTransfer::Events handlers;
        handlers.answered = [&](const WebTransfer::Answer &) {
            events << QStringLiteral("answered");
            if (inAnswer)
                transfer.reset();
        };
        handlers.received = [&](const QByteArray &) {
            events << QStringLiteral("received");
            transfer.reset();
        };
        // Not expected to run; it takes notes so that a stray call would show up in the
        // comparison.
        handlers.finished = [&](bool) { events << QStringLiteral("finished"); };
        transfer = WebTransfer::start(request, handlers);
        ASSERT_TRUE(transfer);
        EXPECT_TRUE(waitUntil([&] { return !transfer; }));
        // Events that come after the deletion would be added to the list compared below.
        settle(100);
        EXPECT_EQ(events, inAnswer ? QStringList{QStringLiteral("answered")}
                                   : QStringList({QStringLiteral("answered"), QStringLiteral("received")}));
    }
}

} // namespace

// The network module: web transfers on Qt Network.

#include "platform/WebTransferModule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

// Runs one HTTP GET on a network manager of its own and reports it through the answered, received
// and finished handlers. The reply's signals drive it: answer() handles new headers, receive()
// hands on body data after calling answer(), and finish() picks up what is left before reporting
// the outcome. A handler may delete the transfer while it runs, so the steps that can call one
// return false once the object is gone, and their callers then return without touching a member.
class QtNetworkTransfer final : public WebTransfer
{
public:
    QtNetworkTransfer(const Request &request, Events events)
        : m_events(std::move(events))
        , m_limit(request.limit)
        , m_mayRedirect(request.mayRedirect)
        , m_network(new QNetworkAccessManager)
    {
        // Under this policy Qt holds each redirect until redirectAllowed() is emitted, which lets
        // the lambda below refuse a target.
        m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkRequest get(request.address);
        get.setMaximumRedirectsAllowed(request.maximumRedirects);
        if (request.idleTimeoutMs > 0)
            get.setTransferTimeout(request.idleTimeoutMs);
        for (const auto &[name, value] : request.headers)
            get.setRawHeader(name, value);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!request.extraCertificates.isEmpty())
            tls.addCaCertificates(QSslCertificate::fromData(request.extraCertificates, QSsl::Pem));
        get.setSslConfiguration(tls);
        m_reply = m_network->get(get);

        QObject::connect(m_reply, &QNetworkReply::redirected, m_reply, [this](const QUrl &target) {
            if (!m_mayRedirect || m_mayRedirect(target))
                emit m_reply->redirectAllowed();
            else
                m_reply->abort();
        });
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, [this] { answer(); });
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [this] { receive(); });
        QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [this] { finish(); });
    }

    ~QtNetworkTransfer() override
    {
        *m_alive = false;
        // Must come before abort(), which can emit finished at once and would run finish() and its
        // handlers on an object being destroyed.
        QObject::disconnect(m_reply, nullptr, m_reply, nullptr);
        m_reply->abort();
        // The reply may be the sender of the event running now.
        if (m_dispatching)
            m_network->deleteLater();
        else
            delete m_network;
    }

    void abort() override { m_reply->abort(); }

private:
    // A hop on the way, answered by the redirect that follows it. Qt marks
    // only some of them with a redirection target; the status says it of all.
    bool isRedirect() const
    {
        if (m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            return true;
        switch (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()) {
        case 301: case 302: case 303: case 305: case 307: case 308:
            // Without a Location there is nowhere to go, so such a status counts as the final
            // answer.
            return m_reply->hasRawHeader("Location");
        default:
            return false;
        }
    }

    // Calls a copy of the handler (the owner may delete this transfer, and
    // with it the handler, from inside); false when this transfer is gone.
    template<typename Handler, typename... Arguments>
    bool dispatch(const Handler &handler, const Arguments &...arguments)
    {
        if (!handler)
            return true;
        // This copy of the flag outlives the object, so it can still be read after the handler has
        // deleted the transfer.
        const std::shared_ptr<bool> alive = m_alive;
        const Handler call = handler;
        // A count rather than a flag, because dispatches nest: a handler that calls abort() can
        // bring on finish(), which dispatches again.
        ++m_dispatching;
        call(arguments...);
        if (!*alive)
            return false;
        --m_dispatching;
        return true;
    }

    // Ends the transfer as failed; false when that deleted it.
    bool fail()
    {
        // Set before abort(), since finish() may run inside that call and reads it.
        m_failed = true;
        const std::shared_ptr<bool> alive = m_alive;
        m_reply->abort();
        return *alive;
    }

    bool answer()
    {
        if (m_answered || isRedirect())
            return true;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // With a limit of 1000, a declared length of 1000 passes and 1001 fails before the body is
        // read. A negative limit means none.
        if (m_limit >= 0 && length.isValid() && length.toLongLong() > m_limit)
            return fail();
        m_answered = true;
        return dispatch(m_events.answered,
                        Answer{m_reply->url(), m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                               length.isValid() ? std::optional(length.toLongLong()) : std::nullopt});
    }

    bool receive()
    {
        if (isRedirect()) {
            // The body of a redirect is drained and dropped, so it doesn't count towards the
            // limit.
            m_reply->readAll();
            return true;
        }
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty())
            return true;
        m_received += chunk.size();
        // Checked before the chunk is handed on: with a limit of 1000 and 900 bytes received, a
        // chunk of 200 makes 1100 and none of it is delivered.
        if (m_limit >= 0 && m_received > m_limit)
            return fail();
        return answer() && dispatch(m_events.received, chunk);
    }

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        const bool failed = m_failed || m_reply->error() != QNetworkReply::NoError;
        if (!failed && m_reply->isOpen() && !receive())
            return;
        // An HTTP error still answered; a transfer that never reached a
        // server did not.
        if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 0 && !answer())
            return;
        // m_failed is read again because the last receive() or answer() above may have hit the
        // limit after `failed` was computed.
        dispatch(m_events.finished, !failed && !m_failed);
    }

    Events m_events;
    qint64 m_limit;
    std::function<bool(const QUrl &)> m_mayRedirect;
    QNetworkAccessManager *m_network;
    QNetworkReply *m_reply = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_dispatching = 0;
    qint64 m_received = 0;
    bool m_answered = false;
    bool m_failed = false;
    bool m_finished = false;
};

WebTransfer *start(const WebTransfer::Request &request, WebTransfer::Events events)
{
    return new QtNetworkTransfer(request, std::move(events));
}

const WebTransferFunctions kFunctions{start};

} // namespace

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name in the loaded module.
extern "C" __attribute__((visibility("default"))) const WebTransferFunctions *nimbrella_web_transfer()
{
    return &kFunctions;
}

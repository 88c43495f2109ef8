#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// One GET over HTTP(S), carried out by the network module so that Qt
// Network loads with the first transfer, not at every start. Its events
// come on the thread that started it, in an event loop there; deleting the
// transfer ends it without further events, also from inside an event.
class WebTransfer
{
public:
    struct Request
    {
        QUrl address;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // A longer body, announced or received, ends the transfer as failed.
        qint64 limit = -1;
        int maximumRedirects = 50;
        // Asked for each redirect; a refused one ends the transfer as failed.
        std::function<bool(const QUrl &target)> mayRedirect;
        // Ends a transfer that receives nothing for this long; 0 for never.
        int idleTimeoutMs = 0;
        // PEM certificates trusted beside the system's.
        QByteArray extraCertificates;
    };
    // The headers of the answer at the end of the redirects.
    struct Answer
    {
        QUrl address;
        int status = 0;
        std::optional<qint64> length;
    };
    struct Events
    {
        std::function<void(const Answer &answer)> answered;
        std::function<void(const QByteArray &chunk)> received;
        // Last: whether the whole body arrived without an error.
        std::function<void(bool complete)> finished;
    };

    virtual ~WebTransfer() = default;
    // Ends the transfer as failed: `finished(false)` follows at once.
    virtual void abort() = 0;

    // Null, with a warning, when the network module cannot be loaded.
    static std::unique_ptr<WebTransfer> start(const Request &request, Events events);
};

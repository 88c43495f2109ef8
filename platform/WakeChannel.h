#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

// The way to the wake daemon: one request per connection, answered with the
// daemon's reply body or with nothing (refused, unreachable, or a peer that
// is not the system's daemon).
class WakeChannel
{
public:
    // A request in flight; destroying it closes its connection, and its
    // reply is then never called.
    class Request
    {
    public:
        virtual ~Request() = default;
    };
    using Reply = std::function<void(std::optional<QByteArray> body)>;

    virtual ~WakeChannel() = default;

    // Sends the wanted dates (`body`) with the sender's uptime. `reply` is
    // called once, later, from the event loop.
    virtual std::unique_ptr<Request> send(const QByteArray &body, double sentAt, Reply reply) = 0;
};

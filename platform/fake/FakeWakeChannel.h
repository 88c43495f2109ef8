#pragma once

#include "platform/WakeChannel.h"

#include <QList>

#include <functional>

// A wake daemon in memory. Unless a test answers by hand, every request is
// answered as a working daemon would: all of its dates registered.
class FakeWakeChannel final : public WakeChannel
{
public:
    struct Sent
    {
        QByteArray body;
        double sentAt = 0;
        // Answers this request; does nothing once it was answered or closed.
        std::function<void(std::optional<QByteArray>)> answer;
        std::shared_ptr<bool> open;
    };

    std::unique_ptr<Request> send(const QByteArray &body, double sentAt, Reply reply) override;

    // Answer requests by hand (through `sent`) instead of at once.
    bool answerByHand = false;
    QList<Sent> sent;
    // Requests whose connection is still open.
    int openRequests() const;
};

/*
 * One shared flag per request ties together the recorded entry, its answer function and the handle
 * given to the caller. Answering or destroying the handle clears it, and later answers then do
 * nothing.
 */
#include "platform/fake/FakeWakeChannel.h"

#include "shared/NimboWakeReply.h"
#include "shared/NimboWakeServiceProtocol.h"

#include <QTimer>

#include <algorithm>

namespace {

class FakeRequest final : public WakeChannel::Request
{
public:
    explicit FakeRequest(std::shared_ptr<bool> open)
        : m_open(std::move(open))
    {
    }
    ~FakeRequest() override { *m_open = false; }

private:
    std::shared_ptr<bool> m_open;
};

} // namespace

std::unique_ptr<WakeChannel::Request> FakeWakeChannel::send(const QByteArray &body, double sentAt, Reply reply)
{
    auto open = std::make_shared<bool>(true);
    auto answer = [open, reply](std::optional<QByteArray> body) {
        if (!*open)
            return;
        *open = false;
        reply(std::move(body));
    };
    sent.append({body, sentAt, answer, open});
    if (!answerByHand) {
        const auto dates = NimboWakeServiceProtocol::decodeDates(body);
        const QByteArray registered = NimboWakeReply{dates.value_or(std::set<double>()), false}.encode();
        // Deferred to the event loop, so send() returns its handle before the reply comes.
        QTimer::singleShot(0, [answer, registered] { answer(registered); });
    }
    return std::make_unique<FakeRequest>(open);
}

int FakeWakeChannel::openRequests() const
{
    return int(std::count_if(sent.cbegin(), sent.cend(), [](const Sent &s) { return *s.open; }));
}

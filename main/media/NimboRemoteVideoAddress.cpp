/*
 * Asks for the first byte of a video and reports the address that answered after all redirects.
 * start() turns down an address that fails the remote check before any transfer begins; otherwise
 * the transfer's events lead to finish(), which emits resolved at most once. Both cancel() and
 * finish() set m_done for good, so an object serves one lookup.
 */
#include "main/media/NimboRemoteVideoAddress.h"

#include "main/media/NimboMediaAsset.h"

#include "platform/WebTransfer.h"

NimboRemoteVideoAddress::NimboRemoteVideoAddress(const QUrl &address, QObject *parent)
    : QObject(parent)
    , m_address(address)
{
}

NimboRemoteVideoAddress::~NimboRemoteVideoAddress() { cancel(); }

void NimboRemoteVideoAddress::start()
{
    if (m_transfer || m_done)
        return;
    const auto isRemote = [](const QUrl &address) {
        return NimboMediaAsset::parseRemoteURL(address.toString(QUrl::FullyEncoded)).has_value();
    };
    if (!isRemote(m_address)) {
        finish(std::nullopt);
        return;
    }
    WebTransfer::Request request;
    request.address = m_address;
    request.maximumRedirects = 10;
    // A refused hop ends the transfer unanswered.
    request.mayRedirect = isRemote;
    // Only the first byte: the answer's headers say where the video is.
    request.headers = {{"Range", "bytes=0-0"}};
    WebTransfer::Events events;
    events.answered = [this, isRemote](const WebTransfer::Answer &answer) {
        finish(isRemote(answer.address) ? std::optional(answer.address) : std::nullopt);
    };
    events.finished = [this](bool) { finish(std::nullopt); };
    m_transfer = WebTransfer::start(request, std::move(events));
    if (!m_transfer)
        finish(std::nullopt);
}

void NimboRemoteVideoAddress::cancel()
{
    m_done = true;
    m_transfer.reset();
}

void NimboRemoteVideoAddress::finish(std::optional<QUrl> address)
{
    if (m_done)
        return;
    // Sets m_done before the signal goes out, so a finished event that follows the answer emits
    // nothing more.
    cancel();
    emit resolved(address);
}

/*
 * Loads a video and turns the first status that settles the question into one finished signal.
 * Status changes lead to inspect() and failures straight to answer(), which takes the player down
 * through cancel() before it emits. m_answered stays set, so a probe cannot be started twice.
 */
#include "main/media/NimboVideoProbe.h"

#include "main/media/NimboMediaPlayback.h"

NimboVideoProbe::NimboVideoProbe(const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_url(url)
{
}

NimboVideoProbe::~NimboVideoProbe() { cancel(); }

void NimboVideoProbe::start()
{
    if (m_player || m_answered)
        return;
    // No outputs: the probe is never heard.
    m_player = NimboMediaPlayback::open(m_url, this, std::nullopt);
    if (!m_player)
        return answer({});
    NimboMediaPlayback::Handlers handlers;
    handlers.statusChanged = [this](NimboMediaPlayback::Status) { inspect(); };
    handlers.failed = [this] { answer({}); };
    m_player->setHandlers(std::move(handlers));
    // The status may have settled before the handlers were in place, and would then not be
    // announced again.
    inspect();
}

void NimboVideoProbe::cancel()
{
    m_answered = true;
    if (m_player) {
        // Handlers go first so that stop() cannot call back into the probe. The deletion is
        // deferred because cancel() may be running inside one of the player's own callbacks.
        m_player->setHandlers({});
        m_player->stop();
        m_player->deleteLater();
        m_player = nullptr;
    }
}

void NimboVideoProbe::inspect()
{
    if (!m_player || m_answered)
        return;
    using Status = NimboMediaPlayback::Status;
    switch (m_player->status()) {
    case Status::loaded:
    case Status::buffered:
    case Status::buffering: {
        Result result;
        result.playable = true;
        result.hasVideo = m_player->hasVideo();
        result.isLive = m_player->duration() <= 0 && !m_player->isSeekable();
        answer(result);
        break;
    }
    case Status::invalid:
    case Status::ended:
        answer({});
        break;
    default:
        break;
    }
}

void NimboVideoProbe::answer(Result result)
{
    if (m_answered)
        return;
    cancel();
    emit finished(result);
}

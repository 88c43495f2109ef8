#include "main/media/NimboVideoProbe.h"

#include <QMediaPlayer>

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
    // No audio output: the probe is never heard.
    m_player = new QMediaPlayer(this);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &NimboVideoProbe::inspect);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] { answer({}); });
    m_player->setSource(m_url);
    inspect();
}

void NimboVideoProbe::cancel()
{
    m_answered = true;
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
        m_player->setSource(QUrl());
        m_player->deleteLater();
        m_player = nullptr;
    }
}

void NimboVideoProbe::inspect()
{
    if (!m_player || m_answered)
        return;
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::BufferingMedia: {
        Result result;
        result.playable = true;
        result.hasVideo = m_player->hasVideo();
        result.isLive = m_player->duration() <= 0 && !m_player->isSeekable();
        answer(result);
        break;
    }
    case QMediaPlayer::InvalidMedia:
    case QMediaPlayer::EndOfMedia:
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

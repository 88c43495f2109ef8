// The media framework's side of NimboMediaPlayback, in the module
// "nimbrella-multimedia".
#include "main/media/NimboMediaPlayback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Both the statusChanged handler and status() go through this mapping, so a status that is
// announced and one that is asked for mean the same to the caller.
NimboMediaPlayback::Status statusOf(QMediaPlayer::MediaStatus status)
{
    using Status = NimboMediaPlayback::Status;
    switch (status) {
    case QMediaPlayer::NoMedia:
        return Status::none;
    case QMediaPlayer::LoadingMedia:
        return Status::loading;
    case QMediaPlayer::LoadedMedia:
        return Status::loaded;
    case QMediaPlayer::StalledMedia:
        return Status::stalled;
    case QMediaPlayer::BufferingMedia:
        return Status::buffering;
    case QMediaPlayer::BufferedMedia:
        return Status::buffered;
    case QMediaPlayer::EndOfMedia:
        return Status::ended;
    case QMediaPlayer::InvalidMedia:
        return Status::invalid;
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // that checks enum switches can point out a status added later.
    return Status::none;
}

// Wraps one QMediaPlayer, held as a child. Opened without an output volume it has neither sound
// output nor video sink: the frame handler is then not called and setMuted() does nothing.
class NimboQtMediaPlayback final : public NimboMediaPlayback
{
public:
    NimboQtMediaPlayback(const QUrl &source, QObject *parent, std::optional<float> outputVolume)
        : NimboMediaPlayback(parent)
        , m_player(new QMediaPlayer(this))
    {
        // The outputs go in before the source: a sound output added to a
        // player that has already loaded a video without sound waits for
        // sound that never comes, and the video never moves past its first
        // frame.
        if (outputVolume) {
            m_audio = new QAudioOutput(m_player);
            m_audio->setVolume(*outputVolume);
            // The volume is set but nothing is heard yet: with 0.5 the output stays silent until
            // setMuted(false).
            m_audio->setMuted(true);
            m_player->setAudioOutput(m_audio);
            auto *sink = new QVideoSink(m_player);
            m_player->setVideoSink(sink);
            connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
                // Tested before toImage(), which can be costly, so that frames nobody takes are
                // not converted.
                if (!m_handlers.frame || !frame.isValid())
                    return;
                const QImage image = frame.toImage();
                // A conversion that fails gives a null image; that frame is dropped and the
                // handler only gets real pictures.
                if (!image.isNull())
                    call(m_handlers.frame, image);
            });
        }
        // Connected before setSource(), but the handlers are still empty while the constructor
        // runs. What the player announces that early is lost, so a caller should read status()
        // once after setHandlers().
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { call(m_handlers.stateChanged); });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, 
                [this](QMediaPlayer::MediaStatus status) { call(m_handlers.statusChanged, statusOf(status)); });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this] { call(m_handlers.failed); });
        m_player->setSource(source);
    }
    // Cuts the player's own signals while the members still exist; the player itself is deleted
    // later, as a child, by the QObject base.
    ~NimboQtMediaPlayback() override { m_player->disconnect(this); }

    void setHandlers(Handlers handlers) override { m_handlers = std::move(handlers); }
    void setLooping(bool looping) override { m_player->setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once); }
    void setMuted(bool muted) override
    {
        if (m_audio)
            m_audio->setMuted(muted);
    }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override
    {
        m_player->stop();
        // The empty source lets go of the media as well. No method of this class sets a source
        // again, so play() after stop() has nothing to play.
        m_player->setSource(QUrl());
    }
    void setPosition(qint64 ms) override { m_player->setPosition(ms); }

    Status status() const override { return statusOf(m_player->mediaStatus()); }
    bool isPlaying() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }
    bool hasFailed() const override { return m_player->error() != QMediaPlayer::NoError; }
    qint64 duration() const override { return m_player->duration(); }
    qint64 position() const override { return m_player->position(); }
    bool isSeekable() const override { return m_player->isSeekable(); }
    bool hasVideo() const override { return m_player->hasVideo(); }
    QMediaPlayer *mediaPlayer() const override { return m_player; }

private:
    // Through a copy: the handler may replace the handlers.
    template<typename Handler, typename... Args>
    static void call(const Handler &handler, Args &&...args)
    {
        // An unset handler is skipped here; calling an empty std::function would throw.
        if (Handler copy = handler)
            copy(std::forward<Args>(args)...);
    }

    QMediaPlayer *m_player;
    QAudioOutput *m_audio = nullptr;
    Handlers m_handlers;
};

} // namespace

// The C name lets the function be looked up by plain name in the loaded module, and the visibility
// keeps it exported when other symbols are hidden. The result belongs to `parent`; with a null
// parent the caller has to delete it.
extern "C" __attribute__((visibility("default"))) NimboMediaPlayback *
nimbrella_media_playback_open(const QUrl &source, QObject *parent, std::optional<float> outputVolume)
{
    return new NimboQtMediaPlayback(source, parent, outputVolume);
}

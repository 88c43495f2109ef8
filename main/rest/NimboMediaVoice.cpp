// Voices of the media framework, in the module "nimbrella-multimedia".
#include "main/rest/NimboAudioVoice.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {

// Plays one local file through a QMediaPlayer that feeds its own QAudioOutput. open() comes before
// start(), and failures are read back from the player's error state, not from its signals.
class NimboMediaVoice final : public NimboAudioVoice
{
public:
    NimboMediaVoice() { m_player.setAudioOutput(&m_output); }

    std::optional<QString> open(const QString &path) override
    {
        if (!QFileInfo(path).isReadable())
            return QStringLiteral("Cannot read %1.").arg(path);
        m_player.setSource(QUrl::fromLocalFile(path));
        // The player loads the source asynchronously, so this catches only an error known at once;
        // a later one makes isPlaying() false.
        if (m_player.error() != QMediaPlayer::NoError)
            return m_player.errorString();
        return std::nullopt;
    }
    void setLooping(bool looping) override { m_player.setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once); }
    // Out-of-range volumes are clamped, so 1.7 plays as 1.0 and volume() then reports 1.0.
    void setVolume(double volume) override { m_output.setVolume(float(std::clamp(volume, 0.0, 1.0))); }
    double volume() const override { return m_output.volume(); }
    bool start() override
    {
        // Without an output device the backend would accept the request and
        // then play nothing; say so instead.
        if (QMediaDevices::defaultAudioOutput().isNull())
            return false;
        // The default device is taken anew at each start, so a voice follows a change of default
        // since its last start.
        m_output.setDevice(QMediaDevices::defaultAudioOutput());
        m_player.play();
        return m_player.error() == QMediaPlayer::NoError;
    }
    void stop() override { m_player.stop(); }
    bool isPlaying() const override
    {
        return m_player.playbackState() == QMediaPlayer::PlayingState && m_player.error() == QMediaPlayer::NoError;
    }

private:
    // Declared before the player and so destroyed after it: the player never outlives the output
    // it was given.
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

} // namespace

extern "C" __attribute__((visibility("default"))) NimboAudioVoice *nimbrella_media_voice_create()
{
    return new NimboMediaVoice;
}

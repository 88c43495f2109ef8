#pragma once

#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboMediaSizing.h"
#include "main/shell/NimboDiagnostics.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class NimboMediaPlayback;
class NimboRemoteVideoAddress;
class QMediaPlayer;

// The background of a cover whose style shows media: a still picture, or a
// video played from its imported file or its checked remote address. Lays
// the media out filling or fitted, with a blurred picture or a dark gradient
// behind fitted media; plays only while shown and allowed, muted unless both
// the style and the owner allow sound; watches playback and, when a video
// cannot be played, records it once and says so in place of the video.
class NimboMediaView : public QWidget
{
    Q_OBJECT
public:
    static constexpr float kDefaultVolume = 0.65f;
    static constexpr qint64 kFirstFrameWatchdogMs = 12000;
    static constexpr qint64 kStallWatchdogMs = 15000;
    static constexpr qint64 kPreparationWatchdogMs = 12000;
    static constexpr double kBackdropOpacity = 0.46;
    // How often a video that failed after it had loaded is opened again.
    static constexpr int kPlaybackRecoveries = 2;

    NimboMediaView(Clock &clock, const std::optional<NimboMediaAsset> &asset, NimboMediaSizing sizing,
                   bool audioEnabled, double volume, bool loops, bool autoPlay, bool usesThumbnail,
                   QWidget *parent = nullptr);
    ~NimboMediaView() override;

    // Called whenever the cover is shown or hidden and whenever the choice of
    // the sounding cover changes; no value keeps the current permission.
    void updatePlayback(std::optional<bool> allowsAudio = std::nullopt);
    bool playbackAllowed() const { return m_playbackAllowed; }
    void setPlaybackAllowed(bool allowed);
    // The play button's action.
    void startPlayback();

    const std::optional<NimboMediaAsset> &asset() const { return m_asset; }
    NimboMediaSizing sizing() const { return m_sizing; }
    float volume() const { return m_volume; }
    bool loops() const { return m_loops; }
    bool allowsAudio() const { return m_allowsAudio; }
    QPushButton *manualPlayButton() const { return m_manualPlayButton; }
    // The media framework's player, for tests.
    QMediaPlayer *player() const;
    bool isPreparingLoop() const { return m_loopPreparation != nullptr; }
    bool hasWatchdog() const { return m_watchdog != nullptr; }
    bool hasDisplayedVideo() const { return m_hasDisplayedVideo; }
    bool videoUnavailable() const { return m_videoUnavailable; }
    bool finishedPlayback() const { return m_finishedPlayback; }
    int playbackRecoveries() const { return m_recoveries; }
    QSizeF mediaSize() const { return m_mediaSize; }
    const QImage &stillImage() const { return m_stillImage; }
    const QImage &backdropImage() const { return m_backdropImage; }
    QString imagePath() const { return m_imagePath; }
    // Where the media is drawn, and whether a backdrop shows behind it.
    QRectF mediaFrame() const { return m_mediaFrame; }
    bool showsBackdrop() const { return m_usesBackdrop; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool isShownAndAllowed() const;
    QUrl playbackAddress(bool *remote) const;
    void installPlayer(NimboMediaPlayback *player, bool looping);
    NimboMediaPlayback *makePlayer(const QUrl &address);
    void prepareLoop(const QUrl &address);
    void finishLoopPreparation();
    void assessPlayback();
    void armWatchdog(qint64 ms, bool preparation);
    void stopWatchdog();
    void cancelPendingWork();
    void videoEnded();
    void playerFailed();
    void takeFrame(const QImage &image);
    void stopPlayback();
    void showPlaybackFailure(NimboDiagnostics::Event event);
    void updateArtworkLayout();
    void applyAudio();

    Clock &m_clock;
    const std::optional<NimboMediaAsset> m_asset;
    const NimboMediaSizing m_sizing;
    const bool m_audioEnabled;
    const bool m_loops;
    const float m_volume;
    QString m_imagePath;

    QImage m_stillImage;
    QImage m_frame;
    QImage m_backdropImage;
    QSizeF m_mediaSize;
    QRectF m_mediaFrame;
    bool m_usesBackdrop = false;
    bool m_usesGradient = false;
    bool m_fills = true;
    bool m_requestedImageBackdrop = false;

    bool m_allowsAudio = false;
    bool m_playbackAllowed = true;
    bool m_playbackRequested = false;
    bool m_hasDisplayedVideo = false;
    bool m_videoUnavailable = false;
    bool m_finishedPlayback = false;
    bool m_frameReady = false;

    NimboMediaPlayback *m_player = nullptr;
    bool m_playerLoaded = false;
    int m_recoveries = 0;
    qint64 m_resumeAt = 0;
    bool m_seeksToLoop = false;
    NimboMediaPlayback *m_loopPreparation = nullptr;
    QPointer<NimboRemoteVideoAddress> m_resolver;
    std::unique_ptr<ClockTimer> m_watchdog;

    QPointer<QPushButton> m_manualPlayButton;
    QPointer<QLabel> m_failureLabel;
};

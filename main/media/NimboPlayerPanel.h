#pragma once

#include "main/media/NimboPlayerPresentation.h"
#include "main/styles/OverlayEnumerations.h"
#include "platform/PlayerTransport.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSlider>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class NimboCardDragView;
class NimboCardPlacementGuideView;
class NimboOverlayCardPanel;
class NimboPlayerAlbumView;
class NimboPlayerArtworkView;
class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;
class QWidget;
class WindowEffects;

// The player card above a cover: title, artist and player, artwork and a
// timeline, with previous, play/pause, next, mute and volume. It shows what
// it is given and hands the user's actions to its owner; it never talks to a
// player. In the album presentation, with room enough, the cover fills a
// square card with the controls laid over it.
class NimboPlayerPanel : public QObject
{
    Q_OBJECT
public:
    // A slider that tells when the user starts and stops dragging it.
    class TrackingSlider : public QSlider
    {
    public:
        // A click on the track goes to the pointer, as a drag would.
        explicit TrackingSlider(Qt::Orientation orientation, QWidget *parent = nullptr);
        bool tracking = false;
        std::function<void()> onTrackingStart;
        std::function<void()> onTrackingEnd;

    protected:
        void mousePressEvent(QMouseEvent *event) override;
        void mouseReleaseEvent(QMouseEvent *event) override;
    };

    explicit NimboPlayerPanel(Clock &clock);
    ~NimboPlayerPanel() override;

    // `visibleFrame` is the screen's usable area; areas to keep clear are in
    // screen coordinates. Without a position callback the card cannot be
    // dragged; without a presentation callback it has no style menu.
    void show(const NimboPlayerState &state, const QRectF &visibleFrame, const QList<QRectF> &avoiding,
              NimboOverlayCardPosition position, QPointF point, std::function<void(QPointF)> onPositionChange,
              NimboCardPlacementGuideView *placementGuide, NimboPlayerPresentation presentation,
              std::function<void(NimboPlayerPresentation)> onPresentationChange,
              std::function<void(const NimboPlayerAction &)> onAction);
    void hide();
    // Blur behind the card where the window manager offers it; without a
    // compositor the panel is cut to the card's rounded rectangle instead.
    void setWindowEffects(WindowEffects *effects);

    // The target actions of the card's controls.
    void previousTrack();
    void togglePlayback();
    void nextTrack();
    void toggleMute();
    void changeVolume();
    void seekPlayback();
    void showPresentationMenu();
    void selectPresentation(const QString &raw);

    void setProgress(const std::optional<NimboPlayerProgress> &progress, bool playing);
    void refreshProgress();
    static QString timestamp(double seconds);

    NimboOverlayCardPanel *panel() const { return m_panel.get(); }
    bool didShow() const { return m_didShow; }
    bool immersiveAlbum() const { return m_immersiveAlbum; }
    bool isShown() const;
    QRectF frame() const;

    // The card's parts, for its owner and tests.
    QLabel *titleLabel() const { return m_title; }
    QLabel *bylineLabel() const { return m_byline; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *playPauseButton() const { return m_playPause; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *muteButton() const { return m_mute; }
    QToolButton *presentationButton() const { return m_presentationButton; }
    TrackingSlider *volumeSlider() const { return m_volume; }
    TrackingSlider *timelineSlider() const { return m_timeline; }
    QLabel *elapsedLabel() const { return m_elapsedLabel; }
    QLabel *durationLabel() const { return m_durationLabel; }
    QWidget *progressRow() const { return m_progressRow; }
    QWidget *volumeControls() const { return m_volumeControls; }
    NimboPlayerArtworkView *artworkView() const { return m_artwork; }
    NimboPlayerAlbumView *albumSurface() const { return m_albumSurface; }
    QMenu *presentationMenu();
    double artworkStripHeight() const { return m_lastArtworkHeight.value_or(0); }
    // Placements done so far: an unchanged show does none.
    int placements() const { return m_placements; }

    // Timeline values are kept in milliseconds by the slider.
    static constexpr int sliderScale = 1000;

private:
    void applyWindowShape();
    QToolButton *makeButton(void (NimboPlayerPanel::*action)(), int width);
    void setSymbol(QToolButton *button, const QString &symbol, int pointSize, const QString &text);
    void updateLayoutSettings();
    double timelineValue() const;
    void ensureDragView(std::function<void(QPointF)> onPositionChange, NimboCardPlacementGuideView *guide,
                        const QRectF &visibleFrame);

    Clock &m_clock;
    std::unique_ptr<NimboOverlayCardPanel> m_panel;
    QLabel *m_title = nullptr;
    QLabel *m_byline = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_playPause = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_mute = nullptr;
    QToolButton *m_presentationButton = nullptr;
    QWidget *m_presentationSpace = nullptr;
    QLabel *m_headingIcon = nullptr;
    NimboPlayerArtworkView *m_artwork = nullptr;
    TrackingSlider *m_volume = nullptr;
    TrackingSlider *m_timeline = nullptr;
    QLabel *m_elapsedLabel = nullptr;
    QLabel *m_durationLabel = nullptr;
    QWidget *m_progressRow = nullptr;
    std::optional<NimboPlayerProgress> m_progress;
    std::unique_ptr<ClockTimer> m_progressTimer;
    bool m_progressIsPlaying = false;
    std::optional<QString> m_trackingTrackID;
    std::optional<double> m_pendingSeek;
    QWidget *m_volumeControls = nullptr;
    QWidget *m_contentStack = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    NimboPlayerAlbumView *m_albumSurface = nullptr;
    QWidget *m_standardHost = nullptr;
    QWidget *m_standardSurface = nullptr;
    std::function<void(const NimboPlayerAction &)> m_actionHandler;
    std::function<void(NimboPlayerPresentation)> m_presentationHandler;
    QMenu *m_presentationMenu = nullptr;
    NimboPlayerPresentation m_selectedPresentation = NimboPlayerPresentation::compact;
    std::optional<double> m_lastArtworkHeight;
    bool m_wasVolumeVisible = false;
    bool m_wasPresentationAvailable = false;
    std::optional<QRectF> m_sourceScreenFrame;
    bool m_didShow = false;
    bool m_immersiveAlbum = false;
    std::optional<NimboOverlayCardPosition> m_lastPosition;
    std::optional<QPointF> m_lastPoint;
    QList<QRectF> m_lastAvoidedAreas;
    QPointer<NimboCardDragView> m_dragView;
    double m_contentWidth = 320;
    int m_placements = 0;
};

#pragma once

#include "main/media/NimboEmbeddedPlayerWeb.h"
#include "main/media/NimboYouTubeVideo.h"
#include "main/shell/NimboDiagnostics.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

// The background of a cover whose style shows an online video: the service's
// embedded player in a private web page kept on the embed page of this one
// video, told by the page's playback script whether the video plays, and,
// when the player cannot be loaded, a message with retry and a button that
// opens the video in the browser.
class NimboYouTubeCoverView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFooterHeight = 58;
    static constexpr int kMinimumPlayerSide = 200;

    NimboYouTubeCoverView(const NimboYouTubeVideo &video, bool loops, bool autoPlay, bool loadsOnline,
                          QWidget *parent = nullptr);
    ~NimboYouTubeCoverView() override;

    const NimboYouTubeVideo &video() const { return m_video; }
    bool loops() const { return m_loops; }
    bool autoPlay() const { return m_autoPlay; }
    bool loadsOnline() const { return m_loadsOnline; }
    bool hasLoaded() const { return m_hasLoaded; }
    bool playbackAllowed() const { return m_playbackAllowed; }
    bool isPlaying() const { return m_isPlaying; }
    // Called whenever isPlaying changes, so that the owner lays the cover out again.
    std::function<void()> onPlaybackLayoutChange;
    // Called when the person presses on the player, so that the owner gives
    // the cover the keyboard for the player's own keys.
    std::function<void()> onPress;

    void updatePlayback(bool visible, bool allowed);
    void setVideoPlaying(bool playing);
    void pauseFullScreenPlayback();
    void retryLoad();
    void openVideoInBrowser();

    // For the owner and tests: what is on screen.
    bool showsFailure() const;
    QString failureText() const;
    bool showsRetry() const;
    bool showsFailureActions() const;
    QWidget *webView() const { return m_webWidget; }
    QWidget *footer() const { return m_footer; }
    NimboEmbeddedPlayerWeb *web() const { return m_web.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutContent();
    bool windowVisible() const;
    void showLoadFailure(const QString &message, bool allowsRetry, std::optional<qint32> statusCode,
                         NimboDiagnostics::Event event);
    void leavePlaying();
    bool decideNavigation(const NimboEmbeddedPlayerWeb::Navigation &navigation);
    void receivePlaybackMessage(bool mainFrame, const QVariant &body);

    const NimboYouTubeVideo m_video;
    const bool m_loops;
    const bool m_autoPlay;
    const bool m_loadsOnline;
    bool m_hasLoaded = false;
    bool m_playbackAllowed = false;
    bool m_isPlaying = false;

    std::unique_ptr<NimboEmbeddedPlayerWeb> m_web;
    QPointer<QWidget> m_webWidget;
    QWidget *m_footer = nullptr;
    QWidget *m_footerDivider = nullptr;
    QLabel *m_failure = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_openInBrowser = nullptr;
    QWidget *m_failureActions = nullptr;
};

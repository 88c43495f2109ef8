/*
 * Draws one picture or video as a widget and steers playback through updatePlayback(), which
 * showing, hiding, permission changes, the play button and deferred retries all call again. That
 * method resumes the current player or starts one: a looping local file is prepared first, a
 * remote address is resolved first, and another local file opens directly. installPlayer() then
 * connects the callbacks, and assessPlayback() arms or stops the single watchdog. Failures that
 * are not retried end in showPlaybackFailure(), after which updatePlayback() starts nothing more.
 * Painting only reads the images and geometry the other methods leave behind.
 */
#include "main/media/NimboMediaView.h"

#include "main/media/NimboMediaPlayback.h"
#include "main/media/NimboRemoteVideoAddress.h"
#include "main/shell/Localization.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

// NaN would pass through std::clamp, since every comparison with it is false, so a non-finite
// volume takes the default. A volume of 1.7 becomes 1 and -0.2 becomes 0.
float clampedVolume(double volume)
{
    if (!std::isfinite(volume))
        return NimboMediaView::kDefaultVolume;
    return float(std::clamp(volume, 0.0, 1.0));
}

// The largest rectangle of the media's aspect ratio inside (fit) or
// around (fill) the bounds, centred.
QRectF aspectRect(QSizeF media, const QRectF &bounds, bool fill)
{
    if (media.isEmpty() || bounds.isEmpty())
        return bounds;
    // Media of 400x300 in bounds of 800x400 becomes 533x400 at x = 133 when fitted, and 800x600 at
    // y = -100 when filling; the caller clips what sticks out.
    const QSizeF size = media.scaled(bounds.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                  size.height());
}

bool positiveFinite(QSizeF s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() > 0 && s.height() > 0;
}

} // namespace

NimboMediaView::NimboMediaView(Clock &clock, const std::optional<NimboMediaAsset> &asset, NimboMediaSizing sizing,
                               bool audioEnabled, double volume, bool loops, bool autoPlay, bool usesThumbnail,
                               QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_asset(asset)
    , m_sizing(sizing)
    , m_audioEnabled(audioEnabled)
    , m_loops(loops)
    , m_volume(clampedVolume(volume))
{
    // 1.
    m_playbackRequested = autoPlay;
    // 2.
    if (m_asset) {
        // The path chosen here is also the key for the image cache below, so the thumbnail and the
        // full picture are cached apart. Without the thumbnail file the asset's own file is used.
        const QString thumbnail = AppPaths::resources() + QStringLiteral("/NimbrellaRockyMountainStarsThumbnail.jpg");
        if (usesThumbnail && m_asset->bundledLake.value_or(false) && QFileInfo(thumbnail).isFile())
            m_imagePath = thumbnail;
        else
            m_imagePath = m_asset->localFilePath();
    }
    // 4.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // paintEvent() fills the whole widget with black before anything else, which the opaque
    // attribute above depends on: Qt no longer clears the area first.
    setAutoFillBackground(false);
    // 5.
    if (m_asset && m_asset->kind == NimboMediaAsset::Kind::image && !m_imagePath.isEmpty()) {
        QImage picture = NimboMediaAsset::cachedImage(m_imagePath);
        if (picture.isNull()) {
            picture = NimboMediaAsset::decodeImage(m_imagePath);
            NimboMediaAsset::cacheImage(m_imagePath, picture);
        }
        // A picture that cannot be decoded leaves m_stillImage null and the view plain black; the
        // failure label is for videos only.
        if (!picture.isNull()) {
            m_stillImage = picture;
            m_mediaSize = picture.size();
            updateArtworkLayout();
        }
        return;
    }
    // 6.
    if (m_asset && m_asset->kind == NimboMediaAsset::Kind::video && !autoPlay) {
        // Without autoplay m_playbackRequested is false, so updatePlayback() starts nothing until
        // this button calls startPlayback().
        auto *button = new QPushButton(L("播放视频"), this);
        button->setCursor(Qt::PointingHandCursor);
        // Reached by Tab; a click would ask to activate a cover that takes no focus.
        button->setFocusPolicy(Qt::TabFocus);
        QFont font = button->font();
        font.setPointSizeF(font.pointSizeF() * 1.25);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,40);"
                                             " border: 1px solid rgba(255,255,255,90); border-radius: 10px;"
                                             " padding: 8px 22px; }"
                                             "QPushButton:hover { background: rgba(255,255,255,64); }"));
        // updateArtworkLayout() only moves the button, so its size has to be settled here, after
        // the font and style that determine it.
        button->adjustSize();
        connect(button, &QPushButton::clicked, this, &NimboMediaView::startPlayback);
        m_manualPlayButton = button;
    }
    // 7. The player comes with the first updatePlayback that finds the view shown.
}

NimboMediaView::~NimboMediaView()
{
    stopWatchdog();
    delete m_loopPreparation;
    m_loopPreparation = nullptr;
    if (m_resolver)
        m_resolver->cancel();
    if (m_player) {
        // The handlers go before pause(), so that a state change it causes cannot call
        // assessPlayback() on a view being destroyed. The player is this view's child and is
        // deleted with its other children afterwards.
        m_player->setHandlers({});
        m_player->pause();
    }
}

QMediaPlayer *NimboMediaView::player() const { return m_player ? m_player->mediaPlayer() : nullptr; }

// Asked again in each timer and callback, because the view may have been hidden between a request
// and its answer.
bool NimboMediaView::isShownAndAllowed() const
{
    return m_playbackAllowed && window() && window()->isVisible() && isVisible();
}

void NimboMediaView::setPlaybackAllowed(bool allowed)
{
    if (allowed == m_playbackAllowed)
        return;
    m_playbackAllowed = allowed;
    updatePlayback();
}

// Sound needs both the style's setting and the owner's permission. The permission may arrive
// before there is a player, so installPlayer() calls this again.
void NimboMediaView::applyAudio()
{
    if (m_player)
        m_player->setMuted(!(m_audioEnabled && m_allowsAudio));
}

// Requires m_asset to be set, which updatePlayback() checks first. An empty address means that
// there is nothing to play.
QUrl NimboMediaView::playbackAddress(bool *remote) const
{
    *remote = m_asset->isRemote();
    if (*remote) {
        const auto url = m_asset->validatedRemoteURL();
        return url ? *url : QUrl();
    }
    const QString path = m_asset->localFilePath();
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

// Can be called at any time and repeatedly: an existing player is told to play again, and a
// pending preparation or resolver is left to finish, so a second one is not started beside it. The
// audio permission is stored even while the view is hidden.
void NimboMediaView::updatePlayback(std::optional<bool> allowsAudio)
{
    // 1-2.
    if (allowsAudio)
        m_allowsAudio = *allowsAudio;
    applyAudio();
    // 3.
    if (isShownAndAllowed()) {
        // m_videoUnavailable and m_finishedPlayback are not reset anywhere, so a view whose video
        // failed or played to its end does not start it again, however often it is shown.
        if (!m_playbackRequested || m_videoUnavailable || m_finishedPlayback || !m_asset
            || m_asset->kind != NimboMediaAsset::Kind::video)
            return;
        if (m_player) {
            m_player->play();
            assessPlayback();
            return;
        }
        if (m_loopPreparation || m_resolver)
            return;
        bool remote = false;
        const QUrl address = playbackAddress(&remote);
        if (address.isEmpty()) {
            showPlaybackFailure(NimboDiagnostics::Event::mediaPlaybackFailed);
            return;
        }
        // Only a local file is prepared for seamless looping; a remote video that loops is sent
        // back to its start by videoEnded().
        if (!remote && m_loops) {
            prepareLoop(address);
            return;
        }
        if (remote) {
            // Redirects are followed here, each hop checked, so that the
            // player is only ever given an https address.
            auto *resolver = new NimboRemoteVideoAddress(address, this);
            m_resolver = resolver;
            connect(resolver, &NimboRemoteVideoAddress::resolved, this, [this, resolver](std::optional<QUrl> played) {
                resolver->deleteLater();
                // Only the current resolver's answer counts. Hiding the view clears m_resolver,
                // and showing it again starts another, so a late answer from the first must not
                // install a player.
                if (m_resolver != resolver)
                    return;
                m_resolver = nullptr;
                if (!played) {
                    // A failure that arrives while hidden is not recorded; m_resolver is already
                    // null, so the next show resolves the address again.
                    if (isShownAndAllowed())
                        showPlaybackFailure(NimboDiagnostics::Event::mediaPlaybackFailed);
                    return;
                }
                // This watchdog was armed for the resolver. Left in place, it would keep
                // assessPlayback() from arming one for the new player.
                stopWatchdog();
                NimboMediaPlayback *player = makePlayer(*played);
                if (!player) {
                    if (isShownAndAllowed())
                        showPlaybackFailure(NimboDiagnostics::Event::mediaPlaybackFailed);
                    return;
                }
                installPlayer(player, false);
                updatePlayback();
            });
            // There is no player yet, so the watchdog's null armedFor matches the null m_player,
            // and a resolver silent for 12000 ms ends as a stall. It is armed before start() so
            // that even an immediate answer finds it there to stop.
            armWatchdog(kFirstFrameWatchdogMs, false);
            resolver->start();
            return;
        }
        NimboMediaPlayback *player = makePlayer(address);
        if (!player) {
            showPlaybackFailure(NimboDiagnostics::Event::mediaPlaybackFailed);
            return;
        }
        installPlayer(player, false);
        m_player->play();
        assessPlayback();
        return;
    }
    // 4. The player and its position stay, so showing the cover again resumes.
    cancelPendingWork();
    if (m_player)
        m_player->pause();
}

// Drops whatever has not yet become m_player, and the watchdog with it. The preparation can be
// deleted at once because settle() in prepareLoop() clears m_loopPreparation before calling
// anything that leads here; otherwise it could be destroyed inside its own callback.
void NimboMediaView::cancelPendingWork()
{
    delete m_loopPreparation;
    m_loopPreparation = nullptr;
    if (m_resolver) {
        m_resolver->cancel();
        m_resolver->deleteLater();
        m_resolver = nullptr;
    }
    stopWatchdog();
}

// Null when the media framework cannot be loaded.
NimboMediaPlayback *NimboMediaView::makePlayer(const QUrl &address)
{
    return NimboMediaPlayback::open(address, this, m_volume);
}

void NimboMediaView::installPlayer(NimboMediaPlayback *player, bool looping)
{
    // 2. Looping plays the file again seamlessly; otherwise the end pauses.
    player->setLooping(looping);
    // True only for a looping remote video, since a looping local file arrives here with `looping`
    // set.
    m_seeksToLoop = !looping && m_loops;
    // 3-4. The outputs came with the player.
    m_player = player;
    applyAudio();
    m_frameReady = false;
    using Status = NimboMediaPlayback::Status;
    const auto loaded = [](Status status) {
        return status == Status::loaded || status == Status::buffering || status == Status::buffered || status == Status::ended;
    };
    // A prepared player has usually loaded before the handlers below are connected, so its present
    // status is read too. Once true, the flag stays so for this player, and playerFailed() relies
    // on it.
    m_playerLoaded = loaded(player->status());
    if (m_resumeAt > 0)
        player->setPosition(std::exchange(m_resumeAt, 0));
    // 5-6. Late calls of a replaced player never reach this view: the
    // player is this view's child and loses its handlers when dropped.
    NimboMediaPlayback::Handlers handlers;
    handlers.frame = [this](const QImage &frame) { takeFrame(frame); };
    handlers.stateChanged = [this] { assessPlayback(); };
    handlers.statusChanged = [this, loaded](NimboMediaPlayback::Status status) {
        m_playerLoaded = m_playerLoaded || loaded(status);
        // An ended video is kept from assessPlayback(), which would find it no longer playing and
        // arm a watchdog that later reports a stall.
        if (status == NimboMediaPlayback::Status::ended)
            videoEnded();
        else
            assessPlayback();
    };
    handlers.failed = [this] { playerFailed(); };
    // For a prepared player this replaces the settle handlers while one of them may still be
    // running, which Handlers permits.
    player->setHandlers(std::move(handlers));
    updateArtworkLayout();
}

// Opens the file and holds it back from m_player until it has loaded, so that its duration can be
// checked before looping begins. Both callbacks and a zero timer run settle(), and the first run
// that finds a final status decides.
void NimboMediaView::prepareLoop(const QUrl &address)
{
    // 1-2.
    if (m_loopPreparation)
        return;
    NimboMediaPlayback *preparation = makePlayer(address);
    if (!preparation) {
        showPlaybackFailure(NimboDiagnostics::Event::mediaPlaybackFailed);
        return;
    }
    m_loopPreparation = preparation;
    const auto settle = [this, preparation] {
        // Turns away repeated runs after the outcome, and runs for a preparation that
        // cancelPendingWork() has deleted; the comparison comes before `preparation` is used.
        if (m_loopPreparation != preparation)
            return;
        using Status = NimboMediaPlayback::Status;
        const Status status = preparation->status();
        const bool failed = status == Status::invalid || preparation->hasFailed();
        if (!failed && status != Status::loaded && status != Status::buffered)
            return;
        // 4-5.
        m_loopPreparation = nullptr;
        stopWatchdog();
        // Hidden in the meantime: the preparation is dropped without a report, and the next show
        // prepares the file anew.
        if (!isShownAndAllowed()) {
            preparation->deleteLater();
            return;
        }
        // A file that loads but reports no length counts as a failed preparation as well.
        if (failed || preparation->duration() <= 0) {
            preparation->deleteLater();
            showPlaybackFailure(NimboDiagnostics::Event::mediaPreparationFailed);
            return;
        }
        installPlayer(preparation, true);
        updatePlayback();
    };
    NimboMediaPlayback::Handlers handlers;
    handlers.statusChanged = [settle](NimboMediaPlayback::Status) { settle(); };
    handlers.failed = settle;
    preparation->setHandlers(std::move(handlers));
    // 3.
    armWatchdog(kPreparationWatchdogMs, true);
    // The status may have become final before the handlers were set, in which case no callback
    // would follow; this run on the next turn catches it.
    QTimer::singleShot(0, this, settle);
}

// Judges the player after each change of state: a failure goes to playerFailed(), a visibly
// playing video stops the watchdog, and anything else leaves one running.
void NimboMediaView::assessPlayback()
{
    // 1.
    if (!m_player || !isShownAndAllowed() || m_finishedPlayback)
        return;
    // 2.
    if (m_player->hasFailed() || m_player->status() == NimboMediaPlayback::Status::invalid) {
        playerFailed();
        return;
    }
    // 4. (3. comes with each frame.)
    if (m_player->isPlaying() && m_frameReady) {
        // Playing alone is not enough, as there may be no picture yet. m_frameReady stays true
        // once a frame has come, so from then on isPlaying() alone decides for this player.
        m_hasDisplayedVideo = true;
        stopWatchdog();
        return;
    }
    // 5-6.
    if (m_watchdog)
        return;
    // A watchdog already running is kept, so state changes during a stall do not push its deadline
    // back. The limit is 12000 ms until a video has been displayed and 15000 ms after that.
    armWatchdog(m_hasDisplayedVideo ? kStallWatchdogMs : kFirstFrameWatchdogMs, false);
}

void NimboMediaView::armWatchdog(qint64 ms, bool preparation)
{
    stopWatchdog();
    m_watchdog = m_clock.createTimer();
    m_watchdog->setSingleShot(true);
    ClockTimer *timer = m_watchdog.get();
    // Remembers which player the deadline is for, so that it cannot condemn one installed later;
    // the QPointer turns null if that player is deleted.
    QPointer<NimboMediaPlayback> armedFor(m_player);
    connect(timer, &ClockTimer::timeout, this, [this, timer, armedFor, preparation] {
        if (m_watchdog.get() != timer)
            return;
        if (preparation) {
            // The preparation deadline.
            std::unique_ptr<ClockTimer> fired = std::move(m_watchdog);
            // The timer is still emitting its signal here, so it is handed to deleteLater()
            // instead of being destroyed by the unique_ptr.
            fired.release()->deleteLater();
            // Reporting the failure also deletes the overdue preparation, by way of stopPlayback()
            // and cancelPendingWork().
            if (m_loopPreparation && isShownAndAllowed())
                showPlaybackFailure(NimboDiagnostics::Event::mediaPreparationFailed);
            return;
        }
        if (armedFor.data() != m_player)
            return;
        std::unique_ptr<ClockTimer> fired = std::move(m_watchdog);
        fired.release()->deleteLater();
        if (!isShownAndAllowed())
            return;
        // Looks once more before reporting: a video that is playing with a picture by now counts
        // as displayed.
        if (m_player && m_player->isPlaying() && m_frameReady) {
            m_hasDisplayedVideo = true;
            return;
        }
        showPlaybackFailure(NimboDiagnostics::Event::mediaPlaybackStalled);
    });
    m_watchdog->start(ms);
}

void NimboMediaView::stopWatchdog()
{
    if (!m_watchdog)
        return;
    // Emptying m_watchdog matters as much as stopping the timer, because assessPlayback() takes a
    // non-null pointer for a running deadline.
    m_watchdog->stop();
    m_watchdog.release()->deleteLater();
}

void NimboMediaView::videoEnded()
{
    if (!m_player)
        return;
    // Without a known length or the ability to seek there is no beginning to return to, so such a
    // video finishes even when looping was asked for. Its last frame stays on screen.
    const bool finite = m_player->duration() > 0 && m_player->isSeekable();
    if (!m_seeksToLoop || !finite) {
        m_finishedPlayback = true;
        stopWatchdog();
        return;
    }
    // A remote video loops by starting again from its beginning.
    m_player->setPosition(0);
    // Playing resumes on the next turn, outside the player's own status callback, and
    // updatePlayback() checks again whether the view is still shown.
    QTimer::singleShot(0, this, [this] { updatePlayback(); });
}

void NimboMediaView::playerFailed()
{
    // A failure while hidden is left alone. If the player still reports it at the next show,
    // assessPlayback() finds it and comes back here.
    if (!isShownAndAllowed())
        return;
    // The framework fails a playing video whose picture the main thread did
    // not take within 300 ms (a loaded machine, covers being built): a file
    // that loaded plays again from where it was, a few times per view,
    // before it counts as one that cannot play.
    if (m_player && m_playerLoaded && m_recoveries < kPlaybackRecoveries) {
        // The count is not reset by a successful replay: with a limit of 2, the third failure in
        // the life of this view is reported.
        ++m_recoveries;
        // Position and picture are read before stopPlayback(), which drops the player and clears
        // m_frame. m_resumeAt then waits until installPlayer(), even if a looping file has to go
        // through prepareLoop() again first.
        const qint64 position = m_player->position();
        const QImage last = m_frame;
        stopPlayback();
        m_resumeAt = position;
        // The last picture stays until the next one comes.
        m_frame = last;
        QTimer::singleShot(0, this, [this] { updatePlayback(); });
        return;
    }
    showPlaybackFailure(NimboDiagnostics::Event::mediaPlaybackFailed);
}

void NimboMediaView::takeFrame(const QImage &image)
{
    m_frame = image;
    const bool first = !m_frameReady;
    m_frameReady = true;
    // 3. Adaptive sizing follows the video's own size.
    if (m_sizing == NimboMediaSizing::adaptive && positiveFinite(image.size()) && QSizeF(image.size()) != m_mediaSize) {
        // Only adaptive sizing needs the video's size; fill and fit are decided without it, so for
        // them m_mediaSize stays empty during a video.
        m_mediaSize = image.size();
        updateArtworkLayout();
    }
    // The first frame may be the last thing the watchdog was waiting for; later frames only need a
    // repaint.
    if (first)
        assessPlayback();
    update();
}

void NimboMediaView::stopPlayback()
{
    cancelPendingWork();
    if (m_player) {
        // Handlers are removed first, so that changes caused by stop() do not come back into this
        // view as an ending or a failure.
        m_player->setHandlers({});
        m_player->stop();
        m_player->deleteLater();
        m_player = nullptr;
        m_frame = QImage();
        m_frameReady = false;
        if (m_stillImage.isNull()) {
            m_mediaSize = QSizeF();
            m_backdropImage = QImage();
        }
    }
    // The next player is again given the first-frame limit instead of the stall limit.
    m_hasDisplayedVideo = false;
    updateArtworkLayout();
    update();
}

void NimboMediaView::showPlaybackFailure(NimboDiagnostics::Event event)
{
    // 1. One view reports once.
    if (m_videoUnavailable)
        return;
    // 2-3.
    NimboDiagnostics::shared().record(event);
    m_videoUnavailable = true;
    // Besides releasing the player this clears the last frame, so the label stands on plain black.
    stopPlayback();
    // 4.
    auto *label = new QLabel(L("视频暂时无法播放"), this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font = label->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.76f, 0.76f, 0.76f));
    label->setPalette(palette);
    m_failureLabel = label;
    // Has to follow the assignment of m_failureLabel, since the layout places the label only
    // through that pointer.
    updateArtworkLayout();
    // A child added to a widget that is already visible stays hidden until it is shown explicitly.
    label->show();
}

// The request is remembered: if the view is not shown or allowed at this moment, the next
// updatePlayback() that finds it so starts the video.
void NimboMediaView::startPlayback()
{
    m_playbackRequested = true;
    if (m_manualPlayButton)
        m_manualPlayButton->hide();
    updatePlayback();
}

// Works out all geometry from the current size, so it has to run after a resize and whenever the
// player, the media size or the label changes.
void NimboMediaView::updateArtworkLayout()
{
    const QRectF bounds = rect();
    if (m_failureLabel) {
        // Leaves 32 pixels on either side: a view 800 wide gives a label of 736, and one narrower
        // than 64 gives 0 instead of a negative width.
        const int labelWidth = std::max(0, width() - 64);
        m_failureLabel->setGeometry(32, 36, labelWidth, m_failureLabel->heightForWidth(labelWidth));
    }
    if (m_manualPlayButton)
        m_manualPlayButton->move((width() - m_manualPlayButton->width()) / 2,
                                 (height() - m_manualPlayButton->height()) / 2);
    // 1.
    const bool hasArtwork = !m_stillImage.isNull() || m_player;
    if (!hasArtwork) {
        m_usesBackdrop = false;
        m_mediaFrame = bounds;
        return;
    }
    // 2-3.
    m_fills = mediaSizingFills(m_sizing, m_mediaSize, bounds.size());
    m_usesBackdrop = m_sizing == NimboMediaSizing::adaptive && !m_fills && positiveFinite(m_mediaSize)
                     && positiveFinite(bounds.size());
    // 4.
    m_mediaFrame = m_usesBackdrop ? aspectRect(m_mediaSize, bounds, false) : bounds;
    // 5.
    if (m_usesBackdrop) {
        if (!m_stillImage.isNull()) {
            if (!m_requestedImageBackdrop && !m_imagePath.isEmpty()) {
                // Set before the request, so that the layout run in the callback does not ask
                // again. One backdrop serves the view at every size, because paintEvent() scales
                // it; if none can be made, black remains behind the picture.
                m_requestedImageBackdrop = true;
                QPointer<NimboMediaView> self(this);
                NimboMediaAsset::prepareBackdrop(m_stillImage, m_imagePath, this, [self](QImage backdrop) {
                    if (!self || backdrop.isNull())
                        return;
                    self->m_backdropImage = backdrop;
                    self->updateArtworkLayout();
                    self->update();
                });
            }
            m_usesGradient = false;
        } else {
            // A video has no still picture to make a backdrop from, so the gradient takes its
            // place.
            m_usesGradient = true;
        }
    }
    update();
}

void NimboMediaView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.fillRect(bounds, Qt::black);
    if (m_usesBackdrop) {
        if (!m_backdropImage.isNull() && !m_stillImage.isNull()) {
            // Saved and restored so that the reduced opacity does not carry over to the media
            // drawn on top.
            painter.save();
            painter.setOpacity(kBackdropOpacity);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(aspectRect(m_backdropImage.size(), bounds, true), m_backdropImage);
            painter.restore();
        } else if (m_usesGradient) {
            // Unit points measured from the bottom-left, as the colours were chosen.
            QLinearGradient gradient(QPointF(bounds.width() * 0.15, bounds.height() * (1 - 0.88)),
                                     QPointF(bounds.width() * 0.84, bounds.height() * (1 - 0.06)));
            // In a view of 1000x500 the gradient runs from (150, 60) near the top left to (840,
            // 470) near the bottom right.
            gradient.setColorAt(0, QColor::fromRgbF(0.075f, 0.09f, 0.12f));
            gradient.setColorAt(0.5, QColor::fromRgbF(0.034f, 0.043f, 0.06f));
            gradient.setColorAt(1, Qt::black);
            painter.fillRect(bounds, gradient);
        }
    }
    const QImage &media = m_stillImage.isNull() ? m_frame : m_stillImage;
    if (media.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Filling media is larger than its frame and is cropped here. Fitted media without a backdrop
    // has the whole view as its frame, and aspectRect() below leaves the black bars.
    painter.setClipRect(m_mediaFrame);
    painter.drawImage(aspectRect(media.size(), m_mediaFrame, m_fills), media);
}

void NimboMediaView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateArtworkLayout();
}

bool NimboMediaView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        updatePlayback();
        break;
    case QEvent::ParentChange:
        updatePlayback();
        // Leaving a cover for good releases the player; moving between
        // covers keeps it.
        QTimer::singleShot(0, this, [this] {
            // By this later turn a view being moved has its new parent. One released here starts
            // from the beginning if it is shown again, as its position is not kept.
            if (!parentWidget() && !isVisible())
                stopPlayback();
        });
        break;
    default:
        break;
    }
    return handled;
}

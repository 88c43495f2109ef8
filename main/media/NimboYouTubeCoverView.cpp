/*
 * Hosts one video's embedded player and switches between three looks: player with footer, player
 * alone while playing, and failure message with buttons. The owner drives it through
 * updatePlayback, which loads the page once the view is visible, allowed and large enough. Reports
 * from the page come back through handlers set in the constructor and end in setVideoPlaying or
 * showLoadFailure. Both of these, like leavePlaying, redo layoutContent, because the player's area
 * depends on m_isPlaying. m_hasLoaded keeps a page from being loaded twice, and a shown failure
 * blocks loading until retryLoad clears both.
 */
#include "main/media/NimboYouTubeCoverView.h"

#include "main/shell/Localization.h"
#include "platform/AppPaths.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <limits>

namespace {

// A plain view painted in one colour.
QWidget *colouredView(const QColor &colour, QWidget *parent)
{
    auto *view = new QWidget(parent);
    // Without auto-fill the Window colour set below is not painted and the parent shows through.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
    return view;
}

QPushButton *darkButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,36);"
                                         " border: 1px solid rgba(255,255,255,70); border-radius: 6px;"
                                         " padding: 4px 14px; }"
                                         "QPushButton:hover { background: rgba(255,255,255,60); }"));
    return button;
}

} // namespace

// Nothing is loaded here: the page starts hidden and waits for updatePlayback. The footer, label
// and buttons are made even when create returns null, because that case also ends in the failure
// message.
NimboYouTubeCoverView::NimboYouTubeCoverView(const NimboYouTubeVideo &video, bool loops, bool autoPlay,
                                             bool loadsOnline, QWidget *parent)
    : QWidget(parent)
    , m_video(video)
    , m_loops(loops)
    , m_autoPlay(autoPlay)
    , m_loadsOnline(loadsOnline)
{
    // 3.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    // 1-2. The engine makes a private page with the playback script.
    m_web = NimboEmbeddedPlayerWeb::create(autoPlay);
    if (m_web) {
        m_webWidget = m_web->widget();
        m_webWidget->setParent(this);
        m_webWidget->hide();
        NimboEmbeddedPlayerWeb::Handlers handlers;
        // The handlers hold a bare pointer to this view, so the destructor has to clear them
        // before the page goes.
        handlers.decideNavigation = [this](const NimboEmbeddedPlayerWeb::Navigation &n) { return decideNavigation(n); };
        handlers.mainFrameHTTPError = [this](int status) {
            showLoadFailure(L("暂时无法载入视频。"), true, status, NimboDiagnostics::Event::mediaOpenFailed);
        };
        handlers.navigationFailed = [this](NimboEmbeddedPlayerWeb::ErrorDomain domain, qint64 code, bool cancelled) {
            // A cancelled navigation shows no message and leaves the current state as it is.
            if (cancelled)
                return;
            // The code has 64 bits and the diagnostics take 32, so it is clamped instead of
            // wrapped: 3000000000 becomes 2147483647. In the domain "other" the number is left
            // out.
            std::optional<qint32> status;
            if (domain != NimboEmbeddedPlayerWeb::ErrorDomain::other)
                status = qint32(std::clamp<qint64>(code, std::numeric_limits<qint32>::min(),
                                                   std::numeric_limits<qint32>::max()));
            showLoadFailure(L("暂时无法载入视频。"), true, status, NimboDiagnostics::Event::mediaOpenFailed);
        };
        handlers.contentProcessTerminated = [this] {
            showLoadFailure(L("视频播放器已停止运行。"), true, 2, NimboDiagnostics::Event::mediaOpenFailed);
        };
        handlers.playbackMessage = [this](bool mainFrame, const QVariant &body) {
            receivePlaybackMessage(mainFrame, body);
        };
        // A player in a process of its own reports the press it took.
        handlers.pressed = [this] {
            // Calling an empty std::function throws, and the owner may not have set this one.
            if (onPress)
                onPress();
        };
        m_web->setHandlers(std::move(handlers));
    }
    // 4.
    m_footer = colouredView(QColor::fromRgbF(0.1f, 0.1f, 0.1f), this);
    // Being a child of the footer, the divider hides with it and is placed in the footer's own
    // coordinates.
    m_footerDivider = colouredView(QColor::fromRgbF(1, 1, 1, 0.14f), m_footer);
    // 5.
    m_failure = new QLabel(this);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    QPalette labelPalette = m_failure->palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    m_failure->setPalette(labelPalette);
    m_failure->hide();
    // 6.
    m_failureActions = new QWidget(this);
    auto *actions = new QHBoxLayout(m_failureActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    m_retry = darkButton(L("重试"), m_failureActions);
    m_openInBrowser = darkButton(L("在浏览器中打开"), m_failureActions);
    actions->addWidget(m_retry);
    actions->addWidget(m_openInBrowser);
    connect(m_retry, &QPushButton::clicked, this, &NimboYouTubeCoverView::retryLoad);
    connect(m_openInBrowser, &QPushButton::clicked, this, &NimboYouTubeCoverView::openVideoInBrowser);
    m_failureActions->hide();
}

NimboYouTubeCoverView::~NimboYouTubeCoverView()
{
    if (m_web) {
        // The page's last signals must not reach a view being taken apart.
        m_web->setHandlers({});
        // A QWidget deletes its children, so the page's widget is detached first and this view's
        // base destructor no longer reaches it. The QPointer reads null if the widget has already
        // gone.
        if (m_webWidget)
            m_webWidget->setParent(nullptr);
        m_web.reset();
    }
}

// isHidden reflects the explicit hide and show calls, not what is on screen, so a failure still
// counts while the cover's window is closed.
bool NimboYouTubeCoverView::showsFailure() const { return !m_failure->isHidden(); }
QString NimboYouTubeCoverView::failureText() const { return m_failure->text(); }
// A button in a hidden row is not itself hidden, so both are asked.
bool NimboYouTubeCoverView::showsRetry() const { return !m_failureActions->isHidden() && !m_retry->isHidden(); }
bool NimboYouTubeCoverView::showsFailureActions() const { return !m_failureActions->isHidden(); }

bool NimboYouTubeCoverView::windowVisible() const { return window() && window()->isVisible() && isVisible(); }

// Places all children from the view's size and m_isPlaying. At 1000 x 658 and not playing, the
// player gets 1000 x 600 and the footer starts at y 600; while playing, the player gets all 658
// rows.
void NimboYouTubeCoverView::layoutContent()
{
    // 1. Screens here have no unsafe edges (notches): the whole view.
    const QRect content = rect();
    // 2-3.
    const int footerHeight = m_isPlaying ? 0 : kFooterHeight;
    QRect player;
    // Below the minimum side the player gets an empty rectangle, which updatePlayback reads as "no
    // usable frame" and so neither shows nor loads the page.
    if (content.width() >= kMinimumPlayerSide && content.height() - footerHeight >= kMinimumPlayerSide)
        player = QRect(content.left(), content.top(), content.width(), content.height() - footerHeight);
    if (m_webWidget)
        m_webWidget->setGeometry(player.isEmpty() ? QRect() : player);
    // 4.
    m_footer->setVisible(!m_isPlaying);
    // QRect::bottom() is top + height - 1, hence the + 1: for height 658 it is 657, and 657 + 1 -
    // 58 gives 600.
    m_footer->setGeometry(content.left(), content.bottom() + 1 - kFooterHeight, content.width(), kFooterHeight);
    m_footerDivider->setGeometry(0, 0, content.width(), 1);
    // 5-6.
    const int middle = content.top() + content.height() / 2;
    // The label ends 4 above the middle and the buttons start 8 below it. The max keeps the width
    // from going negative in a view narrower than 40.
    m_failure->setGeometry(content.left() + 20, middle - 4 - 34, std::max(0, content.width() - 40), 34);
    const QSize actions = m_failureActions->sizeHint();
    m_failureActions->setGeometry(content.left() + (content.width() - actions.width()) / 2, middle + 8,
                                  actions.width(), actions.height());
}

// Brings the page in line with the cover's state; calling it again with the same values does not
// load again. It relies on layoutContent having run, since it reads the page's geometry. When the
// view is hidden, not allowed or too small, the page is hidden and paused but stays loaded, so
// coming back shows the same page.
void NimboYouTubeCoverView::updatePlayback(bool visible, bool allowed)
{
    // 1.
    m_playbackAllowed = allowed;
    // 2.
    const bool usableFrame = m_webWidget && !m_webWidget->geometry().isEmpty();
    if (visible && allowed && usableFrame) {
        m_webWidget->setVisible(!showsFailure());
        if (!m_loadsOnline || m_hasLoaded || showsFailure())
            return;
        // Set before the load, so that a resize or show event arriving meanwhile cannot start a
        // second one. It stays set on failure too, until retryLoad clears it.
        m_hasLoaded = true;
        const auto request = m_video.embedRequest(QString::fromLatin1(AppPaths::kBundleIdentifier), m_loops, m_autoPlay);
        if (!request) {
            showLoadFailure(L("暂时无法打开 YouTube 播放器。"), false, std::nullopt,
                            NimboDiagnostics::Event::mediaOpenFailed);
            return;
        }
        m_web->load(*request);
        return;
    }
    // With no page widget to measure, the view's own size is tested against the same limits: at
    // least 200 wide and 200 + 58 = 258 high.
    if (!m_web && visible && allowed && m_loadsOnline && !m_hasLoaded && !showsFailure()
        && width() >= kMinimumPlayerSide && height() - kFooterHeight >= kMinimumPlayerSide) {
        // No browser engine in this program: the player can never open.
        m_hasLoaded = true;
        showLoadFailure(L("暂时无法打开 YouTube 播放器。"), false, std::nullopt,
                        NimboDiagnostics::Event::mediaOpenFailed);
        return;
    }
    // 3.
    if (m_webWidget)
        m_webWidget->hide();
    // Playing ends here at once, without waiting for a message from the page. Media is paused only
    // if a load was attempted.
    leavePlaying();
    if (m_hasLoaded && m_web)
        m_web->pauseAllMedia();
}

// The flag is cleared before the layout and the callback, so both see the new state and a nested
// call returns at the first test.
void NimboYouTubeCoverView::leavePlaying()
{
    if (!m_isPlaying)
        return;
    m_isPlaying = false;
    layoutContent();
    if (onPlaybackLayoutChange)
        onPlaybackLayoutChange();
}

// Starting needs permission, a visible window and no failure on show, so a late "playing" message
// cannot remove the footer from a hidden cover. Stopping is accepted in any state. An unchanged
// value causes no layout and no callback.
void NimboYouTubeCoverView::setVideoPlaying(bool playing)
{
    // 1.
    if (playing && !(m_playbackAllowed && windowVisible() && !showsFailure()))
        return;
    // 2-3.
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    layoutContent();
    if (onPlaybackLayoutChange)
        onPlaybackLayoutChange();
}

// Brings the footer back first and then pauses the page. Does nothing unless the video is playing.
void NimboYouTubeCoverView::pauseFullScreenPlayback()
{
    if (!m_isPlaying)
        return;
    leavePlaying();
    if (m_hasLoaded && m_web)
        m_web->pauseAllMedia();
}

// The failure must be hidden and m_hasLoaded cleared before updatePlayback, which returns without
// loading while either is set. Passing true twice is right because the test above has just
// established both.
void NimboYouTubeCoverView::retryLoad()
{
    if (!showsRetry() || !m_playbackAllowed || !windowVisible())
        return;
    m_failure->hide();
    m_failureActions->hide();
    m_hasLoaded = false;
    updatePlayback(true, true);
}

void NimboYouTubeCoverView::openVideoInBrowser()
{
    if (!showsFailureActions() || !m_playbackAllowed || !windowVisible())
        return;
    QDesktopServices::openUrl(m_video.watchURL());
}

// The first failure wins: while one is shown, later reports are neither recorded nor displayed, so
// a specific message is not replaced by a general one that follows it.
void NimboYouTubeCoverView::showLoadFailure(const QString &message, bool allowsRetry,
                                            std::optional<qint32> statusCode, NimboDiagnostics::Event event)
{
    // 1.
    if (showsFailure())
        return;
    // 2.
    NimboDiagnostics::shared().record(event, std::nullopt,
                                      event == NimboDiagnostics::Event::mediaOpenFailed ? statusCode : std::nullopt);
    // 3.
    if (m_webWidget)
        m_webWidget->hide();
    m_failure->setText(message);
    m_failure->show();
    // Whether retry shows changes the row's width, so this comes before adjustSize and
    // layoutContent, which centres the row by its size hint.
    m_retry->setVisible(allowsRetry);
    m_failureActions->show();
    m_failureActions->adjustSize();
    layoutContent();
    // Siblings are stacked in order of creation unless raised; this keeps the message and buttons
    // above the others.
    m_failure->raise();
    m_failureActions->raise();
    // 4.
    leavePlaying();
}

// Returns whether the page may go to the address. Subframes may go anywhere with a non-empty
// address, the main frame only to this video's embed page. Other main-frame moves are refused, and
// those not caused by a clicked link also show a failure. A request without a mainFrame value is
// refused silently.
bool NimboYouTubeCoverView::decideNavigation(const NimboEmbeddedPlayerWeb::Navigation &navigation)
{
    // 1.
    if (navigation.url.isEmpty())
        return false;
    // 2. The player's own frames, and this video's embed page.
    if (navigation.mainFrame && !*navigation.mainFrame)
        return true;
    if (navigation.mainFrame && m_video.isEmbedURL(navigation.url))
        return true;
    // 3.
    if (navigation.mainFrame && navigation.kind != NimboEmbeddedPlayerWeb::NavigationKind::linkClicked) {
        if (NimboYouTubeVideo::isNetworkVerificationURL(navigation.url))
            showLoadFailure(L("YouTube 要求验证当前网络。"), true, std::nullopt,
                            NimboDiagnostics::Event::mediaNetworkVerification);
        else
            showLoadFailure(L("YouTube 播放器跳转到了无法嵌入的页面。"), true, std::nullopt,
                            NimboDiagnostics::Event::mediaOpenFailed);
    }
    return false;
}

// A message counts only from the main frame, while that frame is on this video's embed page, and
// only as a real boolean: a number 1 or the text "true" is ignored.
void NimboYouTubeCoverView::receivePlaybackMessage(bool mainFrame, const QVariant &body)
{
    if (!mainFrame || !m_web || !m_video.isEmbedURL(m_web->mainFrameURL()) || body.typeId() != QMetaType::Bool)
        return;
    setVideoPlaying(body.toBool());
}

void NimboYouTubeCoverView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout comes first because updatePlayback decides by the page geometry it sets.
    layoutContent();
    updatePlayback(windowVisible(), m_playbackAllowed);
}

// Watches presses on the native window and calls onPress for those inside the player's rectangle,
// mapped to window coordinates. The press is not consumed, so it still reaches the player.
bool NimboYouTubeCoverView::eventFilter(QObject *watched, QEvent *event)
{
    // A player in this process: its presses pass through the cover's window.
    if (event->type() == QEvent::MouseButtonPress && onPress && m_webWidget && m_webWidget->isVisible()
        && watched == window()->windowHandle()) {
        const QPointF at = static_cast<QMouseEvent *>(event)->position();
        if (QRect(m_webWidget->mapTo(window(), QPoint(0, 0)), m_webWidget->size()).contains(at.toPoint()))
            onPress();
    }
    return QWidget::eventFilter(watched, event);
}

// The base class handles the event first. The native window may not exist before the view is
// shown, so the filter is installed on Show; installing it again on the same window does not
// double it.
bool NimboYouTubeCoverView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show)
        if (QWindow *handle = window()->windowHandle())
            handle->installEventFilter(this);
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        layoutContent();
        updatePlayback(windowVisible(), m_playbackAllowed);
    }
    return handled;
}

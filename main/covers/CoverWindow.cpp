#include "main/covers/CoverWindow.h"

#include "main/cards/NimboAgendaClosePanel.h"
#include "main/cards/NimboAgendaView.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "main/covers/RibbedGlassView.h"
#include "main/covers/TidalGlowView.h"
#include "main/media/NimboMediaView.h"
#include "main/media/NimboYouTubeCoverView.h"
#include "main/shell/Localization.h"
#include "main/shell/PaintBands.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"
#include "platform/DisplaySystem.h"
#include "platform/WindowEffects.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <tuple>

// ---- Frost and colour panes -----------------------------------------------------

namespace {

// The fade of the view at the bottom of a cover that fades itself: the view
// over the cover's ground, as one layer at the window's alpha, in place of
// what the window showed there. Qt's Wayland plug-in does not clear what a
// window repaints (it takes the window for one without alpha): drawn at an
// opacity over the last frame, each frame would add to it and a restore
// stay solid. Drawn over its ground apart, the view would leave a box
// darker or lighter than the ground about each of its parts.
class GroundedOpacityEffect final : public QGraphicsOpacityEffect
{
public:
    using QGraphicsOpacityEffect::QGraphicsOpacityEffect;
    QColor ground = Qt::transparent;

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        QPixmap layer = source;
        if (ground.alpha() > 0) {
            layer = QPixmap(source.size());
            layer.setDevicePixelRatio(source.devicePixelRatio());
            layer.fill(ground);
            QPainter over(&layer);
            over.drawPixmap(0, 0, source);
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->fillRect(QRect(offset, source.deviceIndependentSize().toSize()), Qt::transparent);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setOpacity(opacity());
        painter->drawPixmap(offset, layer);
        painter->restore();
    }
};

// A rest's cover repaints the small rectangles of its clock and countdown once
// a second: the panes fill them on this thread.
void fillInBands(QPainter &painter, const QRegion &region, const QColor &color)
{
    PaintBands::paint(painter, region, PaintBands::kPlainRows, [&](const QRect &band) { painter.fillRect(band, color); });
}

} // namespace

CoverFrostView::CoverFrostView(double opacity, QWidget *parent) : QWidget(parent), m_opacity(opacity)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void CoverFrostView::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void CoverFrostView::setOverBlur(bool over)
{
    if (over == m_overBlur)
        return;
    m_overBlur = over;
    update();
}

void CoverFrostView::paintEvent(QPaintEvent *event)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(std::min(1.0, m_opacity));
    fillInBands(painter, event->region(), m_overBlur ? tintOverBlur() : tint());
}

CoverColorView::CoverColorView(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground, color.alpha() < 255);
    if (color.alpha() == 255)
        setAttribute(Qt::WA_OpaquePaintEvent);
}

void CoverColorView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    fillInBands(painter, event->region(), m_color);
}

// ---- Window ---------------------------------------------------------------------

CoverWindow::CoverWindow(Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::NoDropShadowWindowHint)
    , m_clock(clock)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility, false);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(L("品牌名称"));
}

CoverWindow::~CoverWindow() = default;

void CoverWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QColor background = isOpaqueNow() ? nimboBackground : QColor(Qt::transparent);
    background.setAlphaF(background.alphaF() * float(m_drawnAlpha));
    painter.fillRect(event->rect(), background);
}

void CoverWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_contentView)
        m_contentView->setGeometry(rect());
    if (lift)
        layoutLift();
}

void CoverWindow::setContentView(QWidget *view)
{
    if (m_contentView == view)
        return;
    if (m_contentView && m_contentView->parentWidget() == this) {
        m_contentView->hide();
        m_contentView->setParent(nullptr);
    }
    m_contentView = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

QWidget *CoverWindow::currentSurface() const
{
    if (blurTransition)
        return blurTransition->surface;
    if (lift)
        return lift->surface;
    return m_contentView;
}

TidalGlowView *CoverWindow::tidalGlowSurface() const { return qobject_cast<TidalGlowView *>(currentSurface()); }

NimboMediaView *CoverWindow::mediaSurface() const { return qobject_cast<NimboMediaView *>(currentSurface()); }

NimboYouTubeCoverView *CoverWindow::onlineVideoSurface() const
{
    return qobject_cast<NimboYouTubeCoverView *>(currentSurface());
}

namespace {
bool loadsOnlineVideo = true;
} // namespace

void CoverWindow::setLoadsOnlineVideo(bool loads) { loadsOnlineVideo = loads; }

void CoverWindow::updateOnlineVideoPlayback()
{
    if (NimboYouTubeCoverView *video = onlineVideoSurface())
        video->updatePlayback(isVisible(), m_rendersAnimatedArtwork && !blocksYouTubePlayback);
}

void CoverWindow::fill(QWidget *parent, QWidget *view)
{
    auto *grid = qobject_cast<QGridLayout *>(parent->layout());
    if (!grid) {
        grid = new QGridLayout(parent);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
    }
    view->setParent(parent);
    grid->addWidget(view, 0, 0);
    view->raise();
    view->show();
}

CoverFrostView *CoverWindow::addFrost(QWidget *parent, double opacity, bool overBlur)
{
    auto *frost = new CoverFrostView(opacity);
    frost->setOverBlur(overBlur);
    fill(parent, frost);
    return frost;
}

// ---- Animation and playback -------------------------------------------------------

void CoverWindow::setRendersAnimatedArtwork(bool on)
{
    if (on == m_rendersAnimatedArtwork)
        return;
    m_rendersAnimatedArtwork = on;
    if (TidalGlowView *glow = tidalGlowSurface()) {
        if (glow->renderingEnabled() != on) {
            glow->setRenderingEnabled(on);
            glow->updateAnimation();
        }
    }
    if (ribbedGlassView)
        ribbedGlassView->setRendersAnimatedDroplets(on && isVisible());
    if (NimboMediaView *media = mediaSurface())
        media->setPlaybackAllowed(on);
    updateOnlineVideoPlayback();
    if (textOverlay && textOverlay->renderingEnabled() != on) {
        textOverlay->setRenderingEnabled(on);
        textOverlay->updateAnimation();
    }
    if (clockOverlay && clockOverlay->renderingEnabled() != on) {
        clockOverlay->setRenderingEnabled(on);
        clockOverlay->updateAnimation();
    }
}

// Shown or hidden: the animated surfaces follow; droplets run only while shown.
void CoverWindow::syncSurfaces(bool shown)
{
    if (TidalGlowView *glow = tidalGlowSurface())
        glow->updateAnimation();
    if (ribbedGlassView)
        ribbedGlassView->setRendersAnimatedDroplets(shown && m_rendersAnimatedArtwork);
    if (NimboMediaView *media = mediaSurface())
        media->updatePlayback();
    updateOnlineVideoPlayback();
    if (textOverlay)
        textOverlay->updateAnimation();
    if (clockOverlay)
        clockOverlay->updateAnimation();
}

void CoverWindow::setIgnoresMouseEvents(bool ignore)
{
    m_ignoresMouseEvents = ignore;
    applyInputTransparency(ignore);
}

void CoverWindow::applyInputTransparency(bool transparent)
{
    // Where the pointer goes untold while the cover lets clicks through, its
    // controls keep taking them by their own region.
    const QRegion kept = transparent && m_displays && !m_displays->tellsPointerEverywhere()
                             ? clickableRegion() + m_pointerArea
                             : QRegion();
    if (transparent == m_inputTransparent && kept == m_keptForClicks && windowHandle())
        return;
    const bool changed = transparent != m_inputTransparent || !windowHandle();
    m_inputTransparent = transparent;
    m_keptForClicks = kept;
    if (changed) {
        setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
        // Changing the widget flag would re-create a visible window; the window
        // handle takes the input-shape change in place.
        if (QWindow *handle = windowHandle())
            handle->setFlag(Qt::WindowTransparentForInput, transparent);
        else
            setWindowFlag(Qt::WindowTransparentForInput, transparent);
    }
    QWindow *handle = windowHandle();
    if (!m_displays || !handle)
        return;
    m_displays->setPassesPointer(handle, transparent, kept);
    // The window manager's frame around the cover would take the clicks the
    // cover lets through.
    if (changed && transparent && m_displays->letsCoversPlaceThemselves())
        leaveWindowManager();
}

void CoverWindow::leaveWindowManager()
{
    QWindow *handle = windowHandle();
    if (!handle || isOutsideWindowManager())
        return;
    const bool shown = isVisible();
    // The window manager hands the keyboard of a window it lets go of to
    // another window, under the covers; it does not manage the cover again.
    const bool hadKeyboard = shown && isActiveWindow();
    const QRect frame = m_askedFrame.isEmpty() ? geometry() : m_askedFrame;
    // Withdrawn first, so that the window manager lets go of it; full screen
    // is the window manager's to give, and is not needed at the exact frame.
    if (shown)
        hide();
    // The handle changes in place: a new window would lose what it shows.
    handle->setFlag(Qt::X11BypassWindowManagerHint, true);
    applyFullScreenState();
    setGeometry(frame);
    if (shown) {
        show();
        raise();
    }
    if (hadKeyboard)
        keepKeyboardThroughRelease();
    if (shown && onLeftWindowManager)
        onLeftWindowManager();
}

void CoverWindow::keepKeyboardThroughRelease()
{
    const auto take = [this] {
        makeKey();
        if (m_displays)
            m_displays->giveCoverKeyboard(windowHandle());
    };
    take();
    // The window manager learns of the withdrawal after the cover took the
    // keyboard back and hands it on then (xfwm4 to the topmost window beneath
    // the covers): while it may still be at it, the cover takes the keyboard
    // back whenever another program's window has it. Given to another window
    // of the program meanwhile (a prompt opened on another cover), it stays
    // there. Mapped again, the cover starts over.
    if (m_keyboardReturn) {
        m_keyboardReturn->stop();
        m_keyboardReturn->deleteLater();
    }
    auto *check = new QTimer(this);
    m_keyboardReturn = check;
    check->setInterval(kReleaseCheckMs);
    connect(check, &QTimer::timeout, this, [this, check, take, left = kReleaseMs / kReleaseCheckMs]() mutable {
        const bool ranOut = --left <= 0;
        const bool own = m_displays && m_displays->hasKeyboard(windowHandle());
        const bool movedOn = !own && m_displays && keyboardIsWithAnotherOwnWindow();
        if (!ranOut && isVisible() && m_displays && !movedOn && canBecomeKey()) {
            if (!own)
                take();
            return;
        }
        check->stop();
        check->deleteLater();
        if (ranOut && isVisible() && !own && !movedOn && !QGuiApplication::focusWindow() && onKeyboardNotTakenBack)
            onKeyboardNotTakenBack();
    });
    check->start();
}

bool CoverWindow::keyboardIsWithAnotherOwnWindow() const
{
    const QWindow *focus = QGuiApplication::focusWindow();
    if (focus && focus != windowHandle())
        return true;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [this](const QWindow *window) {
        return window != windowHandle() && window->isVisible() && m_displays->hasKeyboard(window);
    });
}

void CoverWindow::addControl(QWidget *control)
{
    if (!control)
        return;
    m_controls.removeAll(nullptr);
    if (!m_controls.contains(control))
        m_controls.append(control);
    if (control->parentWidget() != this)
        control->setParent(this);
    control->raise();
}

void CoverWindow::raiseControls()
{
    for (const QPointer<QWidget> &control : std::as_const(m_controls))
        if (control && control->parentWidget() == this)
            control->raise();
}

void CoverWindow::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // A new surface or overlay lands on top: the controls go back above it.
    if (event->type() != QEvent::ChildAdded || !event->child()->isWidgetType())
        return;
    const bool isControl = std::any_of(m_controls.cbegin(), m_controls.cend(),
                                       [&](const QPointer<QWidget> &c) { return c.data() == event->child(); });
    if (!isControl)
        raiseControls();
}

QRegion CoverWindow::clickableRegion() const
{
    QRegion region;
    const auto add = [&](const QWidget *widget, const QRegion &area) {
        region += area.translated(widget->mapTo(this, QPoint(0, 0)));
    };
    for (const QPointer<QWidget> &control : std::as_const(m_controls))
        if (control && control->parentWidget() == this && control->isVisible()
            && !control->testAttribute(Qt::WA_TransparentForMouseEvents))
            region += control->geometry();
    // The agenda cards' overflow control and lists, or the whole card while
    // it is dragged, and their close buttons while they show.
    if (const NimboCoverAgendaCards *cards = NimboCoverAgendaCards::existing(this))
        for (const NimboAgendaKind kind : cards->kinds()) {
            if (const NimboAgendaView *view = cards->view(kind); view && view->isVisible())
                add(view, view->interactiveRegion());
            if (const NimboAgendaClosePanel *close = cards->closePanel(kind); close && close->isVisible()
                && !close->testAttribute(Qt::WA_TransparentForMouseEvents))
                add(close, close->rect());
        }
    // A video waiting to be started by hand: its play button takes the click.
    if (NimboMediaView *media = mediaSurface())
        if (const QPushButton *play = media->manualPlayButton(); play && play->isVisible())
            add(play, play->rect());
    return region;
}

void CoverWindow::updateMouseThrough(const QPoint &globalPointer)
{
    if (!m_ignoresMouseEvents)
        return;
    // Where the pointer is told, the cover takes every click while it lies
    // over a control; elsewhere the controls' region follows them.
    bool overControl = false;
    if (!m_displays || m_displays->tellsPointerEverywhere())
        overControl = clickableRegion().contains(mapFromGlobal(globalPointer));
    applyInputTransparency(!overControl);
}

void CoverWindow::setPointerArea(const QRect &area)
{
    if (area == m_pointerArea)
        return;
    m_pointerArea = area;
    if (m_inputTransparent)
        applyInputTransparency(true);
}

void CoverWindow::setWindowEffects(WindowEffects *effects)
{
    if (effects == m_windowEffects)
        return;
    if (m_windowEffects && m_blurBehind && windowHandle())
        m_windowEffects->setBlurBehind(windowHandle(), false);
    m_blurBehind = false;
    m_windowEffects = effects;
    applyBlurBehind();
}

bool CoverWindow::isBlurBehindOffered() const { return m_windowEffects && m_windowEffects->isBlurBehindAvailable(); }

void CoverWindow::setBackdrop(const QImage &snapshot, QSize size) { m_backdrop = CoverBackdrop(snapshot, size); }

// Blur behind the whole window: the frosted tint covers it edge to edge.
// Asked again when shown, as the native window may only exist from then on.
void CoverWindow::applyBlurBehind()
{
    QWindow *handle = windowHandle();
    if (!m_windowEffects || !handle)
        return;
    const bool wanted = appliedStyle == NimboStyle::frosted && isBlurBehindOffered();
    if (wanted)
        m_windowEffects->setBlurBehind(handle, true);
    else if (m_blurBehind)
        m_windowEffects->setBlurBehind(handle, false);
    m_blurBehind = wanted;
}

void CoverWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyBlurBehind();
}

void CoverWindow::setFrame(const QRect &frame)
{
    m_askedFrame = frame;
    if (geometry() != frame)
        setGeometry(frame);
}

bool CoverWindow::isOutsideWindowManager() const
{
    return windowHandle() && windowHandle()->flags().testFlag(Qt::X11BypassWindowManagerHint);
}

void CoverWindow::placeOutsideWindowManager()
{
    if (windowHandle() && !m_askedFrame.isEmpty())
        leaveWindowManager();
}

void CoverWindow::showAgain()
{
    const bool keyboard = isActiveWindow() || isTakingKeyboardBack();
    // Hidden first: to the toolkit the window never stopped being shown.
    hide();
    show();
    raise();
    // Unmapped, it lost the keyboard again.
    if (keyboard)
        keepKeyboardThroughRelease();
}

void CoverWindow::setPrefersFullScreen(bool on)
{
    m_prefersFullScreen = on;
    applyFullScreenState();
}

bool CoverWindow::isDeniedFullScreen() const
{
    return m_prefersFullScreen && !lift && !isOutsideWindowManager() && windowHandle()
        && !(windowHandle()->windowStates() & Qt::WindowFullScreen);
}

void CoverWindow::applyFullScreenState()
{
    const bool fullScreen = m_prefersFullScreen && !lift && !isOutsideWindowManager();
    if (bool(windowState() & Qt::WindowFullScreen) != fullScreen)
        setWindowState(fullScreen ? (windowState() | Qt::WindowFullScreen) : (windowState() & ~Qt::WindowFullScreen));
}

void CoverWindow::keyPressEvent(QKeyEvent *event)
{
    if (onKey && onKey(event))
        return;
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier) && !event->isAutoRepeat() && onEscape) {
        onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CoverWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A desktop may take full screen away (a focus change on a tiling
    // desktop, where covers are ordinary windows): asked for again.
    if (event->type() == QEvent::WindowStateChange && m_prefersFullScreen && !lift && !isOutsideWindowManager()
        && !(windowState() & Qt::WindowFullScreen))
        QMetaObject::invokeMethod(this, &CoverWindow::applyFullScreenState, Qt::QueuedConnection);
}

void CoverWindow::orderFrontRegardless()
{
    show();
    raise();
    syncSurfaces(true);
}

void CoverWindow::orderOut()
{
    removeRestCountdown();
    hide();
    syncSurfaces(false);
    settleTransition();
}

bool CoverWindow::canBecomeKey() const
{
    return (textOverlay && textOverlay->isPositionEditing()) || (clockOverlay && clockOverlay->isPositionEditing())
        || pinChallenge || passwordPrompt || takesPreviewKeyboard || takesRestKeyboard || onlineVideoSurface();
}

void CoverWindow::makeKey()
{
    if (!canBecomeKey())
        return;
    // The window was made not to take focus; the handle changes in place.
    if (QWindow *handle = windowHandle())
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    raise();
    activateWindow();
}

void CoverWindow::takePreviewKeyboard()
{
    takesPreviewKeyboard = true;
    makeKey();
}

CoverWindow *CoverWindow::previewKeyboardCover(const QList<CoverWindow *> &covers)
{
    for (CoverWindow *cover : covers)
        if (cover->screen() == QGuiApplication::primaryScreen())
            return cover;
    return covers.value(0);
}

void CoverWindow::focusPositionEditor()
{
    QWidget *edited = nullptr;
    if (textOverlay && textOverlay->isPositionEditing())
        edited = textOverlay;
    else if (clockOverlay && clockOverlay->isPositionEditing())
        edited = clockOverlay;
    if (!edited)
        return;
    makeKey();
    edited->setFocus(Qt::OtherFocusReason);
}

namespace {
QList<QRect> onScreen(const QWidget *overlay, const QRectF &frame)
{
    if (!overlay || frame.isEmpty())
        return {};
    return {QRect(overlay->mapToGlobal(frame.topLeft().toPoint()), frame.size().toSize())};
}
} // namespace

QList<QRect> CoverWindow::textArtwork() const
{
    return textOverlay ? onScreen(textOverlay, textOverlay->visibleArtworkFrame()) : QList<QRect>();
}

QList<QRect> CoverWindow::clockArtwork() const
{
    return clockOverlay ? onScreen(clockOverlay, clockOverlay->visibleArtworkFrame()) : QList<QRect>();
}

QList<QRect> CoverWindow::textAndClockArtwork() const { return textArtwork() + clockArtwork(); }

namespace {
// A prompt moved up or down, as little as it takes, 12 clear of the
// cover's text and, where there is room, of its clock (all in the cover's
// coordinates), within L. Over the clock rather than over the text when
// there is no room for both (a small screen at a large scale): then over the
// whole height of the clock and its date where it can be, rather than through
// their middle; left where it is when even the text leaves no room.
QRect movedClearOf(const QRect &frame, const QRect &L, const QList<QRect> &text, const QList<QRect> &clock)
{
    auto grown = [](const QList<QRect> &rects) {
        QList<QRect> result;
        for (const QRect &r : rects)
            result.append(r.adjusted(0, -12, 0, 12));
        return result;
    };
    const QList<QRect> avoided = grown(text), preferablyAvoided = grown(clock);
    auto overlap = [](const QRect &f, const QList<QRect> &rects) {
        qint64 area = 0;
        for (const QRect &r : rects) {
            const QRect common = f & r;
            area += qint64(common.width()) * common.height();
        }
        return area;
    };
    // Whether the prompt leaves part of the clock's height showing above or
    // below it: digits cut in half.
    auto cutsThrough = [&clock](const QRect &f) {
        return std::any_of(clock.cbegin(), clock.cend(),
                           [&f](const QRect &c) { return f.intersects(c) && (f.top() > c.top() || f.bottom() < c.bottom()); });
    };
    QList<int> tops{frame.top(), L.top() + 12, L.bottom() + 1 - 12 - frame.height()};
    for (const QRect &r : avoided + preferablyAvoided)
        tops << r.bottom() + 1 << r.top() - frame.height();
    for (const QRect &r : clock + preferablyAvoided)
        tops << r.top() << r.bottom() + 1 - frame.height();
    std::optional<QRect> best;
    bool bestCuts = false;
    qint64 bestOverlap = 0;
    for (const int top : std::as_const(tops)) {
        const QRect moved = frame.translated(0, top - frame.top());
        if (top < L.top() + 12 || moved.bottom() > L.bottom() - 12 || overlap(moved, avoided) > 0)
            continue;
        const bool cuts = cutsThrough(moved);
        const qint64 covered = overlap(moved, preferablyAvoided);
        const auto rank = [&](bool c, qint64 o, int t) { return std::make_tuple(c, o, std::abs(t - frame.top())); };
        if (!best || rank(cuts, covered, top) < rank(bestCuts, bestOverlap, best->top())) {
            best = moved;
            bestCuts = cuts;
            bestOverlap = covered;
        }
    }
    return best.value_or(frame);
}

} // namespace

QRect CoverWindow::clearOfArtwork(const QRect &frame) const
{
    auto local = [this](const QList<QRect> &frames) {
        QList<QRect> result;
        for (const QRect &f : frames)
            result.append(QRect(mapFromGlobal(f.topLeft()), f.size()));
        return result;
    };
    return movedClearOf(frame, rect(), local(textArtwork()), local(clockArtwork()));
}

QList<QRect> CoverWindow::fixedArtwork() const
{
    QList<QRect> frames = textAndClockArtwork();
    if (batteryOverlay && !batteryOverlay->isHidden() && batteryOverlay->parentWidget() == currentSurface())
        frames.append(QRect(batteryOverlay->mapToGlobal(QPoint(0, 0)), batteryOverlay->size()));
    if (const std::optional<QRectF> countdown = restCountdownFrame())
        frames.append(countdown->toAlignedRect());
    return frames;
}

// ---- Styles -----------------------------------------------------------------------

double CoverWindow::frostedFrostOpacity(double s) { return s > 0 ? 1 - std::pow(1 - std::min(1.0, s), 2.55) : 0; }

double CoverWindow::frostedTintAlpha(double s)
{
    const double k = std::max(0.0, 2 * std::min(1.0, s) - 1);
    return 0.16 * k * k;
}

double CoverWindow::ribbedFrostOpacity(double t)
{
    const double b = t <= 0 ? 1.0 : 1 - std::round(std::min(1.0, t) * 100) / 100;
    return std::pow(b, 1.2);
}

void CoverWindow::applyWindowBackground()
{
    // A full repaint with the style's background; translucency is decided
    // once, when the window is made.
    update();
}

void CoverWindow::applyStyle(NimboStyle style, const NimboAppearance &appearance,
                             const std::optional<NimboYouTubeVideo> &video)
{
    // 1. The video playing now is not reloaded.
    NimboYouTubeCoverView *shownVideo = onlineVideoSurface();
    if (video && shownVideo && shownVideo->video() == *video && shownVideo->loops() == appearance.mediaLoops()
        && shownVideo->autoPlay() == appearance.mediaAutoPlay)
        return;
    // 2. The old player stops before it is replaced.
    if (shownVideo)
        shownVideo->updatePlayback(false, false);
    // 3.
    appliedStyle = style;
    appliedAppearance = appearance;
    usesOnlineVideo = style == NimboStyle::media && appearance.mediaAsset
                      && appearance.mediaAsset->kind == NimboMediaAsset::Kind::video
                      && appearance.mediaAsset->isRemote();

    // 4.
    if (ribbedGlassView) {
        ribbedGlassView->setRendersAnimatedDroplets(false);
        ribbedGlassView = nullptr;
    }

    // 5.
    switch (style) {
    case NimboStyle::tidalGlow:
        nimboIsOpaque = true;
        nimboBackground = TidalGlowView::backgroundColor();
        break;
    case NimboStyle::frosted:
        // A translucent cover with nothing blurring behind it would leave the
        // screen readable (or, without a compositor, show black).
        nimboIsOpaque = !isBlurBehindOffered();
        nimboBackground = nimboIsOpaque ? QColor(CoverFrostView::tint().rgb()) : QColor(Qt::transparent);
        break;
    case NimboStyle::ribbed:
        nimboIsOpaque = false;
        nimboBackground = Qt::transparent;
        break;
    case NimboStyle::solid:
        nimboIsOpaque = true;
        nimboBackground = appearance.color.toQColor(1);
        break;
    case NimboStyle::media:
        nimboIsOpaque = true;
        nimboBackground = Qt::black;
        break;
    }
    if (!blurTransition)
        applyWindowBackground();
    applyBlurBehind();

    // 6.
    QWidget *surface = nullptr;
    switch (style) {
    case NimboStyle::tidalGlow: {
        auto *glow = new TidalGlowView(appearance.tidalColors.first, appearance.tidalColors.second, m_clock);
        glow->setRenderingEnabled(m_rendersAnimatedArtwork);
        surface = glow;
        break;
    }
    case NimboStyle::frosted: {
        auto *container = new QWidget;
        container->setAttribute(Qt::WA_TranslucentBackground);
        const double s = appearance.strength;
        // Without the screen's picture the cover shows the glass its preview
        // draws, frosted already: the dark frost over it would leave one flat
        // colour where the preview shows the glass.
        const bool sketched = nimboIsOpaque && m_backdrop.isNull();
        if (sketched)
            fill(container, new CoverBackdropView(CoverBackdrop::sketch(size(), s)));
        else if (nimboIsOpaque)
            fill(container, new CoverBackdropView(m_backdrop.blurred(s)));
        if (s > 0 && !sketched)
            addFrost(container, frostedFrostOpacity(s), !nimboIsOpaque);
        if (const double tint = frostedTintAlpha(s); tint > 0)
            fill(container, new CoverColorView(QColor::fromRgbF(0.57f, 0.57f, 0.57f, float(tint))));
        fill(container, new CoverColorView(QColor::fromRgbF(0, 0, 0, float(std::clamp(appearance.opacity, 0.0, 1.0)))));
        surface = container;
        break;
    }
    case NimboStyle::ribbed: {
        auto *container = new QWidget;
        container->setAttribute(Qt::WA_TranslucentBackground);
        if (const double frost = ribbedFrostOpacity(appearance.ribbedTransparency); frost > 0)
            addFrost(container, frost);
        RibbedGlassView::Parameters p;
        p.color = appearance.ribbedColor;
        // Stored widths outside the valid range never reach the rib walk.
        p.pitch = std::clamp(appearance.ribbedWidth, NimboAppearance::kMinRibbedWidth, NimboAppearance::kMaxRibbedWidth);
        p.transparency = appearance.ribbedTransparency;
        p.textureStrength = appearance.ribbedTextureStrength;
        p.showsCondensation = appearance.ribbedCondensation;
        p.condensationAmount = appearance.ribbedCondensationAmount;
        p.animatesCondensation = appearance.ribbedCondensationMotion;
        auto *ribbed = new RibbedGlassView(p, m_clock);
        fill(container, ribbed);
        ribbed->setRendersAnimatedDroplets(m_rendersAnimatedArtwork && isVisible());
        ribbedGlassView = ribbed;
        surface = container;
        break;
    }
    case NimboStyle::solid:
        surface = new CoverColorView(nimboBackground);
        break;
    case NimboStyle::media:
        if (video) {
            auto *online = new NimboYouTubeCoverView(*video, appearance.mediaLoops(), appearance.mediaAutoPlay,
                                                     loadsOnlineVideo);
            QPointer<CoverWindow> self(this);
            online->onPlaybackLayoutChange = [self] {
                if (self && self->onYouTubePlaybackLayoutChange)
                    self->onYouTubePlaybackLayoutChange();
            };
            online->onPress = [self] {
                if (self)
                    self->makeKey();
            };
            surface = online;
        } else {
            auto *media = new NimboMediaView(m_clock, appearance.mediaAsset, appearance.mediaSizing,
                                             appearance.mediaAudioEnabled, appearance.mediaVolume,
                                             appearance.mediaLoops(), appearance.mediaAutoPlay, false);
            surface = media;
        }
        break;
    }
    setNimboSurface(surface);
    if (TidalGlowView *glow = qobject_cast<TidalGlowView *>(surface))
        glow->updateAnimation();
    if (NimboMediaView *media = qobject_cast<NimboMediaView *>(surface)) {
        media->setPlaybackAllowed(m_rendersAnimatedArtwork);
        media->updatePlayback(playsMediaAudio);
    }
    if (surface == currentSurface())
        updateOnlineVideoPlayback();
}

void CoverWindow::setNimboSurface(QWidget *view)
{
    QWidget *old = currentSurface();
    if (blurTransition && blurTransition->container) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
        fill(blurTransition->container, view);
        blurTransition->surface = view;
        setRevealProgress(revealProgress);
    } else if (lift && lift->clipView) {
        view->setParent(lift->clipView);
        view->setGeometry(old ? old->geometry() : QRect(QPoint(), lift->originalFrame.size()));
        if (old) {
            old->hide();
            old->deleteLater();
        }
        view->show();
        lift->surface = view;
    } else {
        if (old) {
            old->hide();
            old->deleteLater();
        }
        m_contentView = nullptr;
        setContentView(view);
    }
}

// ---- Reveal transitions -------------------------------------------------------------

double CoverWindow::blurFrostAlpha(double p) { return std::min(p / 0.24, 1.0) * std::min((1 - p) / 0.3, 1.0); }
double CoverWindow::blurSurfaceAlpha(double p) { return 1 - std::min(p / 0.42, 1.0); }

int CoverWindow::liftHeight(double p, int H)
{
    return std::max(std::min(1, H), int(std::ceil((1 - p) * H)));
}

double CoverWindow::surfaceAlpha() const
{
    QWidget *surface = currentSurface();
    if (!surface)
        return 1;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(surface->graphicsEffect());
    return effect ? effect->opacity() : 1;
}

void CoverWindow::setSurfaceAlpha(QWidget *surface, double alpha)
{
    if (!surface)
        return;
    if (alpha >= 1) {
        if (surface->graphicsEffect())
            surface->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(surface->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(surface);
        surface->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(0.0, alpha));
}

void CoverWindow::setWindowAlpha(double alpha)
{
    if (!m_windowEffects || m_windowEffects->setsWindowOpacity()) {
        setWindowOpacity(alpha);
        return;
    }
    if (alpha == m_drawnAlpha)
        return;
    m_drawnAlpha = alpha;
    // Every view on the cover takes the alpha, but one with an effect of its
    // own (a shadow), which an opacity effect would replace.
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || view->isWindow())
            continue;
        const bool faded = m_fadedViews.contains(view);
        if (!faded && view->graphicsEffect())
            continue;
        if (!faded)
            m_fadedViews.append(view);
        if (view == m_contentView && alpha < 1) {
            auto *effect = dynamic_cast<GroundedOpacityEffect *>(view->graphicsEffect());
            if (!effect) {
                effect = new GroundedOpacityEffect(view);
                view->setGraphicsEffect(effect);
            }
            effect->ground = isOpaqueNow() ? nimboBackground : QColor(Qt::transparent);
            effect->setOpacity(std::max(0.0, alpha));
        } else {
            setSurfaceAlpha(view, alpha);
        }
        view->update();
    }
    // Qt repaints a view that paints all of itself opaque on its own, without
    // the fade of the view that holds it: while the cover fades, none does.
    if (alpha < 1) {
        for (QWidget *view : findChildren<QWidget *>()) {
            if (!view->isWindow() && view->testAttribute(Qt::WA_OpaquePaintEvent)) {
                view->setAttribute(Qt::WA_OpaquePaintEvent, false);
                m_opaqueViews.append(view);
            }
        }
    } else {
        for (const QPointer<QWidget> &view : std::as_const(m_opaqueViews))
            if (view)
                view->setAttribute(Qt::WA_OpaquePaintEvent, true);
        m_opaqueViews.clear();
        m_fadedViews.clear();
    }
    update();
}

void CoverWindow::moveSurface(const std::function<void()> &move)
{
    // A control on the surface keeps the focus (a rest's countdown, where a
    // screen reader is): as the surface changes parents Qt would hand the
    // focus on to the next control, the restore button, whose first press
    // ends the rest.
    QPointer<QWidget> focused = focusWidget();
    if (!focused || !m_contentView || !m_contentView->isAncestorOf(focused))
        focused.clear();
    if (focused)
        focused->clearFocus();
    if (textOverlay)
        textOverlay->setPreservesAnimationDuringMove(true);
    move();
    if (textOverlay)
        textOverlay->setPreservesAnimationDuringMove(false);
    if (focused && focused->window() == this && focused->isVisible() && !focusWidget())
        focused->setFocus(Qt::OtherFocusReason);
}

void CoverWindow::beginTransition(RestoreButtonStyle style, double start)
{
    if (!transitionStyle || *transitionStyle != style) {
        settleTransition();
        transitionStyle = style;
        if (style == RestoreButtonStyle::eye)
            beginBlurTransition();
        else if (style == RestoreButtonStyle::raise)
            beginLift();
        updateRestCountdownActionVisibility();
    }
    setRevealProgress(start);
}

void CoverWindow::beginLift()
{
    if (lift || !m_contentView)
        return;
    QWidget *surface = m_contentView;
    auto *clip = new QWidget;
    clip->setAttribute(Qt::WA_TranslucentBackground);
    const QRect frame = geometry();
    lift = Lift{frame, clip, surface};
    applyFullScreenState();
    setGeometry(frame);
    moveSurface([&] {
        surface->setParent(clip);
        surface->setGeometry(QRect(QPoint(0, 0), size()));
        surface->show();
        m_contentView = nullptr;
        setContentView(clip);
    });
    layoutLift();
}

void CoverWindow::layoutLift()
{
    if (!lift || !lift->surface || !lift->clipView)
        return;
    // The surface keeps its full size with its bottom edge on the clip's
    // bottom edge, so the picture rises with the window's bottom edge.
    const int H = lift->originalFrame.height();
    lift->surface->setGeometry(0, lift->clipView->height() - H, lift->originalFrame.width(), H);
}

void CoverWindow::beginBlurTransition()
{
    if (!m_contentView)
        return;
    QWidget *surface = m_contentView;
    auto *container = new QWidget;
    container->setAttribute(Qt::WA_TranslucentBackground);
    CoverFrostView *frost = addFrost(container, 0);
    blurTransition = BlurTransition{container, frost, surface};
    // The window stays clear until the transition settles.
    update();
    moveSurface([&] {
        m_contentView = nullptr;
        setContentView(container);
        fill(container, surface);
    });
}

void CoverWindow::setRevealProgress(double p)
{
    revealProgress = p;
    if (!transitionStyle)
        return;
    switch (*transitionStyle) {
    case RestoreButtonStyle::text:
        setWindowAlpha(1 - p);
        break;
    case RestoreButtonStyle::eye:
        if (blurTransition) {
            if (blurTransition->effect)
                blurTransition->effect->setOpacity(blurFrostAlpha(p));
            setSurfaceAlpha(blurTransition->surface, blurSurfaceAlpha(p));
        }
        break;
    case RestoreButtonStyle::raise:
        if (lift) {
            const QRect &o = lift->originalFrame;
            const QRect frame(o.x(), o.y(), o.width(), liftHeight(p, o.height()));
            if (frame != geometry())
                setGeometry(frame);
        }
        break;
    }
}

void CoverWindow::finishLift()
{
    if (!lift)
        return;
    const Lift record = *lift;
    lift.reset();
    applyFullScreenState();
    if (!record.surface)
        return;
    moveSurface([&] {
        QWidget *clip = record.clipView;
        m_contentView = nullptr;
        setContentView(record.surface);
        if (clip) {
            clip->hide();
            clip->deleteLater();
        }
    });
}

void CoverWindow::settleTransition()
{
    if (!transitionStyle)
        return;
    setRevealProgress(0);
    transitionStyle.reset();
    if (blurTransition) {
        const BlurTransition record = *blurTransition;
        blurTransition.reset();
        if (record.surface) {
            setSurfaceAlpha(record.surface, 1);
            moveSurface([&] {
                m_contentView = nullptr;
                setContentView(record.surface);
            });
        }
        if (record.container) {
            record.container->hide();
            record.container->deleteLater();
        }
        applyWindowBackground();
    }
    finishLift();
    updateRestCountdownActionVisibility();
}

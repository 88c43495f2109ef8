/*
 * Runs a floating player card: the constructor builds the widgets once, and each show() fills them
 * from a state and places the window. One m_contentStack holding title, timeline and buttons moves
 * between a standard surface and an album surface, so both looks share the same controls. User
 * input leaves as NimboPlayerAction values through m_actionHandler, and the player's answer comes
 * back with the next show(). Between two shows a timer advances the timeline from the last sample.
 * hide() drops handlers, progress and timer, so later clicks reach nobody.
 */
#include "main/media/NimboPlayerPanel.h"

#include "main/cards/NimboCardDragView.h"
#include "main/cards/NimboCardPlacementGuideView.h"
#include "main/cards/NimboOverlayCardFrame.h"
#include "main/media/NimboPlayerAlbumView.h"
#include "main/media/NimboPlayerArtworkView.h"
#include "main/notices/NoticeStyle.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "main/styles/views/NimboOverlayCardStyle.h"
#include "platform/Clock.h"
#include "platform/WindowEffects.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Handed to the placement in show() and taken off each side of the visible frame when a drag is
// clamped; the two must agree for a dragged card to return to the same spot. show() also takes 48,
// twice this value, off the frame before it sizes the card.
constexpr double kPlayerCardInset = 24;
// Both the standard card and the album surface round their corners so.
constexpr int kCardRadius = 18;

QLabel *playerLabel(double pointSize, QFont::Weight weight, double alpha, bool monospacedDigits = false)
{
    auto *label = new QLabel;
    // The texts come from the player, so markup in a title must appear as typed and not be
    // rendered.
    label->setTextFormat(Qt::PlainText);
    QFont font = NoticeStyle::font(pointSize, weight);
    if (monospacedDigits)
        font.setStyleHint(QFont::Monospace);
    label->setFont(font);
    NimboOverlayCardStyle::setLightText(label, alpha);
    return label;
}

// Cuts the text at the tail to the label's width.
void setElidedText(QLabel *label, const QString &text, int width)
{
    // The tooltip keeps the whole text for when the label shows a cut one. A negative width is
    // treated as 0.
    label->setToolTip(text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width)));
}

// Some styles (Fusion among them) move a slider by a page on a click in its
// track: a click to seek would then hardly move the timeline.
class AbsoluteClickStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

NimboPlayerPanel::TrackingSlider::TrackingSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    // QWidget::setStyle() does not take ownership, so the one shared style belongs to the
    // application. The QPointer turns null when the style is destroyed with it, and the next
    // slider then creates a new one.
    static QPointer<AbsoluteClickStyle> shared;
    if (!shared) {
        shared = new AbsoluteClickStyle;
        shared->setParent(qApp);
    }
    setStyle(shared);
}

void NimboPlayerPanel::TrackingSlider::mousePressEvent(QMouseEvent *event)
{
    // Set before the base class sees the press: with absolute clicks that call can already move
    // the knob and emit valueChanged, whose handler relies on the flag and on what onTrackingStart
    // has stored.
    tracking = true;
    if (onTrackingStart)
        onTrackingStart();
    QSlider::mousePressEvent(event);
}

void NimboPlayerPanel::TrackingSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // The reverse order of the press: the base class may still change the value, which must count
    // as part of the drag. After that the flag is cleared, so the end callback runs with tracking
    // already over.
    QSlider::mouseReleaseEvent(event);
    tracking = false;
    if (onTrackingEnd)
        onTrackingEnd();
}

NimboPlayerPanel::NimboPlayerPanel(Clock &clock) : m_clock(clock), m_panel(std::make_unique<NimboOverlayCardPanel>())
{
    // 1.
    m_panel->setWindowTitle(L(QStringLiteral("播放器控制")));
    // 2. Header.
    m_title = playerLabel(14, QFont::DemiBold, 1);
    m_byline = playerLabel(11, QFont::Normal, 0.72);
    auto *texts = new QWidget;
    auto *textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(3);
    textLayout->addWidget(m_title);
    textLayout->addWidget(m_byline);
    m_headingIcon = new QLabel;
    m_headingIcon->setFixedSize(24, 25);
    m_headingIcon->setAlignment(Qt::AlignCenter);
    m_headingIcon->setPixmap(NoticeStyle::symbol(QStringLiteral("music.note"), 18, QColor::fromRgbF(0.67f, 0.83f, 1.0f),
                                                 m_panel->devicePixelRatioF()));
    // An empty widget as wide as the presentation button. That button floats over the corner
    // outside the layout, and without this gap the title would run beneath it.
    m_presentationSpace = new QWidget;
    m_presentationSpace->setFixedWidth(25);
    auto *header = new QWidget;
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(m_headingIcon, 0, Qt::AlignVCenter);
    headerLayout->addWidget(texts, 1, Qt::AlignVCenter);
    headerLayout->addWidget(m_presentationSpace);

    // 4. Transport buttons.
    m_previous = makeButton(&NimboPlayerPanel::previousTrack, 29);
    setSymbol(m_previous, QStringLiteral("backward.end.fill"), 12, L(QStringLiteral("上一首")));
    m_playPause = makeButton(&NimboPlayerPanel::togglePlayback, 33);
    m_next = makeButton(&NimboPlayerPanel::nextTrack, 29);
    setSymbol(m_next, QStringLiteral("forward.end.fill"), 12, L(QStringLiteral("下一首")));
    m_mute = makeButton(&NimboPlayerPanel::toggleMute, 29);

    // 5. Volume.
    m_volume = new TrackingSlider(Qt::Horizontal);
    m_volume->setRange(0, sliderScale);
    // An arrow key moves it by one per cent: players take no finer step and
    // put a smaller change back at once.
    m_volume->setSingleStep(sliderScale / 100);
    m_volume->setValue(0);
    m_volume->setAccessibleName(L(QStringLiteral("音量")));
    m_volume->setToolTip(L(QStringLiteral("音量")));
    m_volume->setMinimumWidth(40);
    m_volume->setFixedWidth(112);
    // Changes count as the user's while the slider is held or has the keyboard focus. show() sets
    // the value with signals blocked, so it does not pass through here.
    connect(m_volume, &QSlider::valueChanged, this, [this] {
        if (m_volume->isSliderDown() || m_volume->tracking || m_volume->hasFocus())
            changeVolume();
    });
    m_volumeControls = new QWidget;
    auto *volumeLayout = new QHBoxLayout(m_volumeControls);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    volumeLayout->setSpacing(7);
    volumeLayout->addWidget(m_mute);
    volumeLayout->addWidget(m_volume);

    // 6. Timeline.
    m_timeline = new TrackingSlider(Qt::Horizontal);
    m_timeline->setRange(0, sliderScale);
    m_timeline->setAccessibleName(L(QStringLiteral("播放进度")));
    // Notes the track on which the drag begins. The player may go on to another track while the
    // knob is held, and the release must not seek within that one.
    m_timeline->onTrackingStart = [this] {
        m_trackingTrackID = m_progress ? m_progress->seekTrackID : std::nullopt;
        m_pendingSeek.reset();
    };
    m_timeline->onTrackingEnd = [this] {
        // The pending seek is copied and cleared before the handler runs, so a show() called from
        // the handler finds no leftover. A press that never changed the value leaves nothing
        // pending and sends nothing.
        const std::optional<QString> current = m_progress ? m_progress->seekTrackID : std::nullopt;
        const std::optional<double> pending = m_pendingSeek;
        const std::optional<QString> tracked = m_trackingTrackID;
        m_pendingSeek.reset();
        if (pending && tracked && current && *tracked == *current && m_actionHandler)
            m_actionHandler(NimboPlayerAction::seek(*pending, *tracked));
    };
    connect(m_timeline, &QSlider::valueChanged, this, [this] {
        if (m_timeline->isSliderDown() || m_timeline->tracking || m_timeline->hasFocus())
            seekPlayback();
    });
    m_elapsedLabel = playerLabel(10, QFont::Medium, 0.72, true);
    m_durationLabel = playerLabel(10, QFont::Medium, 0.72, true);
    m_progressRow = new QWidget;
    auto *progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(7);
    progressLayout->addWidget(m_elapsedLabel);
    progressLayout->addWidget(m_timeline, 1);
    progressLayout->addWidget(m_durationLabel);
    m_progressRow->hide();

    // 7. Controls row.
    auto *controls = new QWidget;
    auto *controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(6);
    controlsLayout->addWidget(m_previous);
    controlsLayout->addWidget(m_playPause);
    controlsLayout->addWidget(m_next);
    controlsLayout->addStretch(1);
    controlsLayout->addWidget(m_volumeControls);

    // 8, 9.
    m_artwork = new NimboPlayerArtworkView;
    m_artwork->setFixedHeight(0);
    m_artwork->hide();
    m_contentStack = new QWidget;
    m_contentLayout = new QVBoxLayout(m_contentStack);
    m_contentLayout->setContentsMargins(13, 13, 13, 11);
    m_contentLayout->setSpacing(9);
    m_contentLayout->addWidget(m_artwork);
    m_contentLayout->addWidget(header);
    m_contentLayout->addWidget(m_progressRow);
    m_contentLayout->addWidget(controls);
    m_contentStack->setFixedWidth(int(m_contentWidth));

    // 3. Over the content's top right corner.
    m_presentationButton = new QToolButton(m_contentStack);
    m_presentationButton->setAutoRaise(true);
    m_presentationButton->setFixedSize(25, 25);
    m_presentationButton->setIcon(
        QIcon(NoticeStyle::symbol(QStringLiteral("square.on.square"), 12, QColor::fromRgbF(1, 1, 1, 0.78f), 2)));
    m_presentationButton->setIconSize(QSize(12, 12));
    m_presentationButton->setAccessibleName(L(QStringLiteral("播放器样式")));
    m_presentationButton->setToolTip(L(QStringLiteral("播放器样式")));
    connect(m_presentationButton, &QToolButton::clicked, this, &NimboPlayerPanel::showPresentationMenu);

    // 10.
    m_standardHost = new QWidget;
    auto *hostLayout = new QVBoxLayout(m_standardHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(m_contentStack);
    m_standardSurface = NimboOverlayCardStyle::makeSurface(m_standardHost, kCardRadius);
    // Both surfaces are children of the panel and lie over the same area; one is shown while the
    // other is hidden, and show() swaps them.
    m_standardSurface->setParent(m_panel.get());
    m_albumSurface = new NimboPlayerAlbumView(m_panel.get());
    m_albumSurface->hide();
    // 11.
    m_albumSurface->onFocus = [this] {
        if (!m_immersiveAlbum)
            return;
        // The window is activated first, because a focused widget in an inactive window receives
        // no key presses.
        m_panel->activateWindow();
        m_playPause->setFocus();
    };
    connect(m_panel.get(), &NimboOverlayCardPanel::resignedKey, this, [this] { m_panel->clearFocus(); });
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this,
            &NimboPlayerPanel::updateLayoutSettings);
}

void NimboPlayerPanel::setWindowEffects(WindowEffects *effects)
{
    m_panel->setWindowEffects(effects);
    applyWindowShape();
}

// Without a compositor the panel's clear corners would show black.
void NimboPlayerPanel::applyWindowShape()
{
    // The mask is cut to the panel's current size, so this has to run again after each change of
    // geometry and whenever the window effects are replaced.
    const WindowEffects *effects = m_panel->windowEffects();
    if (effects && !effects->isCompositing() && !m_panel->size().isEmpty()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(m_panel->rect()), kCardRadius, kCardRadius);
        m_panel->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else if (!m_panel->mask().isEmpty()) {
        m_panel->clearMask();
    }
}

NimboPlayerPanel::~NimboPlayerPanel()
{
    // Ends the ticks before the members and widgets that the timer's callback uses are destroyed.
    m_progressTimer.reset();
}

QToolButton *NimboPlayerPanel::makeButton(void (NimboPlayerPanel::*action)(), int width)
{
    // The button has no parent yet; the layout the caller adds it to gives it one.
    auto *button = new QToolButton;
    button->setFixedSize(width, 26);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::StrongFocus);
    connect(button, &QToolButton::clicked, this, action);
    return button;
}

void NimboPlayerPanel::setSymbol(QToolButton *button, const QString &symbol, int pointSize, const QString &text)
{
    button->setIcon(QIcon(NoticeStyle::symbol(symbol, pointSize, Qt::white, 2)));
    button->setIconSize(QSize(pointSize, pointSize));
    button->setToolTip(text);
    button->setAccessibleName(text);
    // An icon cannot be asked which symbol it was made from, so the name is kept beside it.
    button->setProperty("symbol", symbol);
}

bool NimboPlayerPanel::isShown() const
{
    return m_didShow && m_panel->isVisible();
}

QRectF NimboPlayerPanel::frame() const
{
    return m_panel->geometry();
}

// Depends on m_immersiveAlbum, which show() flips before calling this, and on the contrast
// setting, whose change signal is connected here as well. Calling it again without a change does
// no harm.
void NimboPlayerPanel::updateLayoutSettings()
{
    // Borderless over the cover, bordered on the card surface. Over the
    // artwork a hovered or pressed button takes a faint tint, not the style's
    // light panel beneath a white symbol; the keyboard's button a thin ring.
    for (QToolButton *b : {m_previous, m_playPause, m_next, m_mute}) {
        b->setAutoRaise(m_immersiveAlbum);
        // With more contrast each button is outlined 3:1 from the artwork's
        // shade and the keyboard's drawn thicker.
        const bool strong = NimboOverlayCardStyle::strongContrast();
        NimboOverlayCardStyle::setButtonStyleSheet(b, !m_immersiveAlbum ? NimboOverlayCardStyle::buttonStyleSheet()
                         : strong          ? QStringLiteral("QToolButton { background: transparent; border: 1px solid rgba(255,255,255,0.78);"
                                                            " border-radius: 6px; }"
                                                            "QToolButton:hover { background: rgba(255,255,255,0.16); }"
                                                            "QToolButton:pressed { background: rgba(255,255,255,0.28); }"
                                                            "QToolButton:focus { border: 2px solid white; }")
                                           : QStringLiteral("QToolButton { background: transparent; border: 1px solid transparent;"
                                                            " border-radius: 6px; }"
                                                            "QToolButton:hover { background: rgba(255,255,255,0.16); }"
                                                            "QToolButton:pressed { background: rgba(255,255,255,0.28); }"
                                                            "QToolButton:focus { border-color: rgba(255,255,255,0.7); }"));
    }
    // The style's dark track all but vanishes on the solid card: with more
    // contrast the track is light, 3:1 from the card, and full white up to
    // the knob, 3:1 from the rest; the keyboard's knob wears a dark ring.
    const QString sliderSheet = NimboOverlayCardStyle::strongContrast()
                                    ? QStringLiteral("QSlider::groove:horizontal { height: 4px; border-radius: 2px;"
                                                     " background: rgba(255,255,255,0.5); }"
                                                     "QSlider::sub-page:horizontal { border-radius: 2px; background: white; }"
                                                     "QSlider::handle:horizontal { width: 14px; margin: -5px 0; border-radius: 7px;"
                                                     " background: white; }"
                                                     "QSlider::handle:horizontal:focus { width: 10px; border: 2px solid rgb(10,132,255); }"
                                                     "QSlider::groove:horizontal:disabled { background: rgba(255,255,255,0.3); }"
                                                     "QSlider::sub-page:horizontal:disabled { background: rgba(255,255,255,0.3); }"
                                                     "QSlider::handle:horizontal:disabled { background: rgb(150,150,150); }")
                                    : QString();
    for (QSlider *slider : {static_cast<QSlider *>(m_volume), static_cast<QSlider *>(m_timeline)})
        NimboOverlayCardStyle::setButtonStyleSheet(slider, sliderSheet);
    // The album's larger title makes the content higher, so show() calls this before it measures.
    m_title->setFont(NoticeStyle::font(m_immersiveAlbum ? 17 : 14, QFont::DemiBold));
}

// Takes in the complete state on each call, also for a card already on screen. The order matters:
// first the surface is chosen, then texts and controls are set, then the content is measured and
// the window placed, and at last a card not yet shown is faded in. Handlers are replaced each
// time, so an empty one switches its feature off.
void NimboPlayerPanel::show(const NimboPlayerState &state, const QRectF &visibleFrame, const QList<QRectF> &avoiding,
                            NimboOverlayCardPosition position, QPointF point,
                            std::function<void(QPointF)> onPositionChange,
                            NimboCardPlacementGuideView *placementGuide, NimboPlayerPresentation presentation,
                            std::function<void(NimboPlayerPresentation)> onPresentationChange,
                            std::function<void(const NimboPlayerAction &)> onAction)
{
    // 1.
    m_actionHandler = std::move(onAction);
    m_presentationHandler = std::move(onPresentationChange);
    m_selectedPresentation = presentation;
    const bool presentationAvailable = bool(m_presentationHandler);
    m_presentationButton->setVisible(presentationAvailable);

    // 5.
    const double width = std::min(std::max(visibleFrame.width() - 48, 24.0), 320.0);
    // The width lies between 24 and 320, and the album square must fit the height too. A frame
    // 1000 wide and 250 high gives a width of 320 and a side of 202, enough for the immersive
    // album; at a height of 220 the side is 172, below 180, and the card uses the standard
    // surface.
    const double side = std::min(visibleFrame.height() - 48, width);
    const bool immersive = side >= 180 && presentation == NimboPlayerPresentation::album;

    // 6, 7.
    bool layoutChanged = false;
    if (immersive) {
        m_albumSurface->updateArtwork(state.artwork);
        // The controls move just when the surface changes. Doing it on each update would hide and
        // reparent widgets the user may be holding or typing into.
        if (!m_immersiveAlbum) {
            m_immersiveAlbum = true;
            layoutChanged = true;
            m_panel->setImmersivePlayerKeyboardWindow(true);
            m_standardHost->layout()->removeWidget(m_contentStack);
            // setParent() hides a widget, hence the show() below. Over the cover no layout manages
            // the stack, so its geometry is set by hand further down.
            m_contentStack->setParent(m_albumSurface->controls());
            m_contentLayout->setContentsMargins(13, 10, 13, 15);
            m_contentStack->show();
            m_standardSurface->hide();
            m_albumSurface->show();
        }
    } else if (m_immersiveAlbum) {
        m_immersiveAlbum = false;
        layoutChanged = true;
        // Undoes the branch above. Focus is given up before the panel leaves its keyboard mode, so
        // no control keeps it in a window that no longer takes keys.
        m_panel->clearFocus();
        m_panel->setImmersivePlayerKeyboardWindow(false);
        m_contentStack->setParent(m_standardHost);
        static_cast<QVBoxLayout *>(m_standardHost->layout())->addWidget(m_contentStack);
        m_contentLayout->setContentsMargins(13, 13, 13, 11);
        m_contentStack->show();
        // The hidden album surface gives up its cover; if the strip is used, it gets the artwork
        // further down.
        m_albumSurface->updateArtwork(std::nullopt);
        m_albumSurface->hide();
        m_standardSurface->show();
    }
    // 8.
    if (layoutChanged)
        updateLayoutSettings();

    // 2.
    const QString playerName = state.shownPlayerName();
    // Takes off the side margins (26), the icon (24), the spacing (10) and, with a presentation
    // button, its gap and spacing (35): a 320 wide card leaves 225. The icon's share is taken off
    // even where the icon is hidden, so the text may be cut a little early.
    const int textWidth = int((immersive ? side : width) - 26 - 24 - 10 - (presentationAvailable ? 35 : 0));
    setElidedText(m_title, state.title.isEmpty() ? playerName : state.title, textWidth);
    setElidedText(m_byline,
                  state.artist.isEmpty() ? playerName : state.artist + QStringLiteral(" · ") + playerName, textWidth);
    // 3.
    if (state.isMuted)
        setSymbol(m_mute, QStringLiteral("speaker.slash.fill"), 12, L(QStringLiteral("取消静音")));
    else
        setSymbol(m_mute, QStringLiteral("speaker.wave.2.fill"), 12, L(QStringLiteral("静音")));
    // 4.
    const bool volumeVisible = state.volume.has_value();
    m_volumeControls->setVisible(volumeVisible);
    // While the user holds the knob, the player's value must not pull it away. Otherwise signals
    // are blocked, since a slider with the focus would send the player's own volume back to it as
    // a request.
    if (volumeVisible && !m_volume->tracking && !m_volume->isSliderDown()) {
        const QSignalBlocker quiet(m_volume);
        m_volume->setValue(int(std::lround(*state.volume * sliderScale)));
    }
    // 9.
    if (state.isPlaying)
        setSymbol(m_playPause, QStringLiteral("pause.fill"), immersive ? 16 : 12, L(QStringLiteral("暂停播放")));
    else
        setSymbol(m_playPause, QStringLiteral("play.fill"), immersive ? 16 : 12, L(QStringLiteral("继续播放")));

    // 10.
    const double artworkHeight =
        std::min({width - 80, 174.0, visibleFrame.height() - (state.progress ? 178.0 : 148.0)});
    // The strip's height is the least of width less 80, 174, and what the frame leaves, with 30
    // more reserved for a timeline. A 320 wide card in a 300 high frame with progress gets
    // min(240, 174, 122) = 122. Below 80 the card shows no art and, through the next step, no
    // timeline either.
    const bool showsArt = immersive || (presentation == NimboPlayerPresentation::album && artworkHeight >= 80);
    // 11.
    const bool progressWasVisible = !m_progressRow->isHidden();
    setProgress(showsArt ? state.progress : std::nullopt, state.isPlaying);
    // isHidden() reports the row's own setting. isVisible() would be false as long as the window
    // is not on screen and so would spoil the comparison on a first show.
    const bool progressVisible = !m_progressRow->isHidden();
    // 12.
    const double stripHeight = !showsArt || immersive ? 0 : artworkHeight;
    m_artwork->setVisible(stripHeight > 0);
    m_artwork->setFixedHeight(int(stripHeight));
    m_headingIcon->setVisible(!showsArt);
    // With the strip on top the button lies over the cover, so the header needs no gap for it;
    // without the strip it lies beside the title.
    m_presentationSpace->setVisible(presentationAvailable && !(showsArt && !immersive));
    // 13.
    m_artwork->updateArtwork(stripHeight > 0 ? state.artwork : std::nullopt);

    // 14.
    const bool unchanged = !layoutChanged && m_didShow && m_sourceScreenFrame == visibleFrame
        && m_lastPosition == position && m_lastPoint == point && m_lastAvoidedAreas == avoiding
        && m_lastArtworkHeight == stripHeight && m_wasVolumeVisible == volumeVisible
        && m_wasPresentationAvailable == presentationAvailable && progressWasVisible == progressVisible;
    // Title, play state and volume level are not compared, as they do not move the card. A new
    // input that affects its size or place has to join the comparison and the stored values below,
    // or a card on screen will not follow it.
    if (!unchanged) {
        ++m_placements;
        // 15.
        m_sourceScreenFrame = visibleFrame;
        m_contentWidth = immersive ? side : width;
        m_contentStack->setFixedWidth(int(m_contentWidth));
        // A label's new text or font reaches the rows above it only through
        // posted layout requests; measured before those, the card came out a
        // pixel short. The rows are told at once instead.
        for (QWidget *row : m_contentStack->findChildren<QWidget *>())
            if (row->layout())
                row->updateGeometry();
        m_contentLayout->activate();
        const int fittingHeight = m_contentStack->sizeHint().height();
        // 16, 17.
        const QSizeF size = immersive ? QSizeF(side, side) : QSizeF(width, fittingHeight);
        const QRectF frame = NimboOverlayCardFrame::frame(position, size, visibleFrame, point, avoiding,
                                                          kPlayerCardInset);
        m_panel->setGeometry(frame.toRect());
        m_standardSurface->setGeometry(QRect(QPoint(0, 0), frame.size().toSize()));
        m_albumSurface->setGeometry(QRect(QPoint(0, 0), frame.size().toSize()));
        // 18.
        if (immersive) {
            // The controls sit along the bottom of the square: with a side of 320 and a fitting
            // height of 130 they begin at y = 190.
            m_contentStack->setGeometry(0, int(side) - fittingHeight, int(side), fittingHeight);
            m_albumSurface->setControlsHeight(fittingHeight);
        }
        // Margin 13 and button width 25 put it at x = 282 on a 320 wide card. It is raised because
        // the rows cover the same corner.
        m_presentationButton->move(int(m_contentWidth) - 13 - 25, 13);
        m_presentationButton->raise();
        applyWindowShape();
    }
    // 19.
    m_lastPosition = position;
    m_lastPoint = point;
    m_lastAvoidedAreas = avoiding;
    m_lastArtworkHeight = stripHeight;
    m_wasVolumeVisible = volumeVisible;
    m_wasPresentationAvailable = presentationAvailable;

    // 20.
    if (onPositionChange)
        ensureDragView(std::move(onPositionChange), placementGuide, visibleFrame);
    else if (m_dragView)
        delete m_dragView.data();

    // 21.
    if (!m_didShow) {
        m_didShow = true;
        // hide() lets mouse events pass through the panel, so this has to be taken back.
        m_panel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // Made transparent before it is shown, so that the card does not flash at full strength
        // ahead of the fade.
        m_panel->setFadeOpacity(0);
        m_panel->show();
        m_panel->raise();
        // The animation drives the window's opacity. Where the panel does not fade as a window, or
        // less motion is wanted, the card goes straight to full opacity.
        if (NimboAccessibilityDisplayOptions::shared().shouldReduceMotion() || !m_panel->fadesAsWindow()) {
            m_panel->setFadeOpacity(1);
        } else {
            auto *fade = new QPropertyAnimation(m_panel.get(), "windowOpacity", m_panel.get());
            fade->setDuration(200);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
}

// Creates the drag view on first use; later calls keep it but renew its geometry and callbacks, so
// they work with the current frame, guide and handler. It must run after the panel has been
// placed, because the guide's target is taken from the panel's geometry.
void NimboPlayerPanel::ensureDragView(std::function<void(QPointF)> onPositionChange,
                                      NimboCardPlacementGuideView *guide, const QRectF &visibleFrame)
{
    if (!m_dragView) {
        m_dragView = new NimboCardDragView(m_contentStack);
    }
    m_dragView->setGeometry(m_contentStack->rect());
    m_dragView->show();
    m_dragView->raise();
    // The callbacks stay in the drag view after this call returns, so guide and panel are held by
    // guarded pointers and tested before use.
    QPointer<NimboCardPlacementGuideView> guideRef(guide);
    QPointer<NimboPlayerPanel> self(this);
    m_dragView->onMove = [self, guideRef, visibleFrame, onPositionChange](QPointF delta) {
        if (!self)
            return;
        const QRectF area = visibleFrame.adjusted(kPlayerCardInset, kPlayerCardInset, -kPlayerCardInset,
                                                  -kPlayerCardInset);
        QRectF frame = self->m_panel->geometry();
        if (guideRef)
            frame = guideRef->adjustedFrame(frame, delta, area);
        else
            frame.translate(delta);
        // Unit points grow rightward and upward over the free space.
        const double x = std::clamp((frame.left() - area.left()) / std::max(area.width() - frame.width(), 1.0), 0.0, 1.0);
        // In a frame of 1000 by 800 at the origin the area is 952 by 752 and starts at 24, so a
        // 320 by 200 card has 632 by 552 to move in. With its left edge at 340, x is 316 / 632 =
        // 0.5; with its bottom at 638, y is (776 - 638) / 552 = 0.25. The floor of 1 prevents a
        // division by zero when the card fills the area.
        const double y =
            std::clamp((area.bottom() - frame.bottom()) / std::max(area.height() - frame.height(), 1.0), 0.0, 1.0);
        // Stored before the caller hears of it, so a show() that passes the same point back counts
        // as unchanged and does not place the card again.
        self->m_lastPoint = QPointF(x, y);
        // The position is worked back from the clamped point, which keeps the card inside the area
        // when the pointer goes beyond it: 24 + 0.5 * 632 = 340. A card larger than the area stays
        // at its left and bottom edges.
        const double left = area.left() + x * std::max(area.width() - frame.width(), 0.0);
        const double top = area.bottom() - frame.height() - y * std::max(area.height() - frame.height(), 0.0);
        self->m_panel->move(QPoint(int(std::lround(left)), int(std::lround(top))));
        onPositionChange(QPointF(x, y));
    };
    m_dragView->onDragEnd = [guideRef] {
        if (guideRef) {
            guideRef->endDrag();
            guideRef->update();
        }
    };
    if (guide) {
        const QRectF frame = m_panel->geometry();
        // The guide takes the target in its own coordinates, while the panel's geometry is in
        // global ones.
        guide->target = QRectF(guide->mapFromGlobal(frame.topLeft().toPoint()), frame.size());
        guide->update();
    }
}

void NimboPlayerPanel::hide()
{
    // The next show() will place and fade the card in again because of this flag. The handlers go
    // before the rest, so that closing the menu or dropping the focus below cannot send an action.
    m_didShow = false;
    m_actionHandler = nullptr;
    m_presentationHandler = nullptr;
    m_progress.reset();
    m_progressIsPlaying = false;
    m_progressRow->hide();
    // With no progress left this just disables the timeline, and it does not even do that while
    // the knob is still held.
    refreshProgress();
    m_progressTimer.reset();
    if (m_presentationMenu)
        m_presentationMenu->close();
    m_panel->clearFocus();
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_panel->hide();
}

void NimboPlayerPanel::previousTrack()
{
    if (m_actionHandler)
        m_actionHandler(NimboPlayerAction::make(NimboPlayerAction::Kind::previous));
}

void NimboPlayerPanel::togglePlayback()
{
    // The icon is not flipped here. It follows isPlaying in the next show(), so it tells what the
    // player does and not what was asked of it.
    if (m_actionHandler)
        m_actionHandler(NimboPlayerAction::make(NimboPlayerAction::Kind::playPause));
}

void NimboPlayerPanel::nextTrack()
{
    if (m_actionHandler)
        m_actionHandler(NimboPlayerAction::make(NimboPlayerAction::Kind::next));
}

void NimboPlayerPanel::toggleMute()
{
    if (m_actionHandler)
        m_actionHandler(NimboPlayerAction::make(NimboPlayerAction::Kind::mute));
}

void NimboPlayerPanel::changeVolume()
{
    // The whole range stands for 0 to 1, so a knob at a quarter sends 0.25.
    if (m_actionHandler)
        m_actionHandler(NimboPlayerAction::volume(double(m_volume->value()) / sliderScale));
}

double NimboPlayerPanel::timelineValue() const
{
    // Here sliderScale steps make one second, unlike the volume slider, where they make up the
    // whole range.
    return double(m_timeline->value()) / sliderScale;
}

void NimboPlayerPanel::seekPlayback()
{
    // A drag and a key press take different routes: a drag stores its value for the release, a key
    // press seeks at once. The drag is tied to the track noted at the press, the key press to the
    // track now playing.
    const bool dragging = m_timeline->tracking || m_timeline->isSliderDown();
    std::optional<QString> identity;
    if (dragging)
        identity = m_trackingTrackID;
    else if (m_progress)
        identity = m_progress->seekTrackID;
    else
        return;
    const std::optional<QString> current = m_progress ? m_progress->seekTrackID : std::nullopt;
    // Two missing IDs do not count as a match: a track without an ID cannot be sought in.
    if (!identity || !current || *identity != *current)
        return;
    if (dragging) {
        // The timeline does not jump while the user drags; the seek goes on release.
        m_pendingSeek = timelineValue();
        m_elapsedLabel->setText(timestamp(*m_pendingSeek));
        return;
    }
    if (m_actionHandler)
        m_actionHandler(NimboPlayerAction::seek(timelineValue(), *identity));
}

QMenu *NimboPlayerPanel::presentationMenu()
{
    // Built on first use and then kept. The order of the entries matters, because
    // showPresentationMenu() addresses them by index.
    if (!m_presentationMenu) {
        m_presentationMenu = new QMenu(L(QStringLiteral("播放器样式")), m_panel.get());
        for (const auto &[text, raw] : {std::pair{QStringLiteral("紧凑"), QStringLiteral("compact")},
                                        std::pair{QStringLiteral("专辑封面"), QStringLiteral("album")}}) {
            QAction *item = m_presentationMenu->addAction(L(text));
            item->setCheckable(true);
            item->setData(raw);
            connect(item, &QAction::triggered, this, [this, raw] { selectPresentation(raw); });
        }
    }
    return m_presentationMenu;
}

void NimboPlayerPanel::showPresentationMenu()
{
    if (!m_presentationHandler)
        return;
    QMenu *menu = presentationMenu();
    const QList<QAction *> items = menu->actions();
    // Choosing a checkable entry toggles its mark even if the card does not follow, so both marks
    // are set anew at each opening.
    items.at(0)->setChecked(m_selectedPresentation == NimboPlayerPresentation::compact);
    items.at(1)->setChecked(m_selectedPresentation == NimboPlayerPresentation::album);
    // Lines up the right edges of menu and button with a gap of 3 below: a 120 wide menu under the
    // 25 wide button starts 95 to its left.
    const QPoint anchor = m_presentationButton->mapToGlobal(
        QPoint(m_presentationButton->width() - menu->sizeHint().width(), m_presentationButton->height() + 3));
    m_panel->popUpMenu(menu, anchor);
}

void NimboPlayerPanel::selectPresentation(const QString &raw)
{
    // Stays empty for an unknown string, which is then ignored, as is the presentation already in
    // use.
    std::optional<NimboPlayerPresentation> chosen;
    if (raw == QLatin1String("compact"))
        chosen = NimboPlayerPresentation::compact;
    else if (raw == QLatin1String("album"))
        chosen = NimboPlayerPresentation::album;
    // The card itself changes with the next show.
    if (chosen && *chosen != m_selectedPresentation && m_presentationHandler)
        m_presentationHandler(*chosen);
}

void NimboPlayerPanel::setProgress(const std::optional<NimboPlayerProgress> &progress, bool playing)
{
    // 1.
    m_progress = progress;
    m_progressIsPlaying = playing;
    m_progressRow->setHidden(!progress);
    // 2.
    if (progress && playing) {
        // A running timer is kept, since restarting it on each state update would keep putting off
        // its next tick.
        if (!m_progressTimer) {
            m_progressTimer = m_clock.createTimer();
            m_progressTimer->setSingleShot(false);
            QPointer<NimboPlayerPanel> self(this);
            connect(m_progressTimer.get(), &ClockTimer::timeout, this, [self] {
                if (self)
                    self->refreshProgress();
            });
            m_progressTimer->start(500);
        }
    } else {
        // A paused or absent track does not advance, so no ticks are needed; the call below still
        // brings the row up to date at once.
        m_progressTimer.reset();
    }
    refreshProgress();
}

// Works out the position from the last sample each time instead of adding up ticks, so late ticks
// cause no drift. A sample of 30 s taken at uptime 100 shows 42 s at uptime 112 while playing, and
// 30 s while paused. While the user holds the knob nothing is touched, the labels included.
void NimboPlayerPanel::refreshProgress()
{
    // 3.
    if (m_timeline->tracking || m_timeline->isSliderDown())
        return;
    m_timeline->setEnabled(m_progress && m_progress->seekTrackID);
    if (!m_progress)
        return;
    double value = m_progress->position;
    const double elapsed = m_clock.uptime() - m_progress->sampledAt;
    // A sample stamped later than the current uptime is shown as it is and not run backwards.
    if (m_progressIsPlaying && elapsed >= 0)
        value += elapsed;
    // The clock may run past the end of the track before a new state arrives.
    value = std::min(value, m_progress->duration);
    // Without the blocker a timeline that has the keyboard focus would take each tick for the
    // user's input and seek.
    const QSignalBlocker quiet(m_timeline);
    // The maximum goes first, because setValue() clamps to the range: after a change to a longer
    // track the position would otherwise stop at the old end.
    m_timeline->setMaximum(int(std::lround(m_progress->duration * sliderScale)));
    m_timeline->setValue(int(std::lround(value * sliderScale)));
    const QString elapsedText = timestamp(value);
    const QString durationText = timestamp(m_progress->duration);
    m_elapsedLabel->setText(elapsedText);
    m_durationLabel->setText(durationText);
    m_timeline->setAccessibleDescription(elapsedText + QStringLiteral(" / ") + durationText);
}

QString NimboPlayerPanel::timestamp(double seconds)
{
    // Converting an infinite or NaN value to an integer is undefined, so those show as 0:00.
    // Fractions are cut off: 59.9 gives 0:59.
    const qint64 s = std::isfinite(seconds) ? qint64(seconds) : 0;
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    // 3725 seconds give 1:02:05, while 3599 still take the short form, 59:59.
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

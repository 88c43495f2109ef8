/*
 * Assembles a miniature rest screen from real and sketched views. The background, text and clock
 * live in one scene widget, while the restore marker and sample cards are children of the canvas
 * itself. setBackground stores two results, whether overlays may show and the solid backdrop,
 * which setOverlays and setSampleCards read later, so a new background needs both called again
 * after it. setOverlays and each resize end in layoutCanvas, which sizes the scene, moves the text
 * off the clock and then tells the artwork which areas are taken. Two fixed flags select the
 * editor preview, the thumbnail or, with neither set, the quick-setup canvas; a thumbnail keeps
 * its scene hidden and paints it through an image.
 */
#include "main/style-editor/NimboOnboardingCanvas.h"

#include "main/cards/NimboAgendaPreferences.h"
#include "main/cards/NimboOverlayCardFrame.h"
#include "main/covers/RibbedGlassView.h"
#include "main/covers/TidalGlowView.h"
#include "main/media/NimboMediaView.h"
#include "main/media/NimboYouTubeVideo.h"
#include "main/notices/NimboRestReminderPlacement.h"
#include "main/rest/NimboBattery.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/style-editor/NimboOnboardingArtwork.h"
#include "main/style-editor/NimboOnboardingRestoreMarker.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboEnum.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

// Height kept free at the bottom edge for the restore button. It is handed to the artwork, text
// and clock views, and is replaced by 0 when the button sits elsewhere or the canvas is a
// thumbnail.
constexpr double kRestoreClearance = 46;
constexpr QSizeF kSampleCard(22, 19);

// The base look the live ribbed glass is drawn over.
NimboAppearance ribbedBase(const NimboAppearance &appearance)
{
    NimboAppearance base;
    const double t = appearance.ribbedTransparency;
    // Transparency is capped at 1 and rounded to whole percents before the curve. A value of 0.5
    // gives r = 50 and a strength of 0.5^1.2, about 0.44; 1 or more gives 0. The cap also keeps
    // the base of pow from going negative, which would yield NaN with this fractional exponent.
    const double r = std::round(std::min(t, 1.0) * 100);
    base.strength = t <= 0 ? 1 : std::pow(1 - r / 100, 1.2);
    base.opacity = 0;
    return base;
}

bool isOnlineVideo(const NimboAppearance &appearance)
{
    // The order of the tests matters: the asset and its remote address are both optional, and each
    // is checked before it is dereferenced. A remote video whose address does not parse as a
    // YouTube link does not count here.
    const auto &asset = appearance.mediaAsset;
    return asset && asset->kind == NimboMediaAsset::Kind::video && asset->remoteAddress
        && NimboYouTubeVideo::link(asset->remoteAddress->toString()).has_value();
}

std::optional<NimboOverlayCardPosition> storedCardPosition(const UserDefaults &defaults, const char *key)
{
    // The result stays optional so that the caller picks the fallback; both callers use the top
    // right corner.
    return NimboEnum::fromRawValue<NimboOverlayCardPosition>(defaults.stringValue(QString::fromLatin1(key)));
}

NimboOverlayCardPosition corner(NimboRestReminderPosition position)
{
    switch (position) {
    case NimboRestReminderPosition::topLeft: return NimboOverlayCardPosition::topLeft;
    case NimboRestReminderPosition::topRight: return NimboOverlayCardPosition::topRight;
    case NimboRestReminderPosition::bottomLeft: return NimboOverlayCardPosition::bottomLeft;
    case NimboRestReminderPosition::bottomRight: return NimboOverlayCardPosition::bottomRight;
    }
    // Reached only if the value matches none of the enumerators above, so that the function
    // returns a corner in every case.
    return NimboOverlayCardPosition::topRight;
}

} // namespace

// Both flags and the restore button's position are fixed for the canvas's lifetime. The position,
// custom point and marker style are read from the defaults once, here, so a later change to those
// settings shows only in a newly built canvas.
NimboOnboardingCanvas::NimboOnboardingCanvas(Clock &clock, UserDefaults &defaults, bool editorPreview,
                                             bool isThumbnail, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_defaults(defaults), m_editorPreview(editorPreview),
      m_isThumbnail(isThumbnail), m_scene(new QWidget(this)),
      m_restorePosition(RestoreButtonPositions::fromDefaults(defaults)),
      m_restoreCustomPoint(RestoreButtonPositions::customPoint(defaults))
{
    // A thumbnail draws its scene itself, at the screen's pixel ratio, into
    // smooth rounded corners: a widget mask is whole logical pixels.
    setAttribute(Qt::WA_OpaquePaintEvent, !isThumbnail);
    // With the scene hidden, Qt does not paint its children straight onto the canvas. paintEvent
    // renders them instead, which is what lets the corners be cut smoothly.
    if (isThumbnail)
        m_scene->hide();
    // The marker stays null in a thumbnail, so code that thumbnails also run through has to test
    // it before use.
    if (!isThumbnail)
        m_restoreMarker = new NimboOnboardingRestoreMarker(RestoreButtonStyles::fromDefaults(defaults), this);
    setAccessibleName(L("预览休息画面"));
    if (isThumbnail)
        setFocusPolicy(Qt::NoFocus);
}

NimboOnboardingCanvas::~NimboOnboardingCanvas() = default;

double NimboOnboardingCanvas::restoreClearance() const
{
    return !m_isThumbnail && m_restorePosition == RestoreButtonPosition::bottom ? kRestoreClearance : 0;
}

QScreen *NimboOnboardingCanvas::currentScreen() const
{
    // A widget has no window handle until its top-level window is created natively, so an early
    // call falls through to the primary screen. That can be null too when no screen is connected,
    // which is why callers supply a fallback size.
    if (window() && window()->windowHandle() && window()->windowHandle()->screen())
        return window()->windowHandle()->screen();
    return QGuiApplication::primaryScreen();
}

// ---- Background and overlays ----------------------------------------------------------------------

void NimboOnboardingCanvas::setBackground(NimboStyle style, const NimboAppearance &appearance)
{
    // 1, 2.
    m_solidBackdrop = style == NimboStyle::solid ? std::optional(appearance.color) : std::nullopt;
    // A YouTube video background suppresses the text, the clock and the sample cards alike. The
    // flag is only stored here; views that already exist are removed when setOverlays and
    // setSampleCards next run.
    m_showsRestOverlays = !(style == NimboStyle::media && isOnlineVideo(appearance));
    // 3.
    if (m_background)
        delete m_background.data();
    // 4.
    QWidget *view = nullptr;
    const auto &asset = appearance.mediaAsset;
    // Only the editor preview runs the live ribbed glass. Elsewhere the ribbed style falls to the
    // next branch and is drawn as a still sketch. The artwork here is a frosted base, and the
    // glass is its child, so deleting m_background removes both.
    if (style == NimboStyle::ribbed && m_editorPreview) {
        auto *artwork = new NimboOnboardingArtwork(NimboStyle::frosted, ribbedBase(appearance), std::nullopt,
                                                   restoreClearance(), false);
        RibbedGlassView::Parameters parameters;
        parameters.color = appearance.ribbedColor;
        // The rib width is reduced to miniature size but never below 1: a width of 10 gives 4.2,
        // while a width of 2 would give 0.84 and is raised to 1.
        parameters.pitch = std::max(appearance.ribbedWidth * 0.42, 1.0);
        parameters.transparency = appearance.ribbedTransparency;
        parameters.textureStrength = appearance.ribbedTextureStrength;
        parameters.showsCondensation = appearance.ribbedCondensation;
        parameters.condensationAmount = appearance.ribbedCondensationAmount;
        parameters.animatesCondensation = appearance.ribbedCondensationMotion;
        auto *glass = new RibbedGlassView(parameters, m_clock, artwork);
        glass->setRendersAnimatedDroplets(true);
        auto *fill = new QVBoxLayout(artwork);
        // Without margins the glass covers the whole artwork and follows its size through the
        // layout, so layoutCanvas only has to resize the artwork.
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(glass);
        view = artwork;
    } else if (style != NimboStyle::media || !asset || asset->kind == NimboMediaAsset::Kind::video
               || (asset->isRemote() && (m_editorPreview || m_isThumbnail))) {
        // This branch takes every style other than media, plus media that is missing, a video, or
        // remote while in the editor preview or a thumbnail. The still tidal frame is computed for
        // the tidal glow alone; other styles pass an empty optional.
        std::optional<QImage> tidal;
        if (style == NimboStyle::tidalGlow) {
            const TidalGlowView::Palette palette{TidalGlowView::lightComponents(appearance.tidalColors.first),
                                                 TidalGlowView::lightComponents(appearance.tidalColors.second)};
            tidal = TidalGlowView::frame(palette, 1);
        }
        view = new NimboOnboardingArtwork(style, appearance, tidal, restoreClearance(), m_isThumbnail);
    } else {
        // What is left for the real media view is a non-video asset that is local, or a remote one
        // on the quick-setup canvas.
        view = new NimboMediaView(m_clock, asset, appearance.mediaSizing, false, 0.65, true, false, m_isThumbnail);
    }
    // 5. Beneath the text and clock.
    view->setParent(m_scene);
    view->setGeometry(m_scene->rect());
    // A new child widget starts on top of its siblings, so a background replaced while text and
    // clock exist would cover them without this.
    view->lower();
    view->show();
    m_background = view;
    // The scene is hidden in a thumbnail, so changes to its children do not make the canvas
    // repaint; it has to be asked for.
    if (m_isThumbnail)
        update();
}

NimboOnboardingCanvas::OverlayScale NimboOnboardingCanvas::overlayScale(bool editorPreview, bool isThumbnail,
                                                                        std::optional<double> screenWidth,
                                                                        double canvasWidth)
{
    OverlayScale scale;
    // The quick-setup canvas scales as if it were 386 wide, whatever its actual width. A 1920 wide
    // screen gives 386 / 1920, about 0.2; one narrower than 1000 is treated as 1000, giving 0.386;
    // an unknown one as 1440.
    if (!editorPreview && !isThumbnail) {
        if (!screenWidth)
            scale.factor = 386.0 / 1440;
        else if (*screenWidth < 1000)
            scale.factor = 0.386;
        else
            scale.factor = std::min(386 / *screenWidth, 0.55);
        scale.minimumSize = 8;
        scale.dropsEffect = true;
        return scale;
    }
    // The editor preview and thumbnails scale by their actual width, or by 205 before they have
    // one. On a 1440 wide screen, 205 gives about 0.14, while 800 would give 0.556 and is capped
    // at 0.55.
    const double reference = !screenWidth ? 1440 : (*screenWidth < 1000 ? 1000 : *screenWidth);
    const double width = canvasWidth > 0 ? canvasWidth : 205;
    scale.factor = std::min(width / reference, 0.55);
    scale.minimumSize = isThumbnail ? 5 : 8;
    scale.dropsEffect = isThumbnail;
    return scale;
}

NimboTextConfiguration NimboOnboardingCanvas::scaledText(const NimboTextConfiguration &text, const OverlayScale &scale)
{
    NimboTextConfiguration scaled = text;
    // Only the font size has a floor. At a factor of 0.14, size 40 becomes 5.6, which a thumbnail
    // keeps (minimum 5) and the editor preview raises to 8. The spacings follow the bare factor,
    // so they shrink further than raised text does.
    scaled.size = std::max(text.size * scale.factor, scale.minimumSize);
    scaled.letterSpacing = text.letterSpacing * scale.factor;
    scaled.lineSpacing = text.lineSpacing * scale.factor;
    if (scale.dropsEffect)
        scaled.effect = NimboTextEffect::fixed;
    return scaled;
}

void NimboOnboardingCanvas::setOverlays(const NimboTextConfiguration &text, const NimboClockConfiguration &clock)
{
    // 1.
    const bool showsText = m_showsRestOverlays && text.enabled && text.opacity > 0 && !NimboTextView::isBlank(text);
    // 2.
    delete m_textView.data();
    // 3.
    if (showsText) {
        // The screen is looked up on each call because the canvas may have moved to another one,
        // and its width sets the text's scale.
        QScreen *screen = currentScreen();
        const std::optional<double> screenWidth =
            screen ? std::optional<double>(screen->geometry().width()) : std::nullopt;
        const OverlayScale scale = overlayScale(m_editorPreview, m_isThumbnail, screenWidth, width());
        // 4.
        const bool alongside = clock.isVisible() && clock.options().position == NimboClockPosition::automatic;
        // 5.
        auto *view = new NimboTextView(scaledText(text, scale), alongside, restoreClearance(), m_clock, m_scene);
        view->setScreenScale(scale.factor);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setGeometry(m_scene->rect());
        // Any clock found here is the previous one, which is deleted only in the next step. The
        // text goes beneath it, and the replacement clock is raised above the text in turn.
        if (m_clockView)
            view->stackUnder(m_clockView);
        view->show();
        m_textView = view;
    }
    // 6.
    delete m_clockView.data();
    // 7.
    if (m_showsRestOverlays && clock.isVisible()) {
        // Unlike the text, the clock receives its configuration unscaled. It is also told whether
        // text is shown and which solid colour lies behind it, so it has to be rebuilt when either
        // changes.
        auto *view = new NimboClockView(clock, showsText, restoreClearance(), m_solidBackdrop, m_clock, m_scene);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (m_isThumbnail)
            view->setRenderingEnabled(false);
        else
            view->setMinimumDateSize(overlayScale(m_editorPreview, false, std::nullopt, width()).minimumSize);
        view->setGeometry(m_scene->rect());
        view->raise();
        view->show();
        // Clocks are replaced on each setOverlays call, so the remembered session has to be
        // attached to the new one again.
        if (m_session)
            view->followSession(*m_session);
        m_clockView = view;
    }
    // 8.
    layoutCanvas();
    if (m_clockView)
        m_clockView->updateAnimation();
}

void NimboOnboardingCanvas::followSession(SessionMonitor &session)
{
    if (m_session == &session)
        return;
    // Kept even when no clock exists yet: setOverlays attaches it to the next clock it creates.
    // The pointer is a QPointer and turns null if the session is destroyed first.
    m_session = &session;
    if (m_clockView)
        m_clockView->followSession(session);
}

void NimboOnboardingCanvas::stop()
{
    // Both members are QPointers, so they become null on deletion and a second call does nothing.
    // The text, marker and sample cards stay, and setBackground and setOverlays can build the
    // deleted views again.
    delete m_clockView.data();
    delete m_background.data();
}

// ---- Sample cards --------------------------------------------------------------------------------

void NimboOnboardingCanvas::setSampleCards(const NimboDisplayStyle &style)
{
    // 1, 2.
    const NimboAgendaPreferences agenda = NimboAgendaPreferences::load(m_defaults);
    // One stored agenda position and point serve both the events and the reminders card, so unless
    // the style separates them the two share a corner and are stacked there.
    const NimboOverlayCardPosition storedAgenda =
        storedCardPosition(m_defaults, "nimboAgendaPosition").value_or(NimboOverlayCardPosition::topRight);
    const NimboOverlayCardPosition storedPlayer =
        storedCardPosition(m_defaults, "nimboPlayerPosition").value_or(NimboOverlayCardPosition::topRight);
    const QPointF agendaPoint = NimboOverlayCardFrame::storedPoint(m_defaults, QStringLiteral("nimboAgendaCustomPosition"));
    const QPointF playerPoint = NimboOverlayCardFrame::storedPoint(m_defaults, QStringLiteral("nimboPlayerCustomPosition"));
    // 3.
    QList<SampleCard> cards;
    if (m_showsRestOverlays) {
        // Each style switch has three states: on, off or unset. Only an unset one falls back to
        // the stored preference, so a style that says false hides the card even when the agenda is
        // enabled.
        if (style.showsEvents.value_or(agenda.enabled && agenda.showEvents))
            cards.append({QStringLiteral("calendar"), L("日程"), style.agendaPosition.value_or(storedAgenda),
                          style.agendaCustomPosition.value_or(agendaPoint)});
        if (style.showsReminders.value_or(agenda.enabled && agenda.showReminders))
            cards.append({QStringLiteral("list.bullet"), L("提醒事项"), style.remindersPosition.value_or(storedAgenda),
                          style.remindersCustomPosition.value_or(agendaPoint)});
        if (style.showsPlayer.value_or(m_defaults.boolValue(QStringLiteral("nimboPlayerEnabled"))))
            cards.append({QStringLiteral("music.note"), L("播放器设置页签"), style.playerPosition.value_or(storedPlayer),
                          style.playerCustomPosition.value_or(playerPoint)});
        // This card has no stored switch to fall back on: it appears only if the style turns it
        // on. Its position does have a stored fallback. The point is just a filler, since corner()
        // never yields the custom position that would read it.
        if (style.showsAppReminders.value_or(false))
            cards.append({QStringLiteral("bell"), L("岚帷提醒"),
                          corner(style.appReminderPosition.value_or(NimboRestReminderPlacement::fromDefaults(m_defaults))),
                          QPointF(1, 1)});
        if (style.showsBattery.value_or(NimboRestBatteryPreferences::fromDefaults(m_defaults).enabled))
            cards.append({QStringLiteral("battery.75"), L("电池状态"),
                          style.batteryPosition ? corner(*style.batteryPosition) : NimboOverlayCardPosition::topRight,
                          QPointF(1, 1)});
    }
    // 4.
    if (cards == m_sampleCards)
        return;
    // The list and the views are replaced together and in the same order, because
    // layoutSampleCards pairs them by index. Getting here means the cards changed; an identical
    // list keeps the existing views.
    m_sampleCards = cards;
    qDeleteAll(m_sampleCardViews);
    m_sampleCardViews.clear();
    for (const SampleCard &card : std::as_const(m_sampleCards)) {
        // The parent is the canvas, not the scene: layoutCanvas stretches each direct child of the
        // scene to full size, which would ruin a small card.
        auto *view = new QLabel(this);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setStyleSheet(QStringLiteral("background: rgba(0,0,0,97); border-radius: 4px;"));
        view->setAccessibleName(card.label);
        const QIcon icon = NimboMenuSymbols::tinted(SettingsSymbols::icon(card.symbol), Qt::white);
        view->setPixmap(icon.pixmap(QSize(16, 13), devicePixelRatioF()));
        view->setAlignment(Qt::AlignCenter);
        view->stackUnder(m_restoreMarker ? static_cast<QWidget *>(m_restoreMarker) : nullptr);
        if (!m_restoreMarker)
            view->raise();
        view->show();
        m_sampleCardViews.append(view);
    }
    layoutSampleCards();
}

// ---- Layout --------------------------------------------------------------------------------------

int NimboOnboardingCanvas::heightForWidth(int width) const
{
    if (m_editorPreview || m_isThumbnail)
        return QWidget::heightForWidth(width);
    return qRound(width * 0.64);
}

void NimboOnboardingCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_isThumbnail) {
        // The mask is in fixed widget coordinates, so it has to be rebuilt for each new size or
        // the canvas would stay clipped to the old outline.
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    layoutCanvas();
}

void NimboOnboardingCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_isThumbnail) {
        // The widget is marked as painting itself opaquely, so the whole area must be filled here;
        // anything left out could show stale pixels.
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const double ratio = painter.device()->devicePixelRatioF();
    // The images are sized in device pixels to stay sharp: a 100 by 64 thumbnail at a ratio of 2
    // uses 200 by 128. Setting the same ratio on them keeps the drawing below in logical
    // coordinates.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    QImage scene(pixels, QImage::Format_ARGB32_Premultiplied);
    scene.setDevicePixelRatio(ratio);
    scene.fill(Qt::black);
    m_scene->render(&scene, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage rounded(pixels, QImage::Format_ARGB32_Premultiplied);
    rounded.setDevicePixelRatio(ratio);
    rounded.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn onto the widget.
        QPainter shape(&rounded);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.setPen(Qt::NoPen);
        shape.setBrush(Qt::white);
        shape.drawRoundedRect(QRectF(rect()), 7, 7);
        // SourceIn keeps the scene's colours but multiplies them by the alpha already there. The
        // white shape therefore only acts as a stencil, and its antialiased edge becomes the soft
        // corner of the thumbnail.
        shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
        shape.drawImage(QPointF(0, 0), scene);
    }
    painter.drawImage(QPointF(0, 0), rounded);
}

void NimboOnboardingCanvas::layoutCanvas()
{
    if (rect().isEmpty())
        return;
    m_scene->setGeometry(rect());
    // Puts every view back to the full scene, including a text view that an earlier pass had
    // shifted.
    for (QWidget *child : m_scene->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setGeometry(m_scene->rect());
    // 2.
    if (m_isThumbnail) {
        // The text is moved before the artwork is told which areas are taken; the other way round,
        // the caption would avoid the text's old place. The return also keeps a thumbnail away
        // from layoutRestoreMarker, which uses the marker without a null test.
        layoutPreviewText();
        keepArtworkClearOfOverlays();
        update();
        return;
    }
    // 3.
    layoutRestoreMarker();
    // 8.
    layoutPreviewText();
    // The marker was placed before the text because its frame limits how far down the text may
    // move.
    layoutSampleCards();
    keepArtworkClearOfOverlays();
}

void NimboOnboardingCanvas::keepArtworkClearOfOverlays()
{
    // The media caption and play symbol keep clear of the clock and text over them.
    auto *artwork = dynamic_cast<NimboOnboardingArtwork *>(m_background.data());
    // Real media views fail the cast and have no caption to protect.
    if (!artwork)
        return;
    QList<QRectF> frames;
    // The views report their frames in their own coordinates. Adding the position turns them into
    // scene coordinates, which matters for the text once it has been shifted.
    if (m_clockView)
        frames << m_clockView->visibleArtworkFrame().translated(m_clockView->pos());
    if (m_textView)
        frames << m_textView->visibleArtworkFrame().translated(m_textView->pos());
    artwork->setOverlayFrames(frames);
}

QRectF NimboOnboardingCanvas::markerFrame(const QRectF &bounds, const QRectF &screen, const QRectF &button, QSizeF marker)
{
    // The button's centre is mapped in proportion, while the marker keeps its own size. For a 386
    // by 247 canvas, a 1440 by 900 screen, a centre at (720, 850) and a 60 by 28 marker, the
    // centre lands at (193, 233). The marker would then start at y 219, but the inset of 8 holds
    // it at 211, giving (163, 211).
    const double cx = bounds.left() + bounds.width() * (button.center().x() - screen.left()) / screen.width();
    const double cy = bounds.top() + bounds.height() * (button.center().y() - screen.top()) / screen.height();
    // The inset shrinks when space is short: a 70 wide canvas with a 60 wide marker leaves 5 on
    // each side. For a marker wider than the canvas it is 0, and the outer max below then pins the
    // left edge rather than the right.
    const double ix = std::clamp((bounds.width() - marker.width()) / 2, 0.0, 8.0);
    const double iy = std::clamp((bounds.height() - marker.height()) / 2, 0.0, 8.0);
    const double x = std::max(bounds.left() + ix, std::min(bounds.right() - ix - marker.width(), cx - marker.width() / 2));
    const double y =
        std::max(bounds.top() + iy, std::min(bounds.bottom() - iy - marker.height(), cy - marker.height() / 2));
    return QRectF(QPointF(x, y), marker);
}

void NimboOnboardingCanvas::layoutRestoreMarker()
{
    // 3.1
    QScreen *screen = currentScreen();
    const QRectF frame = screen ? QRectF(screen->geometry()) : QRectF(0, 0, 1440, 900);
    // The button is placed within the area left free by system bars, but markerFrame maps it
    // against the full screen, which the miniature stands for.
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : frame;
    // 3.2
    QSizeF button(38, 38);
    // A button with a title is as wide as its text plus 28, and never narrower than 38: a text
    // width of 60.3 gives 61 + 28 = 89. This is the full-size button, used only to find its
    // centre; the marker's own size comes from its size hint.
    if (!m_restoreMarker->hasSymbol()) {
        QFont font = this->font();
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        button.setWidth(std::max(std::ceil(QFontMetricsF(font).horizontalAdvance(m_restoreMarker->title())) + 28, 38.0));
    }
    // 3.3 The custom point is stored with y from the top, as the frame wants it.
    const QRectF real = RestoreButtonPositions::frame(m_restorePosition, visible, button, m_restoreCustomPoint, frame);
    // 3.4 - 3.7
    const QSizeF marker(m_restoreMarker->sizeHint().width(), 28);
    m_restoreMarker->setGeometry(markerFrame(QRectF(rect()), frame, real, marker).toRect());
    m_restoreMarker->raise();
}

void NimboOnboardingCanvas::layoutPreviewText()
{
    // 1.
    if (!m_textView)
        return;
    // Starting from the top each time makes the shift below absolute, so repeated layouts do not
    // add up.
    m_textView->setGeometry(m_scene->rect());
    // 2.
    if (!m_clockView)
        return;
    const QRectF clock = m_clockView->visibleArtworkFrame().translated(m_clockView->pos());
    const QRectF text = m_textView->visibleArtworkFrame().translated(m_textView->pos());
    // 3.
    if (clock.isEmpty() || text.isEmpty() || !clock.adjusted(-4, -8, 4, 8).intersects(text))
        return;
    // 4. Measured from the bottom edge.
    double lowestBottom = m_scene->height() - 8;
    // The marker limits the text only if the two overlap horizontally and the marker's centre is
    // in the lower half. Otherwise the text may go down to 8 above the scene's bottom edge.
    if (!m_isThumbnail && m_restoreMarker) {
        const QRectF marker = m_restoreMarker->geometry();
        if (marker.left() < text.right() && marker.right() > text.left()
            && marker.center().y() > m_scene->height() / 2.0)
            lowestBottom = marker.top() - 8;
    }
    // 5. Below the clock.
    double shift = clock.bottom() + 8 - text.top();
    // With the clock ending at 120 and the text spanning 110 to 130, the shift is 18 and the text
    // ends at 148. It is used only if that stays within the limit.
    if (text.bottom() + shift <= lowestBottom) {
        m_textView->move(0, int(std::round(shift)));
        return;
    }
    // 6. Above it.
    shift = clock.top() - 8 - text.bottom();
    // The upward shift is negative: a clock starting at 60 and a text ending at 130 give -78, so a
    // text top of 110 moves to 32. The move is dropped if the top would come closer than 8 to the
    // edge.
    if (text.top() + shift >= 8)
        m_textView->move(0, int(std::round(shift)));
    // 7. Otherwise it stays.
}

void NimboOnboardingCanvas::layoutSampleCards()
{
    if (rect().isEmpty())
        return;
    const double W = width();
    const double H = height();
    // Height already taken at each position, so cards sharing a corner stack away from the edge.
    // The first card at the top right sits at y 8, and the next at 8 + 19 + 4 = 31.
    QMap<NimboOverlayCardPosition, double> used;
    const qsizetype count = std::min(m_sampleCards.size(), m_sampleCardViews.size());
    for (qsizetype i = 0; i < count; ++i) {
        const SampleCard &card = m_sampleCards[i];
        const double u = used.value(card.position);
        QPointF origin;
        switch (card.position) {
        case NimboOverlayCardPosition::topLeft: origin = {8, 8 + u}; break;
        case NimboOverlayCardPosition::topRight: origin = {W - kSampleCard.width() - 8, 8 + u}; break;
        case NimboOverlayCardPosition::bottomLeft: origin = {8, H - kSampleCard.height() - 8 - u}; break;
        case NimboOverlayCardPosition::bottomRight:
            origin = {W - kSampleCard.width() - 8, H - kSampleCard.height() - 8 - u};
            break;
        case NimboOverlayCardPosition::bottomCenter:
            origin = {(W - kSampleCard.width()) / 2, H - kSampleCard.height() - 8 - u};
            break;
        case NimboOverlayCardPosition::custom: {
            // The custom point is a fraction of the free space, with y counted from the bottom. On
            // a canvas 128 high, y = 1 gives 8 + 93 = 101 from the bottom and so a top of 8. The
            // max keeps the free space from going negative on a tiny canvas. The stacking offset
            // is not applied here.
            const double fromBottom = 8 + card.point.y() * std::max(H - kSampleCard.height() - 16, 0.0);
            origin = {8 + card.point.x() * std::max(W - kSampleCard.width() - 16, 0.0),
                      H - kSampleCard.height() - fromBottom};
            break;
        }
        }
        m_sampleCardViews[i]->setGeometry(QRectF(origin, kSampleCard).toRect());
        used[card.position] = u + kSampleCard.height() + 4;
    }
}

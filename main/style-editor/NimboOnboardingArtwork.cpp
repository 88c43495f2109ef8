/*
 * Paints a small still picture of a display style, either as a preview or as a thumbnail tile.
 * paintEvent() picks the drawing by style; the media style shows no media but a caption, or a play
 * symbol on a tile. Both must avoid the clock and text laid over the picture, whose frames arrive
 * through setOverlayFrames(). captionFrame() and playSymbolFrame() test places against those
 * frames and return an empty rectangle when none is free, in which case nothing is drawn.
 */
#include "main/style-editor/NimboOnboardingArtwork.h"

#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/styles/views/NimboFrostedGlassSketch.h"
#include "main/styles/views/NimboGlassCondensation.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

NimboOnboardingArtwork::NimboOnboardingArtwork(NimboStyle style, const NimboAppearance &appearance,
                                               std::optional<QImage> tidalImage, double bottomRestoreClearance,
                                               bool isThumbnail, QWidget *parent)
    : QWidget(parent), m_style(style), m_appearance(appearance), m_tidalImage(std::move(tidalImage)),
      m_bottomRestoreClearance(bottomRestoreClearance), m_isThumbnail(isThumbnail)
{
    // Clicks pass through to whatever lies beneath, since the picture is only looked at.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A ribbed width of 50 gives 18 pixels; 10 would give 3.6 and is raised to 8. The floor also keeps
// the stripe loop in paintEvent() moving forward.
double NimboOnboardingArtwork::stripeWidth(int ribbedWidth) { return std::max(ribbedWidth * 0.36, 8.0); }

double NimboOnboardingArtwork::barAlpha(double strength) { return NimboFrostedGlassSketch::barAlpha(strength); }

// The area a caption may use: 12 pixels in from the left, right and top, and above the restore
// clearance. At 300 x 200 with a clearance of 40 it is 276 x 148, from y 12 to y 160. Too small a
// widget gives an empty rectangle.
QRectF NimboOnboardingArtwork::captionRect() const
{
    const double available = width() - 24;
    if (available <= 0)
        return {};
    const double bottom = std::max(m_bottomRestoreClearance, 13.0);
    const double availableHeight = height() - bottom - 12;
    if (availableHeight <= 0)
        return {};
    return QRectF(12, 0, available, availableHeight).translated(0, height() - bottom - availableHeight);
}

void NimboOnboardingArtwork::setOverlayFrames(const QList<QRectF> &frames)
{
    // Repaints only on a real change, so passing the same frames again costs nothing.
    if (frames == m_overlayFrames)
        return;
    m_overlayFrames = frames;
    update();
}

QRectF NimboOnboardingArtwork::captionFrame() const
{
    const QRectF box = captionRect();
    if (m_style != NimboStyle::media || m_isThumbnail || box.isEmpty())
        return {};
    QFont font = this->font();
    // Size, weight, text and flags must match those in paintEvent(), or the measured frame would
    // not fit the drawn caption.
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    const QRectF measured = QFontMetricsF(font).boundingRect(QRectF(box.left(), 0, box.width(), box.height()),
                                                             Qt::AlignHCenter | Qt::TextWordWrap,
                                                             L("自选媒体在休息时播放"));
    // Rounded up so that the last line is not cut, and capped at the box so that the frame stays
    // within the caption area.
    const double h = std::min(std::ceil(measured.height()), box.height());
    // At the bottom; where the clock or text lies there, at the top; where
    // they take both, left out.
    const QRectF bottom(box.left(), height() - std::max(m_bottomRestoreClearance, 13.0) - h, box.width(), h);
    const QRectF top(box.left(), 12, box.width(), h);
    for (const QRectF &frame : {bottom, top})
        if (isClearOfOverlays(frame) && frame.top() >= 0)
            return frame;
    return {};
}

bool NimboOnboardingArtwork::isClearOfOverlays(const QRectF &frame) const
{
    // Frames that merely touch do not intersect, nor does an empty overlay, so neither blocks a
    // place.
    return std::none_of(m_overlayFrames.cbegin(), m_overlayFrames.cend(),
                        [&frame](const QRectF &overlay) { return overlay.intersects(frame); });
}

QRectF NimboOnboardingArtwork::playSymbolFrame(QSizeF size) const
{
    // Centred; where the clock or text lies there, in the first free corner,
    // smaller where a tile has no corner free at its full size.
    const double W = width(), H = height();
    if (const QRectF centred(QPointF((W - size.width()) / 2, (H - size.height()) / 2), size); isClearOfOverlays(centred))
        return centred;
    // Full size with an inset of 6 is tried in all corners before 60 percent with an inset of 3.
    // The order is bottom right, bottom left, top right, top left. On a 60 x 40 tile a 20 x 16
    // symbol goes to (34, 18) first; reduced, it is 12 x 9.6 at (45, 27.4).
    for (const auto &[scale, inset] : {std::pair(1.0, 6.0), std::pair(0.6, 3.0)}) {
        const QSizeF s = size * scale;
        const QList<QPointF> corners{{W - inset - s.width(), H - inset - s.height()},
                                     {inset, H - inset - s.height()},
                                     {W - inset - s.width(), inset},
                                     {inset, inset}};
        for (const QPointF &corner : corners)
            if (const QRectF frame(corner, s); isClearOfOverlays(frame))
                return frame;
    }
    return {};
}

void NimboOnboardingArtwork::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double W = width();
    const double H = height();
    switch (m_style) {
    case NimboStyle::tidalGlow:
        // Without an image nothing is painted, and what lies behind the widget shows.
        if (m_tidalImage)
            painter.drawImage(QRectF(rect()), *m_tidalImage);
        return;
    case NimboStyle::solid:
        // A flat colour has no layout, so filling the part that needs repainting is enough.
        painter.fillRect(event->rect(), m_appearance.color.toQColor());
        return;
    case NimboStyle::media: {
        if (m_isThumbnail) {
            const QIcon icon = NimboMenuSymbols::tinted(SettingsSymbols::icon(QStringLiteral("play.rectangle")), QColor(Qt::white));
            const QPixmap pixmap = icon.pixmap(QSize(20, 16), devicePixelRatioF());
            if (pixmap.isNull())
                return;
            // Measured in logical pixels: on a screen with ratio 2 a 40 x 32 pixmap counts as 20 x
            // 16.
            const QRectF frame = playSymbolFrame(pixmap.deviceIndependentSize());
            if (frame.isEmpty())
                return;
            painter.setOpacity(0.8);
            // The source rectangle is in the pixmap's own pixels and the target in logical ones,
            // so the full bitmap is scaled into the frame.
            painter.drawPixmap(frame, pixmap, QRectF(QPointF(), QSizeF(pixmap.size())));
            return;
        }
        const QRectF frame = captionFrame();
        if (frame.isEmpty())
            return;
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.65f));
        // Text taller than its capped frame is cut here instead of running into an overlay or the
        // restore area.
        painter.setClipRect(frame);
        painter.drawText(frame, Qt::AlignHCenter | Qt::TextWordWrap, L("自选媒体在休息时播放"));
        return;
    }
    case NimboStyle::frosted:
        NimboFrostedGlassSketch::draw(painter, QRectF(rect()), m_appearance.strength);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, std::clamp(m_appearance.opacity, 0.0, 1.0)));
        return;
    case NimboStyle::ribbed: {
        NimboFrostedGlassSketch::drawGlass(painter, QRectF(rect()));
        // Transparency is turned into alpha: 0.3 gives 0.7. The clamp keeps values outside 0 to 1
        // from producing an invalid colour.
        painter.fillRect(rect(), m_appearance.ribbedColor.toQColor(std::clamp(1 - m_appearance.ribbedTransparency, 0.0, 1.0)));
        if (W <= 0)
            return;
        const double texture = m_appearance.ribbedTextureStrength;
        const double stripe = stripeWidth(m_appearance.ribbedWidth);
        // The last stripe may run past the right edge, where the widget clips it: at width 100 and
        // stripe 18 the sixth starts at 90 and ends at 108.
        for (double x = 0; x < W; x += stripe) {
            QLinearGradient gradient(x, 0, x + stripe, 0);
            // Each stripe runs from dark through clear and light back to clear, which gives the
            // look of a rib. Texture 0.5 means alphas of 0.09 and 0.065; at 0 the stripes vanish.
            gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, std::clamp(0.18 * texture, 0.0, 1.0)));
            gradient.setColorAt(1.0 / 3, Qt::transparent);
            gradient.setColorAt(2.0 / 3, QColor::fromRgbF(1, 1, 1, std::clamp(0.13 * texture, 0.0, 1.0)));
            gradient.setColorAt(1, Qt::transparent);
            painter.fillRect(QRectF(x, 0, stripe, H), gradient);
        }
        // Drawn last so that the drops lie over the ribs.
        if (m_appearance.ribbedCondensation)
            NimboGlassCondensation::draw(painter, QRectF(rect()), QRectF(rect()), m_appearance.ribbedCondensationAmount);
        return;
    }
    }
}

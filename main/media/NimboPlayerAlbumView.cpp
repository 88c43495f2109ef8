/*
 * Paints the album cover in layers inside a rounded clip: a plain backing, the cover, its blurred
 * copy faded in from below, and a dark gradient on top. updateArtwork prepares both images when
 * the bytes change, so paintEvent only has to scale and blend them. setControlsHeight decides
 * through gradientReach how far the gradient climbs, and the fade of the blur follows the same
 * value. The controls sit in a child widget that resizeEvent keeps as large as the view.
 */
#include "main/media/NimboPlayerAlbumView.h"

#include "main/media/NimboPlayerArtworkDecoding.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboBoxBlur.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// A plain container that answers only for its own children: a click on its
// bare area falls through to the album view underneath.
class AlbumControlsOverlay : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->ignore(); }
};

} // namespace

NimboPlayerAlbumView::NimboPlayerAlbumView(QWidget *parent)
    : QWidget(parent), m_controls(new AlbumControlsOverlay(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(L(QStringLiteral("播放器控制")));
    m_controls->setGeometry(rect());
    // The contrast setting is read while painting, so a change needs only a repaint.
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this,
            qOverload<>(&QWidget::update));
}

void NimboPlayerAlbumView::setControlsHeight(double height)
{
    m_controlsHeight = height;
    update();
}

double NimboPlayerAlbumView::gradientReach() const
{
    // Controls 120 high in a view of 300 give 0.66; 200 would give 1.1 and is cut to 1. Below a
    // height of 1 the division is skipped.
    const double h = height();
    const double r = h < 1 ? m_controlsHeight * 1.65 : m_controlsHeight * 1.65 / h;
    return std::clamp(r, 0.55, 1.0);
}

void NimboPlayerAlbumView::updateArtwork(const std::optional<QByteArray> &data)
{
    if (data == m_artworkData)
        return;
    // Stored even if decoding fails, so the same bad bytes are not decoded again.
    m_artworkData = data;
    m_cover = data ? NimboPlayerArtworkDecoding::decode(*data) : QImage();
    m_softenedCover = QImage();
    if (!m_cover.isNull()) {
        // Tied to the shorter side so that small and large covers look equally soft: 600 pixels
        // give 16.8.
        const double sigma = 0.028 * std::min(m_cover.width(), m_cover.height());
        m_softenedCover = NimboBoxBlur::blurred(m_cover, 2 * sigma);
    }
    update();
}

void NimboPlayerAlbumView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_controls->setGeometry(rect());
}

void NimboPlayerAlbumView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (onFocus)
        onFocus();
}

void NimboPlayerAlbumView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath clip;
    clip.addRoundedRect(bounds, 18, 18);
    painter.setClipPath(clip);
    painter.fillRect(bounds, QColor::fromRgbF(0.13f, 0.14f, 0.17f));
    NimboPlayerArtworkDecoding::drawAspectFill(painter, m_cover, bounds);

    const double r = gradientReach();
    const double bottom = bounds.bottom();
    const double h = bounds.height();
    if (!m_softenedCover.isNull()) {
        // The blurred cover shows from the bottom and fades out a little
        // below where the darkening ends.
        QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        // The layer has device pixels, 600 for a width of 300 at ratio 2, while drawing on it
        // stays in logical units.
        layer.setDevicePixelRatio(devicePixelRatioF());
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::SmoothPixmapTransform);
            NimboPlayerArtworkDecoding::drawAspectFill(lp, m_softenedCover, bounds);
            // Keeps the blurred cover only as far as the mask is opaque. This needs a layer of its
            // own, since on the widget it would also erase the cover already painted.
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient mask(0, bottom, 0, bottom - 0.91 * r * h);
            mask.setColorAt(0, Qt::white);
            mask.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
            lp.fillRect(bounds, mask);
        }
        painter.drawImage(QPointF(0, 0), layer);
    }
    // Runs upwards from the bottom edge: with a reach of 0.66 and a height of 300 it ends 198
    // above it, and the stop at 0.26 lies about 51 up.
    QLinearGradient darkening(0, bottom, 0, bottom - r * h);
    const QColor base = QColor::fromRgbF(0.08f, 0.07f, 0.07f);
    // With more contrast the shade beneath the texts is nearly solid.
    const std::pair<double, double> plain[] = {{0, 0.88}, {0.26, 0.8}, {0.68, 0.66}, {0.86, 0.24}, {1, 0}};
    const std::pair<double, double> strong[] = {{0, 1}, {0.26, 0.96}, {0.68, 0.9}, {0.86, 0.6}, {1, 0}};
    // Both tables must keep the same number of stops, or this choice between arrays no longer
    // compiles.
    for (const auto &[at, alpha] : NimboAccessibilityDisplayOptions::shared().shouldIncreaseContrast() ? strong : plain) {
        QColor c = base;
        c.setAlphaF(float(alpha));
        darkening.setColorAt(at, c);
    }
    painter.fillRect(bounds, darkening);
}

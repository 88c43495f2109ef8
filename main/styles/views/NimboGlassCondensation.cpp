/*
 * Computes a fog and droplet picture from a rectangle and an amount, paints it, and prepares the
 * sprites of the few droplets that move. Scene's constructor does the costly part once, calling
 * droplets() and rendering the fog into a small image; Scene::draw() then mirrors the painter and
 * repaints the fog and the droplets near the dirty rectangle. The static draw() builds a Scene for
 * a single use. makeMotionLayer() shares paintDroplet() with the field, so still and moving
 * droplets look alike. Both callers must hand paintDroplet() a y-up painter.
 */
#include "main/styles/views/NimboGlassCondensation.h"

#include "main/styles/views/NimboCondensationMotionLayer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace {

// Knuth's MMIX linear congruential generator; the field depends on these
// constants and on the seed.
class DropletGenerator
{
public:
    // Keeps the upper 24 bits of the state and divides by 2^24, so results lie in [0, 1).
    double next()
    {
        // Unsigned arithmetic wraps modulo 2^64, which is the generator's modulus; a signed type
        // would make the overflow undefined.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(m_state >> 40) / double(1 << 24);
    }

private:
    quint64 m_state = 1407901505ULL;
};

struct Patch
{
    // Centre and radii as fractions of the bounds, y counted from the bottom; width and height are
    // radii, not full extents.
    double x, y, width, height;
};
constexpr Patch fogPatches[] = {{0.09, 0.88, 0.54, 0.43}, {0.91, 0.12, 0.48, 0.50}, {0.58, 0.71, 0.39, 0.34}};

struct AnimatedDroplet
{
    double x, y, radius, slideTime;
};
constexpr AnimatedDroplet animatedDroplets[] = {{0.39, 0.69, 6.5, 1.5}, {0.72, 0.81, 6.1, 7.5}, {0.21, 0.51, 5.7, 14.0}};

const QGradientStops &fogStops()
{
    static const QGradientStops stops = {{0.0, QColor::fromRgbF(0.80f, 0.89f, 0.92f, 0.18f)},
                                         {0.46, QColor::fromRgbF(0.80f, 0.89f, 0.92f, 0.07f)},
                                         {1.0, QColor::fromRgbF(0, 0, 0, 0)}};
    return stops;
}

const QGradientStops &beadStops()
{
    static const QGradientStops stops = {{0.0, QColor::fromRgbF(0, 0, 0, 0.29f)},
                                         {0.51, QColor::fromRgbF(1, 1, 1, 0.10f)},
                                         {1.0, QColor::fromRgbF(0.78f, 0.93f, 1.0f, 0.46f)}};
    return stops;
}

double roundedCount(double value, int low, int high)
{
    return std::clamp(std::round(value), double(low), double(high));
}

// std::clamp would hand a NaN straight back, so NaN is turned into the lower limit first.
double clampedSizeScale(double value, double low, double high)
{
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

// The field is y-up; widgets are y-down. Mirror about the bounds.
QTransform mirrorOf(const QRectF &bounds)
{
    // y becomes top + bottom - y. The transform is its own inverse, so it serves both from field
    // to widget and back.
    return QTransform(1, 0, 0, -1, 0, bounds.top() + bounds.bottom());
}

} // namespace

QList<NimboGlassCondensation::Droplet> NimboGlassCondensation::droplets(const QRectF &rect, double amount)
{
    QList<Droplet> result;
    const double W = rect.width(), H = rect.height();
    if (rect.isEmpty() || !std::isfinite(W) || !std::isfinite(H) || !std::isfinite(amount))
        return result;
    // One candidate droplet per cell: 1920 by 1080 gives 17 columns (from 17.1) and 10 rows (from
    // 10.3).
    const double columns = roundedCount(W / 112, 6, 20);
    const double rows = roundedCount(H / 105, 4, 14);
    const double s = clampedSizeScale(H / 835, 0.62, 1.2);

    DropletGenerator generator;
    for (int i = 0; i < int(rows); ++i) {
        for (int j = 0; j < int(columns); ++j) {
            // All five values are drawn before the test below, so a rejected cell uses up as many
            // as a kept one. Changing the amount therefore adds or removes droplets without moving
            // the others.
            const double r1 = generator.next(), r2 = generator.next(), r3 = generator.next(), r4 = generator.next(),
                         r5 = generator.next();
            // The jitter stays between 0.1 and 0.9 of the cell, so droplet centres of neighbouring
            // columns or rows never coincide.
            const double u = (0.8 * r1 + j + 0.1) / columns;
            const double v = (0.8 * r2 + i + 0.1) / rows;
            // The wave swings the factor between 0.91 and 1.39 over the field. At an amount of 0
            // nothing exceeds r3, and no droplet is kept.
            const double density = (0.24 * std::sin(2 * std::numbers::pi * (1.4 * u + 0.83 * v)) + 1.15) * amount;
            if (!(density > r3))
                continue;
            // Squaring r4 favours small radii, from 1.5 up to 6 before scaling. An elongation of 2
            // is a circle, since the height is radius times elongation.
            result.append({QPointF(rect.left() + u * W, rect.top() + v * H), (4.5 * r4 * r4 + 1.5) * s, 2 + 0.59 * r5});
        }
    }
    return result;
}

// Layers a shadow, a gradient body and a highlight. With y up, the shadow falls below the body and
// the highlight sits at its upper left. Pen and brush stay changed afterwards.
void NimboGlassCondensation::paintDroplet(QPainter &painter, QPointF c, double r, double e)
{
    const QRectF ellipse(c.x() - r, c.y() - r * e / 2, 2 * r, r * e);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.21f));
    painter.drawEllipse(ellipse.translated(0.3 * r, -0.36 * r));

    // In y-up space the rectangle's top-left corner is (minX, maxY).
    QLinearGradient bead(QPointF(ellipse.left(), ellipse.bottom()), QPointF(ellipse.right(), ellipse.top()));
    bead.setStops(beadStops());
    bead.setSpread(QGradient::PadSpread);
    painter.setBrush(bead);
    painter.drawEllipse(ellipse);

    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.59f));
    painter.drawEllipse(QRectF(c.x() - 0.61 * r, c.y() + 0.19 * r * e, 0.61 * r, 0.34 * r));
}

NimboGlassCondensation::Scene::Scene(const QRectF &bounds, double amount)
    : m_bounds(bounds), m_amount(amount), m_droplets(droplets(bounds, amount))
{
    if (bounds.isEmpty())
        return;
    // The fog is smooth: it is painted at an eighth of the size and scaled up.
    const double W = bounds.width(), H = bounds.height();
    // Rounded up and at least one pixel a side: 1920 by 1080 gives 240 by 135.
    const QSize fogSize(std::max(1, int(std::ceil(W / 8))), std::max(1, int(std::ceil(H / 8))));
    m_fog = QImage(fogSize, QImage::Format_ARGB32_Premultiplied);
    if (m_fog.isNull())
        return;
    m_fog.fill(Qt::transparent);
    QPainter fogPainter(&m_fog);
    fogPainter.setRenderHint(QPainter::Antialiasing);
    fogPainter.setPen(Qt::NoPen);
    fogPainter.scale(fogSize.width() / W, fogSize.height() / H);
    for (const Patch &patch : fogPatches) {
        fogPainter.save();
        fogPainter.translate(W * patch.x, H * patch.y);
        // Stretches a unit circle and its gradient together, so the fog reaches full transparency
        // exactly at the ellipse's edge.
        fogPainter.scale(W * patch.width, H * patch.height);
        QRadialGradient fog(QPointF(0, 0), 1);
        fog.setStops(fogStops());
        fogPainter.setBrush(fog);
        fogPainter.drawEllipse(QPointF(0, 0), 1.0, 1.0);
        fogPainter.restore();
    }
}

void NimboGlassCondensation::Scene::draw(QPainter &painter, const QRectF &dirtyRect) const
{
    if (m_bounds.isEmpty())
        return;
    const QTransform mirror = mirrorOf(m_bounds);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Combined with the painter's transform, not put in its place, so an offset or scale already
    // set still applies.
    painter.setTransform(mirror, true);
    painter.setPen(Qt::NoPen);

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(m_bounds, m_fog);
    painter.restore();

    const QRectF dirty = mirror.mapRect(dirtyRect);
    for (const Droplet &d : m_droplets) {
        const double r = d.radius;
        const QRectF ellipse(d.center.x() - r, d.center.y() - r * d.elongation / 2, 2 * r, r * d.elongation);
        // A margin of one radius covers the shadow, which reaches 0.36 r below the body and 0.3 r
        // beside it.
        if (!ellipse.adjusted(-r, -r, r, r).intersects(dirty))
            continue;
        paintDroplet(painter, d.center, r, d.elongation);
    }
    painter.restore();
}

void NimboGlassCondensation::draw(QPainter &painter, const QRectF &bounds, const QRectF &dirtyRect, double amount)
{
    Scene(bounds, amount).draw(painter, dirtyRect);
}

double NimboGlassCondensation::cycleLength(int droplets)
{
    return droplets <= 1 ? 6.0 : droplets == 2 ? 12.5 : 18.0;
}

NimboCondensationMotionLayer *NimboGlassCondensation::makeMotionLayer(const QRectF &rect, double amount, double contentsScale,
                                                                     Clock &clock, QWidget *parent)
{
    const double W = rect.width(), H = rect.height();
    if (!std::isfinite(amount) || amount <= 0 || !std::isfinite(W) || !std::isfinite(H) || W < 48 || H < 68)
        return nullptr;
    // 0.2 gives 1, 0.5 gives 2, 0.7 gives 3; the cap at 1.0 keeps the index within the table.
    const int n = int(std::ceil(std::min(amount, 1.0) * 3));
    const double s = clampedSizeScale(H / 835, 0.63, 1.12);
    const double c = std::isfinite(contentsScale) ? std::clamp(contentsScale, 1.0, 3.0) : 2.0;

    QList<NimboCondensationMotionLayer::Sprite> sprites;
    for (int k = 0; k < n; ++k) {
        const AnimatedDroplet &a = animatedDroplets[k];
        const double r = s * a.radius;
        // Four radii a side leave room around the droplet for its shadow. A radius of 6.1 at scale
        // 2 needs 48.8, so 49 pixels, and B below is 24.5.
        const int p = int(std::ceil(4 * r * c));
        QImage image(p, p, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            continue;
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(c);
        const double B = p / c;
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(QTransform(1, 0, 0, -1, 0, B), true);
            paintDroplet(painter, QPointF(B / 2, B / 2), r, 2.12);
        }
        NimboCondensationMotionLayer::Sprite sprite;
        sprite.image = image;
        sprite.side = B;
        // y-up position (W x, H y) in the widget's y-down axis.
        sprite.position = QPointF(W * a.x, H * (1 - a.y));
        // The largest radius, 6.5, runs the full distance and smaller ones less: at a height of
        // 1080 that is 84 (87.5 capped), and 73.7 for a radius of 5.7.
        sprite.slide = (a.radius / 6.5) * std::min(0.081 * H, 84.0);
        sprite.slideTime = a.slideTime;
        sprites.append(sprite);
    }
    auto *layer = new NimboCondensationMotionLayer(sprites, cycleLength(n), clock, parent);
    layer->setGeometry(rect.toAlignedRect());
    return layer;
}

// The animated backdrops keep their look while they are drawn more cheaply:
// frames are compared with reference frames kept from the plain drawing
// (tidal glow stretched with QImage::scaled, condensation drawn afresh on
// every paint), and a repaint of part of a view matches the whole.
#include "main/covers/RibbedGlassView.h"
#include "main/covers/TidalGlowView.h"
#include "main/styles/NimboAppearance.h"
#include "platform/fake/FakeClock.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// NIMBRELLA_SOURCE_DIR has to be a string literal, since it is joined to its neighbour at compile
// time. If no picture can be read from the path, the callers get a null QImage.
QString reference(const char *name)
{
    return QStringLiteral(NIMBRELLA_SOURCE_DIR "/tests/covers/data/") + QLatin1String(name);
}

struct Difference
{
    int largest = 0; // of any channel
    double mean = 0; // per channel
};

// Both images must cover the area. QRect's bottom and right are inclusive, hence the <=. One
// channel off by 4 in a 2×1 area gives largest 4 and mean 4 / (4 × 2) = 0.5. An empty area visits
// no pixel: largest stays 0 and mean becomes 0 / 0, which is not a number and fails EXPECT_LT.
Difference difference(const QImage &a, const QImage &b, const QRect &area)
{
    Difference d;
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int delta : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
                d.largest = std::max(d.largest, std::abs(delta));
                sum += std::abs(delta);
            }
        }
    d.mean = sum / (4.0 * area.width() * area.height());
    return d;
}

// Magenta marks what the view leaves unpainted. QWidget::render takes an empty region as the whole
// widget; otherwise it puts the region's corner at the given offset, so passing that same corner
// keeps each pixel at its place in the view.
QImage render(QWidget &view, const QRegion &region = QRegion())
{
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    view.render(&image, region.boundingRect().topLeft(), region);
    return image;
}

RibbedGlassView::Parameters condensedGlass()
{
    const NimboAppearance a;
    RibbedGlassView::Parameters p;
    p.color = a.ribbedColor;
    p.pitch = a.ribbedWidth;
    p.transparency = a.ribbedTransparency;
    p.textureStrength = a.ribbedTextureStrength;
    p.showsCondensation = true;
    p.condensationAmount = a.ribbedCondensationAmount;
    return p;
}

// Calls draw directly, so the view needs neither a size nor a window; bounds sets the size of the
// image. The transparent start lets the pane's own alpha be compared too.
QImage drawGlass(const RibbedGlassView &view, const QRectF &bounds, const QRectF &dirty)
{
    QImage image(bounds.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setClipRect(dirty); // as a widget repaint does
    view.draw(painter, bounds, dirty);
    return image;
}

} // namespace

TEST(CoverArtworkLook, TidalGlowMatchesTheSmoothlyScaledFrame)
{
    FakeClock clock;
    const NimboAppearance a;
    TidalGlowView glow(a.tidalColors.first, a.tidalColors.second, clock);
    glow.resize(1920, 1080);
    const QImage kept = QImage(reference("tidal-glow-1920x1080.png")).convertToFormat(QImage::Format_RGB32);
    // Stops here on a missing or resized picture, because difference reads both images at the same
    // coordinates.
    ASSERT_EQ(kept.size(), glow.size());
    const Difference d = difference(render(glow), kept, kept.rect());
    EXPECT_LE(d.largest, 2);
    EXPECT_LT(d.mean, 0.1);

    // Other shapes of display, against QImage::scaled itself.
    for (const QSize size : {QSize(1280, 1024), QSize(333, 217), QSize(192, 112)}) {
        // 192×112 is the frame's own size, so nothing is stretched there, while 333×217 stretches
        // by uneven fractions. The clock is never advanced, so frame(0) is the frame to compare
        // with.
        glow.resize(size);
        const QImage scaled = glow.frame(0).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const Difference s = difference(render(glow), scaled, scaled.rect());
        EXPECT_LE(s.largest, 2) << size.width() << "x" << size.height();
        EXPECT_LT(s.mean, 0.1) << size.width() << "x" << size.height();
    }
}

TEST(CoverArtworkLook, RepaintingPartOfACoverMatchesTheWhole)
{
    FakeClock clock;
    const NimboAppearance a;
    TidalGlowView glow(a.tidalColors.first, a.tidalColors.second, clock);
    glow.resize(1280, 720);
    const QImage whole = render(glow);
    const QRect part(333, 271, 401, 97);
    const QImage repainted = render(glow, part);
    // No tolerance: a part has to be sampled from the same positions as in the whole paint, or a
    // seam would show at its edge.
    EXPECT_EQ(difference(repainted, whole, part).largest, 0);
    EXPECT_EQ(repainted.pixel(part.left() - 1, part.top()), QColor(Qt::magenta).rgb()); // nothing outside

    RibbedGlassView glass(condensedGlass(), clock);
    const QRectF bounds(0, 0, 1280, 720);
    const QImage glassWhole = drawGlass(glass, bounds, bounds);
    // An inner part, the top left corner, and a part that ends exactly at the lower right corner
    // (1100 + 180 = 1280, 600 + 120 = 720).
    for (const QRect &dirty : {part, QRect(0, 0, 57, 33), QRect(1100, 600, 180, 120)})
        EXPECT_EQ(difference(drawGlass(glass, bounds, dirty), glassWhole, dirty).largest, 0) << dirty.x() << "," << dirty.y();
}

TEST(CoverArtworkLook, CondensedRibbedGlassMatchesTheKeptFrame)
{
    FakeClock clock;
    RibbedGlassView glass(condensedGlass(), clock);
    const QRectF bounds(0, 0, 1920, 1080);
    const QImage kept = QImage(reference("ribbed-glass-condensation-crop.png")).convertToFormat(QImage::Format_ARGB32);
    // The pane is drawn at full size and cropped afterwards, since a rib's brightness depends on
    // its place in the pane's whole width.
    const QImage drawn = drawGlass(glass, bounds, bounds).copy(kept.rect()).convertToFormat(QImage::Format_ARGB32);
    const Difference d = difference(drawn, kept, kept.rect());
    EXPECT_LE(d.largest, 1);
    EXPECT_LT(d.mean, 0.05);
}

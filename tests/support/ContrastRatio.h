#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Contrast as the web's accessibility guidelines reckon it: relative
// luminance of sRGB colours, (lighter + 0.05) / (darker + 0.05).
namespace ContrastRatio {

inline double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The colour seen where `over` is laid on `under`.
inline QColor seen(const QColor &over, const QColor &under)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)), float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

inline double between(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of `area` has against `background`: what
// the core of a glyph or a line drawn there reaches.
inline double strongestIn(const QImage &image, const QRect &area, const QColor &background)
{
    double best = 1;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            best = std::max(best, between(image.pixelColor(x, y), background));
    return best;
}

// The contrast of the text drawn in `area`: its strongest pixel against the
// area's most common colour, the ground around the glyphs.
inline double textIn(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    return strongestIn(image, clipped, QColor::fromRgb(ground));
}

// The weakest of the strongest contrasts the visible labels under `root`
// reach against `background` in `image`, a render of `root`.
inline double weakestLabel(const QWidget &root, const QImage &image, const QColor &background)
{
    double weakest = 21;
    for (const QLabel *label : root.findChildren<QLabel *>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            weakest = std::min(weakest, strongestIn(image, QRect(label->mapTo(&root, QPoint()), label->size()), background));
    return weakest;
}

} // namespace ContrastRatio

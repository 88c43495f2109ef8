/*
 * Sorts the pixels of a small picture by hue, weighs them by chroma and averages the heaviest
 * hues. colors() makes one pass over the picture, asking hueBin() about each pixel, and from then
 * on works on the 18 sums alone. captureSize() fixes how large such a picture should be. Nothing
 * is kept between calls.
 */
#include "main/settings/ScreenPalette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace ScreenPalette {

namespace {

constexpr int kBins = 18;
const NimboColor kCalm{0.34, 0.43, 0.51};
const NimboColor kCalmSecond{0.46, 0.48, 0.57};

struct HueBin
{
    double weight = 0;
    double red = 0;
    double green = 0;
    double blue = 0;

    // Divides by the weight, so it is called only on a bin whose weight was found to be above
    // zero.
    NimboColor average() const { return {red / weight, green / weight, blue / weight}; }
};

} // namespace

std::optional<int> hueBin(double r, double g, double b)
{
    const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // Pure blue just passes at 0.0722, while pure yellow, at 0.9278, is dropped as too light.
    if (luminance < 0.07 || luminance > 0.86)
        return std::nullopt;
    const double maximum = std::max({r, g, b});
    const double chroma = maximum - std::min({r, g, b});
    // Also keeps a pure grey, with chroma 0, from reaching the divisions below.
    if (chroma < 0.1)
        return std::nullopt;
    double sextant = 0;
    if (r == maximum)
        sextant = (g - b) / chroma;
    else if (g == maximum)
        sextant = (b - r) / chroma + 2;
    else
        sextant = (r - g) / chroma + 4;
    // Adding 6 keeps the value positive, so int() rounds down. Pure red has sextant 0: 6 * 18 / 6
    // = 18, plus 1 is 19, which wraps to bin 1. Pure green lands in bin 7 and pure blue in bin 13.
    return (int((sextant + 6) * kBins / 6) + 1) % kBins;
}

std::optional<std::pair<NimboColor, NimboColor>> colors(const QImage &frame)
{
    // 1.
    if (frame.isNull() || (frame.format() != QImage::Format_ARGB32 && frame.format() != QImage::Format_RGB32))
        return std::nullopt;
    // 2, 3.
    std::array<HueBin, kBins> bins{};
    const int width = frame.width();
    const int height = frame.height();
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const double r = qRed(row[x]) / 255.0;
            const double g = qGreen(row[x]) / 255.0;
            const double b = qBlue(row[x]) / 255.0;
            const std::optional<int> k = hueBin(r, g, b);
            if (!k)
                continue;
            const double chroma = std::max({r, g, b}) - std::min({r, g, b});
            HueBin &bin = bins[size_t(*k)];
            bin.weight += chroma;
            bin.red += r * chroma;
            bin.green += g * chroma;
            bin.blue += b * chroma;
        }
    }
    // 4.
    int dominant = 0;
    for (int i = 1; i < kBins; ++i)
        if (bins[size_t(i)].weight > bins[size_t(dominant)].weight)
            dominant = i;
    const HueBin &d = bins[size_t(dominant)];
    // 5.
    if (d.weight < 0.014 * width * height)
        return std::pair{kCalm, kCalmSecond};
    // 6.
    const NimboColor first = d.average();
    // 7.
    int second = -1;
    for (int i = 0; i < kBins; ++i) {
        // Hues form a circle: bins 17 and 1 differ by 16 in index but are only 18 - 16 = 2 apart.
        const int distance = std::min(std::abs(i - dominant), kBins - std::abs(i - dominant));
        if (distance >= 3 && (second < 0 || bins[size_t(i)].weight > bins[size_t(second)].weight))
            second = i;
    }
    // 8.
    if (second >= 0 && bins[size_t(second)].weight > 0 && bins[size_t(second)].weight >= 0.18 * d.weight)
        return std::pair{first, bins[size_t(second)].average()};
    return std::pair{first, first.blended(0.55, kCalm)};
}

QSize captureSize(const QSizeF &display)
{
    const double scale = 128 / std::max(display.width(), display.height());
    auto side = [scale](double length) {
        const int whole = int(length * scale);
        // On a 3440 by 1440 display the short side scales to 53.58, is cut to 53 and made even at
        // 52.
        return whole < 16 ? 16 : whole - whole % 2;
    };
    return {side(display.width()), side(display.height())};
}

} // namespace ScreenPalette

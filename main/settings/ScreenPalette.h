#pragma once

#include "main/styles/NimboColor.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <utility>

// Two colours for a tidal glow taken from a small picture of a screen: the
// chroma-weighted average of the most common saturated hue, and of a clearly
// different second hue (or a calm blend when there is none).
namespace ScreenPalette {

// The hue bin (0 to 17) a pixel counts in; none when it is too dark, too
// light or too grey to count.
std::optional<int> hueBin(double red, double green, double blue);
// Nothing unless the picture is 32-bit with bytes blue, green, red, alpha.
std::optional<std::pair<NimboColor, NimboColor>> colors(const QImage &frame);
// The picture size a display of this size is captured at: 128 pixels on the
// longer side, neither side below 16, even sides.
QSize captureSize(const QSizeF &display);

} // namespace ScreenPalette

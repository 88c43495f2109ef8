#pragma once

#include <QColor>
#include <QVariant>

#include <optional>

// An opaque sRGB colour with components 0 to 1, kept as doubles so that a
// stored colour reads back exactly (QColor rounds to 16 bits).
struct NimboColor
{
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const NimboColor &) const = default;

    static constexpr NimboColor black() { return {0, 0, 0}; }
    static constexpr NimboColor white() { return {1, 1, 1}; }
    static constexpr NimboColor grey(double level) { return {level, level, level}; }
    // Components given as whole numbers 0 to 255.
    static constexpr NimboColor bytes(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

    // An array of exactly three finite numbers, each 0 to 1; anything else gives none.
    static std::optional<NimboColor> fromPropertyList(const QVariant &value);
    // [red, green, blue] as reals.
    QVariantList propertyList() const;

    QColor toQColor(double alpha = 1) const;

    // This colour moved `fraction` of the way towards `other`.
    NimboColor blended(double fraction, const NimboColor &other) const;
    // 0.21 R + 0.72 G + 0.07 B: the quick lightness the clock uses to pick contrasts.
    double lightness() const;
    // WCAG relative luminance of the linearised components.
    double relativeLuminance() const;
};

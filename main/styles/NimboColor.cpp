/*
 * Converts colours to and from stored lists and QColor, and computes blends and brightness. Stored
 * input is checked in fromPropertyList, which gives none for a bad list; the other functions use
 * the components without checking their range.
 */
#include "main/styles/NimboColor.h"

#include "main/styles/StyleValues.h"

#include <cmath>

std::optional<NimboColor> NimboColor::fromPropertyList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value.toList();
    if (list.size() != 3)
        return std::nullopt;
    double components[3];
    for (int i = 0; i < 3; ++i) {
        const auto number = StyleValues::number(list[i]);
        if (!number || *number < 0 || *number > 1)
            return std::nullopt;
        components[i] = *number;
    }
    return NimboColor{components[0], components[1], components[2]};
}

QVariantList NimboColor::propertyList() const
{
    return {QVariant(red), QVariant(green), QVariant(blue)};
}

QColor NimboColor::toQColor(double alpha) const
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

NimboColor NimboColor::blended(double fraction, const NimboColor &other) const
{
    // A fraction outside 0 to 1 stops at one of the two end colours. With 0.25, a red going from
    // 0.2 to 1.0 becomes 0.2 + 0.8 * 0.25 = 0.4.
    const double f = std::clamp(fraction, 0.0, 1.0);
    return {red + (other.red - red) * f, green + (other.green - green) * f, blue + (other.blue - blue) * f};
}

double NimboColor::lightness() const
{
    return 0.21 * red + 0.72 * green + 0.07 * blue;
}

// Undoes the sRGB curve before weighting, which lightness() does not, so the two are not
// interchangeable: a 0.5 grey has lightness 0.5 but luminance of about 0.21.
double NimboColor::relativeLuminance() const
{
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

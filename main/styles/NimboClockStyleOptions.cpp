/*
 * Holds the stored form of one clock style's options and works out the colours drawn from them.
 * Reading gives every plain field a value, while optional fields stay empty to mean that no
 * explicit choice was made. Those empty fields are left out on saving and resolved on request: an
 * explicit colour wins, otherwise one is derived from the card colour. The ink's lightness is also
 * what callers use to choose contrasting shades.
 */
#include "main/styles/NimboClockStyleOptions.h"

#include "main/styles/StyleValues.h"

namespace {

// Written by paletteName and recognised by paletteOf, so both must use this one string.
const QString kCustom = QStringLiteral("custom");

using StyleValues::enumOf;

// "custom" means no preset; a preset name gives it; anything else the fallback.
std::optional<NimboColorPreset> paletteOf(const QVariantMap &saved, const QString &key, NimboColorPreset fallback)
{
    const auto s = StyleValues::string(saved.value(key));
    // An empty result already means the custom colour, so a missing or unknown name has to end in
    // the fallback preset instead. A missing value does not compare equal to the string and passes
    // this test.
    if (s == kCustom)
        return std::nullopt;
    if (s)
        if (const auto preset = NimboEnum::fromRawValue<NimboColorPreset>(*s))
            return preset;
    return fallback;
}

// The inverse of paletteOf: an empty palette is written out as a name, because leaving the key out
// would read back as the fallback preset.
QString paletteName(const std::optional<NimboColorPreset> &palette)
{
    return palette ? NimboEnum::rawValue(*palette) : kCustom;
}

using StyleValues::boolOf;

} // namespace

NimboClockStyleOptions NimboClockStyleOptions::fromSaved(const QVariantMap &saved)
{
    using StyleValues::clamped;
    NimboClockStyleOptions o;
    // The arguments after the key are the lower limit, the upper limit and the fallback, here 0.5,
    // 1.5 and 1.
    o.scale = clamped(saved, QStringLiteral("scale"), 0.5, 1.5, 1);
    o.position = enumOf<NimboClockPosition>(saved, QStringLiteral("position")).value_or(NimboClockPosition::automatic);
    o.customPosition = QPointF(clamped(saved, QStringLiteral("positionX"), 0, 1, 0.5),
                               clamped(saved, QStringLiteral("positionY"), 0, 1, 0.5));
    o.palette = paletteOf(saved, QStringLiteral("palette"), NimboColorPreset::white);
    // Read even when a preset is selected, so the custom colour is still there when the user
    // returns to it.
    o.customColor = NimboColor::fromPropertyList(saved.value(QStringLiteral("customColor"))).value_or(o.customColor);
    o.opacity = clamped(saved, QStringLiteral("opacity"), 0, 1, 1);
    o.typeface = enumOf<NimboClockTypeface>(saved, QStringLiteral("typeface")).value_or(NimboClockTypeface::system);
    // The weights have no fallback here; empty records that none was chosen, and saved() then
    // omits the key.
    o.clockWeight = enumOf<NimboTextWeight>(saved, QStringLiteral("clockWeight"));
    o.dateWeight = enumOf<NimboTextWeight>(saved, QStringLiteral("dateWeight"));
    o.shadowEnabled = boolOf(saved, QStringLiteral("shadowEnabled"), true);
    o.shadowStrength = clamped(saved, QStringLiteral("shadowStrength"), 0, 1, 0.5);
    o.shadowAngle = clamped(saved, QStringLiteral("shadowAngle"), 0, 360, 90);
    // Left empty when absent, so that NimboClockConfiguration can choose the shadow from the style
    // and the ink.
    o.shadowColor = NimboColor::fromPropertyList(saved.value(QStringLiteral("shadowColor")));
    // Any value but "solid", including none, means a gradient.
    o.cardFill = StyleValues::string(saved.value(QStringLiteral("cardFill"))) == QStringLiteral("solid")
                     ? NimboClockCardFill::solid
                     : NimboClockCardFill::gradient;
    // Black also stands in for a missing key, so a caller that must tell the two apart has to look
    // at the map itself.
    o.cardPalette = paletteOf(saved, QStringLiteral("cardPalette"), NimboColorPreset::black);
    o.customCardColor =
        NimboColor::fromPropertyList(saved.value(QStringLiteral("customCardColor"))).value_or(o.customCardColor);
    o.cardGradientEndColor = NimboColor::fromPropertyList(saved.value(QStringLiteral("cardGradientEndColor")));
    o.seamColor = NimboColor::fromPropertyList(saved.value(QStringLiteral("seamColor")));
    o.seamWidth = clamped(saved, QStringLiteral("seamWidth"), 0.2, 2, 0.6);
    o.seamOpacity = clamped(saved, QStringLiteral("seamOpacity"), 0, 1, 0.12);
    o.showsDate = boolOf(saved, QStringLiteral("showsDate"), false);
    o.dateOffsetX = clamped(saved, QStringLiteral("dateOffsetX"), -64, 64, 0);
    o.dateOffsetY = clamped(saved, QStringLiteral("dateOffsetY"), -64, 64, 0);
    o.showsSeconds = boolOf(saved, QStringLiteral("showsSeconds"), false);
    o.dailyTypography = boolOf(saved, QStringLiteral("dailyTypography"), false);
    return o;
}

QVariantMap NimboClockStyleOptions::saved() const
{
    QVariantMap s;
    s.insert(QStringLiteral("scale"), scale);
    s.insert(QStringLiteral("position"), NimboEnum::rawValue(position));
    s.insert(QStringLiteral("positionX"), customPosition.x());
    s.insert(QStringLiteral("positionY"), customPosition.y());
    s.insert(QStringLiteral("palette"), paletteName(palette));
    s.insert(QStringLiteral("customColor"), customColor.propertyList());
    s.insert(QStringLiteral("opacity"), opacity);
    // The system typeface is what fromSaved assumes for a missing key, so leaving it out loses
    // nothing.
    if (typeface != NimboClockTypeface::system)
        s.insert(QStringLiteral("typeface"), NimboEnum::rawValue(typeface));
    if (clockWeight)
        s.insert(QStringLiteral("clockWeight"), NimboEnum::rawValue(*clockWeight));
    if (dateWeight)
        s.insert(QStringLiteral("dateWeight"), NimboEnum::rawValue(*dateWeight));
    s.insert(QStringLiteral("shadowEnabled"), shadowEnabled);
    s.insert(QStringLiteral("shadowStrength"), shadowStrength);
    s.insert(QStringLiteral("shadowAngle"), shadowAngle);
    // Only an explicit colour is stored. Writing the derived one would fix it in place, and it
    // would stop following later changes of ink or style. The gradient end and seam colours below
    // follow the same rule with the card colour.
    if (shadowColor)
        s.insert(QStringLiteral("shadowColor"), shadowColor->propertyList());
    s.insert(QStringLiteral("cardFill"), NimboEnum::rawValue(cardFill));
    s.insert(QStringLiteral("cardPalette"), paletteName(cardPalette));
    s.insert(QStringLiteral("customCardColor"), customCardColor.propertyList());
    if (cardGradientEndColor)
        s.insert(QStringLiteral("cardGradientEndColor"), cardGradientEndColor->propertyList());
    if (seamColor)
        s.insert(QStringLiteral("seamColor"), seamColor->propertyList());
    s.insert(QStringLiteral("seamWidth"), seamWidth);
    s.insert(QStringLiteral("seamOpacity"), seamOpacity);
    s.insert(QStringLiteral("showsDate"), showsDate);
    s.insert(QStringLiteral("dateOffsetX"), dateOffsetX);
    s.insert(QStringLiteral("dateOffsetY"), dateOffsetY);
    s.insert(QStringLiteral("showsSeconds"), showsSeconds);
    // Written only when on, as a missing key reads back as off.
    if (dailyTypography)
        s.insert(QStringLiteral("dailyTypography"), true);
    return s;
}

NimboColor NimboClockStyleOptions::ink() const
{
    return palette ? color(*palette) : customColor;
}

NimboColor NimboClockStyleOptions::cardColor() const
{
    // Must come first, since the palette is dereferenced below and is empty for a custom card
    // colour.
    if (!cardPalette)
        return customCardColor;
    // Cards use a warmer white than the white ink.
    if (*cardPalette == NimboColorPreset::white)
        return {0.96, 0.945, 0.915};
    return color(*cardPalette);
}

// Derives the end of the card gradient by blending the card colour with black, so it follows the
// card unless a colour was set.
NimboColor NimboClockStyleOptions::effectiveCardGradientEndColor() const
{
    if (cardGradientEndColor)
        return *cardGradientEndColor;
    // The white preset takes the smaller share of black, 0.07. A custom card has no palette and so
    // takes 0.16, even if its colour is white.
    const double fraction = cardPalette == NimboColorPreset::white ? 0.07 : 0.16;
    return cardColor().blended(fraction, NimboColor::black());
}

// Without an explicit colour the seam contrasts with the card: a card of lightness 0.30 gets the
// light grey 0.86, while one of exactly 0.42 already gets the dark grey 0.11.
NimboColor NimboClockStyleOptions::effectiveSeamColor() const
{
    if (seamColor)
        return *seamColor;
    return cardColor().lightness() < 0.42 ? NimboColor::grey(0.86) : NimboColor::grey(0.11);
}

// The limit is inclusive, so ink of lightness 0.5 counts as light. NimboClockConfiguration relies
// on this for the digital shadow and for the card colour of old flat settings.
bool NimboClockStyleOptions::usesLightInk() const
{
    return ink().lightness() >= 0.5;
}

// Depends on the backdrop alone, not on the chosen ink or palette.
NimboColor NimboClockStyleOptions::dateColor(const std::optional<NimboColor> &backdrop)
{
    // A luminance of 0.2 or more gets the dark ink, so 0.2 is dark and 0.19 light. With no known
    // backdrop the light ink is used.
    if (backdrop && backdrop->relativeLuminance() >= 0.2)
        return {0.22, 0.20, 0.18};
    return {0.93, 0.90, 0.85};
}

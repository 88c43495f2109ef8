#pragma once

#include "main/styles/NimboColor.h"
#include "main/styles/StyleEnumerations.h"

#include <QPointF>
#include <QVariantMap>

#include <optional>

// One clock style's options: size, place, ink, typeface and weights, shadow,
// the flip cards' fill, colours and seam, and the date line.
struct NimboClockStyleOptions
{
    double scale = 1;
    NimboClockPosition position = NimboClockPosition::automatic;
    QPointF customPosition{0.5, 0.5};
    std::optional<NimboColorPreset> palette = NimboColorPreset::white; // none: customColor
    NimboColor customColor{0.96, 0.96, 0.98};
    double opacity = 1;
    NimboClockTypeface typeface = NimboClockTypeface::system;
    std::optional<NimboTextWeight> clockWeight;
    std::optional<NimboTextWeight> dateWeight;
    bool shadowEnabled = true;
    double shadowStrength = 0.5;
    double shadowAngle = 90;
    std::optional<NimboColor> shadowColor;
    NimboClockCardFill cardFill = NimboClockCardFill::gradient;
    std::optional<NimboColorPreset> cardPalette = NimboColorPreset::black; // none: customCardColor
    NimboColor customCardColor{0.10, 0.13, 0.18};
    std::optional<NimboColor> cardGradientEndColor;
    std::optional<NimboColor> seamColor;
    double seamWidth = 0.6;
    double seamOpacity = 0.12;
    bool showsDate = false;
    double dateOffsetX = 0;
    double dateOffsetY = 0;
    bool showsSeconds = false;
    bool dailyTypography = false;

    bool operator==(const NimboClockStyleOptions &) const = default;

    // Never fails: each field comes from its key, or its default.
    static NimboClockStyleOptions fromSaved(const QVariantMap &saved);
    QVariantMap saved() const;

    // The colour of the digits.
    NimboColor ink() const;
    NimboColor cardColor() const;
    NimboColor effectiveCardGradientEndColor() const;
    NimboColor effectiveSeamColor() const;
    bool usesLightInk() const;
    // The date line's colour over the given backdrop (none: a dark cover).
    static NimboColor dateColor(const std::optional<NimboColor> &backdrop);
};

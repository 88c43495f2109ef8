#pragma once

#include "main/styles/NimboColor.h"
#include "main/styles/NimboEnum.h"
#include "main/styles/NimboStyle.h"

#include <QFont>
#include <QString>

// The small enumerations the cover's appearance, text and clock records are
// built from. Raw values are the case names (see NimboEnum); TidalPreset is
// never stored by name: choosing one copies its colours.

enum class NimboClockStyle { digital, flip };
enum class NimboClockTypeface { system, rounded, monospaced, serif };
enum class NimboClockPosition { automatic, center, top, bottom, topLeft, topRight, bottomLeft, bottomRight, custom };
enum class NimboTextPosition { automatic, center, top, bottom, topLeft, topRight, bottomLeft, bottomRight, custom };
enum class NimboClockCardFill { solid, gradient };
enum class NimboColorPreset { white, ice, sand, mint, black };
enum class TidalPreset { iceTide, moonlight, forest, ocean, morvit, ember, nebula, aurora, redAurora };
enum class NimboTextEffect { fixed, typewriter, fadeIn };
enum class NimboTypewriterSpeed { relaxed, standard, quick };
enum class NimboTextOrientation { horizontal, vertical };
enum class NimboTextWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

#define NIMBO_ENUM_CASES(Type, Stored, ...)                                                                 \
    template<>                                                                                              \
    struct NimboEnumCases<Type>                                                                             \
    {                                                                                                       \
        static constexpr bool stored = Stored;                                                              \
        static constexpr auto names = std::to_array<const char *>({__VA_ARGS__});                           \
    };

NIMBO_ENUM_CASES(NimboClockStyle, true, "digital", "flip")
NIMBO_ENUM_CASES(NimboClockTypeface, true, "system", "rounded", "monospaced", "serif")
NIMBO_ENUM_CASES(NimboClockPosition, true, "automatic", "center", "top", "bottom", "topLeft", "topRight",
                 "bottomLeft", "bottomRight", "custom")
NIMBO_ENUM_CASES(NimboTextPosition, true, "automatic", "center", "top", "bottom", "topLeft", "topRight",
                 "bottomLeft", "bottomRight", "custom")
NIMBO_ENUM_CASES(NimboClockCardFill, true, "solid", "gradient")
NIMBO_ENUM_CASES(NimboColorPreset, true, "white", "ice", "sand", "mint", "black")
NIMBO_ENUM_CASES(TidalPreset, false, "iceTide", "moonlight", "forest", "ocean", "morvit", "ember", "nebula",
                 "aurora", "redAurora")
NIMBO_ENUM_CASES(NimboTextEffect, true, "fixed", "typewriter", "fadeIn")
NIMBO_ENUM_CASES(NimboTypewriterSpeed, true, "relaxed", "standard", "quick")
NIMBO_ENUM_CASES(NimboTextOrientation, true, "horizontal", "vertical")
NIMBO_ENUM_CASES(NimboTextWeight, true, "ultraLight", "thin", "light", "regular", "medium", "semibold", "bold",
                 "heavy", "black")

#undef NIMBO_ENUM_CASES

// The colour of an ink or card preset.
NimboColor color(NimboColorPreset preset);

struct TidalColors
{
    NimboColor first;
    NimboColor second;
    bool operator==(const TidalColors &) const = default;
};

// The localised title of a tidal preset.
QString title(TidalPreset preset);
// The localised name of a background kind.
QString title(NimboStyle kind);
TidalColors colors(TidalPreset preset);

// Characters typed per second.
double charactersPerSecond(NimboTypewriterSpeed speed);

// The font weight a weight case stands for.
QFont::Weight fontWeight(NimboTextWeight weight);

// The clock's font: the system font of the size and weight, in the
// typeface's design when the system has one, else the system font itself.
QFont font(NimboClockTypeface typeface, double pointSize, QFont::Weight weight);

// A sans-serif family with a face near `weight` when `family` has none (as
// the CJK faces many systems carry, only regular and bold), so that thin
// and light clocks stay thin and light in every language; empty when
// `family` has one or no other family does.
QString familyForWeight(const QString &family, int weight);

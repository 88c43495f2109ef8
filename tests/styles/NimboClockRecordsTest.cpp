/*
 * Covers reading, writing and the derived colours of the clock settings. A configuration keeps one
 * option set per clock style and can be read from two stored shapes: a flat one with the options
 * beside the enabled flag, and one with a dictionary per style. The tests first settle which
 * option sets come out of each shape, then how single options are clamped or replaced. After that
 * come the colours worked out from other options, and last a full round trip through saved and
 * fromSaved.
 */
#include "main/styles/NimboClockConfiguration.h"

#include <gtest/gtest.h>

namespace {

// Derived colours are products of doubles, so exact equality could fail on the last bits. A
// failure is reported at these lines, not at the caller's.
void expectNear(const NimboColor &actual, const NimboColor &expected)
{
    EXPECT_NEAR(actual.red, expected.red, 1e-9);
    EXPECT_NEAR(actual.green, expected.green, 1e-9);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-9);
}

TEST(NimboClockConfiguration, EmptyFormsStoreNoOptions)
{
    // An empty dictionary has no "styles" key either, yet it must not be taken for the flat form,
    // which would store option sets.
    for (const QVariantMap &saved : {QVariantMap(), QVariantMap{{"enabled", false}, {"style", "digital"},
                                                                {"styles", QVariantMap()}}}) {
        const NimboClockConfiguration c = NimboClockConfiguration::fromSaved(saved);
        EXPECT_FALSE(c.enabled);
        EXPECT_EQ(c.style, NimboClockStyle::digital);
        EXPECT_TRUE(c.styleOptions.isEmpty());
    }
}

TEST(NimboClockConfiguration, FlatFormStoresOneOptionSetForBothStyles)
{
    // The enabled flag without a "styles" key is enough to count as the flat form, so both styles
    // get an entry even though no option was stored.
    const NimboClockConfiguration c = NimboClockConfiguration::fromSaved({{"enabled", true}});
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.styleOptions.size(), 2);
    EXPECT_EQ(c.options(), NimboClockStyleOptions());
    EXPECT_TRUE(c.isVisible());

    // Dark digits get white cards unless the card palette was stored.
    const NimboClockConfiguration black =
        NimboClockConfiguration::fromSaved({{"enabled", true}, {"style", "flip"}, {"palette", "black"}});
    EXPECT_EQ(black.style, NimboClockStyle::flip);
    // The flat palette reaches both styles, but here only the flip entry has its card palette
    // switched to white; the digital entry keeps black.
    EXPECT_EQ(black.optionsFor(NimboClockStyle::digital).palette, NimboColorPreset::black);
    EXPECT_EQ(black.optionsFor(NimboClockStyle::flip).palette, NimboColorPreset::black);
    EXPECT_EQ(black.optionsFor(NimboClockStyle::flip).cardPalette, NimboColorPreset::white);
    EXPECT_EQ(black.optionsFor(NimboClockStyle::digital).cardPalette, NimboColorPreset::black);
    const NimboClockConfiguration kept = NimboClockConfiguration::fromSaved(
        {{"enabled", true}, {"style", "flip"}, {"palette", "black"}, {"cardPalette", "black"}});
    // A stored card palette is respected even when it leaves black digits on black cards.
    EXPECT_EQ(kept.optionsFor(NimboClockStyle::flip).cardPalette, NimboColorPreset::black);
}

TEST(NimboClockConfiguration, PerStyleFormKeepsOnlyStoredStyles)
{
    // "Flip" differs in case from the known name, so the style falls back to digital. Under
    // "styles", the unknown name and the entry that is not a dictionary are skipped, which leaves
    // flip.
    const NimboClockConfiguration c = NimboClockConfiguration::fromSaved(
        {{"style", "Flip"}, {"styles", QVariantMap{{"flip", QVariantMap{{"scale", 1.2}}}, {"analog", QVariantMap()},
                                                   {"digital", "not a dictionary"}}}});
    EXPECT_EQ(c.style, NimboClockStyle::digital);
    EXPECT_EQ(c.styleOptions.keys(), QList<NimboClockStyle>{NimboClockStyle::flip});
    // Asking for a style without an entry gives the default options and not a failure.
    EXPECT_EQ(c.optionsFor(NimboClockStyle::digital), NimboClockStyleOptions());
    EXPECT_DOUBLE_EQ(c.optionsFor(NimboClockStyle::flip).scale, 1.2);
}

TEST(NimboClockConfiguration, ZeroOpacityHidesAnEnabledClock)
{
    NimboClockConfiguration c;
    c.enabled = true;
    NimboClockStyleOptions o;
    o.opacity = 0;
    // The entry goes under digital because that is the style in use by default; visibility depends
    // on the options of the current style.
    c.styleOptions.insert(NimboClockStyle::digital, o);
    EXPECT_FALSE(c.isVisible());
}

TEST(NimboClockStyleOptions, ReadingClampsAndFallsBack)
{
    // Numbers are clamped: offsets to 64 either way, the scale of 9 to 1.5, the seam width of 0 up
    // to 0.2. The angle 720 stops at 360 and is not wrapped round to 0. Names with the wrong case
    // or an unknown word give the default, and a colour with a component of 1.5 is dropped.
    const NimboClockStyleOptions o = NimboClockStyleOptions::fromSaved(
        {{"palette", "custom"}, {"customColor", QVariantList{0.1, 0.2, 0.3}}, {"cardFill", "Solid"},
         {"dateOffsetX", qint64(100)}, {"dateOffsetY", -100.0}, {"seamWidth", qint64(0)}, {"scale", 9.0},
         {"shadowAngle", 720.0}, {"clockWeight", "Bold"}, {"dateWeight", "semibold"}, {"cardPalette", "grey"},
         {"typeface", "comic"}, {"shadowColor", QVariantList{1.5, 0, 0}}});
    // An empty palette means that the custom colour is the ink.
    EXPECT_FALSE(o.palette);
    EXPECT_EQ(o.ink(), (NimboColor{0.1, 0.2, 0.3}));
    EXPECT_EQ(o.cardFill, NimboClockCardFill::gradient);
    EXPECT_EQ(o.dateOffsetX, 64);
    EXPECT_EQ(o.dateOffsetY, -64);
    EXPECT_EQ(o.seamWidth, 0.2);
    EXPECT_EQ(o.scale, 1.5);
    EXPECT_EQ(o.shadowAngle, 360);
    EXPECT_FALSE(o.clockWeight);
    EXPECT_EQ(o.dateWeight, NimboTextWeight::semibold);
    EXPECT_EQ(o.cardPalette, NimboColorPreset::black);
    EXPECT_EQ(o.typeface, NimboClockTypeface::system);
    EXPECT_FALSE(o.shadowColor);
    // An unknown palette name must not end up as the empty value, since that would select the
    // custom colour; it becomes white.
    EXPECT_EQ(NimboClockStyleOptions::fromSaved({{"palette", "bogus"}}).palette, NimboColorPreset::white);
    EXPECT_EQ(NimboClockStyleOptions::fromSaved({{"cardFill", "solid"}}).cardFill, NimboClockCardFill::solid);
}

TEST(NimboClockStyleOptions, DerivedColoursOfTheDefaults)
{
    const NimboClockStyleOptions o;
    EXPECT_EQ(o.cardColor(), (NimboColor{0.10, 0.13, 0.18}));
    EXPECT_EQ(o.effectiveSeamColor(), NimboColor::grey(0.86));
    // The gradient ends in a darker shade of the card colour. The factor is 0.84 here, so red goes
    // from 0.10 to 0.084.
    expectNear(o.effectiveCardGradientEndColor(), NimboColor{0.10 * 0.84, 0.13 * 0.84, 0.18 * 0.84});
    EXPECT_TRUE(o.usesLightInk());

    NimboClockStyleOptions whiteCards;
    whiteCards.cardPalette = NimboColorPreset::white;
    EXPECT_EQ(whiteCards.cardColor(), (NimboColor{0.96, 0.945, 0.915}));
    // White cards are darkened less, by 0.93, so red goes from 0.96 to 0.8928. Their seam is dark,
    // where the default card has a light one.
    expectNear(whiteCards.effectiveCardGradientEndColor(), NimboColor{0.96 * 0.93, 0.945 * 0.93, 0.915 * 0.93});
    EXPECT_EQ(whiteCards.effectiveSeamColor(), NimboColor::grey(0.11));

    NimboClockStyleOptions custom;
    custom.cardPalette.reset();
    custom.customCardColor = {0.5, 0.5, 0.5};
    // A custom card colour uses 0.84 as well: 0.5 times 0.84 is 0.42.
    expectNear(custom.effectiveCardGradientEndColor(), NimboColor{0.42, 0.42, 0.42});
}

TEST(NimboClockStyleOptions, DateColourFollowsBackdropLuminance)
{
    const NimboColor light{0.93, 0.90, 0.85};
    const NimboColor dark{0.22, 0.20, 0.18};
    // With no known backdrop the light colour is used.
    EXPECT_EQ(NimboClockStyleOptions::dateColor(std::nullopt), light);
    EXPECT_EQ(NimboClockStyleOptions::dateColor(NimboColor::white()), dark);
    // These two greys enclose the switch: at 0.5 the text is already dark, at 0.45 still light.
    EXPECT_EQ(NimboClockStyleOptions::dateColor(NimboColor::grey(0.5)), dark);
    EXPECT_EQ(NimboClockStyleOptions::dateColor(NimboColor::grey(0.45)), light);
}

TEST(NimboClockConfiguration, EffectiveShadowColour)
{
    NimboClockConfiguration c;
    EXPECT_EQ(c.effectiveShadowColor(), NimboColor::black());
    c.style = NimboClockStyle::flip;
    EXPECT_EQ(c.effectiveShadowColor(), NimboColor::black());
    c.style = NimboClockStyle::digital;
    NimboClockStyleOptions o;
    o.palette = NimboColorPreset::black;
    c.styleOptions.insert(NimboClockStyle::digital, o);
    // With no shadow colour chosen, the shadow contrasts with the digits, so black digits get a
    // white one.
    EXPECT_EQ(c.effectiveShadowColor(), NimboColor::white());
    o.shadowColor = NimboColor{0.3, 0.3, 0.3};
    // The map holds its own copy of the options, so a change to the local has to be inserted
    // again, replacing the entry.
    c.styleOptions.insert(NimboClockStyle::digital, o);
    EXPECT_EQ(c.effectiveShadowColor(), NimboColor::grey(0.3));
}

TEST(NimboClockConfiguration, EveryFieldRoundTrips)
{
    // The numbers stay inside the ranges that reading enforces, such as 64 for the offsets; a
    // value outside would come back clamped and fail the comparison.
    NimboClockStyleOptions o;
    o.scale = 0.7;
    o.position = NimboClockPosition::custom;
    o.customPosition = {0.1, 0.9};
    o.palette.reset();
    o.customColor = {0.3, 0.2, 0.1};
    o.opacity = 0.5;
    o.typeface = NimboClockTypeface::serif;
    o.clockWeight = NimboTextWeight::thin;
    o.dateWeight = NimboTextWeight::black;
    o.shadowEnabled = false;
    o.shadowStrength = 0.25;
    o.shadowAngle = 45;
    o.shadowColor = NimboColor{0.5, 0.5, 0.5};
    o.cardFill = NimboClockCardFill::solid;
    o.cardPalette.reset();
    o.customCardColor = {0.9, 0.8, 0.7};
    o.cardGradientEndColor = NimboColor{0.1, 0.1, 0.1};
    o.seamColor = NimboColor{0.2, 0.2, 0.2};
    o.seamWidth = 1.5;
    o.seamOpacity = 0.3;
    o.showsDate = true;
    o.dateOffsetX = -12;
    o.dateOffsetY = 30;
    o.showsSeconds = true;
    o.dailyTypography = true;
    NimboClockConfiguration c;
    c.enabled = true;
    c.style = NimboClockStyle::flip;
    c.styleOptions.insert(NimboClockStyle::flip, o);
    // An entry holding nothing but defaults must also survive, since a style with such an entry is
    // not the same as one without.
    c.styleOptions.insert(NimboClockStyle::digital, NimboClockStyleOptions());
    EXPECT_EQ(NimboClockConfiguration::fromSaved(c.saved()), c);

    const QVariantMap defaults = NimboClockStyleOptions().saved();
    // These options are left out while at their defaults, so a missing key has to read back as the
    // default. The palette is written even when it is the default white.
    for (const char *absent : {"typeface", "clockWeight", "dateWeight", "shadowColor", "cardGradientEndColor",
                               "seamColor", "dailyTypography"})
        EXPECT_FALSE(defaults.contains(absent)) << absent;
    EXPECT_EQ(defaults.value("palette"), QVariant("white"));
    // A QVariantMap lists its keys in sorted order, so this comparison does not depend on the
    // order of writing.
    EXPECT_EQ(NimboClockConfiguration().saved().keys(), QStringList({"enabled", "style", "styles"}));
}

} // namespace

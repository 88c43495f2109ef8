/*
 * Pins the names, order and derived values of the style enumerations, and checks which fonts the
 * clock gets. The raw names are the strings that settings store, so they are compared literally
 * and must be matched exactly when read back. The font tests look at three levels: the size and
 * weight requested, the face the system really picks, and the substitute family used when the
 * chosen one has no thin face. The last two depend on the fonts installed.
 */
#include "main/shell/Localization.h"
#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboStyle.h"
#include "main/styles/OverlayEnumerations.h"
#include "main/styles/StyleEnumerations.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// Collects raw names in the order of allCases, so a single list comparison catches a missing,
// added, renamed or moved case.
template<typename E>
QStringList names()
{
    QStringList out;
    for (E value : NimboEnum::allCases<E>())
        out << NimboEnum::rawValue(value);
    return out;
}

TEST(StyleEnumerations, CasesAreListedInOfferedOrderWithCaseNamesAsRawValues)
{
    // A renamed case would make stored settings unreadable, because a name that matches no case is
    // dropped on reading. The order is part of the expectation as well, so a new case cannot be
    // put just anywhere.
    EXPECT_EQ(names<NimboStyle>(), QStringList({"tidalGlow", "frosted", "ribbed", "solid", "media"}));
    EXPECT_EQ(names<NimboClockStyle>(), QStringList({"digital", "flip"}));
    EXPECT_EQ(names<NimboClockTypeface>(), QStringList({"system", "rounded", "monospaced", "serif"}));
    // One list serves both position types, which must keep the same nine names in the same order.
    const QStringList positions{"automatic", "center", "top", "bottom", "topLeft",
                                "topRight", "bottomLeft", "bottomRight", "custom"};
    EXPECT_EQ(names<NimboClockPosition>(), positions);
    EXPECT_EQ(names<NimboTextPosition>(), positions);
    EXPECT_EQ(names<NimboClockCardFill>(), QStringList({"solid", "gradient"}));
    EXPECT_EQ(names<NimboColorPreset>(), QStringList({"white", "ice", "sand", "mint", "black"}));
    EXPECT_EQ(names<NimboTextEffect>(), QStringList({"fixed", "typewriter", "fadeIn"}));
    EXPECT_EQ(names<NimboTypewriterSpeed>(), QStringList({"relaxed", "standard", "quick"}));
    EXPECT_EQ(names<NimboTextOrientation>(), QStringList({"horizontal", "vertical"}));
    EXPECT_EQ(names<NimboTextWeight>(), QStringList({"ultraLight", "thin", "light", "regular", "medium",
                                                     "semibold", "bold", "heavy", "black"}));
    EXPECT_EQ(NimboEnum::allCases<TidalPreset>().size(), 9);
    // Card positions have their own set: they start at topRight, and offer bottomCenter but no
    // automatic, center, top or bottom.
    EXPECT_EQ(names<NimboOverlayCardPosition>(),
              QStringList({"topRight", "topLeft", "bottomRight", "bottomLeft", "bottomCenter", "custom"}));
}

TEST(StyleEnumerations, ConstructionFromRawValueIsExactAndCaseSensitive)
{
    EXPECT_EQ(NimboEnum::fromRawValue<NimboTextPosition>("custom"), NimboTextPosition::custom);
    EXPECT_EQ(NimboEnum::fromRawValue<NimboClockPosition>("center"), NimboClockPosition::center);
    // These cover a wrong capital, an empty string, a leading space that must not be trimmed, and
    // a name that belongs to a different enumeration.
    for (const char *bad : {"Custom", "Center", "", " center", "digital"}) {
        EXPECT_FALSE(NimboEnum::fromRawValue<NimboTextPosition>(bad)) << bad;
        EXPECT_FALSE(NimboEnum::fromRawValue<NimboClockPosition>(bad)) << bad;
    }
    EXPECT_EQ(NimboEnum::fromRawValue<NimboTextWeight>("bold"), NimboTextWeight::bold);
    EXPECT_FALSE(NimboEnum::fromRawValue<NimboTextWeight>("Bold"));
    EXPECT_FALSE(NimboEnum::fromRawValue<NimboStyle>("glass"));
    EXPECT_FALSE(NimboEnum::fromRawValue<NimboOverlayCardPosition>("global"));
}

TEST(StyleEnumerations, PresetColoursAndTypingRates)
{
    EXPECT_EQ(color(NimboColorPreset::white), (NimboColor{0.96, 0.96, 0.98}));
    EXPECT_EQ(color(NimboColorPreset::black), (NimboColor{0.10, 0.13, 0.18}));
    EXPECT_EQ(color(NimboColorPreset::mint), (NimboColor{0.72, 0.90, 0.83}));
    const TidalColors moonlight = colors(TidalPreset::moonlight);
    // Components run from 0 to 1, so the tidal colours are written as bytes divided by 255; 37
    // becomes about 0.145.
    EXPECT_EQ(moonlight.first, (NimboColor{37 / 255.0, 53 / 255.0, 80 / 255.0}));
    EXPECT_EQ(moonlight.second, (NimboColor{89 / 255.0, 101 / 255.0, 112 / 255.0}));
    // Ties the default appearance to this preset: changing the colours in one place alone breaks
    // the equality.
    EXPECT_EQ(NimboAppearance().tidalColors, moonlight);
    EXPECT_EQ(colors(TidalPreset::redAurora).second, NimboColor::bytes(32, 39, 103));
    EXPECT_EQ(title(TidalPreset::iceTide), L("冰汐"));
    EXPECT_EQ(charactersPerSecond(NimboTypewriterSpeed::relaxed), 12);
    EXPECT_EQ(charactersPerSecond(NimboTypewriterSpeed::standard), 20);
    EXPECT_EQ(charactersPerSecond(NimboTypewriterSpeed::quick), 28);
}

TEST(StyleEnumerations, ClockFontKeepsSizeAndWeightInEveryTypeface)
{
    for (NimboClockTypeface typeface : NimboEnum::allCases<NimboClockTypeface>()) {
        // A QFont holds the request, not the face that is found for it. This test therefore checks
        // that choosing a typeface leaves size and weight alone, and does not depend on the
        // installed fonts.
        const QFont f = font(typeface, 100, QFont::Light);
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 100) << NimboEnum::rawValue(typeface).toStdString();
        EXPECT_EQ(f.weight(), QFont::Light);
    }
}

// Digits of one width keep a ticking clock still. Where a CJK font is
// installed and the locale is Chinese (the test runs under both locales),
// the system's fixed font resolves to a face with half-width Latin that is
// not fixed-pitch; the monospaced typeface must still be.
TEST(StyleEnumerations, MonospacedClockFontIsFixedPitch)
{
    for (QFont::Weight weight : {QFont::Light, QFont::Normal, QFont::Medium}) {
        const QFont mono = font(NimboClockTypeface::monospaced, 100, weight);
        // QFontInfo describes the face actually matched, which is where a substitution by the
        // system shows up.
        const QFontInfo info(mono);
        EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
        const QFontMetricsF metrics(mono);
        // The pitch flag is only what the face says about itself, so the advances are measured
        // too. The digits 1 to 9 and the colon must be as wide as the zero, or the time would
        // shift as it changes.
        const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit)
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero) << info.family().toStdString() << " " << digit;
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(':')), zero) << info.family().toStdString();
    }
}

} // namespace

// A family without a thin or light face (the CJK faces carry only regular
// and bold) gives the clock's digits to a sans-serif family that has one.
TEST(StyleEnumerations, ThinClockDigitsComeFromAFaceThatIsThin)
{
    const QString cjk = QStringLiteral("Noto Sans CJK KR");
    // More than two styles suggest that the family has further weights of its own, and then there
    // would be nothing to substitute.
    if (!QFontDatabase::hasFamily(cjk) || QFontDatabase::styles(cjk).size() > 2)
        GTEST_SKIP() << "needs the CJK faces with only regular and bold";
    // An empty result means that no other family is needed, since the CJK family has a regular
    // face itself.
    EXPECT_TRUE(familyForWeight(cjk, QFont::Normal).isEmpty());
    for (const QFont::Weight weight : {QFont::Thin, QFont::Light}) {
        const QString family = familyForWeight(cjk, weight);
        ASSERT_FALSE(family.isEmpty()) << weight;
        // One style lighter than Normal is enough. Qt's weights grow with thickness, so Thin and
        // Light both compare below Normal. The substitute's name is left open because it depends
        // on the system.
        bool light = false;
        for (const QString &style : QFontDatabase::styles(family))
            light = light || QFontDatabase::weight(family, style) < QFont::Normal;
        EXPECT_TRUE(light) << family.toStdString();
    }
}

/*
 * Turns the style enumerations into values that can be shown: colours, localised titles, typing
 * rates, font weights and fonts. The switches have no default label, so a compiler that checks for
 * it can point out a case left unhandled, and the return after each switch serves a value outside
 * the listed cases. The clock font takes the longest path: it starts from a system font, then
 * looks for a family that suits the typeface and weight among those installed. When no serif or
 * rounded family is found, the system font is used.
 */
#include "main/styles/StyleEnumerations.h"

#include "main/shell/Localization.h"
#include "main/styles/WeightedFamilies.h"

#include <QFontDatabase>
#include <QFontInfo>


// Components here are fractions from 0 to 1, unlike the tidal colours below, which are written as
// bytes.
NimboColor color(NimboColorPreset preset)
{
    switch (preset) {
    case NimboColorPreset::white: return {0.96, 0.96, 0.98};
    case NimboColorPreset::ice: return {0.73, 0.84, 0.96};
    case NimboColorPreset::sand: return {0.96, 0.85, 0.69};
    case NimboColorPreset::mint: return {0.72, 0.90, 0.83};
    case NimboColorPreset::black: return {0.10, 0.13, 0.18};
    }
    // Repeats the white preset, so the two have to be changed together.
    return {0.96, 0.96, 0.98};
}

QString title(NimboStyle kind)
{
    switch (kind) {
    case NimboStyle::tidalGlow: return L("潮汐柔光");
    case NimboStyle::frosted: return L("透明磨砂");
    case NimboStyle::ribbed: return L("竖纹玻璃");
    case NimboStyle::solid: return L("纯色遮罩");
    case NimboStyle::media: return L("自选媒体");
    }
    // A value outside the listed cases gets an empty title.
    return QString();
}

QString title(TidalPreset preset)
{
    switch (preset) {
    case TidalPreset::iceTide: return L("冰汐");
    case TidalPreset::moonlight: return L("月白");
    case TidalPreset::forest: return L("林雾");
    case TidalPreset::ocean: return L("深海");
    case TidalPreset::morvit: return L("暮紫");
    case TidalPreset::ember: return L("余晖");
    case TidalPreset::nebula: return L("星云");
    case TidalPreset::aurora: return L("极光");
    case TidalPreset::redAurora: return L("赤光");
    }
    return QString();
}

TidalColors colors(TidalPreset preset)
{
    using C = NimboColor;
    switch (preset) {
    case TidalPreset::iceTide: return {C::bytes(23, 58, 87), C::bytes(119, 185, 205)};
    case TidalPreset::moonlight: return {C::bytes(37, 53, 80), C::bytes(89, 101, 112)};
    case TidalPreset::forest: return {C::bytes(13, 53, 47), C::bytes(67, 91, 36)};
    case TidalPreset::ocean: return {C::bytes(22, 40, 85), C::bytes(13, 91, 77)};
    case TidalPreset::morvit: return {C::bytes(45, 27, 96), C::bytes(91, 42, 105)};
    case TidalPreset::ember: return {C::bytes(80, 24, 41), C::bytes(115, 59, 22)};
    case TidalPreset::nebula: return {C::bytes(38, 46, 123), C::bytes(115, 40, 99)};
    case TidalPreset::aurora: return {C::bytes(19, 108, 70), C::bytes(76, 49, 111)};
    case TidalPreset::redAurora: return {C::bytes(103, 24, 38), C::bytes(32, 39, 103)};
    }
    // Repeats the moonlight pair, so a change to that preset belongs here too.
    return {C::bytes(37, 53, 80), C::bytes(89, 101, 112)};
}

// At the standard 20 a second, a text of 100 characters takes 5 seconds to type.
double charactersPerSecond(NimboTypewriterSpeed speed)
{
    switch (speed) {
    case NimboTypewriterSpeed::relaxed: return 12;
    case NimboTypewriterSpeed::standard: return 20;
    case NimboTypewriterSpeed::quick: return 28;
    }
    return 20;
}

// Cases are matched by their place in the scale, not by name. ultraLight is the lightest case and
// takes Qt's lightest weight, Thin, so thin moves up to ExtraLight. Pairing equal names would put
// the two out of order.
QFont::Weight fontWeight(NimboTextWeight weight)
{
    switch (weight) {
    case NimboTextWeight::ultraLight: return QFont::Thin;
    case NimboTextWeight::thin: return QFont::ExtraLight;
    case NimboTextWeight::light: return QFont::Light;
    case NimboTextWeight::regular: return QFont::Normal;
    case NimboTextWeight::medium: return QFont::Medium;
    case NimboTextWeight::semibold: return QFont::DemiBold;
    case NimboTextWeight::bold: return QFont::Bold;
    case NimboTextWeight::heavy: return QFont::ExtraBold;
    case NimboTextWeight::black: return QFont::Black;
    }
    return QFont::Normal;
}

namespace {

// A family of the given design, or empty when the system has none.
QString familyWithDesign(NimboClockTypeface typeface)
{
    // Font matching returns some family even when no serif is installed. If the probe resolves to
    // the same family as the general font, that is taken as a plain fallback and reported as none.
    if (typeface == NimboClockTypeface::serif) {
        QFont probe(QStringLiteral("serif"));
        probe.setStyleHint(QFont::Serif);
        const QString family = QFontInfo(probe).family();
        const QString generalFamily = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
        return family != generalFamily ? family : QString();
    }
    if (typeface == NimboClockTypeface::rounded) {
        const QStringList families = QFontDatabase::families();
        // The first family with "Rounded" in its name wins, in the order the font database lists
        // them.
        for (const QString &family : families)
            if (family.contains(QLatin1String("Rounded"), Qt::CaseInsensitive))
                return family;
    }
    return QString();
}

// A family whose every glyph has one advance. The system's fixed font comes
// first; where it resolves to a face that is not fixed-pitch (a CJK
// "monospace" face with half-width Latin, say), well-known monospaced
// families follow, then any fixed-pitch family installed.
QString fixedPitchFamily()
{
    // The requested family may be only an alias, so the pitch is judged on the face it resolves
    // to.
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontInfo resolved(system);
    if (resolved.fixedPitch())
        return resolved.family();
    static const char *const known[] = {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Ubuntu Mono",
                                        "Cascadia Mono", "Source Code Pro", "Hack", "Fira Mono", "JetBrains Mono",
                                        "Cousine", "Nimbus Mono PS", "Courier New", "FreeMono"};
    for (const char *family : known) {
        const QString name = QString::fromLatin1(family);
        // Being installed is not enough; the database must also confirm the fixed pitch.
        if (QFontDatabase::hasFamily(name) && QFontDatabase::isFixedPitch(name))
            return name;
    }
    // Only families that support Latin are searched, and private ones, meant for the system's own
    // use, are skipped.
    const QStringList families = QFontDatabase::families(QFontDatabase::Latin);
    for (const QString &family : families)
        if (!QFontDatabase::isPrivateFamily(family) && QFontDatabase::isFixedPitch(family))
            return family;
    // Nothing fixed-pitch is installed, so digits may differ in width from here on.
    return resolved.family();
}

} // namespace

QString familyForWeight(const QString &family, int weight) { return WeightedFamilies().digitsFamily(family, weight); }

QFont font(NimboClockTypeface typeface, double pointSize, QFont::Weight weight)
{
    // Digits of equal width keep a ticking clock from jittering; the system
    // font here has no tabular-figure switch, so only the monospaced design
    // guarantees it.
    QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Qt ignores a size of zero or less with a warning, so pointSize has to be positive.
    base.setPointSizeF(pointSize);
    base.setWeight(weight);
    switch (typeface) {
    case NimboClockTypeface::system: {
        // Digits, and a CJK day period, from faces of the weight asked for;
        // the rest falls back to the system family.
        const QString resolved = QFontInfo(base).family();
        // The lookup needs the real family name, not an alias. An empty list leaves the system
        // font untouched.
        if (const QStringList weighted = WeightedFamilies().families(resolved, weight, QLocale()); !weighted.isEmpty())
            base.setFamilies(weighted);
        return base;
    }
    case NimboClockTypeface::monospaced: {
        // Built from the fixed font rather than from base, so size and weight have to be set
        // again.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setFamily(fixedPitchFamily());
        mono.setStyleHint(QFont::TypeWriter);
        mono.setPointSizeF(pointSize);
        mono.setWeight(weight);
        return mono;
    }
    case NimboClockTypeface::rounded:
    case NimboClockTypeface::serif: {
        const QString family = familyWithDesign(typeface);
        if (family.isEmpty())
            return base;
        // Copying base carries over its size and weight; only the family changes.
        QFont designed(base);
        designed.setFamilies({family});
        return designed;
    }
    }
    return base;
}

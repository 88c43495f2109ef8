// Starter and preset styles of the style library.
#include "main/styles/NimboDisplayStyleLibrary.h"

#include "main/shell/EveryLanguageTexts.h"
#include "main/shell/Localization.h"

#include <algorithm>

namespace {

// The literals are translation keys and L gives the text for the current language. They must also
// stand in the key list of followInterfaceLanguage, or the style keeps its old name after a
// language change.
QString starterName(NimboStyle kind)
{
    switch (kind) {
    case NimboStyle::tidalGlow: return L("小憩 · 月白");
    case NimboStyle::frosted: return L("薄雾");
    case NimboStyle::ribbed: return L("深海青");
    case NimboStyle::solid: return L("墨夜");
    case NimboStyle::media: return L("落基星空");
    }
    return L("薄雾");
}

// Sets only what differs from a new style's appearance; tidal glow and frosted use that as it is.
void applyAppearanceChanges(NimboStyle kind, NimboAppearance &appearance)
{
    switch (kind) {
    case NimboStyle::tidalGlow:
    case NimboStyle::frosted:
        break;
    case NimboStyle::ribbed:
        appearance.ribbedWidth = 34;
        appearance.ribbedTransparency = 0.1;
        appearance.ribbedTextureStrength = 0.65;
        appearance.ribbedCondensation = true;
        appearance.ribbedCondensationAmount = 0.68;
        appearance.ribbedCondensationMotion = true;
        break;
    case NimboStyle::solid:
        appearance.color = {0.048, 0.054, 0.066};
        break;
    case NimboStyle::media:
        appearance.mediaAsset = NimboMediaAsset::rockyMountainStars();
        break;
    }
}

// Runs after starterStyle has set its shared values, so anything assigned here replaces them.
void applyClockChanges(NimboStyle kind, NimboClockStyleOptions &options)
{
    switch (kind) {
    case NimboStyle::tidalGlow:
        options.palette = NimboColorPreset::ice;
        break;
    case NimboStyle::frosted:
        break;
    case NimboStyle::ribbed:
        options.palette = NimboColorPreset::mint;
        break;
    case NimboStyle::solid: // flip cards: black digits on white cards
        options.scale = 0.75;
        // Drops the thin and regular weights starterStyle has just set for both clock styles.
        options.clockWeight.reset();
        options.dateWeight.reset();
        options.palette = NimboColorPreset::black;
        options.cardPalette = NimboColorPreset::white;
        options.cardGradientEndColor.reset();
        options.seamWidth = 0.5;
        options.seamOpacity = 0.1;
        break;
    case NimboStyle::media:
        // The preset palette is cleared so that none is left beside the custom colour.
        options.palette.reset();
        options.customColor = {0.94, 0.92, 0.88};
        options.shadowStrength = 0.42;
        break;
    }
}

} // namespace

// Builds a preset in layers: name and background, appearance, options shared by both clock styles,
// then the changes of this kind. Later layers overwrite earlier ones, so the order matters.
NimboDisplayStyle NimboDisplayStyleLibrary::starterStyle(NimboStyle kind)
{
    // 1.-2.
    NimboDisplayStyle style(starterName(kind));
    style.background = kind;
    // 3.
    applyAppearanceChanges(kind, style.appearance);
    // 4.
    style.clock = NimboClockConfiguration();
    // The media style hides its clock, but the options below are still filled in for when it is
    // turned on.
    style.clock.enabled = kind != NimboStyle::media;
    // 5.
    for (NimboClockStyle clockStyle : {NimboClockStyle::digital, NimboClockStyle::flip}) {
        // This is a local value; the changes count only once it is inserted again below.
        NimboClockStyleOptions options = style.clock.optionsFor(clockStyle);
        options.scale = 0.5;
        options.clockWeight = NimboTextWeight::thin;
        options.dateWeight = NimboTextWeight::regular;
        options.showsSeconds = true;
        style.clock.styleOptions.insert(clockStyle, options);
    }
    // 6.
    NimboClockStyleOptions own = style.clock.optionsFor(NimboClockStyle::digital);
    own.showsDate = true;
    applyClockChanges(kind, own);
    // The clock style must be switched before the insert below, which uses it as the key.
    if (kind == NimboStyle::solid)
        style.clock.style = NimboClockStyle::flip;
    style.clock.styleOptions.insert(style.clock.style, own);
    return style;
}

// The frosted starter with the clock off and the text on. ensureDefaultStyle recognises this style
// by usesBusyMacMessage, not by its name.
NimboDisplayStyle NimboDisplayStyleLibrary::busyTextStyle()
{
    NimboDisplayStyle style = starterStyle(NimboStyle::frosted);
    style.name = L("纯文字");
    style.clock.enabled = false;
    style.text.enabled = true;
    style.text.usesBusyMacMessage = true;
    style.text.position = NimboTextPosition::center;
    style.text.effect = NimboTextEffect::typewriter;
    style.text.typewriterSpeed = NimboTypewriterSpeed::relaxed;
    style.text.typewriterLoopInterval = 6;
    return style;
}

NimboDisplayStyle NimboDisplayStyleLibrary::pureBlackStyle()
{
    NimboDisplayStyle style = starterStyle(NimboStyle::solid);
    style.name = L("纯黑样式");
    style.appearance.color = NimboColor::black();
    style.text.enabled = false;
    style.clock.enabled = false;
    // The solid starter chose flip, so the style is set back to digital here and the date is
    // turned off for both styles. A clock turned on later then shows no date.
    style.clock.style = NimboClockStyle::digital;
    for (NimboClockStyle clockStyle : {NimboClockStyle::digital, NimboClockStyle::flip}) {
        NimboClockStyleOptions options = style.clock.optionsFor(clockStyle);
        options.showsDate = false;
        style.clock.styleOptions.insert(clockStyle, options);
    }
    style.showsEvents = false;
    style.showsReminders = false;
    style.showsPlayer = false;
    style.showsBattery = false;
    style.showsAppReminders = false;
    return style;
}

// Returns five starters followed by three variants, eight in all. The order matters:
// installStarterStyles makes the first one, frosted, the default.
QList<NimboDisplayStyle> NimboDisplayStyleLibrary::presetStyles()
{
    QList<NimboDisplayStyle> presets;
    for (NimboStyle kind : {NimboStyle::frosted, NimboStyle::tidalGlow, NimboStyle::ribbed, NimboStyle::solid,
                            NimboStyle::media})
        presets.append(starterStyle(kind));
    presets.append(busyTextStyle());
    presets.append(pureBlackStyle());
    NimboDisplayStyle agenda = starterStyle(NimboStyle::tidalGlow);
    agenda.name = L("日程一览");
    presets.append(agenda);
    return presets;
}

// Replaces the whole list, so it suits only an empty library. The presets already hold the
// busy-text style, hence the flag, which makes ensureDefaultStyle skip its own step for it.
void NimboDisplayStyleLibrary::installStarterStyles()
{
    m_styles = presetStyles();
    m_defaultStyleID = m_styles.first().id;
    m_hasAddedBusyMacStyle = true;
}

// Renames styles that still carry a preset name in some language to the current language's text. A
// name that matches no such text is the user's own and stays.
void NimboDisplayStyleLibrary::followInterfaceLanguage(bool persisting)
{
    // A new preset needs its key here as well, spelled exactly as in the call to L that names it.
    static const QStringList keys{QStringLiteral("薄雾"), QStringLiteral("小憩 · 月白"), QStringLiteral("深海青"),
                                  QStringLiteral("墨夜"),  QStringLiteral("落基星空"),   QStringLiteral("纯文字"),
                                  QStringLiteral("纯黑样式"), QStringLiteral("日程一览")};
    QHash<QString, QString> current;
    for (const QString &key : keys)
        current.insert(L(key), key);
    // Every name already in the interface language: nothing to read.
    if (std::all_of(m_styles.cbegin(), m_styles.cend(), [&](const NimboDisplayStyle &s) { return current.contains(s.name); }))
        return;
    const QHash<QString, QStringList> texts = Localization::textsInEveryLanguage(keys);
    bool renamed = false;
    for (NimboDisplayStyle &style : m_styles) {
        for (const QString &key : keys) {
            // The match is by text alone, in any language, so it also finds names saved under an
            // earlier interface language.
            if (texts.value(key).contains(style.name)) {
                const QString name = L(key);
                renamed = renamed || name != style.name;
                style.name = name;
                // The first matching key decides. Going on would test the new name against the
                // remaining keys.
                break;
            }
        }
    }
    // Without persisting, the new names are set in memory only.
    if (renamed && persisting)
        persist(true);
}

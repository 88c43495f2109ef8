// Launch-time readiness of the style library, migration of the older single
// global look, and the merge of configuration backups.
#include "main/styles/NimboDisplayStyleLibrary.h"

#include "main/shell/Localization.h"
#include "main/styles/NimboRandomAppearance.h"
#include "main/styles/StyleValues.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QSet>

namespace {

// Keys whose presence shows an installation that had the single global look.
const char *const kMigrationTriggers[] = {"nimboStyle", "blackNimbo", "nimboOverlayText", "nimboOverlayClock",
                                          "randomRestAppearance"};

// Names earlier versions gave styles made from the global look.
bool isPlaceholderName(const QString &name)
{
    // Only an exact match counts, so a name the user has edited even slightly is kept.
    return name == QStringLiteral("原有休息样式") || name == QStringLiteral("原有休息樣式")
           || name == QStringLiteral("Previous Rest Style");
}

QString backgroundName(NimboStyle kind)
{
    switch (kind) {
    case NimboStyle::tidalGlow: return L("潮汐柔光");
    case NimboStyle::frosted: return L("透明磨砂");
    case NimboStyle::ribbed: return L("竖纹玻璃");
    case NimboStyle::solid: return L("纯色遮罩");
    case NimboStyle::media: return L("自选媒体");
    }
    // Reached only by a value outside the listed cases, which then gets the frosted name.
    return L("透明磨砂");
}

} // namespace

// Builds a style from the single global look in the defaults. The library itself is not changed;
// applyLegacyConfiguration copies the parts it needs out of the result.
NimboDisplayStyle NimboDisplayStyleLibrary::makeStyle(const QString &name) const
{
    // 1.
    NimboDisplayStyle style(name);
    // 2.
    const auto kindName = StyleValues::string(m_defaults.value(QStringLiteral("nimboStyle")));
    const auto kind = kindName ? NimboEnum::fromRawValue<NimboStyle>(*kindName) : std::nullopt;
    // A known case name wins. A missing or unknown one falls back to the older black switch: with
    // no "nimboStyle" and "blackNimbo" true, the background is solid, otherwise frosted.
    if (kind)
        style.background = *kind;
    else
        style.background = m_defaults.boolValue(QStringLiteral("blackNimbo")) ? NimboStyle::solid : NimboStyle::frosted;
    // 3.
    style.appearance = NimboAppearance::fromDefaults(m_defaults);
    // 4.-5.
    style.text = NimboTextConfiguration::fromSaved(m_defaults.dictionaryValue(QStringLiteral("nimboOverlayText")));
    style.clock = NimboClockConfiguration::fromSaved(m_defaults.dictionaryValue(QStringLiteral("nimboOverlayClock")));
    return style;
}

// Puts the global look into the default style in place. It does nothing, not even a save, while
// there is no default or the default ID names no style.
void NimboDisplayStyleLibrary::applyLegacyConfiguration()
{
    // 1.
    if (!m_defaultStyleID)
        return;
    const int index = indexOf(*m_defaultStyleID);
    if (index < 0)
        return;
    // 2.-3. Identity, name and overlay choices stay.
    NimboDisplayStyle &target = m_styles[index];
    const NimboDisplayStyle look = makeStyle(target.name);
    target.background = look.background;
    target.appearance = look.appearance;
    target.text = look.text;
    target.clock = look.clock;
    // 4.
    target.usesLegacyRandomBackground = NimboRandomAppearance::fromDefaults(m_defaults).enabled;
    // 5.
    persist(false);
}

// Brings the library to a usable state and saves only if a step changed something or no dictionary
// is stored yet. The steps build on each other: a default first, then the busy-text style, then
// the names, so that renaming sees the complete list.
void NimboDisplayStyleLibrary::ensureDefaultStyle(bool migratingLegacyAppearance)
{
    // 1.
    m_requiresNamedDefault = true;
    // 2.
    const bool defaultWasMissing = !m_defaultStyleID.has_value();
    // Both flags are read before the steps below change them. installStarterStyles sets the busy
    // flag too, so a later reading would hide that a save is due.
    const bool busyWasAdded = m_hasAddedBusyMacStyle;

    // 3.
    if (!m_defaultStyleID) {
        // A library that already has styles takes its first one as default and never receives the
        // global look.
        if (!m_styles.isEmpty()) {
            m_defaultStyleID = m_styles.first().id;
        } else {
            // This must come before applyLegacyConfiguration, which needs a default ID. The
            // default is then the first preset, so that style takes the old look and keeps its
            // preset name.
            installStarterStyles();
            if (migratingLegacyAppearance) {
                bool hadGlobalLook = false;
                // One stored key is enough. With none of them the presets stay as installed.
                for (const char *key : kMigrationTriggers)
                    hadGlobalLook = hadGlobalLook || m_defaults.containsPersistent(QLatin1String(key));
                if (hadGlobalLook)
                    applyLegacyConfiguration();
            }
        }
    }

    // 4. The busy-text style is offered once per library.
    if (!m_hasAddedBusyMacStyle) {
        const bool hasBusyStyle = std::any_of(m_styles.cbegin(), m_styles.cend(), [](const NimboDisplayStyle &s) {
            return s.text.usesBusyMacMessage;
        });
        if (!hasBusyStyle)
            m_styles.append(busyTextStyle());
        // Set even when nothing was appended, so a busy-text style the user deletes later does not
        // come back.
        m_hasAddedBusyMacStyle = true;
    }

    // 5. Placeholder names become the background's name, numbered when taken.
    bool renamed = false;
    for (int i = 0; i < m_styles.size(); ++i) {
        if (!isPlaceholderName(m_styles[i].name))
            continue;
        const QString base = backgroundName(m_styles[i].background);
        // Rebuilt for each style, so names given earlier in this loop count as taken. Two
        // placeholder styles with a solid background become "纯色遮罩" and "纯色遮罩 2".
        QSet<QString> taken;
        for (int j = 0; j < m_styles.size(); ++j)
            if (j != i)
                taken.insert(m_styles[j].name);
        QString candidate = base;
        for (int counter = 2; taken.contains(candidate); ++counter)
            candidate = base + QLatin1Char(' ') + QString::number(counter);
        m_styles[i].name = candidate;
        renamed = true;
    }

    // 6.
    if (defaultWasMissing || !busyWasAdded || renamed
        || !StyleValues::dictionary(m_defaults.value(QLatin1String(kDefaultsKey))))
        persist(false);
}

// Incoming styles come first in their own order and replace local ones with the same ID; the other
// local styles follow. Local A, B with incoming B, C gives the incoming B and C, then A.
void NimboDisplayStyleLibrary::applyConfigurationStyles(const QList<NimboDisplayStyle> &incoming,
                                                        const QUuid &defaultID)
{
    // 1.
    QHash<QUuid, NimboDisplayStyle> current;
    // With duplicate IDs the first style is kept; a plain insert would let the last one win.
    for (const NimboDisplayStyle &style : std::as_const(m_styles))
        if (!current.contains(style.id))
            current.insert(style.id, style);
    // 2.
    QSet<QUuid> incomingIDs;
    for (const NimboDisplayStyle &style : incoming)
        incomingIDs.insert(style.id);
    // 3. Profiles carry no media files: keep the local copy of an imported one.
    QList<NimboDisplayStyle> merged;
    // Taken by value, so the media can be filled in without touching the caller's list. A
    // bundledLake that is not set counts as the user's own file.
    for (NimboDisplayStyle style : incoming) {
        const auto local = current.constFind(style.id);
        if (style.background == NimboStyle::media && !style.appearance.mediaAsset && local != current.cend()
            && local->appearance.mediaAsset && !local->appearance.mediaAsset->bundledLake.value_or(false))
            style.appearance.mediaAsset = local->appearance.mediaAsset;
        merged.append(style);
    }
    // 4.-5.
    for (const NimboDisplayStyle &style : std::as_const(m_styles))
        if (!incomingIDs.contains(style.id))
            merged.append(style);
    // Replaced before the default is checked, so the new default may be a style that has just
    // arrived. No local ID is lost in the merge, so a current default that named a style still
    // does.
    m_styles = merged;
    // 6. A default that names no style would leave every unassigned display
    // without a style; the current default stays then.
    if (hasStyle(defaultID))
        m_defaultStyleID = defaultID;
    // 7.
    persist(false);
}

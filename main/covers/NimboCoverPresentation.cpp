/*
 * Works out what one display shows by going through competing sources in a fixed order, where the
 * first match picks the style and later steps overwrite single settings. surfacePresentation picks
 * the background, while assignedPresentation picks the saved style that a caller hands to
 * presentedText and presentedClock. The look is held by reference and must outlive this object, so
 * a change to it shows in the next call; the global look, catalogue and context are copies fixed
 * at construction.
 */
#include "main/covers/NimboCoverPresentation.h"

#include "main/styles/StyleValues.h"
#include "main/styles/views/NimboTextView.h"

#include <algorithm>

// ---- Catalogue and look state ---------------------------------------------------------

std::optional<NimboDisplayStyle> NimboCoverStyleCatalog::style(const QUuid &id) const
{
    for (const NimboDisplayStyle &s : styles)
        if (s.id == id)
            return s;
    return std::nullopt;
}

std::optional<NimboDisplayStyle> NimboCoverStyleCatalog::styleFor(const QString &identifier) const
{
    const auto assigned = assignments.constFind(identifier);
    const std::optional<QUuid> chosen = assigned != assignments.constEnd() ? std::optional(*assigned) : defaultStyleID;
    return chosen ? style(*chosen) : std::nullopt;
}

std::optional<NimboDisplayStyle> NimboCoverStyleCatalog::defaultStyle() const
{
    return defaultStyleID ? style(*defaultStyleID) : std::nullopt;
}

void NimboCoverLook::resetRestPresentation()
{
    // Clears the overrides only: activeRestScene, previousRandomAppearance and the preview fields
    // keep their values.
    sessionAppearance.reset();
    scheduledRestAppearance.reset();
    scheduledRestText.reset();
    scheduledRestOverlays.reset();
    restTextVisibility.reset();
    restClockVisibility.reset();
    scheduledStyleIDs.clear();
}

// ---- Resolution ----------------------------------------------------------------------

std::optional<NimboDisplayStyle> NimboCoverPresentation::scheduledStyle(const std::optional<QString> &identifier) const
{
    // Black screen switches schedule styles off here, which also reopens the override paths that
    // test for one.
    if (!identifier || m_context.blackScreen)
        return std::nullopt;
    const auto it = m_look.scheduledStyleIDs.constFind(*identifier);
    if (it == m_look.scheduledStyleIDs.constEnd())
        return std::nullopt;
    // An ID that is no longer in the catalogue gives none, just as if nothing had been scheduled.
    return m_catalog.style(*it);
}

std::optional<NimboRestScheduleOverlays>
NimboCoverPresentation::scheduledOverlayOverrides(const std::optional<QString> &identifier) const
{
    // A scheduled style brings its own card and clock settings, so the schedule's separate
    // overrides don't apply on that display.
    if (scheduledStyle(identifier))
        return std::nullopt;
    // A preview reads only the previewed schedule, so a running rest's overrides don't leak into
    // it.
    if (m_context.preview)
        return m_look.scheduledRestPreview ? m_look.scheduledRestPreview->overlayOverrides : std::nullopt;
    return m_look.scheduledRestOverlays;
}

std::optional<NimboDisplayStyle> NimboCoverPresentation::assignedPresentation(const std::optional<QString> &identifier) const
{
    // 1.
    if (!identifier)
        return std::nullopt;
    // 2.
    if (m_context.blackScreen || m_look.previewsAgenda || m_look.previewsReminder || m_look.previewsTextPlaceholder)
        return std::nullopt;
    // 3.
    if (m_context.preview && m_look.displayStylePreview) {
        // While a style is previewed, displays other than the previewed one get no style at all,
        // not their usual assignment.
        if (m_look.displayStylePreview->displayID == *identifier)
            return m_look.displayStylePreview->style;
        return std::nullopt;
    }
    // 4.
    if (m_look.positionEditorOpen || (m_context.preview && m_look.appearancePreviewDraft))
        return std::nullopt;
    // 5.
    if (auto scheduled = scheduledStyle(identifier))
        return scheduled;
    // 6.
    if (m_look.activeRestScene) {
        // Only the first entry for this display counts. If it has no style, or one that is no
        // longer saved, the search ends and the catalogue's assignment or default applies.
        for (const NimboSceneDisplay &entry : *m_look.activeRestScene) {
            if (entry.id != *identifier)
                continue;
            if (entry.styleID) {
                if (auto style = m_catalog.style(*entry.styleID))
                    return style;
            }
            break;
        }
    }
    // 7.
    return m_catalog.styleFor(*identifier);
}

std::pair<NimboStyle, NimboAppearance> NimboCoverPresentation::globalLook() const
{
    if (m_context.blackScreen)
        return {NimboStyle::solid, NimboAppearance()};
    // Only the kind is replaced; the appearance settings stay those of the global look.
    std::optional<NimboStyle> kind = m_context.preview ? m_look.previewAppearance : m_look.sessionAppearance;
    return {kind.value_or(m_global.style), m_global.appearance};
}

std::pair<NimboStyle, NimboAppearance> NimboCoverPresentation::styleLook(const NimboDisplayStyle &style, bool randomRule) const
{
    // 6.
    NimboStyle kind = style.background;
    // The random kind replaces the style's background but keeps the style's own appearance. This
    // runs before the media check, so a random media kind without an asset in the style also ends
    // up solid.
    if (randomRule && style.usesLegacyRandomBackground && m_context.randomAppearanceEnabled && !m_context.preview)
        kind = m_look.sessionAppearance.value_or(m_global.style);
    // 7.
    if (kind == NimboStyle::media && !style.appearance.mediaAsset)
        kind = NimboStyle::solid;
    return {kind, style.appearance};
}

std::pair<NimboStyle, NimboAppearance> NimboCoverPresentation::surfacePresentation(const std::optional<QString> &identifier) const
{
    // 1.
    if (m_context.preview && m_look.appearancePreviewDraft)
        return {m_look.appearancePreviewDraft->style, m_look.appearancePreviewDraft->appearance};
    // 2.
    if (auto scheduled = scheduledStyle(identifier))
        return styleLook(*scheduled, false);
    // 3.
    const bool scheduleWideKind = m_context.preview
        ? (m_look.scheduledRestPreview && m_look.scheduledRestPreview->appearance.has_value())
        : m_look.scheduledRestAppearance.has_value();
    // Only the presence of a schedule kind is tested here; globalLook takes the kind itself from
    // previewAppearance or sessionAppearance. The assigned style then loses its background, though
    // its text and clock can still be used.
    if (scheduleWideKind)
        return globalLook();
    // 4.
    if (auto assigned = assignedPresentation(identifier))
        return styleLook(*assigned, true);
    // 5.
    return globalLook();
}

NimboTextConfiguration NimboCoverPresentation::presentedText(const std::optional<NimboDisplayStyle> &style,
                                                             const std::optional<QString> &identifier) const
{
    // 1.
    NimboTextConfiguration text = style ? style->text : m_global.text;
    // 2.
    if (!scheduledStyle(identifier)) {
        // A scheduled style keeps its own text, so the override is looked up only on displays
        // without one.
        std::optional<NimboRestScheduleText> override;
        if (m_context.preview)
            override = m_look.scheduledRestPreview ? m_look.scheduledRestPreview->textOverride : std::nullopt;
        else
            override = m_look.scheduledRestText;
        if (override) {
            if (override->kind == NimboRestScheduleText::Kind::hidden) {
                text.enabled = false;
            } else {
                // Custom text also turns the text on, even where the style had it off. Font and
                // other settings stay as they were.
                text.enabled = true;
                text.customText = StyleValues::prefixCharacters(override->text, NimboTextConfiguration::kMaxTextCharacters);
            }
        }
    }
    // 3.
    if (m_context.preview) {
        // A preview ends here, so restTextVisibility and the protected rest's limit don't affect
        // it.
        if (m_context.blackScreen)
            text.enabled = false;
        return text;
    }
    // 4.
    if (m_look.restTextVisibility)
        text.enabled = *m_look.restTextVisibility;
    // These checks come after restTextVisibility because they must win: with visibility true,
    // verifyRestore set and protectedShowsCustomText false, the text ends up off.
    if (m_context.blackScreen)
        text.enabled = false;
    if (m_context.verifyRestore && !m_context.protectedShowsCustomText)
        text.enabled = false;
    return text;
}

NimboClockConfiguration NimboCoverPresentation::presentedClock(const std::optional<NimboDisplayStyle> &style,
                                                               const std::optional<QString> &identifier) const
{
    // 1.
    NimboClockConfiguration clock = style ? style->clock : m_global.clock;
    // 2.
    if (auto overrides = scheduledOverlayOverrides(identifier); overrides && overrides->clock)
        clock.enabled = *overrides->clock;
    // 3.
    if (m_context.preview) {
        // The clock follows the same order as the text: a preview leaves before the rest's own
        // switch and the protected limit.
        if (m_context.blackScreen)
            clock.enabled = false;
        return clock;
    }
    if (m_look.restClockVisibility)
        clock.enabled = *m_look.restClockVisibility;
    // Both limits can only turn the clock off, so they have to follow restClockVisibility, which
    // can turn it on.
    if (m_context.blackScreen)
        clock.enabled = false;
    if (m_context.verifyRestore && !m_context.protectedShowsClock)
        clock.enabled = false;
    return clock;
}

bool NimboCoverPresentation::isPureBlackWakeSurface(const QString &identifier) const
{
    // 1.
    const auto [kind, appearance] = surfacePresentation(identifier);
    // Other kinds are rejected whatever their colour.
    if (kind != NimboStyle::solid)
        return false;
    const NimboColor &c = appearance.color;
    // The brightest channel decides: 0.003 in all three passes, while a single 0.004 fails.
    if (std::max({c.red, c.green, c.blue}) >= 0.004)
        return false;
    // 2.
    const auto style = assignedPresentation(identifier);
    const NimboTextConfiguration text = presentedText(style, identifier);
    // Enabled text still counts as nothing to see when it is fully transparent or blank.
    if (text.enabled && text.opacity > 0 && !NimboTextView::isBlank(text))
        return false;
    // 3.
    if (presentedClock(style, identifier).isVisible())
        return false;
    // 4.
    const auto overrides = scheduledOverlayOverrides(identifier);
    // The schedule's override beats the style's flag, and a card set by neither counts as hidden.
    // With events false in the override and true in the style, the result is false.
    auto shown = [&](std::optional<bool> NimboRestScheduleOverlays::*override, std::optional<bool> NimboDisplayStyle::*own) {
        if (overrides && (*overrides).*override)
            return *((*overrides).*override);
        if (style && (*style).*own)
            return *((*style).*own);
        return false;
    };
    return !shown(&NimboRestScheduleOverlays::events, &NimboDisplayStyle::showsEvents)
        && !shown(&NimboRestScheduleOverlays::reminders, &NimboDisplayStyle::showsReminders)
        && !shown(&NimboRestScheduleOverlays::player, &NimboDisplayStyle::showsPlayer)
        && !shown(&NimboRestScheduleOverlays::battery, &NimboDisplayStyle::showsBattery)
        && !shown(&NimboRestScheduleOverlays::appReminders, &NimboDisplayStyle::showsAppReminders);
}

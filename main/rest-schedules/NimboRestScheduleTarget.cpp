/*
 * Folds a list of rules into one target in two passes, first the coverage, then the looks. Where
 * rules disagree about a look, the earlier one in the list wins, so the caller's order acts as the
 * priority. Rules with a saved style are kept apart as plans and take no part in that merge. The
 * two small factories build targets that carry coverage alone.
 */
#include "main/rest-schedules/NimboRestScheduleTarget.h"

NimboRestScheduleTarget NimboRestScheduleTarget::from(const QList<NimboRestScheduleRule> &rules)
{
    NimboRestScheduleTarget target;
    const bool anyAll = std::any_of(rules.cbegin(), rules.cend(),
                                    [](const NimboRestScheduleRule &r) { return r.scope == NimboRestScheduleScope::all; });
    // One rule for all displays makes the other scopes redundant, so the identifiers and the
    // configured flag stay empty.
    if (anyAll) {
        target.includesAllDisplays = true;
    } else {
        for (const NimboRestScheduleRule &rule : rules) {
            if (rule.scope == NimboRestScheduleScope::selected)
                target.includesConfiguredScope = true;
            else if (rule.scope == NimboRestScheduleScope::specific && rule.selectedDisplays)
                for (auto it = rule.selectedDisplays->cbegin(); it != rule.selectedDisplays->cend(); ++it)
                    target.displayIdentifiers.insert(it.key());
        }
    }
    NimboRestScheduleOverlays overlays;
    bool anyOverlay = false;
    for (const NimboRestScheduleRule &rule : rules) {
        // A styled rule still counts for coverage above, but its own appearance, text and overlays
        // are skipped.
        if (rule.styleID) {
            QSet<QString> identifiers;
            if (rule.selectedDisplays)
                for (auto it = rule.selectedDisplays->cbegin(); it != rule.selectedDisplays->cend(); ++it)
                    identifiers.insert(it.key());
            target.stylePlans.append({rule.scope, identifiers, *rule.styleID});
            continue;
        }
        if (!target.appearance)
            target.appearance = rule.appearance();
        if (!target.textOverride && rule.textOverride)
            target.textOverride = rule.textOverride;
        if (rule.overlayOverrides) {
            const NimboRestScheduleOverlays &o = *rule.overlayOverrides;
            // Each overlay is settled separately, and an explicit false counts as set: clock=false
            // followed by clock=true, battery=true gives clock=false, battery=true.
            auto take = [&anyOverlay](std::optional<bool> &into, const std::optional<bool> &from) {
                if (!into && from) {
                    into = from;
                    anyOverlay = true;
                }
            };
            take(overlays.clock, o.clock);
            take(overlays.events, o.events);
            take(overlays.reminders, o.reminders);
            take(overlays.player, o.player);
            take(overlays.battery, o.battery);
            take(overlays.appReminders, o.appReminders);
        }
    }
    // A rule may carry overrides with no field set; those leave the target without overrides.
    if (anyOverlay)
        target.overlayOverrides = overlays;
    return target;
}

NimboRestScheduleTarget NimboRestScheduleTarget::all()
{
    NimboRestScheduleTarget target;
    target.includesAllDisplays = true;
    return target;
}

NimboRestScheduleTarget NimboRestScheduleTarget::selected()
{
    NimboRestScheduleTarget target;
    target.includesConfiguredScope = true;
    return target;
}

/*
 * Ties the two overlay enums to the strings used in requests and to what a style stores for them.
 * The reverse lookups walk the all... lists and compare against rawValue(), so each spelling lives
 * in one switch and a new enumerator must join both its list and its switches to be found. No
 * function here keeps state.
 */
#include "main/automation/NimboAutomationStyleOverlay.h"

namespace NimboAutomationOverlays {

QList<NimboAutomationStyleOverlay> allOverlays()
{
    using O = NimboAutomationStyleOverlay;
    return {O::events, O::reminders, O::player, O::battery, O::appReminders};
}

QString rawValue(NimboAutomationStyleOverlay overlay)
{
    switch (overlay) {
    case NimboAutomationStyleOverlay::events: return QStringLiteral("calendar_events");
    case NimboAutomationStyleOverlay::reminders: return QStringLiteral("reminder_items");
    case NimboAutomationStyleOverlay::player: return QStringLiteral("player");
    case NimboAutomationStyleOverlay::battery: return QStringLiteral("battery");
    case NimboAutomationStyleOverlay::appReminders: return QStringLiteral("app_reminders");
    }
    return {};
}

// The comparison is exact and case-sensitive: "player" finds the overlay, "Player" gives no value.
std::optional<NimboAutomationStyleOverlay> overlayFromRawValue(const QString &raw)
{
    for (NimboAutomationStyleOverlay overlay : allOverlays())
        if (rawValue(overlay) == raw)
            return overlay;
    return std::nullopt;
}

// Gives a pointer to the member, not its value, so one result serves reading and writing:
// style.*preference(battery) is that style's showsBattery.
NimboStyleOverlaySwitch preference(NimboAutomationStyleOverlay overlay)
{
    switch (overlay) {
    case NimboAutomationStyleOverlay::events: return &NimboDisplayStyle::showsEvents;
    case NimboAutomationStyleOverlay::reminders: return &NimboDisplayStyle::showsReminders;
    case NimboAutomationStyleOverlay::player: return &NimboDisplayStyle::showsPlayer;
    case NimboAutomationStyleOverlay::battery: return &NimboDisplayStyle::showsBattery;
    case NimboAutomationStyleOverlay::appReminders: return &NimboDisplayStyle::showsAppReminders;
    }
    return &NimboDisplayStyle::showsEvents;
}

QList<NimboAutomationOverlayVisibility> allVisibilities()
{
    using V = NimboAutomationOverlayVisibility;
    return {V::follow, V::show, V::hide};
}

QString rawValue(NimboAutomationOverlayVisibility visibility)
{
    switch (visibility) {
    case NimboAutomationOverlayVisibility::follow: return QStringLiteral("follow");
    case NimboAutomationOverlayVisibility::show: return QStringLiteral("show");
    case NimboAutomationOverlayVisibility::hide: return QStringLiteral("hide");
    }
    return {};
}

std::optional<NimboAutomationOverlayVisibility> visibilityFromRawValue(const QString &raw)
{
    for (NimboAutomationOverlayVisibility visibility : allVisibilities())
        if (rawValue(visibility) == raw)
            return visibility;
    return std::nullopt;
}

// The result has three states: hide is a set optional that holds false, while follow is an unset
// one. Testing only has_value() would therefore take hide and show for the same thing.
std::optional<bool> preference(NimboAutomationOverlayVisibility visibility)
{
    switch (visibility) {
    case NimboAutomationOverlayVisibility::follow: return std::nullopt;
    case NimboAutomationOverlayVisibility::show: return true;
    case NimboAutomationOverlayVisibility::hide: return false;
    }
    return std::nullopt;
}

} // namespace NimboAutomationOverlays

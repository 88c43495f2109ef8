#pragma once

#include "main/styles/NimboDisplayStyle.h"

#include <QList>
#include <QString>

#include <optional>

// The five rest-screen overlays that a saved style can switch on its own,
// named in automation requests and replies by their raw values.
enum class NimboAutomationStyleOverlay { events, reminders, player, battery, appReminders };

// What a style does with one overlay: follow the global preference, show or hide.
enum class NimboAutomationOverlayVisibility { follow, show, hide };

// The style's switch for an overlay (no value: follow the global preference).
using NimboStyleOverlaySwitch = std::optional<bool> NimboDisplayStyle::*;

namespace NimboAutomationOverlays {

QList<NimboAutomationStyleOverlay> allOverlays();
QString rawValue(NimboAutomationStyleOverlay overlay);
std::optional<NimboAutomationStyleOverlay> overlayFromRawValue(const QString &raw);
NimboStyleOverlaySwitch preference(NimboAutomationStyleOverlay overlay);

QList<NimboAutomationOverlayVisibility> allVisibilities();
QString rawValue(NimboAutomationOverlayVisibility visibility);
std::optional<NimboAutomationOverlayVisibility> visibilityFromRawValue(const QString &raw);
// The value to store in the style's switch.
std::optional<bool> preference(NimboAutomationOverlayVisibility visibility);

} // namespace NimboAutomationOverlays

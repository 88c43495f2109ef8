#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class UserDefaults;

// Which displays a right click on the status item toggles.
enum class RightClickNimboScope { followDisplaySettings, all, selected };

namespace RightClickNimboScopes {
// "rightClickNimboScope": "all", "selected", anything else follows the display settings.
RightClickNimboScope defaults(const UserDefaults &defaults);
// Identifiers from "rightClickDisplayIdentifiers", else "selectedDisplayIdentifiers"
// (each only when stored as a list of strings), else all connected displays.
QSet<QString> selectedIdentifiers(const UserDefaults &defaults, const QStringList &connectedIdentifiers);
} // namespace RightClickNimboScopes

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The running desktop's own settings program, opened on one of its panels.
// Only programs of the desktop named by XDG_CURRENT_DESKTOP are used, and
// only when installed: where none is known a button for it is not shown.
namespace DesktopSettingsPanels {

enum class Panel { display, notifications, lockScreen };

// The program and arguments that open the panel; none when the desktop has
// no known one or it is not installed. `desktop` is XDG_CURRENT_DESKTOP's form.
std::optional<QStringList> command(Panel panel, const QString &desktop);
std::optional<QStringList> command(Panel panel);
bool open(Panel panel);

} // namespace DesktopSettingsPanels

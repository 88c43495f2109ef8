#pragma once

#include <QIcon>
#include <QString>

// Named symbol images of the settings window, taken from the desktop's icon
// theme. A name without an image in the theme gives a null icon.
namespace SettingsSymbols {
QIcon icon(const QString &symbolName);
// The theme name used for a symbol name, empty when there is none.
QString themeName(const QString &symbolName);
} // namespace SettingsSymbols

#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Named symbol images of the settings window: the monochrome SVGs shipped
// with the program ("symbols/<name>.svg" in the resources), else the
// desktop's icon theme. A name found in neither gives a null icon.
namespace SettingsSymbols {
QIcon icon(const QString &symbolName);
// The theme name used for a symbol name without a shipped image, empty when there is none.
QString themeName(const QString &symbolName);
// The monochrome symbol filled with the colour, sharp at the screen's scale; null when unknown.
QPixmap tinted(const QString &symbolName, const QColor &color, int size, qreal scale);
} // namespace SettingsSymbols

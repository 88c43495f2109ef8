#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The named symbol images of the status item and its menus, drawn from the
// bundled monochrome SVGs ("symbols/<name>.svg", "menubar/<name>.svg" in the
// resources). They are masks: the style tints them like text.
namespace NimboMenuSymbols {

// A menu symbol such as "moon"; a null icon when there is no such file.
QIcon icon(const QString &symbolName);
// A menu-bar icon such as "nightMist"; a null icon when there is none.
QIcon menuBarIcon(const QString &name);
// Renders an SVG file to a mask icon; null when the file is missing or unreadable.
QIcon fromSvgFile(const QString &path);
// A mask icon drawn in `color` instead of black; other icons unchanged.
QIcon tinted(const QIcon &icon, const QColor &color);
// The same icon with a small filled badge in its lower right corner: the
// variant shown while the computer is kept awake.
QIcon withKeepAwakeBadge(const QIcon &icon);

} // namespace NimboMenuSymbols

#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The named symbol images of the status item and its menus, drawn from the
// bundled monochrome SVGs ("symbols/<name>.svg", "menubar/<name>.svg" in the
// resources). They are templates: drawn in the palette's text colour for the
// icon's mode, or in the colour `tinted` gives them.
namespace NimboMenuSymbols {

// A menu symbol such as "moon"; a null icon when there is no such file.
// Where the desktop's icon theme has a symbolic icon for it, the icon bears
// that name (QIcon::name), for hosts that draw exported menus themselves.
QIcon icon(const QString &symbolName);
// A menu-bar icon such as "nightMist"; a null icon when there is none.
QIcon menuBarIcon(const QString &name);
// A template icon of an SVG file; null when the file is missing or unreadable.
QIcon fromSvgFile(const QString &path, const QString &themeName = QString());
// Whether the icon is drawn in the colour of where it is shown, as the
// shipped symbols and `asTemplate` icons are (`tinted` ones are not).
bool isTemplate(const QIcon &icon);
// A mask icon drawn in the palette's text colour like the shipped symbols;
// other icons unchanged.
QIcon asTemplate(const QIcon &icon);
// A mask icon drawn in `color` in every mode; other icons unchanged.
QIcon tinted(const QIcon &icon, const QColor &color);
// A mask icon drawn in `ink` inside a one-pixel `outline`: readable on a
// panel of any colour, for where the panel cannot be seen. Not a mask.
QIcon outlined(const QIcon &icon, const QColor &ink, const QColor &outline);
// The same icon with a small filled badge in its lower right corner: the
// variant shown while the computer is kept awake.
QIcon withKeepAwakeBadge(const QIcon &icon);

} // namespace NimboMenuSymbols

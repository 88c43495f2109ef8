#pragma once

#include <QPoint>
#include <QString>

// Moves the program's own windows through KWin's scripting on the session
// bus (org.kde.KWin, /Scripting), the one way KWin lets a Wayland program
// place a window: a short script, loaded for a few seconds, finds the window
// by the program's process id and the window's title, now and as it maps,
// and puts its frame's top left at the place asked for. Only numbers go into
// the script's source: the title as the numbers of its UTF-16 code units.
namespace KWinScripting {
// Whether KWin answers on the session bus.
bool isOffered();
// Asks KWin to put the program's window titled `title` (shown, or about to
// be) with its frame's top left at `origin` on the layout of all outputs;
// false when KWin took no script.
bool moveWindow(const QString &title, QPoint origin);
// Loads and runs the script `source` under the name `plugin`; false when
// KWin took none. It stays loaded until unloadScript().
bool runScript(const QString &source, const QString &plugin);
// Unloads the script named `plugin`, waiting for KWin's answer when `wait`.
void unloadScript(const QString &plugin, bool wait);
} // namespace KWinScripting

#pragma once

#include <QList>

class QAction;
class QObject;

// The application menu's settings and quit keys in every window of the
// program: Linux shows no menu bar shared by all windows, so each window or
// dialog takes the commands' keys when it becomes active (sheets and other
// dialogs included; pop-ups, tool panels and covers take no focus or keep
// their own keys).
namespace ApplicationMenuShortcuts {
// For as long as `owner` lives.
void install(const QList<QAction *> &actions, QObject *owner);
} // namespace ApplicationMenuShortcuts

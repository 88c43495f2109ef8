#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QRect>
#include <QString>

#include <optional>

class QWindow;

// Requests to sway over the IPC socket its session names ($SWAYSOCK):
// the window tree, and commands on one of the program's own windows, which
// sway places itself and lets no client move.
namespace SwayIpc {
// Whether the session names a sway socket.
bool isOffered();
// The tree's id of the program's mapped window `window`, found by the
// program's process id and the window's title; none while sway has no such window.
std::optional<qint64> nodeOf(const QWindow *window);
// Where sway shows that window, its decorations included, on the output
// layout; none while sway has no such window.
std::optional<QRect> frameOf(const QWindow *window);
// Runs `command` on the node `node`; true when sway carried out every part.
bool runOn(qint64 node, const QString &command);
} // namespace SwayIpc

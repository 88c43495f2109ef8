#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class UserDefaults;

// Where the restore button sits on a cover.
enum class RestoreButtonPosition { bottom, top, topLeft, topRight, bottomLeft, bottomRight, custom };

namespace RestoreButtonPositions {
// "restoreButtonPosition"; bottom when absent or unknown.
RestoreButtonPosition fromDefaults(const UserDefaults &defaults);
QString name(RestoreButtonPosition position);
// "restoreButtonCustomPosition" as [x, y] fractions clamped to 0…1; (0.5, 1)
// when absent or malformed.
QPointF customPoint(const UserDefaults &defaults);
// "restoreButtonAutoHide"; true when absent or not a Boolean.
bool autoHides(const UserDefaults &defaults);

// The button's rectangle inside `area` (the usable part of the screen, in
// coordinates whose y grows downward), for the button size, the custom point
// (x from the left, y from the top) and the screen's whole frame.
QRectF frame(RestoreButtonPosition position, const QRectF &area, const QSizeF &size, const QPointF &customPoint,
             const std::optional<QRectF> &screenFrame = std::nullopt);
} // namespace RestoreButtonPositions

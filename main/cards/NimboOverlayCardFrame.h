#pragma once

#include "main/styles/OverlayEnumerations.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class UserDefaults;

// Where an agenda or player card sits on a cover: one of the fixed positions
// or a custom unit point of the free space. Unit points grow rightward and
// upward (0, 0 is the bottom left); rectangles are screen rectangles with y
// growing downward.
namespace NimboOverlayCardFrame {

// The margin every caller keeps inside the card's area.
constexpr double kInset = 24;

// The unit point of a fixed position; `custom` gives `customPoint`.
QPointF unitPoint(NimboOverlayCardPosition position, QPointF customPoint);

// The [x, y] pair stored under `key`, clamped into 0…1; (1, 1) for anything
// but two finite numbers.
QPointF storedPoint(const UserDefaults &defaults, const QString &key);
// Stores [x, y] clamped into 0…1; a point with a non-finite coordinate is ignored.
void storePoint(UserDefaults &defaults, const QString &key, QPointF point);

// The card's frame in `area`: corners keep clear of the obstacles as the rest
// reminder cards do; the bottom centre steps up over what it meets; a custom
// point ignores obstacles.
QRectF frame(NimboOverlayCardPosition position, QSizeF size, const QRectF &area, QPointF point,
             const QList<QRectF> &obstacles, double inset = kInset);

} // namespace NimboOverlayCardFrame

#pragma once

#include "main/styles/OverlayEnumerations.h"

#include <QList>
#include <QRectF>

#include <algorithm>

class UserDefaults;

// The geometry of a corner of a cover in which a stack of cards sits: where
// one card goes without covering others, and which strip of the corner is
// free for a stack. Rectangles are in screen coordinates (y grows downward);
// "top" is the screen's top.
namespace NimboRestReminderPlacement {

// "restReminderPosition"; top right when missing or not a corner's name.
NimboRestReminderPosition fromDefaults(const UserDefaults &defaults);

bool growsUpward(NimboRestReminderPosition corner);
bool isRight(NimboRestReminderPosition corner);
// The corner on the other side of the same edge (left and right swap).
NimboRestReminderPosition mirrored(NimboRestReminderPosition corner);

// A card of `size` in the corner of `area`, moved up or down (never sideways)
// to cover as little of the obstacles as it can, preferring the corner.
QRectF frame(NimboRestReminderPosition corner, const QSizeF &size, const QRectF &area, const QList<QRectF> &obstacles);
// The free part of the corner's column of `width`, next to the corner, cut
// short by the obstacles; the caller decides how many cards fit in it.
QRectF availableRegion(NimboRestReminderPosition corner, double width, const QRectF &area,
                       const QList<QRectF> &obstacles, double minimumHeight);

// Elements listed front first, from the top of the screen down: the front
// element is always the one nearest the corner's edge.
template<typename T>
QList<T> orderedFromTop(NimboRestReminderPosition corner, QList<T> frontFirst)
{
    if (growsUpward(corner))
        std::reverse(frontFirst.begin(), frontFirst.end());
    return frontFirst;
}

} // namespace NimboRestReminderPlacement

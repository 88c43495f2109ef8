#pragma once

#include "main/restore/NimboPositionTarget.h"

#include <QPointF>

#include <functional>
#include <optional>

class CoverWindow;
class UserDefaults;
struct NimboClockConfiguration;
struct NimboDisplayStyle;
struct NimboTextConfiguration;

// Where a point dragged on a cover goes: into the style a style editor
// previews, or into the global text and clock looks; and which view of a
// cover is dragged for each item.
namespace NimboPositionPlacement {

// The date and the battery card have no point of their own in a style.
void place(NimboDisplayStyle &style, NimboPositionTarget target, QPointF point);
// The style's point for the item; the cards fall back to their stored global point.
std::optional<QPointF> placed(const NimboDisplayStyle &style, NimboPositionTarget target, const UserDefaults &defaults);
void place(NimboTextConfiguration &text, QPointF point);
// The clock's point, or the date line's offset from it.
void place(NimboClockConfiguration &clock, NimboPositionTarget target, QPointF point);
// Lets the text, clock or date of `cover` be dragged; `commit` gets each finished drag.
void enableDragging(CoverWindow &cover, NimboPositionTarget target, const std::function<void(QPointF)> &commit);

} // namespace NimboPositionPlacement

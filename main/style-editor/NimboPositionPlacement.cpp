/*
 * Writes a dragged point into the field that belongs to an item, reads it back, and hooks the drag
 * handlers of a cover's views. The style overload of place hands the clock on to the clock
 * overload, which is also the only one that stores a date offset.
 */
#include "main/style-editor/NimboPositionPlacement.h"

#include "main/cards/NimboOverlayCardFrame.h"
#include "main/covers/CoverWindow.h"
#include "main/styles/NimboClockConfiguration.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboTextConfiguration.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"

namespace NimboPositionPlacement {

// The date and battery cases leave the style as it is. A date drag has to go through the clock
// overload instead.
void place(NimboDisplayStyle &style, NimboPositionTarget target, QPointF point)
{
    switch (target) {
    case NimboPositionTarget::clock: place(style.clock, target, point); break;
    case NimboPositionTarget::text: style.text.customPosition = point; break;
    case NimboPositionTarget::player: style.playerCustomPosition = point; break;
    case NimboPositionTarget::agenda: style.agendaCustomPosition = point; break;
    case NimboPositionTarget::reminders: style.remindersCustomPosition = point; break;
    case NimboPositionTarget::date:
    case NimboPositionTarget::battery: break;
    }
}

std::optional<QPointF> placed(const NimboDisplayStyle &style, NimboPositionTarget target, const UserDefaults &defaults)
{
    // value_or evaluates its argument first, so the stored point is looked up even when the style
    // has a point of its own.
    const auto storedCard = [&defaults](const char *key) {
        return NimboOverlayCardFrame::storedPoint(defaults, QLatin1String(key));
    };
    switch (target) {
    case NimboPositionTarget::clock: return style.clock.options().customPosition;
    case NimboPositionTarget::text: return style.text.customPosition;
    case NimboPositionTarget::player: return style.playerCustomPosition.value_or(storedCard("nimboPlayerCustomPosition"));
    case NimboPositionTarget::agenda: return style.agendaCustomPosition.value_or(storedCard("nimboAgendaCustomPosition"));
    case NimboPositionTarget::reminders:
        return style.remindersCustomPosition.value_or(storedCard("nimboAgendaCustomPosition"));
    case NimboPositionTarget::date:
    case NimboPositionTarget::battery: break;
    }
    return std::nullopt;
}

void place(NimboTextConfiguration &text, QPointF point) { text.customPosition = point; }

// Edits a copy of the current style's options and puts it back under the same key, so the options
// of the other clock styles stay untouched. For the date, a point of (12, -8) becomes offsets 12
// and -8 and the clock's own position is kept; any other target sets that position.
void place(NimboClockConfiguration &clock, NimboPositionTarget target, QPointF point)
{
    NimboClockStyleOptions options = clock.options();
    if (target == NimboPositionTarget::date) {
        options.dateOffsetX = point.x();
        options.dateOffsetY = point.y();
    } else {
        options.customPosition = point;
    }
    clock.styleOptions.insert(clock.style, options);
}

// Does nothing when the cover lacks the overlay for the target, or when the target is one of the
// cards. Clock and date share one overlay but have separate editing modes.
void enableDragging(CoverWindow &cover, NimboPositionTarget target, const std::function<void(QPointF)> &commit)
{
    if (target == NimboPositionTarget::text && cover.textOverlay)
        cover.textOverlay->setOnPositionCommit(commit);
    if (target == NimboPositionTarget::clock && cover.clockOverlay)
        cover.clockOverlay->enableClockEditing(commit);
    if (target == NimboPositionTarget::date && cover.clockOverlay)
        cover.clockOverlay->enableDateEditing(commit);
}

} // namespace NimboPositionPlacement

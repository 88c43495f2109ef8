// The battery card of the application controller: whether a cover shows it,
// with which reading, in which corner, and dragging it while its position is
// being edited.
#include "main/Nimbrella.h"

#include "main/cards/NimboCoverBatteryCard.h"
#include "main/covers/CoverWindow.h"
#include "main/covers/NimboCoverPresentation.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/PowerSource.h"

#include <QScreen>

namespace {

// The display's own frames: the window system's screen may be coarser.
std::optional<NimboCoverBatteryCard::Screen> batteryScreen(const CoverWindow *cover, const std::optional<DisplayInfo> &display)
{
    // Without both a display record and a window screen there is no geometry to offer, so the card
    // is handed an empty screen.
    if (!display || !cover->screen())
        return std::nullopt;
    NimboCoverBatteryCard::Screen s;
    s.frame = display->frame;
    // A missing or invalid visible frame falls back to the full frame, and the intersection cuts
    // off whatever lies outside it: frame 0,0 1920x1080 with visible frame 0,40 1920x1080 gives
    // 0,40 1920x1040.
    s.visibleFrame = (display->visibleFrame.isValid() ? QRectF(display->visibleFrame) : s.frame).intersected(s.frame);
    // No display here reports a safe-area inset.
    s.safeAreaTop = 0;
    for (const QRect &r : cover->textAndClockArtwork())
        s.textAndClockArtwork.append(r);
    return s;
}

} // namespace

void Nimbrella::applyBattery(CoverWindow *cover)
{
    if (!cover)
        return;
    // 1.
    const NimboRestBatteryPreferences preferences = batteryDisplayPreferences();
    // Looked up without creating, so a cover that must not show the battery does not gain a card
    // merely to have it removed.
    NimboCoverBatteryCard *card = NimboCoverBatteryCard::existing(cover);
    // 2.
    if (operationMode == OperationMode::blackScreen || cover->usesOnlineVideo) {
        if (card)
            card->remove();
        return;
    }
    if (!card)
        card = NimboCoverBatteryCard::of(cover);
    const std::optional<DisplayInfo> display = m_platform.displays().display(covers.key(cover));
    // 3. While its position is edited the card shows a sample where there is no battery.
    if (positionEditor && positionEditor->target == NimboPositionTarget::battery) {
        const std::optional<NimboBatterySnapshot> current = NimboBatterySnapshot::current(m_platform.powerSource().read());
        // The card keeps the callback beyond this call; the QPointer turns null if the controller
        // is destroyed first, which a captured this would not.
        QPointer<Nimbrella> self(this);
        // Neither the enabled switch nor allows() is consulted here, so the card stays visible to
        // be dragged even when the preferences would hide it.
        card->show(current.value_or(NimboBatterySnapshot{68, NimboBatterySnapshot::battery}), preferences, std::nullopt,
                   [self](QPointF point) {
                       // Checked on each call, because editing may have ended or moved to another
                       // target since the callback was handed over.
                       if (!self || !self->positionEditor || self->positionEditor->target != NimboPositionTarget::battery)
                           return;
                       // Read afresh instead of using the preferences captured above, so saving
                       // the point does not undo other settings changed in the meantime.
                       NimboRestBatteryPreferences moved = self->batteryDisplayPreferences();
                       moved.customPosition = point;
                       moved.save(self->defaults);
                   },
                   cover->currentSurface(), batteryScreen(cover, display));
        cover->batteryOverlay = card->indicator();
        return;
    }
    // 4.
    const NimboCoverPresentation presentation = coverPresentation();
    const std::optional<QString> id = cover->displayIdentifier.isEmpty() ? std::nullopt : std::optional(cover->displayIdentifier);
    const std::optional<NimboDisplayStyle> style = presentation.assignedPresentation(id);
    // Three states: a scheduled override wins, then the display's style, and empty leaves the
    // choice to the preferences.
    std::optional<bool> deciding;
    if (const auto overrides = presentation.scheduledOverlayOverrides(id); overrides && overrides->battery)
        deciding = overrides->battery;
    else if (style)
        deciding = style->showsBattery;
    std::optional<NimboBatterySnapshot> shown = presentedBattery();
    if (shown) {
        // A decision of true skips the preferences altogether: with the battery card disabled
        // there, a scheduled override of true still shows it. No decision can produce a reading
        // where presentedBattery() gave none.
        if (deciding) {
            if (!*deciding)
                shown.reset();
        } else if (!preferences.enabled || !preferences.allows(*shown)) {
            shown.reset();
        }
    }
    // 5, 6.
    const std::optional<NimboRestReminderPosition> corner = style ? style->batteryPosition : std::nullopt;
    // Called even when the reading is empty, so a card shown earlier learns that it has nothing to
    // present. The null callback means no drag is stored outside editing.
    card->show(shown, preferences, corner, nullptr, cover->currentSurface(), batteryScreen(cover, display));
    cover->batteryOverlay = card->indicator();
}

std::optional<QRectF> Nimbrella::batteryCardFrame(const CoverWindow *cover) const
{
    const NimboCoverBatteryCard *card = NimboCoverBatteryCard::existing(cover);
    return card ? card->screenFrame() : std::nullopt;
}

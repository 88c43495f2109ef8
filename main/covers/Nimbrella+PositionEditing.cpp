// Placing an item of the global cover look by dragging it on a real cover:
// the editing runs as a preview of one display, with reset and finish on the
// cover's panel.
#include "main/Nimbrella.h"

#include "main/settings/NimboRestReminderDisplayTarget.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QScreen>

void Nimbrella::editPosition(NimboPositionTarget target, QScreen *screen)
{
    // 1.
    if (operationMode == OperationMode::meeting || restoreAuthenticationPending() || mode != NimboMode::clear
        || !covers.isEmpty())
        return;
    // 2. The player card may be held to one display.
    QList<NimboDisplay> candidates = targetDisplays();
    if (target == NimboPositionTarget::player) {
        const NimboRestReminderDisplayTarget player = nimboPlayerDisplayTarget();
        if (player.mode == NimboRestReminderDisplayTarget::Mode::specificDisplay && player.displayID
            && !player.displayID->isEmpty()) {
            for (const NimboDisplay &display : NimboDisplay::connected(m_platform.displays()))
                if (display.identifier == *player.displayID)
                    candidates = {display};
        }
    }
    // 3.
    std::optional<NimboDisplay> chosen;
    for (const NimboDisplay &display : std::as_const(candidates))
        if (screen && display.screen() == screen) {
            chosen = display;
            break;
        }
    // The settings window may stand on a display that does not rest.
    if (!chosen && !candidates.isEmpty())
        chosen = candidates.first();
    if (!chosen)
        return;
    // 4.
    positionEditor = PositionEditor{target, chosen->identifier, nullptr};
    coverLook.positionEditorOpen = true;
    // 5.
    mode = NimboMode::preview;
    updateWindows(false, false);
    refreshMenu();
}

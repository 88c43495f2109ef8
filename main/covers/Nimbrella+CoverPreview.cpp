// The plain preview of the global cover look: covers on the target displays
// without a rest, optionally with an unsaved look from the settings window.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/styles/views/NimboTextView.h"

#include <QMainWindow>

void Nimbrella::preview(bool animateAppearance, const std::optional<NimboAppearanceDraft> &appearanceDraft)
{
    // 1, 2. A schedule preview has narrowed the target displays to its own.
    if (operationMode == OperationMode::meeting || restoreAuthenticationPending() || restoreButtonTransition
        || mode == NimboMode::covered || targetDisplays().isEmpty() || positionEditor
        || (mode != NimboMode::preview && !covers.isEmpty()))
        return;
    // 3. The preview takes over the covers: idle mode no longer owns what it entered.
    idleModeSession.reset();
    // 4.
    const bool hadPlaceholder = coverLook.previewsTextPlaceholder;
    coverLook.previewsTextPlaceholder =
        settingsOpened && m_settings && m_settings->isShowingTextSettings() && NimboTextView::isBlank(nimboText);
    // 5.
    coverLook.previewsAppearanceTransition = animateAppearance;
    coverLook.appearancePreviewDraft = appearanceDraft;
    if (appearanceDraft)
        coverLook.previewAppearance = appearanceDraft->style;
    // 6.
    QList<QPointer<CoverWindow>> existing;
    if (hadPlaceholder || coverLook.previewsTextPlaceholder)
        for (CoverWindow *cover : std::as_const(covers))
            existing.append(cover);
    // 7.
    if (mode != NimboMode::preview && !coverLook.scheduledRestPreview)
        captureWorkDisplaySessionScope();
    // 8.
    mode = NimboMode::preview;
    updateWindows(coverLook.previewsAppearanceTransition, false);
    // 9.
    for (const QPointer<CoverWindow> &cover : std::as_const(existing))
        if (cover && cover->isVisible())
            applyCurrentOverlays(cover);
    // 10.
    refreshMenu();
}

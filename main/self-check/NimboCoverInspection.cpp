/*
 * Answers questions about a cover window by looking at the direct children of its current surface
 * and at its overlays. The frost questions build on subviews(), which gives an empty list for a
 * null cover or one without a surface.
 */
#include "main/self-check/NimboCoverInspection.h"

#include "main/covers/CoverBackdrop.h"
#include "main/covers/CoverWindow.h"
#include "main/media/NimboYouTubeCoverView.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"

namespace NimboCoverInspection {

QList<QWidget *> subviews(const CoverWindow *cover)
{
    QWidget *surface = cover ? cover->currentSurface() : nullptr;
    // Direct children only: widgets nested inside a view are not layers of the surface.
    return surface ? surface->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly) : QList<QWidget *>();
}

bool isPassive(const CoverWindow *cover)
{
    // Reads the cover at once, so unlike subviews() it needs one that is not null.
    if (cover->pinChallenge)
        return false;
    if (cover->textOverlay && cover->textOverlay->isPositionEditing())
        return false;
    if (cover->clockOverlay && cover->clockOverlay->isPositionEditing())
        return false;
    return !qobject_cast<NimboYouTubeCoverView *>(cover->currentSurface());
}

bool showsSketchedGlass(const CoverWindow *cover)
{
    return cover->nimboIsOpaque && cover->backdrop().isNull() && !subviewsOf<CoverBackdropView>(cover).isEmpty();
}

bool showsFrost(const CoverWindow *cover) { return !subviewsOf<CoverFrostView>(cover).isEmpty() || showsSketchedGlass(cover); }

} // namespace NimboCoverInspection

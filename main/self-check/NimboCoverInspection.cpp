#include "main/self-check/NimboCoverInspection.h"

#include "main/covers/CoverWindow.h"
#include "main/media/NimboYouTubeCoverView.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"

namespace NimboCoverInspection {

QList<QWidget *> subviews(const CoverWindow *cover)
{
    QWidget *surface = cover ? cover->currentSurface() : nullptr;
    return surface ? surface->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly) : QList<QWidget *>();
}

bool isPassive(const CoverWindow *cover)
{
    if (cover->pinChallenge)
        return false;
    if (cover->textOverlay && cover->textOverlay->isPositionEditing())
        return false;
    if (cover->clockOverlay && cover->clockOverlay->isPositionEditing())
        return false;
    return !qobject_cast<NimboYouTubeCoverView *>(cover->currentSurface());
}

} // namespace NimboCoverInspection

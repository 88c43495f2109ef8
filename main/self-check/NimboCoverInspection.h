#pragma once

#include <QList>
#include <QWidget>

class CoverWindow;
class CoverFrostView;

// What the self-check reads of a cover window: the views of its surface in
// stacking order (the last one on top) and its passive state.
namespace NimboCoverInspection {

QList<QWidget *> subviews(const CoverWindow *cover);
template <class View>
QList<View *> subviewsOf(const CoverWindow *cover)
{
    QList<View *> found;
    for (QWidget *view : subviews(cover))
        if (auto *typed = qobject_cast<View *>(view))
            found << typed;
    return found;
}
// No PIN challenge, no text or clock position editor and no online video shown.
bool isPassive(const CoverWindow *cover);
// Frosted: a frost over the screen's picture or the screen behind, or, where
// the cover has no picture of the screen, the frosted glass its preview draws.
bool showsFrost(const CoverWindow *cover);
// Whether the cover shows that drawn glass, which takes no frost of its own.
bool showsSketchedGlass(const CoverWindow *cover);

} // namespace NimboCoverInspection

#pragma once

#include "platform/WindowEffects.h"

#include <QHash>
#include <QPointer>

struct org_kde_kwin_blur;
struct org_kde_kwin_blur_manager;

// Blur behind windows on KWin's Wayland session (org_kde_kwin_blur), on the
// window's own surface or on the layer surface showing it. KWin offers it
// while its blur effect is on, which the user may change at any time. Other
// compositors offer none, and frosted covers there are opaque.
class WaylandWindowEffects final : public WindowEffects
{
public:
    WaylandWindowEffects();
    ~WaylandWindowEffects() override;

    // A Wayland compositor always blends windows.
    bool isCompositing() const override { return true; }
    // Qt's Wayland plug-in has no window opacity.
    bool setsWindowOpacity() const override { return false; }
    bool isBlurBehindAvailable() const override { return m_manager != nullptr; }
    void setBlurBehind(QWindow *window, bool enabled, const QRegion &region = {}) override;

private:
    void release(QWindow *window);
    void globalsChanged(const QString &interface, bool offered);

    org_kde_kwin_blur_manager *m_manager = nullptr;
    int m_listener = 0;
    // Kept while blurring: KWin forgets the blur once its object goes. A
    // window may be gone: only its handle is kept, never looked into.
    QHash<QWindow *, org_kde_kwin_blur *> m_blurs;
};

#pragma once

#include "platform/WindowEffects.h"

#include <QHash>
#include <QPointer>

struct org_kde_kwin_blur_manager;

// Blur behind windows on KWin's Wayland session (org_kde_kwin_blur). Other
// compositors offer none, and frosted covers there are opaque.
class WaylandWindowEffects final : public WindowEffects
{
public:
    WaylandWindowEffects();
    ~WaylandWindowEffects() override;

    // A Wayland compositor always blends windows.
    bool isCompositing() const override { return true; }
    bool isBlurBehindAvailable() const override { return m_manager != nullptr; }
    void setBlurBehind(QWindow *window, bool enabled, const QRegion &region = {}) override;

private:
    org_kde_kwin_blur_manager *m_manager = nullptr;
};

#pragma once

#include "platform/WindowEffects.h"

#include <functional>

// Blur behind windows through the KWin protocol: the window property
// _KDE_NET_WM_BLUR_BEHIND_REGION. Offered only when the window manager
// advertises it; without X11 (Wayland, offscreen) nothing is offered.
class X11WindowEffects : public WindowEffects
{
public:
    // `availability` replaces the window manager check (tests on a bare X
    // server, which has no window manager to advertise anything).
    explicit X11WindowEffects(std::function<bool()> availability = {});

    bool isCompositing() const override;
    bool isBlurBehindAvailable() const override;
    void setBlurBehind(QWindow *window, bool enabled, const QRegion &region = {}) override;

    // What the window manager advertises: a compositor runs and the blur
    // property is listed in the root's _NET_SUPPORTED or announced on the root.
    static bool windowManagerOffersBlur();
    // A compositing manager owns the _NET_WM_CM_S<screen> selection.
    static bool compositorRuns();

private:
    std::function<bool()> m_availability;
};

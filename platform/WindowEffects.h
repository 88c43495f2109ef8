#pragma once

#include <QRegion>

#include <functional>

class QWindow;

// Effects the window manager draws behind our windows. Translucent surfaces
// keep their own tint everywhere; where the window manager offers blur the
// tint sits on top of it.
class WindowEffects
{
public:
    virtual ~WindowEffects() = default;

    // Whether a compositor blends translucent windows with what lies beneath;
    // without one their transparent parts show black.
    virtual bool isCompositing() const = 0;
    // Whether a window's opacity can be set; where not, a window that fades
    // draws the fade in its own pixels.
    virtual bool setsWindowOpacity() const { return true; }
    // Whether the running window manager advertises blur behind windows.
    virtual bool isBlurBehindAvailable() const = 0;
    // Blurs what lies behind `region` of `window` (logical coordinates; an
    // empty region is the whole window), or stops blurring it.
    virtual void setBlurBehind(QWindow *window, bool enabled, const QRegion &region = {}) = 0;

    // Told when isBlurBehindAvailable() answers differently (the user
    // switched the window manager's blur on or off); windows blurred before
    // must be asked again.
    std::function<void()> onBlurAvailabilityChanged;
};

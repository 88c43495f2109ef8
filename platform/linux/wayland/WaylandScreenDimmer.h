#pragma once

#include "platform/ScreenDimmer.h"

// Veils in the overlay layer (wlr-layer-shell: sway and KWin), where they
// stay above fullscreen windows and every workspace. GNOME offers no such
// layer to programs: dimming is unavailable there.
class WaylandScreenDimmer final : public ScreenDimmer
{
public:
    bool isAvailable() const override;
    std::unique_ptr<ScreenVeil> createVeil() override;
};

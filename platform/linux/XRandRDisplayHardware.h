#pragma once

#include "platform/DisplayModes.h"
#include "platform/GammaControl.h"

// Transfer tables and modes of X11 outputs through XRandR: a display's
// numeric id is its RandR output, whose CRTC carries the gamma ramp.
// Nothing is available outside an X11 session.
class XRandRGammaControl final : public GammaControl
{
public:
    int capacity(const DisplayInfo &display) override;
    std::optional<GammaRamp> ramp(const DisplayInfo &display) override;
    bool setRamp(const DisplayInfo &display, const GammaRamp &ramp) override;
};

class XRandRDisplayModes final : public DisplayModes
{
public:
    std::optional<DisplayMode> currentMode(const DisplayInfo &display) override;
    std::optional<QList<DisplayMode>> modes(const DisplayInfo &display) override;
    bool openDisplaySettings() override;
    bool offersDisplaySettings() const override;
};

/*
 * Reads and sets gamma ramps and lists modes of one X11 output through XRandR. Each query builds a
 * short-lived Output, which finds the output by the display's id and frees what it fetched on
 * leaving scope, so nothing is kept between calls. Gamma and the current mode need an active
 * output, while the mode list needs only a known one. describe() turns an XRandR mode into a
 * DisplayMode for both mode queries.
 */
#include "platform/linux/XRandRDisplayHardware.h"

#include "platform/DesktopSettingsPanels.h"
#include "platform/DisplaySystem.h"
#include "platform/linux/X11Connection.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

namespace {

// The output behind a display and its CRTC, for as long as it lives.
class Output
{
public:
    // Stops at the first step that fails and leaves the later pointers null, so callers must test
    // active() or info before using them.
    explicit Output(const DisplayInfo &display)
    {
        dpy = X11Connection::display();
        int eventBase = 0, errorBase = 0;
        if (!dpy || !XRRQueryExtension(dpy, &eventBase, &errorBase))
            return;
        res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
        if (!res)
            return;
        for (int i = 0; i < res->noutput; ++i)
            if (quint32(res->outputs[i]) == display.id)
                info = XRRGetOutputInfo(dpy, res, res->outputs[i]);
        // An output that is switched off has no CRTC; info is still filled then.
        if (info && info->crtc)
            crtc = XRRGetCrtcInfo(dpy, res, info->crtc);
    }
    ~Output()
    {
        if (crtc)
            XRRFreeCrtcInfo(crtc);
        if (info)
            XRRFreeOutputInfo(info);
        if (res)
            XRRFreeScreenResources(res);
    }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    // A CRTC alone is not enough, since an output can keep one after its cable is pulled.
    bool active() const { return crtc && info && info->connection == RR_Connected; }

    Display *dpy = nullptr;
    XRRScreenResources *res = nullptr;
    XRROutputInfo *info = nullptr;
    XRRCrtcInfo *crtc = nullptr;
};

// Looks the mode up by id in the screen's resources, none when it is not listed. Width and height
// are divided by the scale: 3840x2160 at 1.5 becomes 2560x1440. The caller must have made sure
// o.res is set.
std::optional<DisplayMode> describe(const Output &o, RRMode id, double scale)
{
    for (int i = 0; i < o.res->nmode; ++i) {
        const XRRModeInfo &m = o.res->modes[i];
        if (m.id != id)
            continue;
        DisplayMode mode;
        mode.id = quint32(m.id);
        mode.pixelWidth = int(m.width);
        mode.pixelHeight = int(m.height);
        const double s = scale > 0 ? scale : 1.0;
        mode.width = int(std::lround(m.width / s));
        mode.height = int(std::lround(m.height / s));
        // The refresh rate is the dot clock over the total pixels of a frame, blanking included:
        // 148500000 / (2200 * 1125) = 60. Double scan draws each line twice and so halves the
        // rate; interlace counts fields of half the lines and so doubles it.
        double vTotal = m.vTotal;
        if (m.modeFlags & RR_DoubleScan)
            vTotal *= 2;
        if (m.modeFlags & RR_Interlace)
            vTotal /= 2;
        mode.refreshRate = (m.hTotal && vTotal > 0) ? double(m.dotClock) / (double(m.hTotal) * vTotal) : 0;
        return mode;
    }
    return std::nullopt;
}

} // namespace

int XRandRGammaControl::capacity(const DisplayInfo &display)
{
    Output o(display);
    return o.active() ? XRRGetCrtcGammaSize(o.dpy, o.info->crtc) : 0;
}

std::optional<GammaRamp> XRandRGammaControl::ramp(const DisplayInfo &display)
{
    Output o(display);
    if (!o.active())
        return std::nullopt;
    XRRCrtcGamma *gamma = XRRGetCrtcGamma(o.dpy, o.info->crtc);
    if (!gamma)
        return std::nullopt;
    GammaRamp ramp;
    for (int i = 0; i < gamma->size; ++i) {
        ramp.red << float(gamma->red[i]) / 65535.0f;
        ramp.green << float(gamma->green[i]) / 65535.0f;
        ramp.blue << float(gamma->blue[i]) / 65535.0f;
    }
    XRRFreeGamma(gamma);
    return ramp;
}

bool XRandRGammaControl::setRamp(const DisplayInfo &display, const GammaRamp &ramp)
{
    Output o(display);
    // The ramp must have exactly as many entries as the CRTC's table, so callers size it by
    // capacity().
    if (!o.active() || ramp.size() != XRRGetCrtcGammaSize(o.dpy, o.info->crtc) || ramp.size() == 0)
        return false;
    XRRCrtcGamma *gamma = XRRAllocGamma(int(ramp.size()));
    if (!gamma)
        return false;
    // Clamping comes before the conversion, or values outside 0 to 1 would wrap in 16 bits: 1.2
    // gives 65535, -0.1 gives 0.
    auto raw = [](float v) { return (unsigned short)std::lround(std::clamp(double(v), 0.0, 1.0) * 65535.0); };
    for (int i = 0; i < ramp.size(); ++i) {
        gamma->red[i] = raw(ramp.red.at(i));
        gamma->green[i] = raw(ramp.green.at(i));
        gamma->blue[i] = raw(ramp.blue.at(i));
    }
    XRRSetCrtcGamma(o.dpy, o.info->crtc, gamma);
    XRRFreeGamma(gamma);
    // Waits until the server has processed the request instead of leaving it in Xlib's output
    // buffer.
    XSync(o.dpy, False);
    return true;
}

std::optional<DisplayMode> XRandRDisplayModes::currentMode(const DisplayInfo &display)
{
    Output o(display);
    if (!o.active())
        return std::nullopt;
    return describe(o, o.crtc->mode, display.scale);
}

std::optional<QList<DisplayMode>> XRandRDisplayModes::modes(const DisplayInfo &display)
{
    Output o(display);
    // No value means the output was not found; an output that is off still lists its modes, and
    // one without modes gives an empty list.
    if (!o.info)
        return std::nullopt;
    QList<DisplayMode> list;
    for (int i = 0; i < o.info->nmode; ++i)
        if (const auto mode = describe(o, o.info->modes[i], display.scale))
            list << *mode;
    return list;
}

bool XRandRDisplayModes::openDisplaySettings()
{
    return DesktopSettingsPanels::open(DesktopSettingsPanels::Panel::display);
}

bool XRandRDisplayModes::offersDisplaySettings() const
{
    return DesktopSettingsPanels::command(DesktopSettingsPanels::Panel::display).has_value();
}

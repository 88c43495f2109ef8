#pragma once

#include "main/displays/NimboDisplayBrightness.h"
#include "platform/DisplayModes.h"

#include <QList>
#include <QString>

#include <optional>

// The resolutions a display can be switched to without changing its refresh
// rate, and how a resolution is named. Nothing here switches modes.
namespace NimboDisplayResolution {

struct Modes
{
    DisplayMode current;
    QList<DisplayMode> choices; // the current one included, widest first
};

// None unless the display is still connected under the target and its modes can be read.
std::optional<Modes> modes(const NimboDisplayBrightness &brightness, DisplayModes &system,
                           const NimboDisplayBrightness::Target &target);
// The modes offered beside `current`: usable desktop modes within 0.5 Hz of
// its rate, one per size (the most pixels wins), sorted.
QList<DisplayMode> choices(const DisplayMode &current, const QList<DisplayMode> &all);
// "1920 × 1080", in points.
QString name(const DisplayMode &mode);

} // namespace NimboDisplayResolution

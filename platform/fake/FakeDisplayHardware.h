#pragma once

#include "platform/DisplaySystem.h"
#include "platform/fake/FakeBacklight.h"
#include "platform/fake/FakeDdcMonitor.h"
#include "platform/fake/FakeDisplayModes.h"
#include "platform/fake/FakeGammaControl.h"
#include "platform/fake/FakeI2CBus.h"

#include <memory>

// The display hardware of the fake platform's displays.
namespace FakeDisplayHardware {

// A valid EDID of a fake monitor (vendor "FAK").
QByteArray edid(quint16 product, quint32 serial = 1);
// One DDC monitor per external display (brightness 50 of 100, contrast 50
// of 100), on bus 10 + its position; requests are logged to `logPath`.
std::unique_ptr<FakeI2CBus> monitors(const QList<DisplayInfo> &displays, const QString &logPath);
// A writable backlight at 70 % for each built-in display.
std::unique_ptr<FakeBacklight> panels(const QList<DisplayInfo> &displays);
// Each display's size at 60 Hz, with a few smaller modes.
std::unique_ptr<FakeDisplayModes> modes(const QList<DisplayInfo> &displays);

} // namespace FakeDisplayHardware

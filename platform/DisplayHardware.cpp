// Out-of-line destructors of the display hardware interfaces, and the
// identity transfer table.
#include "platform/Backlight.h"
#include "platform/DisplayModes.h"
#include "platform/GammaControl.h"
#include "platform/I2CBus.h"

I2CConnection::~I2CConnection() = default;
I2CBus::~I2CBus() = default;
Backlight::~Backlight() = default;
GammaControl::~GammaControl() = default;
DisplayModes::~DisplayModes() = default;

GammaRamp GammaRamp::identity(int size)
{
    GammaRamp r;
    for (int i = 0; i < size; ++i) {
        const float v = size > 1 ? float(i) / float(size - 1) : 0.0f;
        r.red << v;
        r.green << v;
        r.blue << v;
    }
    return r;
}

// Out-of-line destructors of the display hardware interfaces.
#include "platform/Backlight.h"
#include "platform/DisplayModes.h"
#include "platform/GammaControl.h"
#include "platform/I2CBus.h"

I2CConnection::~I2CConnection() = default;
I2CBus::~I2CBus() = default;
Backlight::~Backlight() = default;
GammaControl::~GammaControl() = default;
DisplayModes::~DisplayModes() = default;

#pragma once

#include "main/displays/NimboDisplayBrightness.h"

#include <memory>

// What the controller keeps for display brightness, created on first use.
struct NimboBrightnessParts
{
    std::unique_ptr<NimboDisplayBrightness> service;
    bool started = false;
};

#pragma once

#include "main/displays/NimboAutomaticBrightness.h"
#include "main/displays/NimboAutomaticBrightnessMenu.h"
#include "main/displays/NimboDisplayBrightness.h"
#include "main/displays/NimboDisplayBrightnessMenu.h"

#include <memory>

// What the controller keeps for display brightness, created on first use.
struct NimboBrightnessParts
{
    std::unique_ptr<NimboDisplayBrightness> service;
    std::unique_ptr<NimboAutomaticBrightnessDriver> driver;
    std::unique_ptr<NimboAutomaticBrightnessMenu> automaticMenu;
    std::unique_ptr<NimboDisplayBrightnessMenu> menu;
    bool started = false;

    // Menus before the service they use.
    ~NimboBrightnessParts()
    {
        menu.reset();
        automaticMenu.reset();
        driver.reset();
        service.reset();
    }
};

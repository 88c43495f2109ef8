#pragma once

#include <optional>

struct DisplayInfo;

// The backlight of built-in panels.
class Backlight
{
public:
    virtual ~Backlight();
    // 0...1; none when the display has no readable backlight.
    virtual std::optional<double> brightness(const DisplayInfo &display) = 0;
    virtual bool canSetBrightness(const DisplayInfo &display) = 0;
    // `value` 0...1; false when the panel did not take it.
    virtual bool setBrightness(const DisplayInfo &display, double value) = 0;
};

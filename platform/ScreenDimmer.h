#pragma once

#include <memory>

class QScreen;

// One black veil over a whole screen, above everything, passing clicks and
// keys through to what lies beneath.
class ScreenVeil
{
public:
    virtual ~ScreenVeil() = default;
    // Shows the veil over `screen` (moving it there) with `opacity` 0...1;
    // `withinAvailableArea` keeps it off the panels and bars the desktop
    // reserves space for.
    virtual void show(QScreen *screen, double opacity, bool withinAvailableArea) = 0;
    virtual void hide() = 0;
};

// Dims screens where an ordinary window cannot: a Wayland compositor places
// and stacks windows as it likes and ignores their opacity.
class ScreenDimmer
{
public:
    virtual ~ScreenDimmer() = default;
    // Whether the session lets a program lay anything above everything.
    virtual bool isAvailable() const = 0;
    // A hidden veil; null where unavailable.
    virtual std::unique_ptr<ScreenVeil> createVeil() = 0;
};

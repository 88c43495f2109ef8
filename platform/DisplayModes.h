#pragma once

#include <QList>

#include <optional>

struct DisplayInfo;

// One mode a display can show.
struct DisplayMode
{
    quint32 id = 0;
    int width = 0, height = 0;           // points
    int pixelWidth = 0, pixelHeight = 0; // device pixels
    double refreshRate = 0;              // Hz; 0 when unknown
    bool usableForDesktop = true;
    bool operator==(const DisplayMode &) const = default;
};

// The modes of displays.
class DisplayModes
{
public:
    virtual ~DisplayModes();
    virtual std::optional<DisplayMode> currentMode(const DisplayInfo &display) = 0;
    // Every mode, in the system's order; none when they cannot be listed.
    virtual std::optional<QList<DisplayMode>> modes(const DisplayInfo &display) = 0;
    // Opens the desktop's own display settings; false where it has none.
    virtual bool openDisplaySettings() { return false; }
    // Whether the desktop has display settings to open (else no button for them shows).
    virtual bool offersDisplaySettings() const { return false; }
};

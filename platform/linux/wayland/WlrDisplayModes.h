#pragma once

#include "platform/DisplayModes.h"

#include <QList>
#include <QString>

#include <optional>

// Modes of outputs on a wlroots desktop, as the compositor lists them to
// output configuration tools (wlr-output-management). Reads only: nothing
// here switches a mode. Outputs are matched by name.
//
// Each question is answered from a listing read over a Wayland connection of
// its own, closed once read. The version wlroots offers destroys an output's
// objects as soon as it announces them finished, and may give their ids to
// the next output's at once: on the program's own connection, whose events
// are read on one thread and handled on another, a display unplugged and one
// plugged in before the first was handled ended the whole connection.
class WlrDisplayModes final : public DisplayModes
{
public:
    static bool isOffered();

    std::optional<DisplayMode> currentMode(const DisplayInfo &display) override;
    std::optional<QList<DisplayMode>> modes(const DisplayInfo &display) override;
    // The desktop's own display settings: GNOME's or KDE's where they run.
    bool openDisplaySettings() override;
    bool offersDisplaySettings() const override;

    struct Mode
    {
        int width = 0, height = 0; // pixels
        int refreshMilliHz = 0;
    };
    struct Head
    {
        QString name;
        bool enabled = false;
        int current = -1; // in modes
        double scale = 1.0;
        int transform = 0;
        QList<Mode> modes;
    };
    // The compositor's listing of its outputs now; none when it cannot be read.
    static std::optional<QList<Head>> readHeads();

private:
    // The compositor's description of the display's output, or none.
    static std::optional<Head> head(const DisplayInfo &display);
    // The mode an output shows when it has no list: its screen's size.
    static std::optional<DisplayMode> customMode(const Head &head);
};

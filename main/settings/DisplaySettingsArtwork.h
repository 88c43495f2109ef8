#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The picture of a display in the settings rows: a laptop or a desktop for
// the built-in display (depending on whether the machine has an internal
// battery), the generic display otherwise.
struct PowerSourcesInfo;

class DisplaySettingsArtwork
{
public:
    // The type of every power source (none where a source's type could not
    // be read); none at all when the list could not be read.
    using PowerSourceTypes = std::optional<QList<std::optional<QString>>>;

    // Where the power-source list comes from (the application controller
    // sets it from the platform before the first row is drawn).
    static void setPowerSourceReader(std::function<PowerSourceTypes()> reader);
    // The platform's reading as a list of source types: "InternalBattery"
    // for a battery that powers the computer.
    static PowerSourceTypes powerSourceTypes(const PowerSourcesInfo &info);
    // Computed once per reader, on first use; none when undetermined.
    static std::optional<bool> hasInternalBattery();
    static std::optional<bool> internalBattery(const PowerSourceTypes &types);

    static QString symbolName(bool isBuiltIn, std::optional<bool> hasInternalBattery);
    static QIcon image(bool isBuiltIn);
};

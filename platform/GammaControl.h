#pragma once

#include <QList>

#include <optional>

struct DisplayInfo;

// One transfer table: equally long channels of samples, 0...1 when writable.
struct GammaRamp
{
    QList<float> red, green, blue;
    qsizetype size() const { return red.size(); }
    // Every channel rising evenly from 0 to 1: a display's own table.
    static GammaRamp identity(int size);
    bool operator==(const GammaRamp &) const = default;
};

// The transfer (gamma) tables of displays.
class GammaControl
{
public:
    virtual ~GammaControl();
    // Entries the display's table holds; 0 when it has none.
    virtual int capacity(const DisplayInfo &display) = 0;
    virtual std::optional<GammaRamp> ramp(const DisplayInfo &display) = 0;
    virtual bool setRamp(const DisplayInfo &display, const GammaRamp &ramp) = 0;
    // Whether the display shows content brighter than reference white now.
    virtual bool showsExtendedDynamicRange(const DisplayInfo &display) { (void)display; return false; }
};

/*
 * Stores one transfer table per display identifier. The overloads taking an identifier set up and
 * inspect state directly, while those taking a DisplayInfo act as the hardware: their writes are
 * counted, can be refused and may be rounded.
 */
#include "platform/fake/FakeGammaControl.h"

#include "platform/DisplaySystem.h"

#include <cmath>

GammaRamp FakeGammaControl::identity(int size)
{
    return GammaRamp::identity(size);
}

GammaRamp &FakeGammaControl::entry(const QString &displayIdentifier)
{
    // Creates the table on first use, sized by the capacity set by then or 256. A capacity set
    // later doesn't resize it. The reference is good only until the hash next changes.
    auto it = m_ramps.find(displayIdentifier);
    if (it == m_ramps.end())
        it = m_ramps.insert(displayIdentifier, identity(m_capacities.value(displayIdentifier, 256)));
    return *it;
}

// Stores the table exactly as given, without the size check, rounding or count of the other
// overload.
void FakeGammaControl::setRamp(const QString &displayIdentifier, const GammaRamp &ramp) { m_ramps.insert(displayIdentifier, ramp); }
GammaRamp FakeGammaControl::currentRamp(const QString &displayIdentifier) { return entry(displayIdentifier); }
void FakeGammaControl::setCapacity(const QString &displayIdentifier, int capacity) { m_capacities.insert(displayIdentifier, capacity); }
void FakeGammaControl::setFailsWrites(bool fails) { m_fails = fails; }
void FakeGammaControl::setQuantization(int levels) { m_levels = levels; }
void FakeGammaControl::setExtendedDynamicRange(const QString &displayIdentifier, bool on) { m_edr.insert(displayIdentifier, on); }

int FakeGammaControl::capacity(const DisplayInfo &display)
{
    // The fallback argument is evaluated even when a capacity is set, so asking for the capacity
    // also creates the table.
    return m_capacities.value(display.identifier, int(entry(display.identifier).size()));
}

std::optional<GammaRamp> FakeGammaControl::ramp(const DisplayInfo &display)
{
    return entry(display.identifier);
}

bool FakeGammaControl::setRamp(const DisplayInfo &display, const GammaRamp &ramp)
{
    // Refused writes count too, and leave the stored table as it was.
    ++m_writes;
    if (m_fails || ramp.size() != capacity(display))
        return false;
    GammaRamp stored = ramp;
    // Rounds to evenly spaced levels: with 5 levels, 0.3 * 4 = 1.2 rounds to 1 and is stored as
    // 0.25. A single level would divide by zero, so it is treated as exact, like 0.
    if (m_levels > 1) {
        for (QList<float> *channel : {&stored.red, &stored.green, &stored.blue})
            for (float &v : *channel)
                v = float(std::lround(double(v) * (m_levels - 1))) / float(m_levels - 1);
    }
    m_ramps.insert(display.identifier, stored);
    return true;
}

bool FakeGammaControl::showsExtendedDynamicRange(const DisplayInfo &display)
{
    return m_edr.value(display.identifier);
}

#pragma once

#include "platform/GammaControl.h"

#include <QHash>
#include <QString>

// Transfer tables of fake displays, by display identifier. A display starts
// with an identity table of 256 entries the first time it is asked about.
class FakeGammaControl final : public GammaControl
{
public:
    static GammaRamp identity(int size);

    void setRamp(const QString &displayIdentifier, const GammaRamp &ramp);
    GammaRamp currentRamp(const QString &displayIdentifier);
    void setCapacity(const QString &displayIdentifier, int capacity);
    void setFailsWrites(bool fails);
    // The hardware rounds what it is given to this many levels (0: exact).
    void setQuantization(int levels);
    void setExtendedDynamicRange(const QString &displayIdentifier, bool on);
    int writes() const { return m_writes; }

    int capacity(const DisplayInfo &display) override;
    std::optional<GammaRamp> ramp(const DisplayInfo &display) override;
    bool setRamp(const DisplayInfo &display, const GammaRamp &ramp) override;
    bool showsExtendedDynamicRange(const DisplayInfo &display) override;

private:
    GammaRamp &entry(const QString &displayIdentifier);

    QHash<QString, GammaRamp> m_ramps;
    QHash<QString, int> m_capacities;
    QHash<QString, bool> m_edr;
    bool m_fails = false;
    int m_levels = 0;
    int m_writes = 0;
};

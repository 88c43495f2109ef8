/*
 * Keeps two accessibility switches in memory and emits changed() when a call to set() alters at
 * least one of them; reduced motion is reported as off throughout.
 */
#pragma once

#include "platform/DesktopAccessibility.h"

// Settings that tests turn on and off.
class FakeDesktopAccessibility final : public DesktopAccessibility
{
public:
    using DesktopAccessibility::DesktopAccessibility;

    bool reducesTransparency() const override { return m_reduceTransparency; }
    bool increasesContrast() const override { return m_increaseContrast; }
    bool reducesMotion() const override { return false; }

    void set(bool reduceTransparency, bool increaseContrast)
    {
        if (reduceTransparency == m_reduceTransparency && increaseContrast == m_increaseContrast)
            return;
        // Both fields are stored before the signal, so a slot that reads them back sees the new
        // pair.
        m_reduceTransparency = reduceTransparency;
        m_increaseContrast = increaseContrast;
        emit changed();
    }

private:
    bool m_reduceTransparency = false;
    bool m_increaseContrast = false;
};

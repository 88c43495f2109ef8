/*
 * Holds one shared pair of display flags and signals only when a flag really changes. follow()
 * feeds the setters from a desktop source, so a change of both flags emits `changed()` twice.
 */
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"

#include "platform/DesktopAccessibility.h"

NimboAccessibilityDisplayOptions &NimboAccessibilityDisplayOptions::shared()
{
    static NimboAccessibilityDisplayOptions options;
    return options;
}

void NimboAccessibilityDisplayOptions::setShouldReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    emit changed();
}

void NimboAccessibilityDisplayOptions::setShouldIncreaseContrast(bool on)
{
    if (on == m_increaseContrast)
        return;
    m_increaseContrast = on;
    emit changed();
}

void NimboAccessibilityDisplayOptions::follow(DesktopAccessibility *desktop)
{
    // Drops the earlier source first, so that two sources never compete. Passing null stops
    // following and keeps the last values.
    if (m_desktop)
        disconnect(m_desktop, nullptr, this, nullptr);
    m_desktop = desktop;
    if (!desktop)
        return;
    const auto take = [this, desktop] {
        setShouldReduceMotion(desktop->reducesMotion());
        setShouldIncreaseContrast(desktop->increasesContrast());
    };
    connect(desktop, &DesktopAccessibility::changed, this, take);
    take();
}

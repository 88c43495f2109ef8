/*
 * Keeps the current mode and the full list together in one hash entry per display, so setModes
 * replaces both at once.
 */
#include "platform/fake/FakeDisplayModes.h"

#include "platform/DisplaySystem.h"

void FakeDisplayModes::setModes(const QString &displayIdentifier, const DisplayMode &current, const QList<DisplayMode> &all)
{
    m_modes.insert(displayIdentifier, {current, all});
}

std::optional<DisplayMode> FakeDisplayModes::currentMode(const DisplayInfo &display)
{
    // Checked first because value() would return a default-built mode for an unknown display,
    // which callers couldn't tell from a real one.
    if (!m_modes.contains(display.identifier))
        return std::nullopt;
    return m_modes.value(display.identifier).first;
}

std::optional<QList<DisplayMode>> FakeDisplayModes::modes(const DisplayInfo &display)
{
    if (!m_modes.contains(display.identifier))
        return std::nullopt;
    return m_modes.value(display.identifier).second;
}

/*
 * Works out which resolutions to offer for a display. modes fetches the current mode and the full
 * list, giving nothing if the display or either lookup is missing, and choices reduces the list to
 * one entry per size near the current refresh rate.
 */
#include "main/displays/NimboDisplayResolution.h"

#include <algorithm>
#include <cmath>

namespace NimboDisplayResolution {

std::optional<Modes> modes(const NimboDisplayBrightness &brightness, DisplayModes &system,
                           const NimboDisplayBrightness::Target &target)
{
    const std::optional<DisplayInfo> display = brightness.connectedDisplay(target);
    if (!display)
        return std::nullopt;
    const std::optional<DisplayMode> current = system.currentMode(*display);
    if (!current)
        return std::nullopt;
    const std::optional<QList<DisplayMode>> all = system.modes(*display);
    if (!all)
        return std::nullopt;
    return Modes{*current, choices(*current, *all)};
}

QList<DisplayMode> choices(const DisplayMode &current, const QList<DisplayMode> &all)
{
    // The current mode is put in first and without any test, so it is offered even if it is not
    // marked usable for the desktop.
    QList<DisplayMode> kept{current};
    // Rates must lie less than 0.5 apart: 59.94 passes beside 60, 50 does not.
    for (const DisplayMode &m : all) {
        // NaN compares false: a rate that cannot be compared is dropped.
        if (!m.usableForDesktop || !(std::fabs(m.refreshRate - current.refreshRate) < 0.5))
            continue;
        // Skipping the current size keeps the mode in use from being replaced by a variant with
        // more pixels.
        if (m.width == current.width && m.height == current.height)
            continue;
        auto same = std::find_if(kept.begin(), kept.end(),
                                 [&](const DisplayMode &k) { return k.width == m.width && k.height == m.height; });
        // For a repeated size the larger pixel width wins: 1920 by 1080 backed by 3840 pixels
        // replaces the one backed by 1920. On a tie the earlier entry stays.
        if (same == kept.end())
            kept.append(m);
        else if (m.pixelWidth > same->pixelWidth)
            *same = m;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const DisplayMode &a, const DisplayMode &b) {
        return a.width != b.width ? a.width > b.width : a.height > b.height;
    });
    return kept;
}

QString name(const DisplayMode &mode)
{
    return QStringLiteral("%1 \u00D7 %2").arg(mode.width).arg(mode.height);
}

} // namespace NimboDisplayResolution

#pragma once

#include "platform/linux/QScreenDisplaySystem.h"

// Facts about outputs from the kernel's DRM connectors in sysfs, keyed by
// connector name ("DP-1", "HDMI-A-1", "eDP-1"), which is also the name a
// Wayland compositor gives its outputs. EDID where the file is readable.
namespace DrmConnectors {

inline constexpr char kSysfsRoot[] = "/sys/class/drm";

QHash<QString, QScreenDisplaySystem::OutputFacts> facts(const QString &sysfsRoot = QString::fromLatin1(kSysfsRoot));

} // namespace DrmConnectors

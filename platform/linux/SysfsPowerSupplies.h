#pragma once

#include "platform/PowerSource.h"

#include <QString>

// Reads /sys/class/power_supply (or a copy of it in tests): mains adapters
// and the computer's own batteries; batteries of attached devices are left out.
namespace SysfsPowerSupplies {

inline const QString defaultRoot = QStringLiteral("/sys/class/power_supply");

PowerSourcesInfo read(const QString &root = defaultRoot);

} // namespace SysfsPowerSupplies

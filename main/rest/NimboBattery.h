#pragma once

#include "platform/PowerSource.h"

#include <QPointF>
#include <QString>

#include <optional>

class UserDefaults;

// What the rest power controller decides on: AC, battery (with a whole
// percentage, rounded down, when one battery gives a usable value) or unreadable.
struct NimboRestPowerSource {
    enum Kind { battery, ac, unavailable };
    Kind kind = unavailable;
    std::optional<int> percent;

    static NimboRestPowerSource current(const PowerSourcesInfo &info);
    bool operator==(const NimboRestPowerSource &) const = default;
};

// What the battery card shows: the charge to the nearest percent (at most
// 100) and whether the computer runs on it, charges it, or is plugged in.
struct NimboBatterySnapshot {
    enum Power { battery, charging, plugged };
    int percent = 0;
    Power power = battery;

    // None without a present, readable internal battery.
    static std::optional<NimboBatterySnapshot> current(const PowerSourcesInfo &info);
    bool operator==(const NimboBatterySnapshot &) const = default;
};

// Whether and how the battery card shows on rest covers ("restBatteryPreferences").
struct NimboRestBatteryPreferences {
    enum Visibility { always, onBattery };

    bool enabled = false;
    bool showsPercentage = true;
    Visibility visibility = always;
    bool showsPowerStatus = true;
    // Fractions of the cover's free area, x from the left, y from the bottom.
    std::optional<QPointF> customPosition;

    static inline const QString defaultsKey = QStringLiteral("restBatteryPreferences");
    static QString rawValue(Visibility visibility);

    static NimboRestBatteryPreferences fromDefaults(const UserDefaults &defaults);
    void save(UserDefaults &defaults) const;
    bool allows(const NimboBatterySnapshot &snapshot) const;

    bool operator==(const NimboRestBatteryPreferences &) const = default;
};

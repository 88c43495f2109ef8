#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class UserDefaults;

// How the computer may sleep while a rest runs or keep-awake is on.
enum class NimboRestPowerMode { system, keepMacAwake, keepDisplayAwake };

namespace NimboRestPowerModes {
inline const QList<NimboRestPowerMode> all{NimboRestPowerMode::system, NimboRestPowerMode::keepMacAwake,
                                           NimboRestPowerMode::keepDisplayAwake};
QString rawValue(NimboRestPowerMode mode);
std::optional<NimboRestPowerMode> fromRawValue(const QString &raw);
} // namespace NimboRestPowerModes

// The rest power settings, stored as a binary property list under
// "restPowerPreferences".
struct NimboRestPowerPreferences {
    NimboRestPowerMode mode = NimboRestPowerMode::keepDisplayAwake;
    bool onlyOnAC = false;
    // On battery, hold only while the charge is strictly above this.
    int lowBatteryPercent = 20;
    // Longest hold from the start of the rest; 0 = until the rest ends.
    int maximumMinutes = 0;
    // Absent means the default: the warning shows.
    std::optional<bool> wakeInterruptions;

    static inline const QList<int> batteryChoices{10, 20, 30, 40, 50};
    static inline const QList<int> durationChoices{30, 60, 120, 240, 480, 0};
    static inline const QString defaultsKey = QStringLiteral("restPowerPreferences");

    bool showsWakeInterruptions() const { return wakeInterruptions.value_or(true); }
    void setShowsWakeInterruptions(bool shows) { wakeInterruptions = shows; }

    NimboRestPowerPreferences normalized() const;

    // The stored preferences, normalised; the defaults when missing or undecodable.
    static NimboRestPowerPreferences fromDefaults(const UserDefaults &defaults);
    QByteArray encoded() const;
    static std::optional<NimboRestPowerPreferences> decode(const QByteArray &data);

    // What keep-awake applies: the mode and AC-only flag, otherwise the defaults.
    static NimboRestPowerPreferences keepAwake(NimboRestPowerMode mode, bool onlyOnAC);

    bool operator==(const NimboRestPowerPreferences &) const = default;
};

// What a power controller is doing now.
struct NimboRestPowerStatus {
    enum Kind {
        holding,
        system,
        nextRest,
        waitingForAC,
        lowBattery,
        powerUnavailable,
        restingSessionUnavailable,
        displaySleeping,
        limitReached,
        failed
    };
    Kind kind = system;
    // The mode held; meaningful only with `holding`.
    NimboRestPowerMode mode = NimboRestPowerMode::system;

    static NimboRestPowerStatus holdingMode(NimboRestPowerMode mode) { return {holding, mode}; }
    bool isHolding() const { return kind == holding; }
    QString title() const;

    bool operator==(const NimboRestPowerStatus &other) const
    {
        return kind == other.kind && (kind != holding || mode == other.mode);
    }
};

// The keep-awake to start at launch ("keepAwakeStartup").
struct NimboKeepAwakeStartup {
    NimboRestPowerMode mode = NimboRestPowerMode::system;
    bool onlyOnAC = true;

    static inline const QString defaultsKey = QStringLiteral("keepAwakeStartup");
    static std::optional<NimboKeepAwakeStartup> load(const UserDefaults &defaults);
    // None removes the record.
    static void save(const std::optional<NimboKeepAwakeStartup> &startup, UserDefaults &defaults);

    bool operator==(const NimboKeepAwakeStartup &) const = default;
};

// The settings pane's three-way form of the launch choice.
enum class NimboKeepAwakeTiming { manual, launchOnAC, launchOnAnyPower };

#pragma once

#include "main/system-schedules/NimboSystemScheduleStore.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class UserUnits;

// What the take-over and the legacy clean-up touch outside the schedule
// file: the user's service manager and its unit folder, Morvit's preference
// domain, whether Morvit runs, and where this program is installed.
struct NimboMorvitEnvironment
{
    UserUnits *units = nullptr;
    // Morvit's preference domain, a property list in the preferences folder.
    QString preferencesFile;
    std::function<bool()> morvitRunning;
    // This program's installed executable; none when it runs from elsewhere.
    std::function<std::optional<QString>()> installedExecutable;

    static NimboMorvitEnvironment standard(UserUnits &units);
    // `path` (links resolved) when it is the launcher of an installed copy:
    // in a system or the user's program folder, where this build installs,
    // or in an installation folder of its own; root's or this user's, and
    // writable by no one else.
    static std::optional<QString> installedLauncher(const QString &path);
    static constexpr const char *kMorvitDomain = "com.kestrin.morvit.Morvit";
};

// Moves one rule imported from Morvit into this program's hands: the rule is
// switched off in Morvit's preferences, Morvit's units for it are stopped and
// their files removed, and only then the store clears the mark. A failure
// after the first change puts Morvit's preference, unit files and running
// units back as they were. Throws the runner's and the store's errors.
namespace NimboMorvitTakeOver {

void run(const QUuid &ruleID, NimboSystemScheduleStore &store, bool enabled, const NimboMorvitEnvironment &environment);

// The preference value with this rule switched off (unchanged when it is off
// or absent).
QByteArray disabling(const QByteArray &value, const QUuid &ruleID);

} // namespace NimboMorvitTakeOver

// Removes the per-rule units that earlier versions of this program left in
// the user's unit folder, only those it can prove its own, under
// "launchd.lock" in the schedule folder. Throws the first error.
namespace NimboMorvitLaunchd {

void cleanUp(const QString &directory, const QString &prefix, const QString &executable, UserUnits &units);

} // namespace NimboMorvitLaunchd

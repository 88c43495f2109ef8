#pragma once

#include <QString>

// Programs that run now: by their process name (this user's), by process
// identifier, and the boot they run in.
namespace RunningPrograms {
bool isRunning(const QString &name);
bool isAlive(qint64 pid);
// Changes at every boot; empty where the system does not say.
QString bootID();
} // namespace RunningPrograms

#pragma once

#include <QString>

// Programs of this user that run now, by their process name.
namespace RunningPrograms {
bool isRunning(const QString &name);
}

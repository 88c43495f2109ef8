#pragma once

#include "platform/ScriptProcesses.h"

// Scripts through posix_spawn in a new process group; working folders by
// mkdtemp under $XDG_RUNTIME_DIR, never in a shared temporary folder.
class PosixScriptProcesses : public ScriptProcesses
{
public:
    QString makeWorkingFolder() override;
    void removeWorkingFolder(const QString &path) override;
    std::optional<qint64> spawn(const QString &program, const QStringList &arguments) override;
    State poll(qint64 pid) override;
    void killGroup(qint64 group) override;
    std::optional<int> reap(qint64 pid) override;
    void stopAndReap(qint64 pid) override;
    void pause(int milliseconds) override;
    bool canRun(const QString &program) const override;
};

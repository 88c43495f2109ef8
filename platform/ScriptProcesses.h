#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Child processes for the user's own scripts: each runs in a process group of
// its own, reads end of file, has its output discarded, keeps none of the
// program's descriptors, and is ended together with its whole group.
// Callable from any thread.
class ScriptProcesses
{
public:
    virtual ~ScriptProcesses() = default;

    // A new owner-only folder for one run's files; empty when none could be made.
    virtual QString makeWorkingFolder() = 0;
    // Removes the folder with its contents; failures are ignored.
    virtual void removeWorkingFolder(const QString &path) = 0;

    // Starts `program` with `arguments` in the home folder; its process id
    // (which is also its process group), or none when it could not start.
    virtual std::optional<qint64> spawn(const QString &program, const QStringList &arguments) = 0;

    enum class State { running, exited, failed, noSuchChild };
    // Whether the child has ended, without reaping it.
    virtual State poll(qint64 pid) = 0;
    // SIGKILL to the whole process group.
    virtual void killGroup(qint64 group) = 0;
    // Reaps the ended child: its exit status, or 128 + the signal that ended
    // it; none when reaping failed.
    virtual std::optional<int> reap(qint64 pid) = 0;
    // Kills the group of a child still running and reaps the child in the
    // background, so that no zombie stays; outlives this object.
    virtual void stopAndReap(qint64 pid) = 0;
    // Sleeps between two polls (fakes return at once).
    virtual void pause(int milliseconds) = 0;
    // Whether `program` exists here and may be executed.
    virtual bool canRun(const QString &program) const = 0;
};

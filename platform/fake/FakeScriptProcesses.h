#pragma once

#include "platform/ScriptProcesses.h"

#include <QList>
#include <QMutex>
#include <QSet>

#include <functional>

// Script processes that exist only on paper: each spawn takes the next
// outcome (default: exits with 0 at its first poll); a child without an exit
// code runs until its group is killed (then it ends with 128 + SIGKILL).
class FakeScriptProcesses : public ScriptProcesses
{
public:
    struct Outcome
    {
        std::optional<int> exitCode = 0;
        bool failsToStart = false;
    };
    void queue(const Outcome &outcome);
    QList<QStringList> launched() const;   // program followed by its arguments
    QSet<qint64> killedGroups() const;
    int runningCount() const;
    // Called from the runner's thread at every pause between polls.
    std::function<void()> onPause;

    QString makeWorkingFolder() override;
    void removeWorkingFolder(const QString &path) override;
    std::optional<qint64> spawn(const QString &program, const QStringList &arguments) override;
    State poll(qint64 pid) override;
    void killGroup(qint64 group) override;
    std::optional<int> reap(qint64 pid) override;
    void stopAndReap(qint64 pid) override;
    void pause(int milliseconds) override;
    bool canRun(const QString &program) const override { return !missingPrograms.contains(program); }
    QSet<QString> missingPrograms;

    bool workingFolderFails = false;
    QStringList workingFolders() const;

private:
    struct Child
    {
        qint64 pid;
        std::optional<int> exitCode;
        bool reaped = false;
    };
    mutable QMutex m_mutex;
    QList<Outcome> m_outcomes;
    QList<QStringList> m_launched;
    QSet<qint64> m_killed;
    QList<Child> m_children;
    QStringList m_folders;
    qint64 m_nextPid = 4000;
};

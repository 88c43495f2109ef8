/*
 * Simulates child processes as entries in a list, while working folders are real directories on
 * disk. spawn() turns the next queued outcome into a child, poll() looks at it without consuming
 * it, and reap() hands out its exit code once. The lists are guarded by m_mutex, since the runner
 * and the test may be on different threads.
 */
#include "platform/fake/FakeScriptProcesses.h"

#include <QDir>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <csignal>

void FakeScriptProcesses::queue(const Outcome &outcome)
{
    QMutexLocker lock(&m_mutex);
    m_outcomes.append(outcome);
}

QList<QStringList> FakeScriptProcesses::launched() const
{
    QMutexLocker lock(&m_mutex);
    return m_launched;
}

QSet<qint64> FakeScriptProcesses::killedGroups() const
{
    QMutexLocker lock(&m_mutex);
    return m_killed;
}

int FakeScriptProcesses::runningCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_children.begin(), m_children.end(), [](const Child &c) { return !c.reaped; }));
}

QStringList FakeScriptProcesses::workingFolders() const
{
    QMutexLocker lock(&m_mutex);
    return m_folders;
}

QString FakeScriptProcesses::makeWorkingFolder()
{
    if (workingFolderFails)
        return {};
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/Nimbrella-mode-XXXXXX"));
    if (!folder.isValid())
        return {};
    // The folder must outlive this local object; removeWorkingFolder() deletes it later, though
    // its path stays in m_folders.
    folder.setAutoRemove(false);
    QMutexLocker lock(&m_mutex);
    m_folders.append(folder.path());
    return folder.path();
}

void FakeScriptProcesses::removeWorkingFolder(const QString &path)
{
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

std::optional<qint64> FakeScriptProcesses::spawn(const QString &program, const QStringList &arguments)
{
    QMutexLocker lock(&m_mutex);
    const Outcome outcome = m_outcomes.isEmpty() ? Outcome() : m_outcomes.takeFirst();
    // Recorded before the failure check, so launched() also lists programs that failed to start.
    m_launched.append(QStringList{program} + arguments);
    if (outcome.failsToStart)
        return std::nullopt;
    const qint64 pid = m_nextPid++;
    m_children.append({pid, outcome.exitCode});
    return pid;
}

ScriptProcesses::State FakeScriptProcesses::poll(qint64 pid)
{
    QMutexLocker lock(&m_mutex);
    for (const Child &child : std::as_const(m_children))
        if (child.pid == pid && !child.reaped)
            return child.exitCode ? State::exited : State::running;
    return State::noSuchChild;
}

void FakeScriptProcesses::killGroup(qint64 group)
{
    QMutexLocker lock(&m_mutex);
    m_killed.insert(group);
    // The child's pid doubles as its group id. A child that already has an exit code keeps it: one
    // queued with 0 still reaps as 0 after a kill.
    for (Child &child : m_children)
        if (child.pid == group && !child.exitCode)
            child.exitCode = 128 + SIGKILL;
}

std::optional<int> FakeScriptProcesses::reap(qint64 pid)
{
    QMutexLocker lock(&m_mutex);
    for (Child &child : m_children)
        if (child.pid == pid && !child.reaped && child.exitCode) {
            child.reaped = true;
            return child.exitCode;
        }
    return std::nullopt;
}

void FakeScriptProcesses::stopAndReap(qint64 pid)
{
    // Both calls lock m_mutex themselves; it is not recursive, so holding it here would deadlock.
    killGroup(pid);
    reap(pid);
}

void FakeScriptProcesses::pause(int)
{
    // Runs without the lock, so the callback may call queue() or killGroup().
    if (onPause)
        onPause();
}

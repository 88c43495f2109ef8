/*
 * Answers questions about processes and the current boot from /proc and with a signal probe.
 * Nothing is cached, so an answer holds only for the moment of the call.
 */
#include "platform/RunningPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <signal.h>
#include <unistd.h>

namespace RunningPrograms {

bool isRunning(const QString &name)
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric || QFileInfo(proc.filePath(entry)).ownerId() != ::getuid())
            continue;
        QFile comm(proc.filePath(entry) + QStringLiteral("/comm"));
        // The kernel cuts comm to 15 bytes, so a longer name must be passed in cut form.
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll().trimmed()) == name)
            return true;
    }
    return false;
}

bool isAlive(qint64 pid)
{
    // A process of another user answers "not permitted": it lives.
    return pid > 0 && pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString bootID()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

} // namespace RunningPrograms

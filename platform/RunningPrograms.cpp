#include "platform/RunningPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll().trimmed()) == name)
            return true;
    }
    return false;
}

} // namespace RunningPrograms

/*
 * Decides whether a folder may be replaced by an update and carries out the swap. The expected
 * order is refusal(), makeStagingFolder(), unpacking, isInstallationTree() on the new tree,
 * replace(), and removePrevious() later. The marker file ties these together: without it a folder
 * is neither replaced nor accepted nor removed. No state is kept in memory; it all lies in the
 * file system.
 */
#include "platform/UpdateInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

bool writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// A link is refused, so that the marker has to be a real file in the folder itself.
bool hasMarker(const QString &folder)
{
    const QFileInfo marker(folder + QLatin1Char('/') + QLatin1String(UpdateInstallation::kMarker));
    return marker.isFile() && !marker.isSymLink();
}

} // namespace

std::optional<UpdateInstallation::Refusal> UpdateInstallation::refusal(const QString &prefix)
{
    const QFileInfo info(prefix);
    if (prefix.isEmpty() || !info.isDir() || info.isSymLink())
        return Refusal::notFound;
    if (info.ownerId() != uint(::geteuid()))
        return Refusal::notOwned;
    // The parent must be writable too, because renaming the installation changes the entries of
    // the folder it lies in.
    if (!writable(info.absoluteFilePath()) || !writable(info.absolutePath()))
        return Refusal::notWritable;
    if (!hasMarker(info.absoluteFilePath()))
        return Refusal::notDedicated;
    return std::nullopt;
}

QString UpdateInstallation::makeStagingFolder(const QString &prefix)
{
    const QFileInfo info(prefix);
    // For "/home/u/App" this gives "/home/u/.App.update-" and six characters that mkdtemp writes
    // over the X's in place, which is why the buffer must be modifiable.
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                           + QStringLiteral(".update-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

bool UpdateInstallation::isInstallationTree(const QString &folder)
{
    const QFileInfo launcherFile(launcher(folder));
    return hasMarker(folder) && launcherFile.isFile() && launcherFile.isExecutable();
}

bool UpdateInstallation::replace(const QString &prefix, const QString &staged, QString *error)
{
    const QString absolute = QFileInfo(prefix).absoluteFilePath();
    const QString previous = absolute + QLatin1String(kPreviousSuffix);
    // Clears the name for the first rename. What removePrevious() does not recognise stays there,
    // and the swap stops before anything has moved. `error` must not be null.
    removePrevious(absolute);
    if (QFileInfo::exists(previous)) {
        *error = QStringLiteral("%1 is in the way").arg(previous);
        return false;
    }
    // An installation is readable by all, like the one it replaces.
    QFile::setPermissions(staged, QFile::permissions(absolute));
    if (::rename(QFile::encodeName(absolute).constData(), QFile::encodeName(previous).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Between the two renames nothing stands at the prefix. If this one fails, the message is
    // taken before the old tree is moved back, since that call may change errno.
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(absolute).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::rename(QFile::encodeName(previous).constData(), QFile::encodeName(absolute).constData());
        return false;
    }
    return true;
}

void UpdateInstallation::removePrevious(const QString &prefix)
{
    const QString previous = QFileInfo(prefix).absoluteFilePath() + QLatin1String(kPreviousSuffix);
    const QFileInfo info(previous);
    // Only what an update moved aside: a whole installation, never a link.
    if (info.isDir() && !info.isSymLink() && hasMarker(previous))
        QDir(previous).removeRecursively();
}

QString UpdateInstallation::launcher(const QString &prefix)
{
    return prefix + QStringLiteral("/bin/nimbrella");
}

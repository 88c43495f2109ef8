/*
 * Derives the program's folders from the environment, with fallbacks, and accepts a runtime folder
 * only after checking its owner and mode. Paths are worked out anew on each call, except the
 * resources folder, which is found once per process. isolate() redirects applicationSupport() and
 * runtime() together, while preferences() goes on following the environment. The redirections are
 * shared by all threads and guarded by one mutex.
 */
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {
namespace {

QString xdgDir(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value counts as unset, so the result does not depend on the working directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

// Guards the three strings below. It is not recursive, so the functions here release it before
// calling another that locks it.
std::mutex userFolderMutex;
QString userFolderOverride;
// Set once by isolate(): the run's own runtime folder and Application Support.
QString isolatedRuntime;
QString isolatedSupport;

QString userRuntimeFolder()
{
    {
        std::lock_guard lock(userFolderMutex);
        if (!userFolderOverride.isEmpty())
            return userFolderOverride;
    }
    // Uses the effective user id, the one isPrivateFolder() compares with: for id 1000 this is
    // /run/user/1000.
    return QStringLiteral("/run/user/%1").arg(::geteuid());
}

bool isPrivateFolder(const QString &path)
{
    // lstat() does not follow a final symbolic link, so a link to a private folder is refused. Any
    // bit for group or others fails the mode test: 0700 passes, while 0750 leaves 050.
    struct stat info{};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

} // namespace

QString applicationSupport()
{
    {
        std::lock_guard lock(userFolderMutex);
        if (!isolatedSupport.isEmpty())
            return isolatedSupport;
    }
    return xdgDir("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/') + QLatin1String(kBundleIdentifier);
}

QString preferences()
{
    return xdgDir("XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + QLatin1String(kBundleIdentifier);
}

QString runtime()
{
    {
        std::lock_guard lock(userFolderMutex);
        if (!isolatedRuntime.isEmpty())
            return isolatedRuntime;
    }
    return runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"), userRuntimeFolder());
}

// The variable is held to the rule of the fallback folder: in a folder that
// others may write, another user could take the program's lock and socket
// names first (and keep it from starting) or listen in its place.
QString runtime(const QString &variable, const QString &userFolder)
{
    if (QDir::isAbsolutePath(variable) && isPrivateFolder(QDir::cleanPath(variable)))
        return QDir::cleanPath(variable);
    if (QDir::isAbsolutePath(userFolder) && isPrivateFolder(userFolder))
        return QDir::cleanPath(userFolder);
    // Callers must test for the empty string; appending a name to it would give a path at the
    // root.
    return {};
}

QString runtimeNotice()
{
    {
        std::lock_guard lock(userFolderMutex);
        if (!isolatedRuntime.isEmpty())
            return {};
    }
    const QString variable = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString userFolder = userRuntimeFolder();
    const QString chosen = runtime(variable, userFolder);
    if (variable.isEmpty()) {
        if (!chosen.isEmpty())
            return {};
        return QStringLiteral("XDG_RUNTIME_DIR is not set and %1 is not a private folder of this user").arg(userFolder);
    }
    // Compared in cleaned form, as runtime() returns it: "/run/user/1000/" counts as used when
    // "/run/user/1000" was chosen.
    if (chosen == QDir::cleanPath(variable))
        return {};
    const QString notice =
        QStringLiteral("XDG_RUNTIME_DIR (%1) is not used: it is not a folder of this user closed to others").arg(variable);
    return chosen.isEmpty() ? notice + QStringLiteral(", and %1 is not one either").arg(userFolder)
                            : notice + QStringLiteral("; %1 is used instead").arg(chosen);
}

bool isolate(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) || name.contains(QChar(0)))
        return false;
    // Under the user's runtime folder when there is one (gone at logout),
    // else a fresh private folder of the temporary area. Named by a digest
    // of the suite: socket paths inside it must stay short.
    const QString tag = QStringLiteral("nimbrella-self-check.")
        + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    QString root = runtime();
    QString folder;
    if (!root.isEmpty()) {
        folder = root + QLatin1Char('/') + tag;
        const QByteArray path = QFile::encodeName(folder);
        // An existing folder is accepted, so that a later run of the same suite can reuse it. The
        // check that follows refuses a link, another user's folder or one open to others.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!isPrivateFolder(folder))
            return false;
    } else {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + tag + QStringLiteral(".XXXXXX"));
        // mkdtemp() writes the chosen name into the buffer and creates the folder with mode 0700,
        // so each run without a runtime folder gets a new one.
        if (!::mkdtemp(pattern.data()))
            return false;
        folder = QFile::decodeName(pattern);
    }
    const QString support = folder + QStringLiteral("/Application Support");
    const QByteArray supportPath = QFile::encodeName(support);
    if (::mkdir(supportPath.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!isPrivateFolder(support))
        return false;
    // Locked only now because runtime() above takes the same mutex. Both paths are set after both
    // folders have passed, so a failure leaves the earlier paths in force.
    std::lock_guard lock(userFolderMutex);
    isolatedRuntime = folder;
    isolatedSupport = support;
    return true;
}

void setUserRuntimeFolder(const QString &folder)
{
    // Has no effect on runtime() after isolate(), whose folder is returned first.
    std::lock_guard lock(userFolderMutex);
    userFolderOverride = folder;
}

QString resources()
{
    // Evaluated on the first call only; a later change of NIMBRELLA_RESOURCES is not noticed.
    static const QString found = [] {
        const QString fromEnv = qEnvironmentVariable("NIMBRELLA_RESOURCES");
        if (!fromEnv.isEmpty() && QFileInfo(fromEnv).isDir())
            return fromEnv;
        QString exeDir;
        if (QCoreApplication::instance()) {
            exeDir = QCoreApplication::applicationDirPath();
        } else {
            // Before the application object exists, Qt cannot give the program's folder, so the
            // link in /proc is resolved to the binary's real path.
            exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
            exeDir = QFileInfo(exeDir).absolutePath();
        }
        const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../" NIMBRELLA_RESOURCES_INSTALL_DIR));
        if (QFileInfo(installed).isDir())
            return installed;
        // The last resort is returned without a check that it exists.
        return QStringLiteral(NIMBRELLA_RESOURCES_SOURCE_DIR);
    }();
    return found;
}

} // namespace AppPaths

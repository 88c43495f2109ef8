#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {
namespace {

QString xdgDir(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

std::mutex userFolderMutex;
QString userFolderOverride;

QString userRuntimeFolder()
{
    {
        std::lock_guard lock(userFolderMutex);
        if (!userFolderOverride.isEmpty())
            return userFolderOverride;
    }
    return QStringLiteral("/run/user/%1").arg(::geteuid());
}

bool isPrivateFolder(const QString &path)
{
    struct stat info{};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

} // namespace

QString applicationSupport()
{
    return xdgDir("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/') + QLatin1String(kBundleIdentifier);
}

QString preferences()
{
    return xdgDir("XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + QLatin1String(kBundleIdentifier);
}

QString runtime()
{
    return runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"), userRuntimeFolder());
}

QString runtime(const QString &variable, const QString &userFolder)
{
    if (QDir::isAbsolutePath(variable))
        return QDir::cleanPath(variable);
    if (QDir::isAbsolutePath(userFolder) && isPrivateFolder(userFolder))
        return QDir::cleanPath(userFolder);
    return {};
}

void setUserRuntimeFolder(const QString &folder)
{
    std::lock_guard lock(userFolderMutex);
    userFolderOverride = folder;
}

QString resources()
{
    static const QString found = [] {
        const QString fromEnv = qEnvironmentVariable("NIMBRELLA_RESOURCES");
        if (!fromEnv.isEmpty() && QFileInfo(fromEnv).isDir())
            return fromEnv;
        QString exeDir;
        if (QCoreApplication::instance()) {
            exeDir = QCoreApplication::applicationDirPath();
        } else {
            exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
            exeDir = QFileInfo(exeDir).absolutePath();
        }
        const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../" NIMBRELLA_RESOURCES_INSTALL_DIR));
        if (QFileInfo(installed).isDir())
            return installed;
        return QStringLiteral(NIMBRELLA_RESOURCES_SOURCE_DIR);
    }();
    return found;
}

} // namespace AppPaths

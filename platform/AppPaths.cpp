#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace AppPaths {
namespace {

QString xdgDir(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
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
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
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

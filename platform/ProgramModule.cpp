#include "platform/ProgramModule.h"

#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QString>

#include <dlfcn.h>

namespace ProgramModule {
namespace {

// Beside the image holding this code: the application module, or in the
// build tree a test executable, whose modules sit in the build's main
// folder. Never from the environment.
QString pathOf(const char *name)
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&pathOf), &info) == 0 || !info.dli_fname)
        return {};
    const QString image = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
    const QString beside = QFileInfo(image).absolutePath() + u'/' + QString::fromUtf8(name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString buildTree = QStringLiteral(NIMBRELLA_BUILD_FOLDER "/");
    if (image.startsWith(buildTree))
        return buildTree + QStringLiteral("main/") + QString::fromUtf8(name);
    return beside;
}

} // namespace

QFunctionPointer resolve(const char *name, const char *symbol)
{
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    QLibrary library(pathOf(name));
    const QFunctionPointer entry = library.resolve(symbol);
    if (!entry)
        qWarning("Nimbrella: the module %s cannot be loaded or lacks %s: %s", name, symbol,
                 qPrintable(library.errorString()));
    return entry;
}

} // namespace ProgramModule

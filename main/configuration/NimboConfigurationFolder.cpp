/*
 * Finds, reads and deletes the profile files in the connected folder. read() and remove() first
 * turn the bookmark back into a path through resolve(), which looks at the disk anew, then list
 * the top level and filter by file name and file type. read() drops a bad file with a warning and
 * goes on, while remove() stops with an error when anything is in doubt. The bookmark itself is
 * made by bookmark() and looked up under kBookmarkKey; storing it there is left to the caller.
 */
#include "main/configuration/NimboConfigurationFolder.h"

#include "main/configuration/NimboConfigurationError.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Code = NimboConfigurationError::Code;

QString folderErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The profile id a folder entry's name announces, none for any other name.
std::optional<QUuid> profileFileID(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The extension is matched in any letter case and after the last dot, so a name ending in
    // ".nimbrellaconfig.tmp" gives "tmp" and is passed over.
    if (dot < 0 || fileName.mid(dot + 1).toLower() != QLatin1String(NimboConfigurationProfile::kExtension))
        return std::nullopt;
    const QString stem = fileName.left(dot);
    const QUuid id = QUuid::fromString(stem);
    // QUuid also parses the braced form; the length of 36 leaves just the plain one with its
    // hyphens, as braces make 38.
    if (stem.size() != 36 || id.isNull())
        return std::nullopt;
    return id;
}

bool isPlainFile(const QString &path)
{
    // lstat() looks at the entry itself, so a link to a regular file is not a plain file here.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QStringList topLevelNames(const QString &folder)
{
    QDir dir(folder);
    // entryList() gives an empty list for a folder it cannot read, which would pass for a folder
    // without profiles; hence the test first.
    if (!dir.isReadable())
        throw NimboConfigurationError(Code::system, folderErrorText(EACCES));
    // System also lists entries such as broken links and FIFOs, so read() can report them when
    // they bear a profile's name.
    return dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

// The folder is read again at each poll: a file's problem is told once, and
// again only when the file or its problem changes.
void reportSkipped(const QString &path, const QString &why)
{
    static QMutex mutex;
    static QSet<QString> told;
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    // Size and modification time, to the nanosecond, stand for the file's state. The struct starts
    // zeroed, so a file that vanished meanwhile yields zeros in the key rather than stray values.
    const QString seen = QStringLiteral("%1\n%2\n%3.%4\n%5")
                             .arg(path)
                             .arg(qlonglong(info.st_size))
                             .arg(qlonglong(info.st_mtim.tv_sec))
                             .arg(qlonglong(info.st_mtim.tv_nsec))
                             .arg(why);
    {
        QMutexLocker lock(&mutex);
        if (told.contains(seen))
            return;
        told.insert(seen);
    }
    qWarning("Configuration folder: %s skipped: %s", qPrintable(path), qPrintable(why));
}

} // namespace

bool NimboConfigurationFolder::isConnected() const
{
    return m_defaults.value(QLatin1String(kBookmarkKey)).typeId() == QMetaType::QByteArray;
}

QString NimboConfigurationFolder::resolve(const std::optional<QByteArray> &bookmark)
{
    if (!bookmark)
        throw NimboConfigurationError(Code::noSuchFile);
    const QString path = QFile::decodeName(*bookmark);
    if (!path.startsWith(QLatin1Char('/')))
        throw NimboConfigurationError(Code::noSuchFile);
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        throw NimboConfigurationError(Code::system, folderErrorText(errno));
    if (!S_ISDIR(info.st_mode))
        throw NimboConfigurationError(Code::unsupportedScheme);
    return path;
}

NimboConfigurationFolder::Contents NimboConfigurationFolder::read() const
{
    const QVariant stored = m_defaults.value(QLatin1String(kBookmarkKey));
    const QString folder = resolve(stored.typeId() == QMetaType::QByteArray ? std::optional(stored.toByteArray())
                                                                              : std::nullopt);
    Contents contents;
    contents.name = QFileInfo(folder).fileName();
    for (const QString &fileName : topLevelNames(folder)) {
        const std::optional<QUuid> id = profileFileID(fileName);
        if (!id)
            continue;
        const QString path = folder + QLatin1Char('/') + fileName;
        if (!isPlainFile(path)) {
            reportSkipped(path, QStringLiteral("not a plain file (a link, say)"));
            continue;
        }
        // The try sits inside the loop so that one bad file costs only itself.
        try {
            const NimboConfigurationProfile profile = NimboConfigurationProfile::importFile(path);
            if (profile.id == *id)
                contents.profiles << profile;
            else
                reportSkipped(path, QStringLiteral("it holds the profile %1, not the one its name gives")
                                        .arg(profile.id.toString(QUuid::WithoutBraces)));
        } catch (const NimboConfigurationError &error) {
            reportSkipped(path, QStringLiteral("it cannot be read: %1").arg(error.errorDescription()));
        }
    }
    return contents;
}

void NimboConfigurationFolder::remove(const NimboConfigurationProfile &profile, const QByteArray &bookmark) const
{
    const QString folder = resolve(bookmark);
    QStringList matches;
    for (const QString &fileName : topLevelNames(folder)) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (profileFileID(fileName) == profile.id && isPlainFile(path))
            matches << path;
    }
    if (matches.isEmpty())
        throw NimboConfigurationError(Code::profileChanged);
    // Two files can announce one id when their names differ in letter case, on a file system that
    // tells case apart. Neither is deleted then.
    if (matches.size() > 1)
        throw NimboConfigurationError(Code::corruptFile);
    const QString path = matches.first();
    // 1. Another folder may have been connected meanwhile.
    const QVariant current = m_defaults.value(QLatin1String(kBookmarkKey));
    if (current.typeId() != QMetaType::QByteArray || current.toByteArray() != bookmark)
        throw NimboConfigurationError(Code::profileChanged);
    // 2, 3.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // The entry vanished after the listing, so the caller hears that the profile changed
        // rather than a system error.
        if (errno == ENOENT)
            throw NimboConfigurationError(Code::profileChanged);
        throw NimboConfigurationError(Code::system, folderErrorText(errno));
    }
    if (!S_ISREG(info.st_mode))
        throw NimboConfigurationError(Code::corruptFile);
    // 4, 5. Another computer may have rewritten it since it was listed.
    if (!(NimboConfigurationProfile::importFile(path) == profile))
        throw NimboConfigurationError(Code::profileChanged);
    // 6.
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        throw NimboConfigurationError(Code::system, folderErrorText(errno));
}

QByteArray NimboConfigurationFolder::bookmark(const QString &folder)
{
    // Sync folders are often reached through a link (into a cloud drive's
    // mount, say): the link the user picked is followed now, once, and the
    // folder it leads to is what stays connected. A link put in its place
    // later is refused at use, as are links inside it.
    const QByteArray picked = QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    // realpath() allocates the result when given no buffer, so it is copied into the QByteArray
    // and then freed.
    char *real = ::realpath(picked.constData(), nullptr);
    if (!real)
        throw NimboConfigurationError(Code::system, folderErrorText(errno));
    const QByteArray bookmark(real);
    std::free(real);
    // Called for its checks alone: a picked path that leads to a plain file throws
    // unsupportedScheme here, so no bookmark is returned for it.
    resolve(bookmark);
    return bookmark;
}

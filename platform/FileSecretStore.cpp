/*
 * Keeps secrets as files in one folder and reports each outcome as a status. Reading, writing and
 * removing all begin with itemPath, which has pathFor check the names and then sweeps leftovers;
 * an empty path ends the call as failed before any file is touched. AtomicFile moves the data,
 * while owner and mode are checked here.
 */
#include "platform/FileSecretStore.h"

#include "platform/AtomicFile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qsizetype kMaxItemBytes = 64 * 1024;

// A slash would lead into another folder, a leading dot would allow "..", and a null character
// would end the path early in the C calls.
bool safeName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'))
        && !name.contains(QChar(0));
}
} // namespace

FileSecretStore::FileSecretStore(QString folder) : m_folder(std::move(folder)) {}

QString FileSecretStore::pathFor(const QString &service, const QString &account) const
{
    if (!safeName(service) || !safeName(account))
        return {};
    return m_folder + QLatin1Char('/') + service + QLatin1Char('.') + account;
}

QString FileSecretStore::itemPath(const QString &service, const QString &account)
{
    const QString path = pathFor(service, account);
    // A write killed half-way leaves a copy of the secret beside the item:
    // gone the first time the item is used.
    if (!path.isEmpty() && !m_swept.contains(path)) {
        // Recorded before the sweep, so a path is swept once per store object, whatever the sweep
        // achieves.
        m_swept.insert(path);
        AtomicFile::removeStaleTemporaries(path);
    }
    return path;
}

SecretStore::Read FileSecretStore::read(const QString &service, const QString &account)
{
    const QString path = itemPath(service, account);
    if (path.isEmpty())
        return {Status::failed, {}};
    const auto file = AtomicFile::read(path, kMaxItemBytes);
    // Absence without an error is notFound, so a caller can tell a missing secret from an
    // unreadable one.
    if (!file.exists)
        return {file.error.isEmpty() ? Status::notFound : Status::failed, {}};
    if (!file.error.isEmpty() || file.tooLarge)
        return {Status::failed, {}};
    // An item others may read or write is not trusted.
    struct stat info {};
    // Any group or other bit refuses the item: 0640 & 077 leaves 040, while 0600 leaves 0.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != ::getuid() || (info.st_mode & 077))
        return {Status::failed, {}};
    return {Status::ok, file.data};
}

SecretStore::Status FileSecretStore::write(const QString &service, const QString &account, const QByteArray &data)
{
    const QString path = itemPath(service, account);
    if (path.isEmpty() || !AtomicFile::ensureDirectory(m_folder, 0700))
        return Status::failed;
    return AtomicFile::write(path, data, 0600) ? Status::ok : Status::failed;
}

SecretStore::Status FileSecretStore::remove(const QString &service, const QString &account)
{
    const QString path = itemPath(service, account);
    if (path.isEmpty())
        return Status::failed;
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return Status::ok;
    return errno == ENOENT ? Status::notFound : Status::failed;
}

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {

// "<path>.unreadable" and up to this many numbered companions.
constexpr int kAsideCopies = 5;
// mkostemp's "XXXXXX".
constexpr qsizetype kTemporarySuffixLength = 6;

QString errnoText() { return QString::fromLocal8Bit(strerror(errno)); }

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool lockExclusive(int fd, bool tryOnce)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | (tryOnce ? LOCK_NB : 0));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Whether `path` still names the file open on `fd`.
bool namesDescriptor(const QByteArray &path, int fd)
{
    struct stat byName {}, byDescriptor {};
    return ::lstat(path.constData(), &byName) == 0 && ::fstat(fd, &byDescriptor) == 0
           && byName.st_dev == byDescriptor.st_dev && byName.st_ino == byDescriptor.st_ino;
}

void syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool ensureDirectory(const QString &path, int permissions, QString *error)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = absolute.indexOf(QLatin1Char('/'), from);
        const QByteArray prefix = QFile::encodeName(slash < 0 ? absolute : absolute.left(slash));
        // A folder made here is owner-only whatever the umask says.
        if (::mkdir(prefix.constData(), 0700) == 0) {
            ::chmod(prefix.constData(), 0700);
        } else if (errno != EEXIST) {
            if (error)
                *error = QStringLiteral("cannot create folder %1: %2").arg(QFile::decodeName(prefix), errnoText());
            return false;
        }
        if (slash < 0)
            break;
        from = slash + 1;
    }
    if (::chmod(QFile::encodeName(absolute).constData(), mode_t(permissions)) != 0) {
        if (error)
            *error = QStringLiteral("chmod %1: %2").arg(absolute, errnoText());
        return false;
    }
    return true;
}

bool write(const QString &path, const QByteArray &data, int permissions, QString *error)
{
    const QByteArray target = QFile::encodeName(path);
    const auto failed = [error](const char *what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what), errnoText());
        return false;
    };
    // The temporary file is locked while it exists under its own name, so
    // that a start-up sweep never takes it for one a dead writer left. The
    // sweep may remove it before the lock is taken: then try another.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
        temporary = target + ".XXXXXX";
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return failed("mkostemp");
        if (!lockExclusive(fd, false) || !namesDescriptor(temporary, fd)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return failed("temporary file");
    bool ok = ::fchmod(fd, mode_t(permissions)) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    if (!ok)
        failed("write");
    // Renamed while still locked; the lock ends with the descriptor.
    if (ok && ::rename(temporary.constData(), target.constData()) != 0)
        ok = failed("rename");
    if (!ok)
        ::unlink(temporary.constData());
    ::close(fd);
    // The rename lives in the folder: until the folder is synced, a power
    // cut can bring the old file back. The new file is in place either way,
    // so a folder that cannot be synced (some file systems refuse) is no failure.
    if (ok)
        syncFolderOf(path);
    return ok;
}

ReadResult read(const QString &path, qsizetype maxBytes)
{
    ReadResult result;
    // Not blocking: a named pipe or device at the path must not hang the
    // reader; only a regular file is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return result;
        result.exists = true;
        result.error = errno == ELOOP ? QStringLiteral("open: a symbolic link, not followed")
                                      : QStringLiteral("open: %1").arg(errnoText());
        return result;
    }
    result.exists = true;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = QStringLiteral("not a regular file");
        ::close(fd);
        return result;
    }
    // Sized by the file, growing if it grows while read, and never past one
    // byte over the limit (how an oversize file shows). Reserving the limit
    // itself (megabytes) for every small file also moved the allocator's
    // threshold for mapping blocks of their own, so that later blocks up to
    // that size came from the heap, which then stayed large.
    const qsizetype limit = maxBytes + 1;
    QByteArray buffer;
    buffer.resize(qBound<qsizetype>(1, qsizetype(info.st_size) + 1, limit));
    qsizetype got = 0;
    for (;;) {
        if (got == buffer.size()) {
            if (got == limit)
                break;
            buffer.resize(qMin(limit, got * 2));
        }
        const ssize_t n = ::read(fd, buffer.data() + got, size_t(buffer.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = QStringLiteral("read: %1").arg(errnoText());
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (!result.error.isEmpty())
        return result;
    buffer.truncate(got);
    result.tooLarge = got > maxBytes;
    if (!result.tooLarge)
        result.data = buffer;
    return result;
}

QString keepAside(const QString &path, QString *why)
{
    const auto slot = [&path](int copy) {
        QString aside = path + QStringLiteral(".unreadable");
        if (copy > 1)
            aside += QStringLiteral("-%1").arg(copy);
        return QFile::encodeName(aside);
    };
    for (int copy = 1; copy <= kAsideCopies; ++copy) {
        struct stat info {};
        if (::lstat(slot(copy).constData(), &info) == 0 || errno != ENOENT)
            continue;
        if (::rename(QFile::encodeName(path).constData(), slot(copy).constData()) != 0) {
            if (why)
                *why = QStringLiteral("rename: %1").arg(errnoText());
            return {};
        }
        return QFile::decodeName(slot(copy));
    }
    // A copy kept aside is never replaced: what the user may want back
    // stays, and the file stays where it is.
    if (why)
        *why = QStringLiteral("%1 copies are kept aside already").arg(kAsideCopies);
    return {};
}

int removeStaleTemporaries(const QString &path)
{
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QLatin1Char('.');
    const QDir folder = target.absoluteDir();
    int removed = 0;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.size() != prefix.size() + kTemporarySuffixLength || !name.startsWith(prefix)
            || !std::all_of(name.cbegin() + prefix.size(), name.cend(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
            continue;
        const QByteArray candidate = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(candidate.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat info {};
        // Held means a running writer; ours and unheld means its writer died.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && lockExclusive(fd, true)
            && namesDescriptor(candidate, fd) && ::unlink(candidate.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace AtomicFile

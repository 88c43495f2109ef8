#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
}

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

} // namespace

bool ensureDirectory(const QString &path, int permissions, QString *error)
{
    if (!QDir().mkpath(path)) {
        if (error)
            *error = QStringLiteral("cannot create folder %1").arg(path);
        return false;
    }
    if (::chmod(QFile::encodeName(path).constData(), mode_t(permissions)) != 0) {
        if (error)
            *error = errnoText("chmod");
        return false;
    }
    return true;
}

bool write(const QString &path, const QByteArray &data, int permissions, QString *error)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray tmpl = target + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errnoText("mkostemp");
        return false;
    }
    bool ok = ::fchmod(fd, mode_t(permissions)) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    if (!ok && error)
        *error = errnoText("write");
    if (::close(fd) != 0 && ok) {
        ok = false;
        if (error)
            *error = errnoText("close");
    }
    if (ok && ::rename(tmpl.constData(), target.constData()) != 0) {
        ok = false;
        if (error)
            *error = errnoText("rename");
    }
    if (!ok)
        ::unlink(tmpl.constData());
    return ok;
}

ReadResult read(const QString &path, qsizetype maxBytes)
{
    ReadResult result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT)
            result.error = errnoText("open");
        return result;
    }
    result.exists = true;
    QByteArray buffer;
    buffer.resize(maxBytes + 1);
    qsizetype got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, size_t(buffer.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = errnoText("read");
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

QString keepAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".unreadable");
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return {};
    return aside;
}

} // namespace AtomicFile

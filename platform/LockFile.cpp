/*
 * Takes an exclusive flock in the constructor and gives it back in the destructor; on failure the
 * descriptor stays -1 and the error fields say why.
 */
#include "platform/LockFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

LockFile::LockFile(const QString &path, Mode mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_errorCode = errno;
        m_error = QString::fromLocal8Bit(strerror(errno));
        return;
    }
    int rc;
    // A signal may interrupt the wait, so EINTR tries again.
    do {
        rc = ::flock(fd, LOCK_EX | (mode == Mode::TryOnce ? LOCK_NB : 0));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_errorCode = errno;
        // With LOCK_NB, EWOULDBLOCK means another open descriptor holds the lock.
        m_heldElsewhere = errno == EWOULDBLOCK;
        m_error = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        return;
    }
    m_fd = fd;
}

LockFile::~LockFile()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

#pragma once

#include <QString>

// An exclusive advisory lock (flock) on a companion lock file, held for the
// lifetime of the object. Used for read-modify-write of shared files.
class LockFile
{
public:
    enum class Mode { Blocking, TryOnce };

    explicit LockFile(const QString &path, Mode mode = Mode::Blocking);
    ~LockFile();
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    bool isLocked() const { return m_fd >= 0; }
    // Not locked because another holder has it (TryOnce), rather than
    // because the file could not be opened or locked at all.
    bool isHeldElsewhere() const { return m_heldElsewhere; }
    // errno of the failure; 0 when locked.
    int errorCode() const { return m_errorCode; }
    QString error() const { return m_error; }
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_heldElsewhere = false;
    int m_errorCode = 0;
    QString m_error;
};

#pragma once

#include <QMutex>

// Permission for one display's queued hardware writes: the main thread voids
// it, the brightness queue asks it at the last moment before touching the
// hardware.
class NimboWritePermit
{
public:
    explicit NimboWritePermit(quint32 displayID = 0) : id(displayID) {}

    bool isValid() const
    {
        QMutexLocker lock(&m_lock);
        return m_valid;
    }
    void invalidate()
    {
        QMutexLocker lock(&m_lock);
        m_valid = false;
    }

    const quint32 id;

private:
    mutable QMutex m_lock;
    bool m_valid = true;
};

#pragma once

#include "platform/PowerAssertions.h"

#include <QList>
#include <QStringList>

// Assertions kept in memory, for tests to inspect; a refusing fake behaves
// like a system that declines to keep the computer awake.
class FakePowerAssertions : public PowerAssertions
{
public:
    struct Held {
        quint32 id = 0;
        Kind kind = Kind::preventIdleSystemSleep;
        QString name;
        double timeoutSeconds = 0;
    };

    std::optional<quint32> create(Kind kind, const QString &name, double timeoutSeconds) override;
    void release(quint32 id) override;

    void setRefusing(bool refusing) { m_refusing = refusing; }
    // After every change the held assertions are written to `path`, one
    // "<kind> <name>" line each, for a black-box test to read.
    void setHeldFile(const QString &path);
    const QList<Held> &held() const { return m_held; }
    // Every create and release in order, e.g. "create 2", "release 1".
    const QStringList &log() const { return m_log; }

private:
    void writeHeldFile() const;

    bool m_refusing = false;
    QString m_heldFile;
    quint32 m_nextId = 1;
    QList<Held> m_held;
    QStringList m_log;
};

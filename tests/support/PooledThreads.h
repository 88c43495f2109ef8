#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QThread>

#include <map>

// How often the threads of Qt's global pool were started or woken, by
// thread: from the kernel's count of each thread's sleeps.
inline std::map<QString, qint64> pooledThreadSleeps()
{
    std::map<QString, qint64> sleeps;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        if (!text.contains(QLatin1String("Name:\tThread (pooled)")))
            continue;
        const qsizetype at = text.indexOf(QLatin1String("voluntary_ctxt_switches:"));
        sleeps[task] = text.mid(at).section(QLatin1Char(':'), 1, 1).section(QLatin1Char('\n'), 0, 0).trimmed().toLongLong();
    }
    return sleeps;
}

// Whether every thread of the pool waits (its state "S"): on a loaded
// machine a thread that finished its part of a paint can wait for a core
// longer than any fixed pause before it goes back to sleep.
inline bool pooledThreadsAsleep(const std::map<QString, qint64> &threads)
{
    for (const auto &[task, count] : threads) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype end = text.lastIndexOf(')');
        if (end < 0 || end + 2 >= text.size() || text.at(end + 2) != 'S')
            return false;
    }
    return true;
}

// The same, once the pooled threads have gone back to sleep: a thread that
// has just finished its part of a paint sleeps again a moment later.
inline std::map<QString, qint64> settledPooledThreadSleeps()
{
    auto sleeps = pooledThreadSleeps();
    for (int i = 0; i < 1000; ++i) {
        QThread::msleep(10);
        auto again = pooledThreadSleeps();
        if (again == sleeps && pooledThreadsAsleep(again))
            break;
        sleeps = std::move(again);
    }
    return sleeps;
}

inline qint64 pooledThreadWakeups(const std::map<QString, qint64> &before)
{
    qint64 woken = 0;
    for (const auto &[task, count] : pooledThreadSleeps()) {
        const auto earlier = before.find(task);
        woken += earlier == before.end() ? 1 + count : count - earlier->second;
    }
    return woken;
}

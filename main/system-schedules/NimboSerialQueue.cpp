/*
 * Runs queued blocks one at a time on a private single-thread pool and hands work back to the main
 * thread through the application object.
 */
#include "main/system-schedules/NimboSerialQueue.h"

#include <QCoreApplication>
#include <QThread>

NimboSerialQueue::NimboSerialQueue(const QString &label) : m_label(label)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(label);
    m_pool.setThreadPriority(QThread::LowPriority);
}

NimboSerialQueue::~NimboSerialQueue() { m_pool.waitForDone(); }

void NimboSerialQueue::async(std::function<void()> work) { m_pool.start(std::move(work)); }

void NimboSerialQueue::drain()
{
    QObject *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        m_pool.waitForDone();
        return;
    }
    // Short waits of 5 ms alternate with delivering posted calls; one long wait would deadlock
    // with a block inside onMainAndWait.
    while (!m_pool.waitForDone(5))
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
}

void NimboSerialQueue::onMain(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void NimboSerialQueue::onMainAndWait(const std::function<void()> &work)
{
    QObject *app = QCoreApplication::instance();
    // A blocking queued call to the current thread would deadlock, so the work runs directly.
    if (!app || QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

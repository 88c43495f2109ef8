/*
 * Runs jobs one at a time on a single pool thread and posts results to the event loop of the
 * thread that created the queue.
 */
#include "main/displays/NimboBrightnessQueue.h"

#include <QCoreApplication>
#include <QThread>

NimboThreadBrightnessQueue::NimboThreadBrightnessQueue()
{
    m_pool.setMaxThreadCount(1);
    // A negative timeout keeps the idle thread from expiring.
    m_pool.setExpiryTimeout(-1);
    m_pool.setObjectName(QStringLiteral("nimbrella.display-brightness"));
}

NimboThreadBrightnessQueue::~NimboThreadBrightnessQueue()
{
    // A running job may still call deliver(), so wait while m_context exists.
    m_pool.waitForDone();
}

void NimboThreadBrightnessQueue::async(std::function<void()> work)
{
    m_pool.start(std::move(work));
}

void NimboThreadBrightnessQueue::deliver(std::function<void()> work)
{
    QMetaObject::invokeMethod(&m_context, std::move(work), Qt::QueuedConnection);
}

void NimboThreadBrightnessQueue::pause(int milliseconds)
{
    QThread::msleep(ulong(std::max(0, milliseconds)));
}

void NimboThreadBrightnessQueue::waitForDone()
{
    m_pool.waitForDone();
}

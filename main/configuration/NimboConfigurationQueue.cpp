/*
 * Supplies a single low-priority worker thread, so queued jobs run one after another, and lets
 * tests drain it.
 */
#include "main/configuration/NimboConfigurationQueue.h"

QThreadPool &NimboConfigurationQueue::pool()
{
    // Created on first use and never deleted, so no pool destructor runs at exit.
    static QThreadPool *queue = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return *queue;
}

void NimboConfigurationQueue::finishForTesting()
{
    // Waiting comes first, because a job posts its result only when its work has ended.
    pool().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

#pragma once

#include <QString>
#include <QThreadPool>

#include <functional>

// A serial work queue: one worker thread at a time runs the blocks in the
// order they came. Work that reports back hops to the main thread with
// `onMain` (asynchronously) or `onMainAndWait` (the worker waits; never
// call it from the main thread).
class NimboSerialQueue
{
public:
    explicit NimboSerialQueue(const QString &label);
    ~NimboSerialQueue();

    const QString &label() const { return m_label; }
    void async(std::function<void()> work);
    // Waits until every block queued so far has run (tests, shutdown). On
    // the main thread, what the blocks hand to it runs meanwhile, so that a
    // block waiting for the main thread ends too.
    void drain();

    static void onMain(std::function<void()> work);
    static void onMainAndWait(const std::function<void()> &work);

private:
    QString m_label;
    QThreadPool m_pool;
};

#pragma once

#include <QObject>
#include <QThreadPool>

#include <functional>

// The one serial queue on which every brightness and contrast hardware
// transfer runs, and the way results get back to the main thread.
class NimboBrightnessQueue
{
public:
    virtual ~NimboBrightnessQueue() = default;
    // Runs `work` after everything queued before it, off the main thread.
    virtual void async(std::function<void()> work) = 0;
    // Runs `work` on the main thread, also while a menu is open.
    virtual void deliver(std::function<void()> work) = 0;
    // Waits on the queue (between guarded steps).
    virtual void pause(int milliseconds) = 0;
    // Blocks until everything queued so far has run (termination, benchmarks).
    virtual void waitForDone() {}
};

// A worker thread of its own; deliveries are dropped once the queue is gone.
class NimboThreadBrightnessQueue final : public NimboBrightnessQueue
{
public:
    NimboThreadBrightnessQueue();
    ~NimboThreadBrightnessQueue() override;

    void async(std::function<void()> work) override;
    void deliver(std::function<void()> work) override;
    void pause(int milliseconds) override;
    void waitForDone() override;

private:
    QThreadPool m_pool;
    QObject m_context;
};

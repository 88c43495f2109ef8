#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

// On a real display server animations run on real time and a loaded machine
// stretches them: wait for the outcome (up to a generous limit) instead of a
// fixed while. The wait sleeps between looks: a loop that only processes
// events returns at once when none are pending and spins a core that the
// compositor and the program waited for need (on a two-core machine, half of
// it). The tick wakes it often enough to see a change outside the event loop
// (a file, another process) within a few milliseconds.
template<typename Done>
bool waitUntil(Done done, int limitMs = 15000)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the display server and the windows catch up for a while.
inline void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= ms; });
}

#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// On a real display server animations run on real time and a loaded machine
// stretches them: wait for the outcome (up to a generous limit) instead of a
// fixed while.
template<typename Done>
bool waitUntil(Done done, int limitMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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

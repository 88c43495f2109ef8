#pragma once

#include <QObject>

// Holds back system sleep and shutdown for a moment, so that the program can
// finish its clean-up before the computer goes down. The hold is taken at
// start-up; when sleep or shutdown is announced the owner does its work and
// the hold is released; after wake (or a cancelled shutdown) it is taken again.
//
// Work done inside a handler of sleepPending/shutdownPending needs nothing
// more: the hold is released on the next turn of the event loop. A handler
// that must wait for something asynchronous calls deferRelease() and later
// release(). The system bounds the wait in any case (logind's
// InhibitDelayMaxSec), and the hold ends with the process.
class TerminationInhibitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isHeld() const = 0;
    // Why the hold could not be taken; empty while held or being taken.
    virtual QString errorString() const = 0;

    // Keeps the hold past the pending handlers until release().
    void deferRelease();
    // Lets a pending sleep or shutdown go ahead now.
    void release();

signals:
    // The computer is about to sleep / power off or reboot.
    void sleepPending();
    void shutdownPending();

protected:
    enum class Pending { Sleep, Shutdown };
    // Called by the implementation when the system announces or withdraws
    // sleep or shutdown.
    void announce(Pending what);
    void resume();

    virtual void acquireHold() = 0;
    virtual void releaseHold() = 0;

private:
    void releaseUnlessDeferred();

    bool m_pending = false;
    bool m_deferred = false;
};

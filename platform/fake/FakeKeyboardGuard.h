#pragma once

#include "platform/KeyboardGuard.h"

#include <QPointer>
#include <QWindow>

// A keyboard grab that is granted to any visible window while `available`
// (a session without grabs refuses), and counts lock requests.
class FakeKeyboardGuard final : public KeyboardGuard
{
    Q_OBJECT
public:
    using KeyboardGuard::KeyboardGuard;

    bool isAvailable() const override { return available; }
    bool grab(QWindow *window) override
    {
        if (!available || !window || !window->isVisible())
            return false;
        if (refusals > 0) {
            --refusals; // as while another program holds the keyboard
            return false;
        }
        holder = window;
        return true;
    }
    void release() override { holder.clear(); }
    bool isHeld() const override { return holder && holder->isVisible(); }
    void lockSession() override { ++lockRequests; }
    bool focusLossMeansAnotherProgram() const override { return focusLossIsAnotherProgram; }

    bool available = true;
    QPointer<QWindow> holder;
    int lockRequests = 0;
    // The next grabs that fail although the session allows them.
    int refusals = 0;
    // False as on Wayland, where a seat losing its keyboard looks like focus leaving.
    bool focusLossIsAnotherProgram = true;
};

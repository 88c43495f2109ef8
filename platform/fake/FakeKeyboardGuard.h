#pragma once

#include "platform/KeyboardGuard.h"

#include <QKeyEvent>
#include <QPointer>
#include <QSet>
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
    bool isSynthetic(const QKeyEvent &event) const override { return syntheticScanCodes.contains(event.nativeScanCode()); }
    QList<qint64> syntheticKeyMakers() const override { return makers; }
    bool passSyntheticKey(const QKeyEvent &event, std::function<bool()> allowed) override
    {
        passedOn.append({event.nativeScanCode(), event.type() == QEvent::KeyPress});
        stillAllowed = std::move(allowed);
        return true;
    }

    bool available = true;
    QPointer<QWindow> holder;
    int lockRequests = 0;
    // The next grabs that fail although the session allows them.
    int refusals = 0;
    // False as on Wayland, where a seat losing its keyboard looks like focus leaving.
    bool focusLossIsAnotherProgram = true;
    // Keys with these scan codes were made by one of `makers`.
    QSet<quint32> syntheticScanCodes;
    QList<qint64> makers;
    // The synthetic keys sent on (scan code, pressed), and the last condition
    // for letting the later ones through.
    QList<std::pair<quint32, bool>> passedOn;
    std::function<bool()> stillAllowed;
};

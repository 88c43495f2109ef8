#pragma once

#include "platform/KeyboardGuard.h"

#include <QHash>
#include <QKeyEvent>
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
    bool isRefused() const override { return refused; }
    void setRefused(bool on)
    {
        refused = on;
        emit refusalChanged();
    }
    std::optional<qint64> syntheticKeySender(const QKeyEvent &event) const override
    {
        const auto sender = syntheticKeySenders.constFind(event.nativeScanCode());
        return sender == syntheticKeySenders.cend() ? std::nullopt : std::optional<qint64>(*sender);
    }
    bool passSyntheticKey(const QKeyEvent &event) override
    {
        passedOn.append({event.nativeScanCode(), event.type() == QEvent::KeyPress});
        return true;
    }

    bool available = true;
    // As where the user answered the desktop's question with no.
    bool refused = false;
    QPointer<QWindow> holder;
    int lockRequests = 0;
    // The next grabs that fail although the session allows them.
    int refusals = 0;
    // False as on Wayland, where a seat losing its keyboard looks like focus leaving.
    bool focusLossIsAnotherProgram = true;
    // Keys with these scan codes were made by a program of this process group.
    QHash<quint32, qint64> syntheticKeySenders;
    // The synthetic keys sent on (scan code, pressed).
    QList<std::pair<quint32, bool>> passedOn;
};

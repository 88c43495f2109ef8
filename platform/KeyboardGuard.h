#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;
class QWindow;

// Holds the keyboard for one window of the program, so that key presses reach
// no other program while every display is covered. Locking the session stays
// possible: the desktop's own lock keys cannot reach it while the keyboard is
// held, so the program asks the session manager instead.
class KeyboardGuard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether this session lets a program take the keyboard at all.
    virtual bool isAvailable() const = 0;
    // Takes the keyboard for the window (again, when another window held it);
    // true when it is held afterwards.
    virtual bool grab(QWindow *window) = 0;
    virtual void release() = 0;
    virtual bool isHeld() const = 0;
    // Asks the session manager to lock the session; returns at once.
    virtual void lockSession() = 0;
    // Where a screen locker needs the keyboard to itself (X refuses its grab
    // while another client holds one): whether a lock is starting or shows
    // now, so that no grab is taken. screenLockChanged() tells of a change.
    virtual bool yieldsToScreenLock() const { return false; }
    // The session is locking: the keyboard is let go for its locker.
    virtual void yieldToScreenLock() {}
    // Whether the program's windows losing the keyboard means that another
    // program has it; false where the seat losing its keyboard device looks
    // the same to the program.
    virtual bool focusLossMeansAnotherProgram() const { return true; }
    // Whether the user refused the desktop's question to let the program
    // hold its shortcuts back (GNOME asks once and keeps the answer): its
    // shortcuts then act during a protected rest. refusalChanged() tells of
    // a change.
    virtual bool isRefused() const { return false; }

    // Synthetic keys: keys another program made (on X11 with XTEST) rather
    // than keys typed on a keyboard. The process group of the program that
    // made one, as it was when the key was made; none for a key typed on a
    // keyboard or one whose maker is not known.
    virtual std::optional<qint64> syntheticKeySender(const QKeyEvent &event) const
    {
        Q_UNUSED(event);
        return std::nullopt;
    }
    // Sends a synthetic key that reached the held keyboard on to where it was
    // going, while the keyboard stays held. False when the key's destination
    // is the program itself, which then handles it as usual.
    virtual bool passSyntheticKey(const QKeyEvent &event)
    {
        Q_UNUSED(event);
        return false;
    }
    // Whether the synthetic keys of the process group `sender` go where they
    // were going now, as passSyntheticKey sends them. Where set, a platform
    // may send such keys on before the toolkit makes key events of them:
    // filters installed since (an accessibility bridge's) would otherwise
    // see them first, and hand back copies that can no longer be told apart.
    std::function<bool(qint64 sender)> passesSender;
    // Whether any program's synthetic keys may go where they were going now;
    // while not, who made a key matters to no one and need not be waited for.
    std::function<bool()> passesSomeSender;

signals:
    // The keyboard was held and no longer is, though nobody released it.
    void lost();
    void screenLockChanged();
    void refusalChanged();
};

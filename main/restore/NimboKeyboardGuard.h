#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class KeyboardGuard;
class QKeyEvent;
class QWindow;

// Keeps key presses from other programs while every display is covered: the
// platform holds the keyboard for a cover, and every key event then passes
// through here. Only protected combinations pass; a swallowed key's release
// is swallowed too, and a key already held when protection began is let go.
class NimboKeyboardGuard : public QObject, private QAccessible::ActivationObserver
{
    Q_OBJECT
public:
    NimboKeyboardGuard(KeyboardGuard *platform, QObject *parent = nullptr);
    ~NimboKeyboardGuard() override;

    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> allowsShortcut;
    std::function<bool(const QKeyEvent &event)> allowsScriptEvent;
    std::function<void()> onSuppressedKeyDown;
    // A fresh key-down that passes (not its repeats).
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> onPassedKeyDown;
    // The keyboard was lost while active and could not be taken back at once.
    std::function<void()> onHoldLost;

    // Starts (holding the keyboard for `window`) or stops; true when the
    // keyboard is held afterwards.
    bool setActive(bool active, QWindow *window);
    void stop();
    bool isActive() const { return m_active; }

    // True when the event is to be dropped.
    bool filter(const QKeyEvent &event);
    const QSet<quint32> &suppressedKeys() const { return m_suppressedKeys; }
    // Whether a key (its key value) that passed is down now.
    bool isPassedKeyDown(int key) const { return m_passedDown.contains(key); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeBack();
    // Accessibility coming on mid-rest installs the bridge's own key filter,
    // which hands keys to a screen reader and sends copies back without the
    // window system's time: the guard's filter goes ahead of it again.
    void accessibilityActiveChanged(bool active) override;
    void filterFirst();

    KeyboardGuard *m_platform;
    QPointer<QWindow> m_window;
    bool m_active = false;
    bool m_takeBackQueued = false;
    bool m_lossReported = false;
    QSet<quint32> m_suppressedKeys;
    QSet<int> m_passedDown;
};

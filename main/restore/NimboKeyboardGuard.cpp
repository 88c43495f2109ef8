#include "main/restore/NimboKeyboardGuard.h"

#include "platform/KeyboardGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {
// The physical key: a release may carry another key value than its press
// when modifiers changed in between.
quint32 keyIdentity(const QKeyEvent &event)
{
    return event.nativeScanCode() ? event.nativeScanCode() : quint32(event.key()) | 0x80000000u;
}
} // namespace

namespace {
bool isPopup(const QObject *object)
{
    if (object->isWidgetType())
        return static_cast<const QWidget *>(object)->windowType() == Qt::Popup;
    return object->isWindowType() && static_cast<const QWindow *>(object)->type() == Qt::Popup;
}
} // namespace

NimboKeyboardGuard::NimboKeyboardGuard(KeyboardGuard *platform, QObject *parent) : QObject(parent), m_platform(platform)
{
    if (m_platform)
        connect(m_platform, &KeyboardGuard::lost, this, &NimboKeyboardGuard::takeBack, Qt::QueuedConnection);
    QAccessible::installActivationObserver(this);
}

NimboKeyboardGuard::~NimboKeyboardGuard()
{
    QAccessible::removeActivationObserver(this);
    stop();
}

void NimboKeyboardGuard::accessibilityActiveChanged(bool active)
{
    // After the bridge has set itself up, which happens in the same turn.
    if (active && m_active)
        QMetaObject::invokeMethod(this, &NimboKeyboardGuard::filterFirst, Qt::QueuedConnection);
}

void NimboKeyboardGuard::filterFirst()
{
    // Installed again, a filter runs ahead of those installed since.
    if (m_active && qApp)
        qApp->installEventFilter(this);
}

bool NimboKeyboardGuard::setActive(bool active, QWindow *window)
{
    // 1.
    if (!active || !m_platform || !m_platform->isAvailable()) {
        stop();
        return false;
    }
    // 2, 3.
    if (!m_platform->grab(window)) {
        stop();
        return false;
    }
    m_window = window;
    m_lossReported = false;
    m_active = true;
    // Installed again each time, so that it stays ahead of filters installed
    // since (the accessibility bridge's, which hands every key it sees to
    // the screen reader).
    qApp->installEventFilter(this);
    return true;
}

void NimboKeyboardGuard::stop()
{
    if (m_platform)
        m_platform->release();
    if (m_active && qApp)
        qApp->removeEventFilter(this);
    m_active = false;
    m_window.clear();
    m_suppressedKeys.clear();
    m_passedDown.clear();
}

void NimboKeyboardGuard::takeBack()
{
    m_takeBackQueued = false;
    // An open pop-up has the keys meanwhile; its closing brings us back here.
    if (!m_active || QApplication::activePopupWidget())
        return;
    // The window it was held for is gone: its owner chooses another.
    if (!m_window || !m_window->isVisible()) {
        if (onHoldLost)
            onHoldLost();
        return;
    }
    if (m_platform->grab(m_window)) {
        m_lossReported = false;
        return;
    }
    if (!m_lossReported)
        qWarning("Nimbrella: keyboard protection lost the keyboard and cannot take it back yet; trying again");
    m_lossReported = true;
    if (onHoldLost)
        onHoldLost();
}

bool NimboKeyboardGuard::filter(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return false;
    // A script's key goes where it was going: under a grab the platform sends
    // it on; without one it is the program's own.
    if (allowsScriptEvent && allowsScriptEvent(event))
        return m_platform && m_platform->passSyntheticKey(event);
    const quint32 key = keyIdentity(event);
    // Key-up: dropped exactly when its key-down was.
    if (event.type() == QEvent::KeyRelease) {
        if (event.isAutoRepeat())
            return m_suppressedKeys.contains(key);
        m_passedDown.remove(event.key());
        return m_suppressedKeys.remove(key);
    }
    const bool allowed = allowsShortcut && allowsShortcut(event.key(), event.modifiers());
    const bool repeat = event.isAutoRepeat();
    if (m_suppressedKeys.contains(key)) {
        if (!repeat && onSuppressedKeyDown)
            onSuppressedKeyDown();
        return true;
    }
    if (allowed) {
        m_passedDown.insert(event.key());
        if (!repeat && onPassedKeyDown)
            onPassedKeyDown(event.key(), event.modifiers());
        return false;
    }
    // A key held since before protection: its repeats go, its release passes.
    if (repeat)
        return true;
    m_suppressedKeys.insert(key);
    if (onSuppressedKeyDown)
        onSuppressedKeyDown();
    return true;
}

bool NimboKeyboardGuard::eventFilter(QObject *watched, QEvent *event)
{
    // A pop-up of the program takes the keyboard as it opens and gives it to
    // nobody as it closes (one grab per program): take it back once closed.
    // So does the window the keyboard is held for when it hides (the server
    // ends a grab whose window is no longer shown).
    if (event->type() == QEvent::Hide && !m_takeBackQueued && (isPopup(watched) || (m_window && watched == m_window.data()))) {
        m_takeBackQueued = true;
        QMetaObject::invokeMethod(this, &NimboKeyboardGuard::takeBack, Qt::QueuedConnection);
    }
    // Each key event is delivered to the window first and then along its
    // widgets; deciding once, at the window, keeps the bookkeeping right.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType())
        return filter(*static_cast<QKeyEvent *>(event));
    // The override goes to the focus widget before the key press; claiming it
    // keeps the program's own shortcuts from firing on a swallowed key.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!(allowsShortcut && allowsShortcut(key->key(), key->modifiers()))) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

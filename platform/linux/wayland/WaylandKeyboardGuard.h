#pragma once

#include "platform/KeyboardGuard.h"
#include "platform/linux/Logind.h"
#include "platform/linux/wayland/KeyboardShortcutsInhibitor.h"

#include <QWindow>

// Keyboard protection in a Wayland session, where no client may take the
// keyboard from others: the compositor is asked to hold its own key bindings
// back while the cover has the keyboard (keyboard-shortcuts-inhibit).
// Unavailable where the compositor does not offer that.
class WaylandKeyboardGuard final : public KeyboardGuard
{
    Q_OBJECT
public:
    using KeyboardGuard::KeyboardGuard;

    bool isAvailable() const override { return KeyboardShortcutsInhibitor::isOffered(); }
    bool grab(QWindow *window) override { return m_inhibitor.inhibit(window); }
    void release() override { m_inhibitor.release(); }
    bool isHeld() const override { return m_inhibitor.window() && m_inhibitor.window()->isVisible(); }
    void lockSession() override { Logind::lockSession(); }

    // The window asked for, and whether the compositor holds its bindings back now.
    QWindow *window() const { return m_inhibitor.window(); }
    bool isActive() const { return m_inhibitor.isActive(); }

private:
    KeyboardShortcutsInhibitor m_inhibitor;
};

#pragma once

#include <QObject>
#include <QPointer>

class QWindow;
struct zwp_keyboard_shortcuts_inhibit_manager_v1;
struct zwp_keyboard_shortcuts_inhibitor_v1;
struct wl_surface;

// Keeps the compositor's own key bindings (workspace switches, launchers,
// closing windows) from acting while a window has the keyboard, so that keys
// typed on a protected cover reach the cover. Wayland lets no client take the
// keyboard from others: this is the part of keyboard protection a Wayland
// session allows (sway, KWin and mutter offer it).
class KeyboardShortcutsInhibitor : public QObject
{
    Q_OBJECT
public:
    explicit KeyboardShortcutsInhibitor(QObject *parent = nullptr);
    ~KeyboardShortcutsInhibitor() override;

    // Whether the compositor offers keyboard-shortcuts-inhibit.
    static bool isOffered();
    // Asks for the bindings to be held back while `window` (shown) has the
    // keyboard, in place of any window asked before. False where not offered.
    bool inhibit(QWindow *window);
    void release();
    // Whether the compositor holds its bindings back now: it may refuse, and
    // holds them only while the window has the keyboard.
    bool isActive() const { return m_active; }
    QWindow *window() const { return m_window; }

signals:
    void activeChanged(bool active);

private:
    void setActive(bool active);

    zwp_keyboard_shortcuts_inhibit_manager_v1 *m_manager = nullptr;
    zwp_keyboard_shortcuts_inhibitor_v1 *m_inhibitor = nullptr;
    QPointer<QWindow> m_window;
    wl_surface *m_surface = nullptr;
    QMetaObject::Connection m_visibility;
    bool m_active = false;
};

#include "platform/linux/wayland/KeyboardShortcutsInhibitor.h"

#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/WaylandClient.h"

#include <QWindow>

#include <wayland-client.h>

#include "keyboard-shortcuts-inhibit-unstable-v1-client.h"

bool KeyboardShortcutsInhibitor::isOffered()
{
    WaylandClient *client = WaylandClient::instance();
    return client && client->offers("wl_seat") && client->offers(zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name);
}

KeyboardShortcutsInhibitor::KeyboardShortcutsInhibitor(QObject *parent) : QObject(parent)
{
    if (isOffered())
        m_manager = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1 *>(
            WaylandClient::instance()->bind(&zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
}

KeyboardShortcutsInhibitor::~KeyboardShortcutsInhibitor()
{
    release();
    if (m_manager)
        zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(m_manager);
}

bool KeyboardShortcutsInhibitor::inhibit(QWindow *window)
{
    WaylandClient *client = WaylandClient::instance();
    // A window shown in the layer shell has the keyboard through its layer surface.
    LayerShellMirror *mirror = LayerShellMirror::of(window);
    wl_surface *surface = mirror ? mirror->surface() : WaylandClient::surface(window);
    if (!m_manager || !client || !surface || !client->seat())
        return false;
    // A second inhibitor for one surface is a protocol error that ends the
    // connection: keep the one in place.
    if (m_inhibitor && window == m_window && surface == m_surface)
        return true;
    release();
    m_window = window;
    m_surface = surface;
    // Hiding destroys the surface, and the inhibitor with it in effect; the
    // next inhibit() after showing again makes a new one.
    if (mirror)
        m_visibility = connect(mirror, &LayerShellMirror::surfaceChanged, this, &KeyboardShortcutsInhibitor::release);
    else
        m_visibility = connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                release();
        });
    m_inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(m_manager, surface, client->seat());
    static const zwp_keyboard_shortcuts_inhibitor_v1_listener listener = {
        [](void *data, zwp_keyboard_shortcuts_inhibitor_v1 *) { static_cast<KeyboardShortcutsInhibitor *>(data)->setActive(true); },
        [](void *data, zwp_keyboard_shortcuts_inhibitor_v1 *) { static_cast<KeyboardShortcutsInhibitor *>(data)->setActive(false); },
    };
    zwp_keyboard_shortcuts_inhibitor_v1_add_listener(m_inhibitor, &listener, this);
    client->flush();
    return true;
}

void KeyboardShortcutsInhibitor::release()
{
    if (m_inhibitor) {
        // After the window's surface is gone the inhibitor is inert; it is
        // still ours to destroy.
        zwp_keyboard_shortcuts_inhibitor_v1_destroy(m_inhibitor);
        m_inhibitor = nullptr;
        if (WaylandClient *client = WaylandClient::instance())
            client->flush();
    }
    disconnect(m_visibility);
    m_window = nullptr;
    m_surface = nullptr;
    setActive(false);
}

void KeyboardShortcutsInhibitor::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged(active);
}

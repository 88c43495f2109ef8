#include "platform/linux/wayland/ModalDialogPlacement.h"

#include "platform/linux/wayland/WaylandClient.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <wayland-client.h>

#include "gtk-shell-client.h"

namespace {
constexpr char centredProperty[] = "nimbrellaCentredOverParent";
} // namespace

void ModalDialogPlacement::centreOverParent(QWindow *window)
{
    if (window)
        window->setProperty(centredProperty, true);
}

void ModalDialogPlacement::install()
{
    static bool installed = false;
    WaylandClient *client = WaylandClient::instance();
    if (installed || !client || !QCoreApplication::instance() || !client->offers(gtk_shell1_interface.name))
        return;
    auto *shell = static_cast<gtk_shell1 *>(client->bind(&gtk_shell1_interface, 1));
    if (!shell)
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new ModalDialogPlacement(shell, QCoreApplication::instance()));
}

ModalDialogPlacement::ModalDialogPlacement(gtk_shell1 *shell, QObject *parent) : QObject(parent), m_shell(shell) {}

bool ModalDialogPlacement::eventFilter(QObject *watched, QEvent *event)
{
    // Qt gives a window shown again a new surface, which may come at the
    // address of the old one: marked anew whatever its address.
    if (event->type() == QEvent::Hide && watched->isWindowType())
        m_marked.remove(static_cast<QWindow *>(watched));
    // The first exposure comes before the window's first picture, which is
    // when mutter places it.
    if (event->type() != QEvent::Expose || !watched->isWindowType())
        return QObject::eventFilter(watched, event);
    auto *window = static_cast<QWindow *>(watched);
    const bool dialog = window->modality() != Qt::NonModal && window->type() == Qt::Dialog;
    if (!window->transientParent() || (!dialog && !window->property(centredProperty).toBool()))
        return QObject::eventFilter(watched, event);
    wl_surface *surface = WaylandClient::surface(window);
    if (!surface || m_marked.value(window) == surface)
        return QObject::eventFilter(watched, event);
    if (!m_marked.contains(window))
        connect(window, &QObject::destroyed, this, [this, window] { m_marked.remove(window); });
    m_marked.insert(window, surface);
    gtk_surface1 *marker = gtk_shell1_get_gtk_surface(m_shell, surface);
    gtk_surface1_set_modal(marker);
    // Our side only: the mark lasts as long as the surface.
    wl_proxy_destroy(reinterpret_cast<wl_proxy *>(marker));
    WaylandClient::instance()->flush();
    return QObject::eventFilter(watched, event);
}

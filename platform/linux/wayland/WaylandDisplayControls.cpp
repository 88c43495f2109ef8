/*
 * Fills one record of what the session can do: each check that succeeds sets its flag and adds the
 * protocol or service name it rests on to `means`. Display power has several possible sources and
 * needs just one.
 */
#include "platform/linux/wayland/WaylandDisplayControls.h"

#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/WaylandClient.h"
#include "platform/linux/wayland/WlrDisplayModes.h"
#include "platform/linux/wayland/WlrGammaControl.h"

#include <QDBusConnectionInterface>

#include <wayland-client.h>

#include "dpms-client.h"
#include "wlr-output-power-management-unstable-v1-client.h"

namespace WaylandDisplayControls {

DisplayControls offered(const QDBusConnection &sessionBus)
{
    DisplayControls c;
    WaylandClient *client = WaylandClient::instance();
    // Without a Wayland client every protocol counts as not offered.
    auto offers = [client](const char *interface) { return client && client->offers(interface); };
    c.dimming = LayerShellMirror::isOffered();
    if (c.dimming)
        c.means << QStringLiteral("zwlr_layer_shell_v1");
    c.gamma = WlrGammaControl::isOffered();
    if (c.gamma)
        c.means << QStringLiteral("zwlr_gamma_control_manager_v1");
    c.modeList = WlrDisplayModes::isOffered();
    if (c.modeList)
        c.means << QStringLiteral("zwlr_output_manager_v1");
    c.displayPower = false;
    // Both are checked even if the first is found, so `means` names each one present.
    for (const char *interface : {zwlr_output_power_manager_v1_interface.name, org_kde_kwin_dpms_manager_interface.name}) {
        if (offers(interface)) {
            c.displayPower = true;
            c.means << QString::fromLatin1(interface);
        }
    }
    // GNOME's display configuration service has a writable power save mode.
    const QString mutter = QStringLiteral("org.gnome.Mutter.DisplayConfig");
    // The order matters: the bus interface is used only once the connection is known to be up, and
    // a failed query reads as false.
    if (sessionBus.isConnected() && sessionBus.interface() && sessionBus.interface()->isServiceRegistered(mutter).value()) {
        c.displayPower = true;
        c.means << mutter;
    }
    return c;
}

} // namespace WaylandDisplayControls

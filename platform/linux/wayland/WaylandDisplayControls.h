#pragma once

#include "platform/DisplayControls.h"

#include <QDBusConnection>

// Which display controls the running Wayland compositor offers: wlroots
// (sway) its own protocols for gamma, display power and output modes; KWin a
// display power protocol; GNOME display power through its display
// configuration service, no gamma for programs. Dimming needs an overlay
// layer (wlr-layer-shell: sway and KWin).
namespace WaylandDisplayControls {

DisplayControls offered(const QDBusConnection &sessionBus);

} // namespace WaylandDisplayControls

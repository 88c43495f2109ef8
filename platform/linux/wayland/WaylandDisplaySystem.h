#pragma once

#include "platform/linux/QScreenDisplaySystem.h"

// Displays in a Wayland session: identity from the DRM connectors' EDID,
// else the output name, with the same reconnect rules as on X11. A client
// cannot read the screen here; covers are kept above every workspace by an
// overlay-layer copy where the compositor offers wlr-layer-shell.
class WaylandDisplaySystem final : public QScreenDisplaySystem
{
    Q_OBJECT
public:
    explicit WaylandDisplaySystem(QObject *parent = nullptr);
    WaylandDisplaySystem(FactsSource facts, QObject *parent);

    QImage grabDisplay(const DisplayInfo &display) const override;
    void showOnAllWorkspaces(QWindow *window) override;
};

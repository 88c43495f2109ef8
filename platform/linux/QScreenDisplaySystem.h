#pragma once

#include "platform/DisplaySystem.h"

#include <QTimer>

// Displays from Qt's screens, with identity from XRandR (output ids and EDID)
// when the session is X11. Without X11 (offscreen, Wayland) identifiers fall
// back to "display-<n>".
class QScreenDisplaySystem final : public DisplaySystem
{
    Q_OBJECT
public:
    explicit QScreenDisplaySystem(QObject *parent = nullptr);

    QList<DisplayInfo> displays() const override;
    // _NET_WM_DESKTOP 0xFFFFFFFF, set before mapping and asked of the window manager.
    void showOnAllWorkspaces(QWindow *window) override;

private:
    void watchScreen(QScreen *screen);
    void scheduleChange();
    void rebuild();

    QList<DisplayInfo> m_displays;
    QTimer m_coalesce;
};

#pragma once

#include "platform/linux/QScreenDisplaySystem.h"

// Displays in a Wayland session: identity from the DRM connectors' EDID,
// else the output name, with the same reconnect rules as on X11. A client
// cannot read the screen here. Where the compositor offers wlr-layer-shell,
// covers are surfaces of the overlay layer filling their output, and other
// windows kept above every workspace, menus the tray host does not show
// among them, are overlay surfaces of their own size.
class WaylandDisplaySystem final : public QScreenDisplaySystem
{
    Q_OBJECT
public:
    explicit WaylandDisplaySystem(QObject *parent = nullptr);
    WaylandDisplaySystem(FactsSource facts, QObject *parent);

    QImage grabDisplay(const DisplayInfo &display) const override;
    bool tellsPointerEverywhere() const override { return false; }
    void showOnAllWorkspaces(QWindow *window) override;
    void showAsCover(QWindow *window) override;
    void holdKeyboardForCovers(bool hold) override;
    bool giveCoverKeyboard(QWindow *window) override;
    void setPassesPointer(QWindow *window, bool passes, const QRegion &kept) override;
    void showFloating(QWindow *window, FloatingLevel level, bool takesKeys) override;
    void showBeneath(QWindow *window, QWindow *above) override;
    void showAbove(QWindow *window, QWindow *beneath) override;
    bool placesFloatingWindowsItself() const override;
    void popUpMenu(QMenu *menu, QPoint fallback) override;
    void popUpMenuOver(QMenu *menu, QPoint at, QWindow *over) override;
    void placeWindow(QWidget *window, QPoint origin) override;
    std::optional<QRect> shownFrame(const QWidget *window) const override;
};

#include "platform/linux/wayland/WaylandDisplaySystem.h"

#include "platform/linux/DrmConnectors.h"
#include "platform/linux/wayland/LayerShellMirror.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

WaylandDisplaySystem::WaylandDisplaySystem(QObject *parent) : WaylandDisplaySystem([] { return DrmConnectors::facts(); }, parent) {}

WaylandDisplaySystem::WaylandDisplaySystem(FactsSource facts, QObject *parent) : QScreenDisplaySystem(std::move(facts), parent) {}

QImage WaylandDisplaySystem::grabDisplay(const DisplayInfo &) const
{
    // Reading the screen needs the desktop portal's consent each time: a
    // frosted cover is opaque instead.
    return {};
}

void WaylandDisplaySystem::showOnAllWorkspaces(QWindow *window)
{
    if (!window)
        return;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            LayerShellMirror::attach(widget);
            return;
        }
    }
}

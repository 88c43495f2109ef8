#include "platform/linux/wayland/WaylandDisplaySystem.h"

#include "platform/linux/DrmConnectors.h"
#include "platform/linux/wayland/LayerShellMirror.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>

WaylandDisplaySystem::WaylandDisplaySystem(QObject *parent) : WaylandDisplaySystem([] { return DrmConnectors::facts(); }, parent) {}

WaylandDisplaySystem::WaylandDisplaySystem(FactsSource facts, QObject *parent) : QScreenDisplaySystem(std::move(facts), parent) {}

QImage WaylandDisplaySystem::grabDisplay(const DisplayInfo &) const
{
    // Reading the screen needs the desktop portal's consent each time: a
    // frosted cover is opaque instead.
    return {};
}

namespace {

QWidget *widgetOf(const QWindow *window)
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    const auto it = std::find_if(widgets.cbegin(), widgets.cend(), [&](const QWidget *w) { return w->windowHandle() == window; });
    return window && it != widgets.cend() ? *it : nullptr;
}

} // namespace

void WaylandDisplaySystem::showOnAllWorkspaces(QWindow *window)
{
    LayerShellMirror::attach(widgetOf(window));
}

void WaylandDisplaySystem::showFloating(QWindow *window, FloatingLevel level, bool takesKeys)
{
    const auto layer = level == FloatingLevel::aboveWindows ? LayerShellMirror::Layer::top : LayerShellMirror::Layer::overlay;
    if (LayerShellMirror *mirror = LayerShellMirror::attach(widgetOf(window), layer))
        mirror->setKeyboard(takesKeys ? LayerShellMirror::Keyboard::onDemand : LayerShellMirror::Keyboard::none);
}

void WaylandDisplaySystem::showAsCover(QWindow *window)
{
    LayerShellMirror::attach(widgetOf(window), LayerShellMirror::Layer::overlay, true);
}

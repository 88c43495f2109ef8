#include "platform/linux/wayland/WaylandDisplaySystem.h"

#include "platform/linux/DrmConnectors.h"
#include "platform/linux/wayland/ClickThroughToplevel.h"
#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/ModalDialogPlacement.h"
#include "platform/linux/wayland/OutsideClickCatcher.h"
#include "platform/linux/wayland/KWinScripting.h"
#include "platform/linux/wayland/KeyboardHoldSurface.h"
#include "platform/linux/wayland/KWinWindowList.h"
#include "platform/linux/wayland/SwayIpc.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

WaylandDisplaySystem::WaylandDisplaySystem(QObject *parent) : WaylandDisplaySystem([] { return DrmConnectors::facts(); }, parent) {}

namespace {

// A tool tip of a widget on a window shown through a layer surface (a card
// on a cover) would be a pop-up of a window the compositor never saw, and
// never shows: it shows as a sub-surface just above that window's surface.
// Taken before the tip first shows, while it can still stay unmapped.
class ToolTipsAboveLayerSurfaces : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return false;
        auto *tip = static_cast<QWidget *>(watched);
        if (tip->windowType() != Qt::ToolTip || !tip->parentWidget())
            return false;
        QWindow *beneath = tip->parentWidget()->window()->windowHandle();
        if (beneath && LayerShellMirror::of(beneath))
            LayerShellMirror::attachAbove(tip, beneath);
        return false;
    }
};

// KWin's window list, started as the program shows its first window: a
// launch that only hands over to the running copy loads no script in KWin.
class WindowListAtFirstShow : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType()) {
            qApp->removeEventFilter(this);
            KWinWindowList::instance();
            deleteLater();
        }
        return false;
    }
};

} // namespace

WaylandDisplaySystem::WaylandDisplaySystem(FactsSource facts, QObject *parent) : QScreenDisplaySystem(std::move(facts), parent)
{
    if (LayerShellMirror::isOffered())
        qApp->installEventFilter(new ToolTipsAboveLayerSurfaces(this));
    // KWin reports frames as windows map and move: followed from the first.
    if (!SwayIpc::isOffered())
        qApp->installEventFilter(new WindowListAtFirstShow(this));
}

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

// Qt keeps a pop-up it maps itself within its screen, a submenu turning to
// the left of its parent at the screen's right edge; one shown through a
// layer surface it leaves where it asked it to open, past the edge or across
// two outputs. Placed here as Qt would, once its frame is known.
class MenuPlacement : public QObject
{
public:
    explicit MenuPlacement(QMenu *menu) : QObject(menu) { menu->installEventFilter(this); }
    // The menu whose item opened this one; none for the first of a chain.
    QPointer<QMenu> openedFrom;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            keepOnScreen(static_cast<QMenu *>(watched));
        return false;
    }

private:
    void keepOnScreen(QMenu *menu) const
    {
        const QMenu *parent = openedFrom && openedFrom->isVisible() ? openedFrom.data() : nullptr;
        QScreen *screen = QGuiApplication::screenAt(parent ? parent->geometry().center() : menu->pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        QRect frame = menu->geometry();
        if (parent && frame.right() > area.right())
            frame.moveRight(parent->geometry().left() - 1);
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
        if (frame.topLeft() != menu->pos())
            menu->move(frame.topLeft());
    }
};

// Floats a menu above everything, and each of its submenus when its item
// is reached (submenus may be made anew while the menu is open): a window
// of its own would be placed by the compositor, not beside its item.
void floatAboveEverything(QMenu *menu, QMenu *openedFrom)
{
    MenuPlacement *placement = nullptr;
    for (QObject *child : menu->children())
        if (!placement)
            placement = dynamic_cast<MenuPlacement *>(child);
    if (!placement) {
        if (LayerShellMirror *mirror = LayerShellMirror::attach(menu, LayerShellMirror::Layer::overlay))
            mirror->setKeyboard(LayerShellMirror::Keyboard::onDemand);
        placement = new MenuPlacement(menu);
        // Qt tells every menu of the chain of an item reached further down:
        // only the menu holding the item is the parent of its submenu.
        QObject::connect(menu, &QMenu::hovered, menu, [menu](QAction *action) {
            if (QMenu *sub = action->menu(); sub && menu->actions().contains(action))
                floatAboveEverything(sub, menu);
        });
        for (QAction *action : menu->actions())
            if (QMenu *sub = action->menu())
                floatAboveEverything(sub, menu);
    }
    placement->openedFrom = openedFrom;
}

// Keeps a menu, and each submenu as its item is reached, a sub-surface
// just above the window it opened from: a layer surface of its own would
// lie beneath the covers where the compositor stacks the newest surface of
// a layer lowest (sway 1.7), and a window of its own would be tiled or
// placed by the compositor.
void floatOver(QMenu *menu, QWindow *over, QMenu *openedFrom)
{
    MenuPlacement *placement = nullptr;
    for (QObject *child : menu->children())
        if (!placement)
            placement = dynamic_cast<MenuPlacement *>(child);
    if (!placement) {
        placement = new MenuPlacement(menu);
        QObject::connect(menu, &QMenu::hovered, menu, [menu](QAction *action) {
            if (QMenu *sub = action->menu(); sub && menu->actions().contains(action)) {
                menu->winId();
                floatOver(sub, menu->windowHandle(), menu);
            }
        });
    }
    placement->openedFrom = openedFrom;
    LayerShellMirror::attachAbove(menu, over);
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

void WaylandDisplaySystem::showBeneath(QWindow *window, QWindow *above)
{
    if (LayerShellMirror *mirror = LayerShellMirror::of(window)) {
        mirror->placeBeneath(LayerShellMirror::of(above));
        return;
    }
    // Without a layer shell (GNOME) the compositor places both: as a modal
    // dialog of the window beneath, the window above goes over it and stays
    // above it, where it went to the first free place, the corner.
    if (window && above && above != window && placesFloatingWindowsItself()) {
        above->setTransientParent(window);
        ModalDialogPlacement::centreOverParent(above);
    }
}

// A surface of its own would lie beneath the covers where the compositor
// stacks the newest surface of a layer lowest (sway 1.7), and GNOME would
// place it where it likes: a sub-surface of the cover's lies above it everywhere.
void WaylandDisplaySystem::showAbove(QWindow *window, QWindow *beneath)
{
    LayerShellMirror::attachAbove(widgetOf(window), beneath);
}

bool WaylandDisplaySystem::placesFloatingWindowsItself() const { return !LayerShellMirror::isOffered(); }

void WaylandDisplaySystem::showAsCover(QWindow *window)
{
    // Nothing typed during a rest may reach a window beneath the covers: KWin
    // gives a surface that takes keys on demand nothing until it is clicked.
    // A surface made anew asks again.
    if (LayerShellMirror *mirror = LayerShellMirror::attach(widgetOf(window), LayerShellMirror::Layer::overlay, true))
        mirror->setKeyboard(LayerShellMirror::Keyboard::exclusive);
}

void WaylandDisplaySystem::holdKeyboardForCovers(bool hold)
{
    if (hold)
        KeyboardHoldSurface::hold();
    else
        KeyboardHoldSurface::release();
}

bool WaylandDisplaySystem::giveCoverKeyboard(QWindow *window)
{
    // A layer surface may ask for the keyboard again whenever it likes; a
    // window of the compositor's own gets it only with a click or a key.
    if (LayerShellMirror *mirror = LayerShellMirror::of(window)) {
        mirror->takeKeyboard();
        return true;
    }
    return window && QGuiApplication::focusWindow() == window;
}

void WaylandDisplaySystem::setPassesPointer(QWindow *window, bool passes, const QRegion &kept)
{
    if (LayerShellMirror *mirror = LayerShellMirror::of(window))
        mirror->setPassesPointer(passes, kept);
    else
        ClickThroughToplevel::set(window, passes, kept);
}

void WaylandDisplaySystem::popUpMenu(QMenu *menu, QPoint fallback)
{
    menu->ensurePolished();
    if (!LayerShellMirror::isOffered()) {
        // A window of its own, which a tiling compositor would stretch over
        // the workspace unless its size is fixed.
        menu->setFixedSize(menu->sizeHint());
        menu->popup(fallback);
        return;
    }
    floatAboveEverything(menu, nullptr);
    // Opened from another program's bar, the menu has no keyboard of its own
    // on KWin until clicked: it asks for every key while it shows, so that
    // Escape and the arrows reach it. Its submenus get theirs through it.
    if (LayerShellMirror *mirror = LayerShellMirror::attach(menu, LayerShellMirror::Layer::overlay))
        mirror->setKeyboard(LayerShellMirror::Keyboard::exclusive);
    QPointer<QMenu> guard(menu);
    const bool locating = OutsideClickCatcher::locatePointer(menu, [guard, fallback](std::optional<QPoint> pointer) {
        if (guard && !guard->isVisible())
            guard->popup(pointer.value_or(fallback));
    });
    if (!locating)
        menu->popup(fallback);
}

void WaylandDisplaySystem::popUpMenuOver(QMenu *menu, QPoint at, QWindow *over)
{
    menu->ensurePolished();
    if (over)
        floatOver(menu, over, nullptr);
    menu->popup(at);
}

std::optional<QRect> WaylandDisplaySystem::shownFrame(const QWidget *window) const
{
    if (!window || !window->isVisible() || !window->windowHandle())
        return std::nullopt;
    if (SwayIpc::isOffered())
        return SwayIpc::frameOf(window->windowHandle());
    if (const KWinWindowList *list = KWinWindowList::instance())
        return list->frameOf(window->windowHandle()->title());
    // mutter tells a program nothing of where its windows lie.
    return std::nullopt;
}

void WaylandDisplaySystem::placeWindow(QWidget *window, QPoint origin)
{
    // Where Qt reports it, and where it asks to be mapped.
    window->move(origin);
    if (!SwayIpc::isOffered()) {
        if (KWinScripting::isOffered())
            KWinScripting::moveWindow(window->windowHandle() ? window->windowHandle()->title() : window->windowTitle(), origin);
        return;
    }
    const QScreen *screen = QGuiApplication::screenAt(QRect(origin, window->frameGeometry().size()).center());
    if (!screen)
        screen = QGuiApplication::screenAt(origin);
    // Output names are plain (DP-1, HEADLESS-2); any other is not put in a command.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (!screen || !plainName.match(screen->name()).hasMatch())
        return;
    // Only a floating window has a place of its own: a window sway tiled
    // (the history, made during a rest on the covered output's workspace)
    // would otherwise keep the tile's size on the other output.
    // A window of fixed size floats already, at its size.
    const QSize size = window->size();
    const bool fixed = window->minimumSize() == window->maximumSize();
    const QString commands =
        (fixed ? QStringLiteral("floating enable, ") : QStringLiteral("floating enable, resize set %1 %2, ").arg(size.width()).arg(size.height()))
        + QStringLiteral("move container to output %1").arg(screen->name());
    const QString position = QStringLiteral("move absolute position %1 %2").arg(origin.x()).arg(origin.y());
    // sway knows the window once it has mapped it, some frames after Qt
    // shows it: asked again for a while.
    QPointer<QWidget> guard(window);
    // The last place asked for wins.
    const QLatin1String name("placeWindow");
    for (QTimer *earlier : window->findChildren<QTimer *>(name, Qt::FindDirectChildrenOnly))
        earlier->deleteLater();
    auto *retry = new QTimer(window);
    retry->setObjectName(name);
    retry->setInterval(50);
    const auto attempt = [guard, retry, commands, position, attempts = 0]() mutable {
        const std::optional<qint64> node =
            guard && guard->isVisible() && guard->windowHandle() ? SwayIpc::nodeOf(guard->windowHandle()) : std::nullopt;
        if (node) {
            SwayIpc::runOn(*node, commands);
            SwayIpc::runOn(*node, position);
        }
        if (node || ++attempts >= 60)
            retry->deleteLater();
    };
    QObject::connect(retry, &QTimer::timeout, retry, attempt);
    retry->start();
}

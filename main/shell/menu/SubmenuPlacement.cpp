/*
 * An event filter on the application catches a QMenu at its show event, looks among the top-level
 * widgets for the visible menu whose active item opens it, and moves it before it appears. The
 * position comes from a static function that works on plain rectangles alone. A larger size can be
 * stored on the menu as a dynamic property; it is read at the show event, so it has to be set
 * before the menu opens.
 */
#include "main/shell/menu/SubmenuPlacement.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QScreen>

#include <algorithm>

namespace {

const char *const kReservedSize = "nimboReservedSize";

// The visible menu whose open item leads to `menu`.
QMenu *parentMenu(const QMenu *menu)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *candidate = qobject_cast<QMenu *>(widget);
        if (candidate && candidate != menu && candidate->isVisible() && candidate->activeAction()
            && candidate->activeAction()->menu() == menu)
            return candidate;
    }
    return nullptr;
}

} // namespace

void SubmenuPlacement::install()
{
    static SubmenuPlacement *placement = nullptr;
    if (placement || !qApp)
        return;
    placement = new SubmenuPlacement(qApp);
    qApp->installEventFilter(placement);
}

void SubmenuPlacement::reserve(QMenu *menu, QSize size)
{
    if (menu)
        menu->setProperty(kReservedSize, size);
}

QRect SubmenuPlacement::place(const QRect &parent, const QRect &item, QSize size, const QRect &screen, bool leftwards)
{
    // QRect::right() is the last pixel inside, hence the + 1 here and below. A parent at x 100,
    // 200 wide, has right() 299, so the submenu starts at 300.
    const int right = parent.right() + 1;
    const int left = parent.left() - size.width();
    const bool fitsRight = right + size.width() <= screen.right() + 1;
    const bool fitsLeft = left >= screen.left();
    int x;
    if (leftwards)
        x = fitsLeft ? left : fitsRight ? right : screen.left();
    else
        x = fitsRight ? right : fitsLeft ? left : screen.right() + 1 - size.width();
    x = std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
    // An item at y 900 with a submenu 300 high on a screen ending at 1079 gives 780. The top is
    // clamped last, so a submenu taller than the screen keeps its first lines in view.
    int y = std::min(item.top(), screen.bottom() + 1 - size.height());
    y = std::max(y, screen.top());
    return {QPoint(x, y), size};
}

bool SubmenuPlacement::eventFilter(QObject *watched, QEvent *event)
{
    // Shown, not yet mapped: moving now places it before it appears.
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *menu = qobject_cast<QMenu *>(watched);
    QMenu *parent = menu ? parentMenu(menu) : nullptr;
    if (!parent)
        return false;
    QScreen *screen = parent->screen();
    if (!screen)
        return false;
    const QRect parentFrame = parent->geometry();
    const QRect item(parent->mapToGlobal(parent->actionGeometry(parent->activeAction()).topLeft()),
                     parent->actionGeometry(parent->activeAction()).size());
    // The side the parent went: left of its own parent, if it has one.
    const QMenu *grandparent = parentMenu(parent);
    const bool leftwards = grandparent && parentFrame.center().x() < grandparent->geometry().center().x();
    // Without a reserved size the property converts to an invalid QSize of -1 by -1, and the
    // menu's own size stands.
    const QSize size = menu->size().expandedTo(menu->property(kReservedSize).toSize());
    const QRect frame = place(parentFrame, item, size, screen->availableGeometry(), leftwards);
    if (frame.topLeft() != menu->pos())
        menu->move(frame.topLeft());
    return false;
}

#include "main/shell/menu/MenuKeyboardFocus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

bool choosable(const QAction *action)
{
    return action && action->isVisible() && action->isEnabled() && !action->isSeparator();
}

void choose(QMenu *menu, QAction *preferred)
{
    if (!menu->isVisible() || menu->activeAction())
        return;
    QAction *item = choosable(preferred) && menu->actions().contains(preferred) ? preferred : nullptr;
    for (QAction *action : menu->actions())
        if (!item && choosable(action))
            item = action;
    if (item)
        menu->setActiveAction(item);
}

} // namespace

namespace MenuKeyboardFocus {

void chooseItemWhenShown(QMenu *menu, QAction *preferred)
{
    if (!menu)
        return;
    QPointer<QAction> wanted(preferred);
    // Qt resets the current item as it pops a menu up, and exec() shows the
    // menu only inside its own loop: the choice waits for the next pass.
    const auto later = [menu, wanted] {
        QTimer::singleShot(0, menu, [menu, wanted] { choose(menu, wanted); });
    };
    if (menu->isVisible())
        later();
    else
        QObject::connect(menu, &QMenu::aboutToShow, menu, later, Qt::SingleShotConnection);
}

QAction *checkedItem(const QMenu *menu)
{
    for (QAction *action : menu->actions())
        if (choosable(action) && action->isChecked())
            return action;
    return nullptr;
}

} // namespace MenuKeyboardFocus

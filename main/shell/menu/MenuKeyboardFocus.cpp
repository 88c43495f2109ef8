#include "main/shell/menu/MenuKeyboardFocus.h"

#include <QAction>
#include <QEvent>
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

// Makes the choice before the menu takes its first key, should that key be
// handled ahead of the queued pass (keys typed at once, a busy machine): an
// arrow would otherwise start from no item, and Return choose another.
class ChoiceBeforeFirstKey : public QObject
{
public:
    ChoiceBeforeFirstKey(QMenu *menu, QAction *preferred)
        : QObject(menu)
        , m_menu(menu)
        , m_preferred(preferred)
    {
        menu->installEventFilter(this);
    }

    void chooseNow()
    {
        if (m_done)
            return;
        choose(m_menu, m_preferred);
        finish();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_menu && !m_done) {
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
                chooseNow();
            else if (event->type() == QEvent::Hide)
                finish();
        }
        return false;
    }

private:
    void finish()
    {
        m_done = true;
        deleteLater();
    }

    QMenu *m_menu;
    QPointer<QAction> m_preferred;
    bool m_done = false;
};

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
        QPointer<ChoiceBeforeFirstKey> choice = new ChoiceBeforeFirstKey(menu, wanted);
        QTimer::singleShot(0, menu, [choice] {
            if (choice)
                choice->chooseNow();
        });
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

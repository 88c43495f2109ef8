#pragma once

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QObject>

// What a tray host is told of a menu and its submenus: each row added,
// taken away or changed is a message of dbusmenu's (LayoutUpdated,
// ItemsPropertiesUpdated).
class MenuRowChanges : public QObject
{
public:
    // The menu and the submenus it has now.
    void watch(QMenu *menu)
    {
        menu->installEventFilter(this);
        for (QAction *row : menu->actions())
            if (row->menu())
                watch(row->menu());
    }
    int added = 0;
    int removed = 0;
    int changed = 0;

    // Every row of a menu and its submenus, depth first.
    static QList<QAction *> everyRow(const QMenu *menu)
    {
        QList<QAction *> rows;
        for (QAction *row : menu->actions()) {
            rows << row;
            if (row->menu())
                rows << everyRow(row->menu());
        }
        return rows;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        added += event->type() == QEvent::ActionAdded;
        removed += event->type() == QEvent::ActionRemoved;
        changed += event->type() == QEvent::ActionChanged;
        return false;
    }
};

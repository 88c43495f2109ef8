/*
 * Adds the given actions to each ordinary window, dialog or sheet as it gains focus, so that their
 * keys work there, until the owner is destroyed.
 */
#include "main/shell/ApplicationMenuShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace ApplicationMenuShortcuts {

namespace {

bool takesMenuKeys(const QWidget *window)
{
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet: return true;
    default: return false;
    }
}

QWidget *widgetOf(const QWindow *window)
{
    if (!window)
        return nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window)
            return widget;
    return nullptr;
}

} // namespace

void install(const QList<QAction *> &actions, QObject *owner)
{
    // Guarded pointers, since the lambda may outlive an action: a deleted one reads as null and is
    // skipped.
    QList<QPointer<QAction>> held;
    for (QAction *action : actions)
        held.append(action);
    auto lend = [held](QWindow *active) {
        QWidget *window = widgetOf(active);
        if (!window || !takesMenuKeys(window))
            return;
        for (QAction *action : held)
            if (action && !window->actions().contains(action))
                window->addAction(action);
    };
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, owner, lend);
    // The signal reports later changes only, so the window that already has the focus is served
    // here.
    lend(QGuiApplication::focusWindow());
}

} // namespace ApplicationMenuShortcuts

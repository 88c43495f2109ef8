#include "main/restore/OpeningClickGuard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

#include <algorithm>

OpeningClickGuard::OpeningClickGuard(QObject *parent) : QObject(parent) { m_opened.start(); }

void OpeningClickGuard::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    // A real press gives the focus before any filter sees it: the dropped
    // press would still take the keyboard from the prompt's field, and
    // typing would go nowhere. Tab still reaches the widget meanwhile.
    const Qt::FocusPolicy policy = widget->focusPolicy();
    if ((policy & Qt::ClickFocus) != Qt::ClickFocus)
        return;
    widget->setFocusPolicy((policy & Qt::TabFocus) == Qt::TabFocus ? Qt::TabFocus : Qt::NoFocus);
    const qint64 left = QGuiApplication::styleHints()->mouseDoubleClickInterval() - m_opened.elapsed();
    QTimer::singleShot(int(std::max<qint64>(left, 0)), this, [widget = QPointer<QWidget>(widget), policy] {
        if (widget)
            widget->setFocusPolicy(policy);
    });
}

bool OpeningClickGuard::isHolding() const
{
    return m_opened.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool OpeningClickGuard::eventFilter(QObject *watched, QEvent *event)
{
    // A release alone does nothing to a button that was never pressed.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) && isHolding())
        return true;
    return QObject::eventFilter(watched, event);
}

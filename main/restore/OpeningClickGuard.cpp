#include "main/restore/OpeningClickGuard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>

OpeningClickGuard::OpeningClickGuard(QObject *parent) : QObject(parent) { m_opened.start(); }

void OpeningClickGuard::watch(QWidget *widget) { widget->installEventFilter(this); }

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

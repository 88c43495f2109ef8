#include "main/restore/PointerMotionWatch.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>

PointerMotionWatch::PointerMotionWatch(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

PointerMotionWatch::~PointerMotionWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool PointerMotionWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Each event reaches the window first and then the widget under the
    // pointer: the window's copy alone counts, and it comes whether or not
    // any widget tracks the mouse.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        emit moved(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        break;
    case QEvent::Enter:
        emit moved(static_cast<QEnterEvent *>(event)->globalPosition().toPoint());
        break;
    case QEvent::Leave:
        emit left();
        break;
    default:
        break;
    }
    return false;
}

#include "main/restore/OpeningClickGuard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

#include <algorithm>

namespace {
int doubleClickMs() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }
} // namespace

OpeningClickGuard::OpeningClickGuard(QObject *parent) : QObject(parent)
{
    m_opened.start();
    m_focusBack.setSingleShot(true);
    connect(&m_focusBack, &QTimer::timeout, this, [this] {
        for (const Watched &watched : std::as_const(m_watched))
            if (watched.widget)
                watched.widget->setFocusPolicy(watched.policy);
        m_watched.clear();
    });
}

void OpeningClickGuard::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    // A real press gives the focus before any filter sees it: the dropped
    // press would still take the keyboard from the prompt's field, and
    // typing would go nowhere. Tab still reaches the widget meanwhile.
    const Qt::FocusPolicy policy = widget->focusPolicy();
    if ((policy & Qt::ClickFocus) != Qt::ClickFocus)
        return;
    m_watched.append({widget, policy});
    widget->setFocusPolicy((policy & Qt::TabFocus) == Qt::TabFocus ? Qt::TabFocus : Qt::NoFocus);
    holdFocus(doubleClickMs());
}

void OpeningClickGuard::holdAt(QWidget *window, const QRect &spot)
{
    m_spotWindow = window;
    m_spot = spot;
    holdFocus(spotHoldMs());
}

int OpeningClickGuard::spotHoldMs() { return std::max(1000, 2 * doubleClickMs()); }

void OpeningClickGuard::holdFocus(int ms)
{
    const qint64 left = std::max<qint64>(ms - m_opened.elapsed(), 0);
    if (!m_focusBack.isActive() || left > m_focusBack.remainingTime())
        m_focusBack.start(int(left));
}

bool OpeningClickGuard::isHolding() const { return m_opened.elapsed() < doubleClickMs(); }

bool OpeningClickGuard::eventFilter(QObject *watched, QEvent *event)
{
    // A release alone does nothing to a button that was never pressed.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return QObject::eventFilter(watched, event);
    if (isHolding())
        return true;
    const auto *widget = static_cast<QWidget *>(watched);
    const auto *press = static_cast<QMouseEvent *>(event);
    const bool onSpot = m_spotWindow && widget->window() == m_spotWindow
        && m_spot.contains(widget->mapTo(m_spotWindow, press->position().toPoint()));
    if (onSpot && m_opened.elapsed() < spotHoldMs())
        return true;
    return QObject::eventFilter(watched, event);
}

#include "main/shell/WindowScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

bool isFitted(const QWidget *widget)
{
    if (!widget->isWindow() || widget->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

} // namespace

void WindowScreenFit::install()
{
    static WindowScreenFit *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new WindowScreenFit(qApp);
    qApp->installEventFilter(filter);
}

void WindowScreenFit::fit(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The title bar and borders are known once the window was mapped.
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QSize room = area.size().shrunkBy(frame);
    if (room.isEmpty())
        return;
    const bool tooLarge = window->minimumWidth() > room.width() || window->minimumHeight() > room.height()
                          || window->width() > room.width() || window->height() > room.height();
    // A Wayland compositor that draws the title bar itself tells the window
    // nothing of it: a window too large there keeps no fixed size, so that
    // the compositor fits it, title bar included (a tiling one in a tile).
    if (tooLarge && frame.isNull() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window->setMinimumSize(0, 0);
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    if (window->maximumWidth() > room.width() || window->maximumHeight() > room.height())
        window->setMaximumSize(window->maximumSize().boundedTo(room));
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    // The frame's corner is the window's position.
    const QSize outer = window->size().grownBy(frame);
    const QPoint at(std::max(area.left(), std::min(window->x(), area.left() + area.width() - outer.width())),
                    std::max(area.top(), std::min(window->y(), area.top() + area.height() - outer.height())));
    if (at != window->pos())
        window->move(at);
}

bool WindowScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (isFitted(widget)) {
            fit(widget);
            // Again once the window manager has framed it and it shows: only
            // then are the title bar's measures known.
            if (QWindow *window = widget->windowHandle())
                m_framing.insert(window, widget);
        }
    } else if (event->type() == QEvent::Expose && watched->isWindowType()) {
        auto *window = static_cast<QWindow *>(watched);
        const auto it = m_framing.constFind(window);
        if (it != m_framing.constEnd() && window->isExposed()) {
            const QPointer<QWidget> widget = *it;
            m_framing.remove(window);
            if (widget)
                QTimer::singleShot(0, widget, [widget] {
                    if (widget && widget->isVisible())
                        fit(widget);
                });
        }
    }
    return QObject::eventFilter(watched, event);
}

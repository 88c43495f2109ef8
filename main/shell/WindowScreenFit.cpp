#include "main/shell/WindowScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <algorithm>

namespace {

// The size a fixed-size window was given by its owner, before any screen
// made it smaller: it comes back where there is room again.
constexpr const char *kNaturalSize = "windowScreenFitNaturalSize";

std::function<QRect(const QScreen *)> &areaOfScreen()
{
    static std::function<QRect(const QScreen *)> area;
    return area;
}

// A title bar the compositor draws (sway, KWin) is known to no client; this
// is as tall as theirs with the usual fonts.
constexpr int kCompositorTitleBar = 32;
constexpr int kCompositorBorder = 4;

bool isFitted(const QWidget *widget)
{
    if (!widget->isWindow() || widget->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// The room a window's content has on `area` with the frame `frame`.
QSize contentRoom(const QRect &area, const QMargins &frame)
{
    if (!frame.isNull() || !onWayland())
        return area.size().shrunkBy(frame);
    // sway centres a floating window's content, not its frame: the title bar
    // needs as much room below the window as above it.
    return area.size().shrunkBy(QMargins(kCompositorBorder, 2 * kCompositorTitleBar, kCompositorBorder, 0));
}

} // namespace

void WindowScreenFit::install()
{
    static WindowScreenFit *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new WindowScreenFit(qApp);
    qApp->installEventFilter(filter);
    // A screen whose scale or mode changes takes its open windows along.
    const auto watch = [](QScreen *screen) {
        QObject::connect(screen, &QScreen::availableGeometryChanged, filter, [screen] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && isFitted(widget) && widget->screen() == screen)
                    refit(widget);
        });
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, filter, watch);
}

void WindowScreenFit::useAreas(std::function<QRect(const QScreen *)> area)
{
    areaOfScreen() = std::move(area);
}

QRect WindowScreenFit::availableArea(const QScreen *screen)
{
    return areaOfScreen() ? areaOfScreen()(screen) : screen->availableGeometry();
}

void WindowScreenFit::fit(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = availableArea(screen);
    // The title bar and borders are known once the window was mapped.
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QSize room = contentRoom(area, frame);
    if (room.isEmpty())
        return;
    // A window of fixed size stays fixed, only smaller, and comes back to its
    // size where there is room again: a tiling compositor (sway) floats a
    // window of fixed size at that size and tiles any other.
    const bool isFixed = window->minimumSize() == window->maximumSize();
    if (!window->property(kNaturalSize).isValid() && isFixed
        && (window->width() > room.width() || window->height() > room.height()))
        window->setProperty(kNaturalSize, window->maximumSize());
    if (const QVariant natural = window->property(kNaturalSize); natural.isValid()) {
        const QSize fitted = natural.toSize().boundedTo(room);
        if (fitted == natural.toSize())
            window->setProperty(kNaturalSize, QVariant());
        if (fitted != window->minimumSize() || fitted != window->maximumSize())
            window->setFixedSize(fitted);
    } else {
        if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
            window->setMinimumSize(window->minimumSize().boundedTo(room));
        if (window->maximumWidth() > room.width() || window->maximumHeight() > room.height())
            window->setMaximumSize(window->maximumSize().boundedTo(room));
        if (window->width() > room.width() || window->height() > room.height())
            window->resize(window->size().boundedTo(room));
    }
    // The frame's corner is the window's position.
    const QSize outer = window->size().grownBy(frame);
    const QPoint at(std::max(area.left(), std::min(window->x(), area.left() + area.width() - outer.width())),
                    std::max(area.top(), std::min(window->y(), area.top() + area.height() - outer.height())));
    if (at != window->pos())
        window->move(at);
}

void WindowScreenFit::refit(QWidget *window)
{
    fit(window);
    // No Wayland client places its window: mapped anew, it is placed by the
    // compositor on the output as it is now (sway leaves a floating window
    // where it was, off an output that shrank with a larger scale).
    if (onWayland())
        if (QPlatformWindow *mapped = window->windowHandle() ? window->windowHandle()->handle() : nullptr) {
            mapped->setVisible(false);
            mapped->setVisible(true);
        }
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

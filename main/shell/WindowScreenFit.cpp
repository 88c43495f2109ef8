#include "main/shell/WindowScreenFit.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <algorithm>
#include <optional>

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

// A dialog with no parent and no place of its own, which Qt centres on the
// pointer's monitor.
bool isCentredByQt(const QWidget *widget)
{
    const auto *dialog = qobject_cast<const QDialog *>(widget);
    return dialog && !dialog->parentWidget() && !dialog->testAttribute(Qt::WA_Moved) && dialog->windowHandle()
           && !dialog->windowHandle()->transientParent();
}

// A dialog without a parent centres itself on the pointer's monitor, but a
// message box measures its text (and its width) on the screen it was made on
// first: moved to its monitor before that, it is centred for the size it keeps.
void putOnPointersScreen(QDialog *dialog)
{
    if (!isCentredByQt(dialog) || QGuiApplication::screens().size() < 2)
        return;
    QWindow *window = dialog->windowHandle();
    if (QScreen *pointer = QGuiApplication::screenAt(QCursor::pos()); pointer && pointer != window->screen())
        window->setScreen(pointer);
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

QRect WindowScreenFit::frameOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && handle->handle() ? handle->frameGeometry() : window->frameGeometry();
}

void WindowScreenFit::fit(QWidget *window)
{
    shrink(window);
    place(window);
}

void WindowScreenFit::shrink(QWidget *window)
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
}

void WindowScreenFit::place(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = availableArea(screen);
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    // The frame's corner is the window's position.
    const QSize outer = window->size().grownBy(frame);
    const QPoint at(std::max(area.left(), std::min(window->x(), area.left() + area.width() - outer.width())),
                    std::max(area.top(), std::min(window->y(), area.top() + area.height() - outer.height())));
    if (at == window->pos())
        return;
    // Kept inside, the window still has no place of its own: a dialog shown
    // again centres itself anew.
    const bool placedByOwner = window->testAttribute(Qt::WA_Moved);
    window->move(at);
    window->setAttribute(Qt::WA_Moved, placedByOwner);
}

void WindowScreenFit::centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = availableArea(screen);
    const QRect frame = frameOf(window);
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    window->setAttribute(Qt::WA_Moved, false);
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
            // Only the size here: this runs before the widget's own show
            // event, where a dialog without a place of its own centres itself
            // on its parent or the pointer's monitor; a move now would take
            // that place from it (and pin it below a panel, in the corner).
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                putOnPointersScreen(dialog);
            shrink(widget);
            // Again once the window manager has framed it and it shows: only
            // then are the title bar's measures known.
            if (QWindow *window = widget->windowHandle())
                m_framing.insert(window, widget);
        }
    } else if (event->type() == QEvent::Show && watched->isWindowType()) {
        // The widget's show event has run and the window is not mapped yet:
        // where its owner put it is kept, only inside the screen's room.
        auto *window = static_cast<QWindow *>(watched);
        if (const QPointer<QWidget> widget = m_framing.value(window)) {
            place(widget);
            if (isCentredByQt(widget))
                m_centred.insert(window, {widget->size(), widget->screen()});
        }
    } else if (event->type() == QEvent::Hide && watched->isWindowType()) {
        // Hidden before it was exposed: what was noted for it must not pass to
        // a later window that Qt makes at the same address.
        auto *window = static_cast<QWindow *>(watched);
        m_framing.remove(window);
        m_centred.remove(window);
    } else if (event->type() == QEvent::Expose && watched->isWindowType()) {
        auto *window = static_cast<QWindow *>(watched);
        const auto it = m_framing.constFind(window);
        if (it != m_framing.constEnd() && window->isExposed()) {
            const QPointer<QWidget> widget = *it;
            m_framing.remove(window);
            const std::optional<Centred> centredFor =
                m_centred.contains(window) ? std::optional(m_centred.take(window)) : std::nullopt;
            if (widget)
                QTimer::singleShot(0, widget, [widget, centredFor] {
                    if (!widget || !widget->isVisible())
                        return;
                    // Qt may still place the window by the scale of the
                    // screen it came from (it moved to the pointer's
                    // monitor as it was shown): then its frame seems off
                    // that monitor, and keeping it inside would pin it to the
                    // edge. A message box may also measure its text again
                    // once shown. Either way it is centred again, on the
                    // monitor Qt chose: until the window manager's first
                    // report of the frame, Qt may take the window to lie on
                    // another, and a window manager that placed the window
                    // itself may have put it there.
                    if (centredFor && centredFor->screen
                        && (centredFor->size != widget->size()
                            || !centredFor->screen->geometry().intersects(frameOf(widget)))) {
                        widget->windowHandle()->setScreen(centredFor->screen);
                        centreOnScreen(widget);
                    }
                    fit(widget);
                });
        }
    }
    return QObject::eventFilter(watched, event);
}

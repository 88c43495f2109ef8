/*
 * Drives a widget without a user and measures what it draws. Events go straight to the widget,
 * settle() lets posted work such as repaints run, and PaintCounter records the paints that follow.
 * render() and inkPixels() belong together: one draws on a transparent image, the other counts
 * pixels by their alpha.
 */
#pragma once

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

// Counts paint events delivered to one widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;
    QRegion lastRegion;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            lastRegion = static_cast<QPaintEvent *>(event)->region();
        }
        // False passes the event on, so the widget still paints.
        return false;
    }
};

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

inline void sendMouse(QWidget *w, QEvent::Type type, QPointF at)
{
    // Qt reports the buttons still held after the event, so a release has none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

inline bool sendKey(QWidget *w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
}

inline QImage render(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps unpainted areas transparent; a filled background
    // would count as ink.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline int inkPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                ++n;
    return n;
}

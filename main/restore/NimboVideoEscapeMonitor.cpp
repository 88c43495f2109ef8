/*
 * Filters the key events of the whole application and hands a plain Escape to the callback, whose
 * answer decides whether the event stops here.
 */
#include "main/restore/NimboVideoEscapeMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

NimboVideoEscapeMonitor::NimboVideoEscapeMonitor(std::function<bool(QWidget *, bool)> pauseVideo, QObject *parent)
    : QObject(parent), m_pauseVideo(std::move(pauseVideo))
{
    qApp->installEventFilter(this);
}

NimboVideoEscapeMonitor::~NimboVideoEscapeMonitor()
{
    // qApp is null once the application object is gone, and then there is no filter left to
    // remove.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool NimboVideoEscapeMonitor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    // A key event reaches the window before any widget in it: the window alone decides.
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    constexpr Qt::KeyboardModifiers chord = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key->key() != Qt::Key_Escape || (key->modifiers() & chord) || !m_pauseVideo)
        return false;
    QWidget *owner = nullptr;
    for (QWidget *candidate : QApplication::topLevelWidgets())
        if (candidate->windowHandle() == window)
            owner = candidate;
    // Repeats and the release also ask the callback, with false, so it can swallow them without
    // pausing again. A window that belongs to no top-level widget falls back to the active one.
    return m_pauseVideo(owner ? owner : QApplication::activeWindow(), event->type() == QEvent::KeyPress && !key->isAutoRepeat());
}

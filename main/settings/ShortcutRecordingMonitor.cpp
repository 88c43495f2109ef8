#include "main/settings/ShortcutRecordingMonitor.h"

#include "main/settings/NimbrellaSettings.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QWidget>
#include <QWindow>

ShortcutRecordingMonitor::ShortcutRecordingMonitor(NimbrellaSettings *settings) : m_settings(settings) {}

bool ShortcutRecordingMonitor::belongsToSettingsWindow(QObject *watched) const
{
    QMainWindow *window = m_settings->window();
    if (auto *widget = qobject_cast<QWidget *>(watched))
        return widget->window() == window;
    if (auto *handle = qobject_cast<QWindow *>(watched))
        return window->windowHandle() && handle == window->windowHandle();
    return false;
}

bool ShortcutRecordingMonitor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease)
        return false;
    if (!m_settings || !belongsToSettingsWindow(watched))
        return false;
    // Accepting the override keeps the window's own key equivalents from
    // taking the combination being recorded.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // The handler may end the recording and delete this monitor: nothing of
    // it is touched afterwards.
    if (type == QEvent::KeyPress)
        m_settings->recordKeyPress(*static_cast<QKeyEvent *>(event));
    return true;
}

#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Watches the application's own key events: Escape without Shift, Control,
// Alt or Meta over a window that plays an online video full screen pauses
// that video and goes no further, its release included.
class NimboVideoEscapeMonitor : public QObject
{
    Q_OBJECT
public:
    // `pauseVideo` gets the event's window (or the active window) and whether
    // the key was freshly pressed; it answers whether a video took the key.
    explicit NimboVideoEscapeMonitor(std::function<bool(QWidget *window, bool freshPress)> pauseVideo,
                                     QObject *parent = nullptr);
    ~NimboVideoEscapeMonitor() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(QWidget *, bool)> m_pauseVideo;
};

#pragma once

#include <QObject>
#include <QPoint>

// Reports where the pointer goes over the program's windows, from the input
// events the window system sends them, so that following it during a rest
// needs neither a polling timer nor a round trip to the display server.
class PointerMotionWatch : public QObject
{
    Q_OBJECT
public:
    explicit PointerMotionWatch(QObject *parent = nullptr);
    ~PointerMotionWatch() override;

signals:
    // The pointer moved, entered a window or a button went up or down, at
    // this point of the screen.
    void moved(const QPoint &global);
    // The pointer left one of the program's windows for a place it cannot see.
    void left();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

// A handle laid over a cover card that turns a mouse drag into movement
// deltas in screen points (y grows downward) and reports the drag's end.
class NimboCardDragView : public QWidget
{
    Q_OBJECT
public:
    explicit NimboCardDragView(QWidget *parent = nullptr);

    // The last pointer location of the drag in progress, in screen coordinates.
    std::optional<QPointF> lastPointer;
    std::function<void(QPointF delta)> onMove;
    std::function<void()> onDragEnd;

    // The drag steps at screen locations; the mouse events lead here.
    void beginDrag(QPointF screenLocation);
    void dragTo(QPointF screenLocation);
    void endDrag(QPointF screenLocation);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

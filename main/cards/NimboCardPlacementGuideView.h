#pragma once

#include "main/styles/views/NimboPlacementDrag.h"

#include <QWidget>

#include <optional>

// Lies over a cover's content while a card is dragged: keeps the card inside
// its allowed area, snaps its centre to the cover's centre lines and draws
// the guides. It never takes the mouse.
class NimboCardPlacementGuideView : public QWidget
{
    Q_OBJECT
public:
    explicit NimboCardPlacementGuideView(QWidget *parent = nullptr);

    // The card frame the guides are drawn around, in the view's coordinates.
    std::optional<QRectF> target;
    std::optional<NimboPlacementDrag> drag;
    // The card centre's offset from where the drag started, clamped so that a
    // card pushed against an edge comes back as soon as the mouse does.
    QPointF pointer;

    // The card's new screen frame after moving by `delta`, kept inside
    // `allowed` (screen coordinates).
    QRectF adjustedFrame(const QRectF &frame, QPointF delta, const QRectF &allowed);
    // The end of a drag: the snapping state goes, the last frame stays drawn.
    void endDrag();
    // Everything forgotten, as when the cover's overlays are applied again.
    void reset();

protected:
    void paintEvent(QPaintEvent *event) override;
};

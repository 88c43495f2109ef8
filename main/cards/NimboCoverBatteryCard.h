#pragma once

#include "main/cards/NimboBatteryIndicator.h"
#include "main/cards/NimboCardPlacementGuideView.h"
#include "main/rest/NimboBattery.h"
#include "main/styles/OverlayEnumerations.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>


// The battery card of one cover: where it goes (a corner, the user's point,
// or the top right) clear of the cover's text and clock, and dragging it to
// a point of its own. Lives as a child of the cover window; the card sits on
// the cover's current surface and goes with it.
class NimboCoverBatteryCard : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMargin = 24;
    static constexpr double kClearance = 8;

    // What the card is placed against, in screen coordinates.
    struct Screen
    {
        QRectF frame;
        QRectF visibleFrame;
        double safeAreaTop = 0;
        QList<QRectF> textAndClockArtwork;
    };

    explicit NimboCoverBatteryCard(QWidget *cover);
    static NimboCoverBatteryCard *of(QWidget *cover);
    static NimboCoverBatteryCard *existing(const QWidget *cover);

    // The area the card moves in.
    static QRectF area(const Screen &screen);
    // The card's frame at a point of fractions (x from the left, y from the bottom).
    static QRectF frame(const QRectF &area, QPointF point, QSizeF size);
    // The point of a frame within the area, held to 0...1.
    static QPointF point(const QRectF &area, const QRectF &frame);
    // Moves a frame off the text and clock: up from a bottom corner, down otherwise.
    static QRectF avoiding(QRectF frame, bool fromBottom, const QList<QRectF> &artwork);

    // Shows, moves or removes the card; no snapshot or no surface removes it.
    void show(const std::optional<NimboBatterySnapshot> &snapshot, const NimboRestBatteryPreferences &preferences,
              std::optional<NimboRestReminderPosition> corner, std::function<void(QPointF)> onPositionChange,
              QWidget *surface, const std::optional<Screen> &screen);
    void remove();

    NimboBatteryIndicator *indicator() const { return m_indicator; }
    NimboCardPlacementGuideView *guide() const { return m_guide; }
    // The card's frame on screen while it shows.
    std::optional<QRectF> screenFrame() const;

private:
    void drag(QPointF delta, const QRectF &area, const std::function<void(QPointF)> &onPositionChange);

    QWidget *m_cover;
    QPointer<NimboBatteryIndicator> m_indicator;
    QPointer<NimboCardPlacementGuideView> m_guide;
};

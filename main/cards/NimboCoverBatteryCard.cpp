/*
 * Places one battery indicator on a cover and lets the user drag it. Showing goes from the screen
 * to a movable area, from a corner or the user's fractions to a frame, and then off the artwork;
 * dragging turns the moved frame back into fractions and through the same frame calculation, so
 * both agree on where a fraction lies. Rectangles are in screen coordinates with y growing
 * downward, while the fractions count y upward from the bottom edge.
 */
#include "main/cards/NimboCoverBatteryCard.h"

#include "main/cards/NimboBatteryIndicator.h"
#include "main/cards/NimboCardPlacementGuideView.h"

#include <QWidget>

#include <algorithm>

namespace {
// The constructor sets this name and existing() searches by it, so both must use the same
// constant.
const char *const kBatteryCardName = "batteryCard";

// An empty corner equals neither value, so a card at the user's point or at the default top right
// counts as coming from the top.
bool fromBottom(std::optional<NimboRestReminderPosition> corner)
{
    return corner == NimboRestReminderPosition::bottomLeft || corner == NimboRestReminderPosition::bottomRight;
}

// The y fraction counts upward, so the top corners have 1 and the bottom ones 0.
QPointF cornerPoint(NimboRestReminderPosition corner)
{
    switch (corner) {
    case NimboRestReminderPosition::topLeft: return {0, 1};
    case NimboRestReminderPosition::topRight: return {1, 1};
    case NimboRestReminderPosition::bottomLeft: return {0, 0};
    case NimboRestReminderPosition::bottomRight: break;
    }
    return {1, 0};
}

// Frames computed from fractions land on fractional points; a hair of slack
// keeps a card that exactly fills the area inside it.
bool holds(const QRectF &area, const QRectF &frame)
{
    return frame.left() >= area.left() - 0.01 && frame.right() <= area.right() + 0.01 && frame.top() >= area.top() - 0.01
        && frame.bottom() <= area.bottom() + 0.01;
}
} // namespace

NimboCoverBatteryCard::NimboCoverBatteryCard(QWidget *cover) : QObject(cover), m_cover(cover)
{
    setObjectName(QLatin1String(kBatteryCardName));
}

NimboCoverBatteryCard *NimboCoverBatteryCard::existing(const QWidget *cover)
{
    return cover ? cover->findChild<NimboCoverBatteryCard *>(QLatin1String(kBatteryCardName), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

NimboCoverBatteryCard *NimboCoverBatteryCard::of(QWidget *cover)
{
    if (NimboCoverBatteryCard *card = existing(cover))
        return card;
    return new NimboCoverBatteryCard(cover);
}

// The sides and the bottom come from the visible frame, the top from the full frame. With a frame
// of 1440 by 900, a visible frame from y 25 to 830 and no safe area, the result is left 24, top
// 14, width 1392, height 792.
QRectF NimboCoverBatteryCard::area(const Screen &screen)
{
    // The menu bar area is not avoided at the top: the card may sit over it.
    const double topMargin = std::max(screen.safeAreaTop + 3, 14.0);
    const double left = screen.visibleFrame.left() + kMargin;
    const double bottom = screen.visibleFrame.bottom() - kMargin;
    const double top = screen.frame.top() + topMargin;
    const double width = std::max(0.0, screen.visibleFrame.right() - kMargin - left);
    const double height = std::max(0.0, bottom - top);
    // Measured up from the bottom, so an area without height collapses onto the bottom margin.
    return {left, bottom - height, width, height};
}

// The fractions scale the room left over by the card, not the area itself, so 0 and 1 put it flush
// with opposite edges. A card 200 wide in an area 1392 wide at x 0.5 starts 596 from the left. A
// card larger than the area starts at its left and bottom edges whatever the point.
QRectF NimboCoverBatteryCard::frame(const QRectF &area, QPointF point, QSizeF size)
{
    const double x = area.left() + point.x() * std::max(0.0, area.width() - size.width());
    const double fromBottomEdge = point.y() * std::max(0.0, area.height() - size.height());
    return {x, area.bottom() - fromBottomEdge - size.height(), size.width(), size.height()};
}

// Reverses frame(). The divisor is at least 1, so a card that fills the area does not divide by
// zero.
QPointF NimboCoverBatteryCard::point(const QRectF &area, const QRectF &frame)
{
    const double x = (frame.left() - area.left()) / std::max(area.width() - frame.width(), 1.0);
    const double y = (area.bottom() - frame.bottom()) / std::max(area.height() - frame.height(), 1.0);
    return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

QRectF NimboCoverBatteryCard::avoiding(QRectF frame, bool fromBottom, const QList<QRectF> &artwork)
{
    QList<QRectF> grown;
    for (const QRectF &r : artwork)
        grown.append(r.adjusted(-kClearance, -kClearance, kClearance, kClearance));
    // From the bottom the lowest artwork comes first, from the top the highest.
    std::sort(grown.begin(), grown.end(), [fromBottom](const QRectF &a, const QRectF &b) {
        return fromBottom ? a.bottom() > b.bottom() : a.top() < b.top();
    });
    // One pass is enough: the list is sorted in the direction of travel, so a move cannot bring
    // the frame back into artwork already passed. The result may leave the area, which show()
    // checks afterwards.
    for (const QRectF &r : std::as_const(grown)) {
        if (!frame.intersects(r))
            continue;
        // Rectangles that only touch do not intersect, so edge to edge is clear. Going down,
        // artwork from y 50 to 100 grows to 42 to 108 and the frame's top becomes 108.
        frame.moveTop(fromBottom ? r.top() - frame.height() : r.bottom());
    }
    return frame;
}

std::optional<QRectF> NimboCoverBatteryCard::screenFrame() const
{
    if (!m_indicator || !m_indicator->parentWidget() || !m_indicator->isVisible())
        return std::nullopt;
    return QRectF(m_indicator->mapToGlobal(QPoint(0, 0)), QSizeF(m_indicator->size()));
}

void NimboCoverBatteryCard::remove()
{
    // Hiding and detaching take the card off the surface at once; the deletion waits for the event
    // loop, in case the call comes from one of the card's own events.
    if (m_indicator) {
        m_indicator->hide();
        m_indicator->setParent(nullptr);
        m_indicator->deleteLater();
    }
    m_indicator = nullptr;
}

void NimboCoverBatteryCard::show(const std::optional<NimboBatterySnapshot> &snapshot,
                                 const NimboRestBatteryPreferences &preferences,
                                 std::optional<NimboRestReminderPosition> corner,
                                 std::function<void(QPointF)> onPositionChange, QWidget *surface,
                                 const std::optional<Screen> &screen)
{
    // 1.
    if (!snapshot || !screen || !surface) {
        remove();
        return;
    }
    // 2. A card left on a replaced surface went with it.
    if (!m_indicator)
        m_indicator = new NimboBatteryIndicator(*snapshot, preferences.showsPercentage, preferences.showsPowerStatus);
    else
        m_indicator->update(*snapshot, preferences.showsPercentage, preferences.showsPowerStatus);
    // 3-6.
    const QSizeF size = m_indicator->sizeHint();
    const QRectF R = area(*screen);
    // A corner wins over the user's point; with neither, the card goes to the top right.
    const QPointF P = corner ? cornerPoint(*corner) : preferences.customPosition.value_or(QPointF(1, 1));
    QRectF F = frame(R, P, size);
    // 7. A point the user chose is never moved.
    if (corner || !preferences.customPosition)
        F = avoiding(F, fromBottom(corner), screen->textAndClockArtwork);
    // 8.
    if (!holds(R, F)) {
        // The card has no room clear of the artwork, or is larger than the area, so it is dropped;
        // a later call builds a new one.
        remove();
        return;
    }
    // 9.
    const QRect local(surface->mapFromGlobal(F.topLeft().toPoint()), F.size().toSize());
    // Qt hides a widget when its parent changes, so it has to be shown again.
    if (m_indicator->parentWidget() != surface) {
        m_indicator->setParent(surface);
        m_indicator->show();
    }
    m_indicator->setGeometry(local);
    m_indicator->raise();
    // 10.
    if (onPositionChange) {
        if (!m_guide || m_guide->parentWidget() != surface) {
            delete m_guide.data();
            m_guide = new NimboCardPlacementGuideView(surface);
        }
        m_guide->setGeometry(surface->rect());
        m_guide->target = QRectF(m_guide->mapFromGlobal(F.topLeft()), F.size());
        m_guide->show();
        m_guide->raise();
        // The guide was just raised above its siblings, so the card goes back on top of it.
        m_indicator->raise();
        m_guide->update();
        // The callbacks keep a copy of the area as it is now, so a changed screen needs another
        // show().
        QPointer<NimboCoverBatteryCard> self(this);
        m_indicator->allowDragging(
            [self, R, onPositionChange](QPointF delta) {
                if (self)
                    self->drag(delta, R, onPositionChange);
            },
            [self] {
                if (self && self->m_guide)
                    self->m_guide->endDrag();
            });
    } else {
        m_indicator->allowDragging(nullptr, nullptr);
        delete m_guide.data();
    }
}

void NimboCoverBatteryCard::drag(QPointF delta, const QRectF &R, const std::function<void(QPointF)> &onPositionChange)
{
    if (!m_indicator || !m_indicator->parentWidget())
        return;
    // 1, 2.
    const QRectF current(m_indicator->mapToGlobal(QPoint(0, 0)), QSizeF(m_indicator->size()));
    const QRectF moved = m_guide ? m_guide->adjustedFrame(current, delta, R) : current.translated(delta);
    // 3, 4.
    const QPointF P = point(R, moved);
    const QRectF F = frame(R, P, current.size());
    m_indicator->move(m_indicator->parentWidget()->mapFromGlobal(F.topLeft().toPoint()));
    if (onPositionChange)
        onPositionChange(P);
}

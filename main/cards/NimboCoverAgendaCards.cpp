/*
 * Builds, sizes and places a cover's agenda cards as one vertical group, with optional close
 * panels and dragging. One object per cover, found by name through of() or existing(), holds the
 * cards and the set of expanded kinds. place() builds new views, shrinks them until the stack
 * fits, finds a free frame with groupFrame() and then swaps them in for the old ones. Views and
 * panels are held by guarded pointers, and the callbacks check that this object still exists. An
 * expand toggle changes the set and calls onLayoutChange, which leaves the new placement to the
 * caller.
 */
#include "main/cards/NimboCoverAgendaCards.h"

#include "main/cards/NimboAgendaClosePanel.h"
#include "main/cards/NimboAgendaView.h"
#include "main/cards/NimboCardDragView.h"
#include "main/cards/NimboCardPlacementGuideView.h"
#include "main/cards/NimboOverlayCardFrame.h"
#include "main/shell/Localization.h"

#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
const char *const kName = "agendaCards";
} // namespace

NimboCoverAgendaCards::NimboCoverAgendaCards(QWidget *cover) : QObject(cover), m_cover(cover)
{
    setObjectName(QLatin1String(kName));
}

NimboCoverAgendaCards *NimboCoverAgendaCards::existing(const QWidget *cover)
{
    // Looks at direct children alone, so an object belonging to a widget nested inside the cover
    // is not mistaken for this cover's.
    return cover ? cover->findChild<NimboCoverAgendaCards *>(QLatin1String(kName), Qt::FindDirectChildrenOnly) : nullptr;
}

NimboCoverAgendaCards *NimboCoverAgendaCards::of(QWidget *cover)
{
    if (NimboCoverAgendaCards *cards = existing(cover))
        return cards;
    return new NimboCoverAgendaCards(cover);
}

NimboCardPlacementGuideView *NimboCoverAgendaCards::guide() const { return m_guide; }

// A kind without a card yields a default entry, hence a null pointer here and in closePanel().
NimboAgendaView *NimboCoverAgendaCards::view(NimboAgendaKind kind) const { return m_cards.value(kind).view; }
NimboAgendaClosePanel *NimboCoverAgendaCards::closePanel(NimboAgendaKind kind) const { return m_cards.value(kind).closePanel; }

int NimboCoverAgendaCards::scrollOffset(NimboAgendaKind kind) const
{
    const NimboAgendaView *v = view(kind);
    // Reads 0 when there is no card or it does not scroll. place() replaces the view, so an offset
    // to be kept has to be read before it and passed in scrollOffsets.
    return v && v->scroll() ? v->scroll()->verticalScrollBar()->value() : 0;
}

void NimboCoverAgendaCards::clear()
{
    // Drag handles go with their views as children. The expanded set is left alone, so cards
    // placed later open as before.
    for (Card &card : m_cards) {
        delete card.view.data();
        delete card.closePanel.data();
    }
    m_cards.clear();
}

QList<QRectF> NimboCoverAgendaCards::visibleFrames() const
{
    QList<QRectF> frames;
    for (const Card &card : m_cards)
        if (card.view && card.view->isVisible())
            frames.append(QRectF(card.view->mapToGlobal(QPoint(0, 0)), QSizeF(card.view->size())));
    return frames;
}

void NimboCoverAgendaCards::updateCloseHover(const QPoint &pointer)
{
    for (const Card &card : m_cards)
        if (card.closePanel)
            card.closePanel->updateHover(pointer);
}

void NimboCoverAgendaCards::updatePanelVisibility()
{
    // A close panel shows only over a card that shows.
    const bool coverVisible = m_cover->isVisible();
    // Panels are concealed here but not shown; showing them is up to place().
    for (const Card &card : m_cards)
        if (card.closePanel && !(coverVisible && card.view && card.view->isVisible()))
            card.closePanel->conceal();
}

namespace {

constexpr double kMinimumAreaWidth = 260;
constexpr double kMinimumCardHeight = 72;
constexpr double kCandidateMargin = 12;

double stackHeight(const QList<NimboAgendaView *> &views)
{
    double total = NimboCoverAgendaCards::kGap * double(views.size() - 1);
    for (const NimboAgendaView *view : views)
        total += view->height();
    return total;
}

// The group's frame: its position's own, else the first free of six
// candidates in the area; a custom point is taken as it is.
std::optional<QRectF> groupFrame(const NimboCoverAgendaCards::Placement &p, const QRectF &area, QSizeF size)
{
    const QRectF own = NimboOverlayCardFrame::frame(p.position, size, p.screen, p.point, p.avoiding);
    if (p.position == NimboOverlayCardPosition::custom)
        return own;
    const bool left = p.position == NimboOverlayCardPosition::topLeft || p.position == NimboOverlayCardPosition::bottomLeft;
    const bool bottom = p.position == NimboOverlayCardPosition::bottomLeft
        || p.position == NimboOverlayCardPosition::bottomRight || p.position == NimboOverlayCardPosition::bottomCenter;
    // Preferred side first. For topLeft the order after the position's own frame is top left, top
    // right, middle left, middle right, bottom left, bottom right. Positions that are not on the
    // left start from the right.
    const double xs[] = {left ? area.left() : area.right() - size.width(),
                         left ? area.right() - size.width() : area.left()};
    const double lowest = area.bottom() - size.height(), middle = area.center().y() - size.height() / 2,
                 highest = area.top();
    const double ys[] = {bottom ? lowest : highest, middle, bottom ? highest : lowest};
    QList<QRectF> candidates{own};
    for (const double y : ys)
        for (const double x : xs)
            candidates << QRectF(QPointF(x, y), size);
    // A hair of tolerance: frames computed from the area's own edges lie on them.
    const QRectF inside = area.adjusted(-0.001, -0.001, 0.001, 0.001);
    for (const QRectF &candidate : std::as_const(candidates)) {
        if (!inside.contains(candidate))
            continue;
        // Each obstacle grows by 12 on every side. Touching edges do not count as intersecting, so
        // below an obstacle ending at 100 a card may start at 112 but not at 111.
        const bool free = std::none_of(p.avoiding.cbegin(), p.avoiding.cend(), [&](const QRectF &obstacle) {
            return obstacle.adjusted(-kCandidateMargin, -kCandidateMargin, kCandidateMargin, kCandidateMargin)
                .intersects(candidate);
        });
        if (free)
            return candidate;
    }
    return std::nullopt;
}

} // namespace

void NimboCoverAgendaCards::place(QWidget *surface, const Placement &p)
{
    // This and the size check below return before anything is built, so cards already shown stay.
    // Views of kinds absent from the groups are not replaced either.
    if (!surface || p.groups.isEmpty())
        return;
    const int n = int(p.groups.size());
    const bool dragging = bool(p.onMove);
    // 1.
    const double inset = NimboOverlayCardFrame::kInset;
    const QRectF inner = p.screen.adjusted(inset, inset, -inset, -inset);
    const QRectF area = p.area ? inner.intersected(*p.area) : inner;
    // 2.
    if (area.width() < kMinimumAreaWidth || area.height() < n * kMinimumCardHeight)
        return;
    // 3.
    const double width = std::min(area.width(), std::max(24.0, std::min(kCardWidth, p.screen.width() - 2 * inset)));
    // 4.
    const bool anyExpanded = std::any_of(p.groups.cbegin(), p.groups.cend(),
                                         [this](const Group &group) { return expanded.contains(group.kind); });
    const double share = 0.65 * area.height();
    // An explicit area, or an expanded card outside a drag, may use the full height. Otherwise it
    // is 65 percent with a floor of 150 that the area caps: 600 gives 390, 200 gives 150, and 100
    // gives 100.
    const double height = p.area || (!dragging && anyExpanded) ? area.height()
                          : share >= 150                       ? share
                                                               : std::min(area.height(), 150.0);
    const double budget = height - (n - 1) * kGap;
    // 5.
    QPointer<NimboCoverAgendaCards> self(this);
    // Builds one view for a group under a height limit. The helper borrows the locals of place()
    // by reference and must not outlive it, whereas the toggle it hands to the view holds copies,
    // because the view stays after p is gone.
    auto make = [&](int index, double limit, bool expandedCard) {
        const NimboAgendaKind kind = p.groups.at(index).kind;
        auto toggle = [self, kind, onLayoutChange = p.onLayoutChange] {
            if (!self)
                return;
            // remove() tells whether the kind was in the set, so this flips the state: present is
            // taken out, absent is put in.
            if (!self->expanded.remove(kind))
                self->expanded.insert(kind);
            if (onLayoutChange)
                onLayoutChange();
        };
        return new NimboAgendaView(kind, p.groups.at(index).rows, p.sample, width, limit, expandedCard,
                                   p.onLayoutChange ? std::function<void()>(toggle) : std::function<void()>(), p.now,
                                   p.calendar);
    };
    auto wantsExpanded = [&](int index) { return !dragging && expanded.contains(p.groups.at(index).kind); };
    auto replace = [](QList<NimboAgendaView *> &views, int index, NimboAgendaView *view) {
        // The views have not been given to the surface yet, so the one being replaced is deleted
        // by hand.
        delete views[index];
        views[index] = view;
    };
    QList<NimboAgendaView *> views;
    for (int i = 0; i < n; ++i)
        views << make(i, budget, wantsExpanded(i));
    // 6. Two cards share what they do not both fit in.
    if (n == 2 && views[0]->height() + views[1]->height() > budget) {
        // Both heights are taken before either view is rebuilt, so the second limit does not
        // depend on the first result. With a budget of 400 and heights 300 and 150, the first card
        // is rebuilt with limit 250 and the second, under its limit of 200, stays. Two cards of
        // 300 get 200 each.
        const double heights[] = {double(views[0]->height()), double(views[1]->height())};
        for (int i = 0; i < 2; ++i) {
            const double limit = std::max(budget - heights[1 - i], budget / 2);
            if (views[i]->height() > limit)
                replace(views, i, make(i, limit, wantsExpanded(i)));
        }
    }
    // 7. Too tall: all collapsed, then one expanded card where it fits.
    if (stackHeight(views) > area.height()) {
        // Every card starts again collapsed with an equal whole share: a budget of 401 for two
        // cards gives 200 each.
        for (int i = 0; i < n; ++i)
            replace(views, i, make(i, std::max(0.0, std::floor(budget / n)), false));
        for (int i = 0; i < n; ++i) {
            const NimboAgendaKind kind = p.groups.at(i).kind;
            if (!expanded.contains(kind))
                continue;
            // What the other cards and the gaps take; the candidate is offered the rest of the
            // area.
            const double others = stackHeight(views) - views[i]->height();
            NimboAgendaView *candidate = make(i, std::floor(area.height() - others), !dragging);
            if (others + candidate->height() <= area.height()) {
                replace(views, i, candidate);
                // The first kind in group order that fits keeps its expanded state and the others
                // lose theirs, so the set agrees with what is shown.
                for (const Group &group : p.groups)
                    if (group.kind != kind)
                        expanded.remove(group.kind);
                break;
            }
            delete candidate;
        }
        // Even the collapsed cards are too tall, so no group of this placement stays marked as
        // expanded.
        if (stackHeight(views) > area.height())
            for (const Group &group : p.groups)
                expanded.remove(group.kind);
    }
    // 8-9. A group that does not fit leaves the cards shown as they were.
    const double total = stackHeight(views);
    const std::optional<QRectF> group =
        total > 0 && total <= area.height() ? groupFrame(p, area, QSizeF(width, total)) : std::nullopt;
    if (!group) {
        // The new views have no parent yet and would leak without this.
        qDeleteAll(views);
        return;
    }
    // 10.
    if (dragging) {
        if (!m_guide) {
            m_guide = new NimboCardPlacementGuideView(surface);
            m_guide->setGeometry(surface->rect());
        }
        // The guide covers the surface from its origin, so surface coordinates are also the
        // guide's own.
        m_guide->target = QRectF(surface->mapFromGlobal(group->topLeft().toPoint()), group->size());
        m_guide->show();
        m_guide->raise();
        m_guide->update();
    }
    // 11.
    auto box = std::make_shared<QRectF>(*group);
    // Every card's drag handler shares this list and the group's frame, so dragging either card
    // moves the whole group. The guarded pointers let positionCards() skip a view deleted in the
    // meantime.
    QList<QPointer<NimboAgendaView>> placed(views.cbegin(), views.cend());
    for (NimboAgendaView *view : std::as_const(views)) {
        Card &card = m_cards[view->kind()];
        // The old view goes once its replacement is certain to be shown, and its drag handle goes
        // with it.
        delete card.view.data();
        card.view = view;
        view->setParent(surface);
        view->show();
        // Raised after the guide, so the cards lie above its lines.
        view->raise();
        if (p.onClose) {
            if (!card.closePanel)
                card.closePanel = new NimboAgendaClosePanel(
                    view->kind() == NimboAgendaKind::events ? L("关闭日程卡片") : L("关闭提醒事项卡片"), m_cover);
        } else {
            // An existing panel is reused while closing is possible and removed once no close
            // callback is given.
            delete card.closePanel.data();
        }
        if (dragging) {
            view->setDraggingEnabled(true);
            // As a child of the view the handle moves along with it and covers its whole face.
            auto *drag = new NimboCardDragView(view);
            drag->setGeometry(view->rect());
            drag->show();
            card.drag = drag;
            drag->onMove = [self, box, placed, area, inner, onMove = p.onMove](QPointF delta) {
                if (!self || !self->m_guide)
                    return;
                // 2-4. The group moves as one and stays a custom point of the free space.
                const QRectF next = self->m_guide->adjustedFrame(*box, delta, area);
                // The position becomes a fraction of the free space: with 1000 of width, a group
                // of 300 and 350 to its left, px is 350 / 700 = 0.5. The lower bound of 1 avoids a
                // division by zero when the group fills the width.
                const double px = std::clamp((next.left() - inner.left()) / std::max(inner.width() - box->width(), 1.0), 0.0, 1.0);
                // Measured from the bottom, so 0 is the lowest place and 1 the highest.
                const double py = std::clamp((inner.bottom() - next.bottom()) / std::max(inner.height() - box->height(), 1.0), 0.0, 1.0);
                const double freeX = std::max(0.0, inner.width() - box->width());
                const double freeY = std::max(0.0, inner.height() - box->height());
                *box = QRectF(QPointF(inner.left() + px * freeX, inner.bottom() - py * freeY - box->height()), box->size());
                // The cards move before the caller hears of the new point.
                positionCards(placed, *box);
                // 5.
                onMove(QPointF(px, py));
            };
            drag->onDragEnd = [self] {
                if (self && self->m_guide)
                    self->m_guide->endDrag();
            };
        }
    }
    // 12.
    positionCards(placed, *group);
    // 13.
    for (NimboAgendaView *view : std::as_const(views)) {
        // A card without the control cannot be toggled, so it must not stay marked as expanded.
        if (!view->overflowControl())
            expanded.remove(view->kind());
        // Set after the cards have their geometry; the scroll bar limits the value to its current
        // range, and negative offsets become 0.
        if (view->scroll())
            view->scroll()->verticalScrollBar()->setValue(std::max(0, p.scrollOffsets.value(view->kind())));
        if (Card &card = m_cards[view->kind()]; card.closePanel && p.onClose) {
            const NimboAgendaKind kind = view->kind();
            // The panel takes the card's screen frame, which is final only after positionCards().
            card.closePanel->show(QRectF(view->mapToGlobal(QPoint(0, 0)), QSizeF(view->size())),
                                  [onClose = p.onClose, kind] { onClose(kind); }, QCursor::pos());
        }
    }
    // Conceals the panels shown just above again if the cover itself is not visible.
    updatePanelVisibility();
}

void NimboCoverAgendaCards::positionCards(const QList<QPointer<NimboAgendaView>> &views, const QRectF &group)
{
    double top = group.top();
    for (NimboAgendaView *view : views) {
        // A view that is gone leaves no hole, because top does not advance for it.
        if (!view || !view->parentWidget())
            continue;
        // The group is in screen coordinates and a child's geometry in its parent's, so the corner
        // is mapped. Each view keeps its own height and takes just its width from the group.
        view->setGeometry(QRect(view->parentWidget()->mapFromGlobal(QPointF(group.left(), top).toPoint()),
                                QSize(qRound(group.width()), view->height())));
        top += view->height() + kGap;
    }
}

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

namespace {
const char *const kName = "agendaCards";
} // namespace

NimboCoverAgendaCards::NimboCoverAgendaCards(QWidget *cover) : QObject(cover), m_cover(cover)
{
    setObjectName(QLatin1String(kName));
}

NimboCoverAgendaCards *NimboCoverAgendaCards::existing(const QWidget *cover)
{
    return cover ? cover->findChild<NimboCoverAgendaCards *>(QLatin1String(kName), Qt::FindDirectChildrenOnly) : nullptr;
}

NimboCoverAgendaCards *NimboCoverAgendaCards::of(QWidget *cover)
{
    if (NimboCoverAgendaCards *cards = existing(cover))
        return cards;
    return new NimboCoverAgendaCards(cover);
}

NimboCardPlacementGuideView *NimboCoverAgendaCards::guide() const { return m_guide; }

NimboAgendaView *NimboCoverAgendaCards::view(NimboAgendaKind kind) const { return m_cards.value(kind).view; }
NimboAgendaClosePanel *NimboCoverAgendaCards::closePanel(NimboAgendaKind kind) const { return m_cards.value(kind).closePanel; }

int NimboCoverAgendaCards::scrollOffset(NimboAgendaKind kind) const
{
    const NimboAgendaView *v = view(kind);
    return v && v->scroll() ? v->scroll()->verticalScrollBar()->value() : 0;
}

void NimboCoverAgendaCards::clear()
{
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
    for (const Card &card : m_cards)
        if (card.closePanel && !(coverVisible && card.view && card.view->isVisible()))
            card.closePanel->conceal();
}

void NimboCoverAgendaCards::place(QWidget *surface, const Placement &p)
{
    if (!surface || p.groups.isEmpty())
        return;
    // The frame computation keeps its own margin inside the area it is given.
    const QRectF area = p.area ? p.area->adjusted(-NimboOverlayCardFrame::kInset, -NimboOverlayCardFrame::kInset,
                                                  NimboOverlayCardFrame::kInset, NimboOverlayCardFrame::kInset)
                               : p.screen;
    const double width = std::min(kCardWidth, std::max(120.0, area.width() - 2 * NimboOverlayCardFrame::kInset));
    const int count = int(p.groups.size());
    const double room = area.height() - 2 * NimboOverlayCardFrame::kInset - kGap * (count - 1);
    const double heightLimit = std::max(81.0, room / count);
    QPointer<NimboCoverAgendaCards> self(this);

    QList<NimboAgendaView *> views;
    double stackHeight = -kGap;
    for (const Group &group : p.groups) {
        Card &card = m_cards[group.kind];
        delete card.view.data();
        const NimboAgendaKind kind = group.kind;
        auto toggle = [self, kind, onLayoutChange = p.onLayoutChange] {
            if (!self)
                return;
            if (!self->expanded.remove(kind))
                self->expanded.insert(kind);
            if (onLayoutChange)
                onLayoutChange();
        };
        auto *view = new NimboAgendaView(kind, group.rows, p.sample, width, heightLimit, expanded.contains(kind),
                                         p.onLayoutChange ? std::function<void()>(toggle) : std::function<void()>(),
                                         p.now, p.calendar);
        card.view = view;
        views << view;
        stackHeight += view->height() + kGap;
    }
    // The group moves as one: the first card on top.
    const QRectF stack = NimboOverlayCardFrame::frame(p.position, QSizeF(width, stackHeight), area, p.point, p.avoiding);
    double top = stack.top();
    for (NimboAgendaView *view : std::as_const(views)) {
        const QRectF frame(QPointF(stack.left(), top), QSizeF(width, view->height()));
        top += view->height() + kGap;
        const QRect local(surface->mapFromGlobal(frame.topLeft().toPoint()), frame.size().toSize());
        view->setParent(surface);
        view->setGeometry(local);
        view->show();
        view->raise();
        Card &card = m_cards[view->kind()];
        if (view->scroll())
            view->scroll()->verticalScrollBar()->setValue(p.scrollOffsets.value(view->kind()));
        // Closing.
        if (p.onClose) {
            if (!card.closePanel)
                card.closePanel = new NimboAgendaClosePanel(
                    view->kind() == NimboAgendaKind::events ? L("关闭日程卡片") : L("关闭提醒事项卡片"), m_cover);
            const NimboAgendaKind kind = view->kind();
            card.closePanel->show(frame, [onClose = p.onClose, kind] { onClose(kind); }, QCursor::pos());
        } else {
            delete card.closePanel.data();
        }
        // Dragging: through the cover's guide, reported as a unit point of the free space.
        if (p.onMove) {
            view->setDraggingEnabled(true);
            auto *drag = new NimboCardDragView(view);
            drag->setGeometry(view->rect());
            drag->show();
            card.drag = drag;
            if (!m_guide) {
                m_guide = new NimboCardPlacementGuideView(surface);
                m_guide->setGeometry(surface->rect());
            }
            m_guide->show();
            m_guide->raise();
            view->raise();
            QPointer<NimboAgendaView> moved(view);
            const QRectF allowed = p.screen;
            drag->onMove = [self, moved, allowed](QPointF delta) {
                if (!self || !moved || !self->m_guide)
                    return;
                const QRectF current(moved->mapToGlobal(QPoint(0, 0)), QSizeF(moved->size()));
                const QRectF next = self->m_guide->adjustedFrame(current, delta, allowed);
                moved->move(moved->parentWidget()->mapFromGlobal(next.topLeft().toPoint()));
            };
            drag->onDragEnd = [self, moved, allowed, onMove = p.onMove] {
                if (!self || !moved)
                    return;
                if (self->m_guide)
                    self->m_guide->endDrag();
                const QRectF bounds = allowed.adjusted(NimboOverlayCardFrame::kInset, NimboOverlayCardFrame::kInset,
                                                       -NimboOverlayCardFrame::kInset, -NimboOverlayCardFrame::kInset);
                const QRectF frame(moved->mapToGlobal(QPoint(0, 0)), QSizeF(moved->size()));
                const double slackX = bounds.width() - frame.width(), slackY = bounds.height() - frame.height();
                const double x = slackX > 0 ? (frame.left() - bounds.left()) / slackX : 0;
                const double y = slackY > 0 ? (bounds.bottom() - frame.bottom()) / slackY : 0;
                onMove(QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)));
            };
        }
    }
    updatePanelVisibility();
}

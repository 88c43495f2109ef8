#pragma once

#include "main/cards/NimboAgendaPreferences.h"
#include "platform/CalendarMath.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>

#include <functional>
#include <optional>

class NimboAgendaClosePanel;
class NimboAgendaView;
class NimboCardDragView;
class NimboCardPlacementGuideView;

// The agenda cards of one cover: builds a card per group of rows, stacks them
// at their position clear of what they must avoid, keeps which cards are
// expanded, and wires the close buttons, the overflow toggles and dragging.
// Lives as a child of the cover window; the cards sit on its surface.
class NimboCoverAgendaCards : public QObject
{
    Q_OBJECT
public:
    static constexpr double kCardWidth = 320;
    static constexpr double kGap = 9;

    explicit NimboCoverAgendaCards(QWidget *cover);
    // The cover's agenda cards, made on first use.
    static NimboCoverAgendaCards *of(QWidget *cover);
    static NimboCoverAgendaCards *existing(const QWidget *cover);

    struct Group
    {
        NimboAgendaKind kind;
        QList<NimboAgendaRow> rows;
    };
    struct Placement
    {
        QList<Group> groups;
        bool sample = false;
        QRectF screen; // the display's visible frame (screen coordinates)
        NimboOverlayCardPosition position = NimboOverlayCardPosition::topRight;
        QPointF point{1, 1};
        std::optional<QRectF> area;
        QList<QRectF> avoiding;
        QMap<NimboAgendaKind, int> scrollOffsets;
        std::function<void(QPointF unitPoint)> onMove;
        std::function<void(NimboAgendaKind)> onClose;
        std::function<void()> onLayoutChange;
        double now = 0;
        CalendarMath calendar;
    };

    // Adds the groups' cards to `surface` (the cover's current surface).
    void place(QWidget *surface, const Placement &placement);
    // Every card goes.
    void clear();
    QSet<NimboAgendaKind> expanded;
    QList<NimboAgendaKind> kinds() const { return m_cards.keys(); }
    NimboAgendaView *view(NimboAgendaKind kind) const;
    NimboAgendaClosePanel *closePanel(NimboAgendaKind kind) const;
    QList<QRectF> visibleFrames() const;
    int scrollOffset(NimboAgendaKind kind) const;
    void updateCloseHover(const QPoint &pointer);
    // A close button shows only over a card that shows on a cover that shows.
    void updatePanelVisibility();
    NimboCardPlacementGuideView *guide() const;

    // Stacks the views from the group frame's top, `kGap` apart.
    static void positionCards(const QList<QPointer<NimboAgendaView>> &views, const QRectF &group);

private:
    struct Card
    {
        QPointer<NimboAgendaView> view;
        QPointer<NimboAgendaClosePanel> closePanel;
        QPointer<NimboCardDragView> drag;
    };
    QWidget *m_cover;
    QMap<NimboAgendaKind, Card> m_cards;
    QPointer<NimboCardPlacementGuideView> m_guide;
};

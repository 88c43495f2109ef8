#pragma once

#include "main/cards/NimboAgendaPreferences.h"
#include "platform/CalendarMath.h"

#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QWidget>

#include <functional>

// One agenda card on a cover: a title, up to six rows of events or reminders
// and, when they do not all fit or the card is expanded, a button that
// expands it into a scrolling list of every row or collapses it again. The
// cover keeps the expansion; a toggle rebuilds the card. Only the button and
// the list take the mouse unless the card may be dragged.
class NimboAgendaView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 6;

    // `now` decides today, tomorrow and overdue for the card's life.
    NimboAgendaView(NimboAgendaKind kind, const QList<NimboAgendaRow> &items, bool preview, double width,
                    double heightLimit, bool expanded, std::function<void()> onToggleOverflow, double now,
                    const CalendarMath &calendar, QWidget *parent = nullptr);

    NimboAgendaKind kind() const { return m_kind; }
    void setDraggingEnabled(bool enabled);
    bool wantsInteraction(const QPoint &point) const { return interactiveRegion().contains(point); }
    // Where it takes the mouse, in its own coordinates.
    QRegion interactiveRegion() const;
    QScrollArea *scroll() const;
    QPushButton *overflowControl() const;
    int shownRowCount() const { return m_shownRows; }
    QString titleText() const;

    // Texts of a row's date ("今天", "明天", "MM/dd", with "HH:mm" when timed).
    QString dayText(double date) const;
    // An event's time under its day: its start, or all day.
    QString timeText(const NimboAgendaRow &item) const;
    QString dueText(const NimboAgendaRow &row) const;
    bool isOverdue(const NimboAgendaRow &row) const;
    // How many rows of these heights fit one below the other in `height`.
    static int rowsThatFit(const QList<int> &heights, int height);

    // Self-check: expanding a card of many rows leaves its first rows exactly
    // where the collapsed card drew them, for events and for reminders.
    static bool previewExpansionPreservesRows();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeRow(const NimboAgendaRow &item, std::optional<double> previousDate, bool &sameDayAsPrevious) const;
    QWidget *rowsView(const QList<NimboAgendaRow> &items, QWidget *parent) const;
    int dateColumnWidth(const QList<NimboAgendaRow> &items, int cardWidth) const;

    NimboAgendaKind m_kind;
    double m_now;
    CalendarMath m_calendar;
    bool m_draggingEnabled = false;
    QPointer<QScrollArea> m_scroll;
    QPointer<QPushButton> m_overflow;
    QWidget *m_title = nullptr;
    int m_shownRows = 0;
    int m_columnWidth = 0;
};

/*
 * Builds one agenda card in its constructor and paints its surface. The title comes first, then
 * the leading rows are measured in a throwaway parent to learn how many fit under the height
 * limit, then those rows or a scrolling list of all of them are added, and the button last.
 * Measuring, the collapsed card and the list share makeRow(), so a row comes out equally high in
 * each. makeRow() reads the column width, the current time and the calendar from members, so these
 * must be set before the first row is made. Rows are not rebuilt afterwards: a toggle goes back to
 * the owner through a callback.
 */
#include "main/cards/NimboAgendaView.h"

#include "main/notices/NoticeStyle.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboOverlayCardStyle.h"
#include "platform/Clock.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The marker's size is shared by Marker, which fixes itself to it, and RowsDocument, which halves
// it to find a marker's centre. The column width is the least a date column gets.
constexpr int kMarkerWidth = 11, kMarkerHeight = 16, kColumnWidth = 49;

// One line, cut at the tail where the card is too narrow for it.
QLabel *label(const QString &text, double size, QFont::Weight weight, double alpha, QWidget *parent = nullptr)
{
    auto *l = new SettingsElidedLabel(text, NoticeStyle::font(size, weight), parent);
    NimboOverlayCardStyle::setLightText(l, alpha);
    l->setMinimumWidth(0);
    // With the width ignored, a long text cannot widen the row or the card; the label takes what
    // the layout leaves it.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// The dot of an event, the ring of a reminder.
class Marker : public QWidget
{
public:
    explicit Marker(NimboAgendaKind kind) : m_kind(kind)
    {
        setFixedSize(kMarkerWidth, kMarkerHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0);
        if (m_kind == NimboAgendaKind::events) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(0.67, 0.8, 0.99));
            p.drawEllipse(centre, 2.5, 2.5);
        } else {
            p.setPen(QPen(NimboOverlayCardStyle::lightText(0.65), 1.3));
            // Half the pen lies outside the radius: 4.3 + 0.65 = 4.95 from the centre, which stays
            // inside the 5.5 that half the marker's width allows.
            p.drawEllipse(centre, 4.3, 4.3);
        }
    }

private:
    NimboAgendaKind m_kind;
};

// The rows one below the other; events get a line through their markers.
class RowsDocument : public QWidget
{
public:
    RowsDocument(NimboAgendaKind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Filled by rowsView() from top to bottom, as painting takes the first and last as the ends of
    // the line. The markers belong to their rows, not to this list.
    QList<QWidget *> markers;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // One marker alone has nothing to be joined to. A parent paints before its children, so
        // the line ends up beneath the dots.
        if (m_kind != NimboAgendaKind::events || markers.size() < 2)
            return;
        QPainter p(this);
        const QPointF first = markers.first()->mapTo(this, QPointF(kMarkerWidth / 2.0, kMarkerHeight / 2.0));
        const QPointF last = markers.last()->mapTo(this, QPointF(kMarkerWidth / 2.0, kMarkerHeight / 2.0));
        p.fillRect(QRectF(first.x() - 0.5, first.y(), 1, last.y() - first.y()), QColor::fromRgbF(1, 1, 1, 0.2));
    }

private:
    NimboAgendaKind m_kind;
};

// `t` counts seconds from Clock's reference moment; the text is in the system's local time.
QString formatted(double t, const QString &format)
{
    return Clock::fromReferenceSeconds(t).toLocalTime().toString(format);
}

} // namespace

NimboAgendaView::NimboAgendaView(NimboAgendaKind kind, const QList<NimboAgendaRow> &items, bool preview, double width,
                                 double heightLimit, bool expanded, std::function<void()> onToggleOverflow, double now,
                                 const CalendarMath &calendar, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_now(now), m_calendar(calendar)
{
    // Colours that are looked up while painting, such as the card's surface and the reminder
    // rings, follow a contrast change through a repaint alone. The button's style sheet does not,
    // so it has a connection of its own.
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this, [this] {
        update();
        for (QWidget *child : findChildren<QWidget *>())
            child->update();
    });
    setAttribute(Qt::WA_TranslucentBackground);
    const int cardWidth = int(width);
    setFixedWidth(cardWidth);
    // Measured over all items and not just the first six, so the titles do not shift sideways when
    // the card expands. Must come before the first makeRow().
    m_columnWidth = dateColumnWidth(items, cardWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 12, 16, 12);
    stack->setSpacing(8);

    // 1.
    const QString title = kind == NimboAgendaKind::reminders ? L("提醒事项") : preview ? L("日程示例") : L("日程");
    auto *titleLabel = label(title, 14, QFont::DemiBold, 0.96);
    titleLabel->setMaximumWidth(std::max(0, cardWidth - 56));
    titleLabel->setText(titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, std::max(0, cardWidth - 56)));
    m_title = titleLabel;
    stack->addWidget(titleLabel);
    stack->addSpacing(2);

    // 2, 3. The first six rows and how many of them fit.
    const QList<NimboAgendaRow> firstRows = items.mid(0, kMaxRows);
    QList<int> heights;
    {
        // Owns the measured rows and deletes them at the end of the block. Each row is given its
        // predecessor's date just as in rowsView(), because an event on the same day lacks the day
        // line and is lower.
        QWidget measure;
        measure.setFixedWidth(cardWidth - 32);
        std::optional<double> previous;
        for (const NimboAgendaRow &item : firstRows) {
            bool same = false;
            QWidget *row = makeRow(item, previous, same);
            row->setParent(&measure);
            heights << row->sizeHint().height();
            previous = item.date;
        }
    }
    // Takes off the title, the 12 + 12 of margins and the 2 + 8 between title and rows. With a
    // limit of 200 and a title 18 high, 200 - 42 - 10 leaves 148; rows 30 high then fit four
    // times, as 30 + 3 × 38 = 144.
    const int available = int(heightLimit) - (titleLabel->sizeHint().height() + 24) - 10;
    int fit = rowsThatFit(heights, available);

    // 4.
    const bool hasButton = onToggleOverflow && (fit < items.size() || expanded);
    // At most six rows were measured, so a seventh item brings the button even where the first six
    // all fit.
    if (hasButton) {
        auto *button = new QPushButton(this);
        // Described as ours before anything announces it, so that it can say
        // whether the list is open.
        SettingsAccessibility::setRole(button, QAccessible::Button);
        button->setFont(NoticeStyle::font(11, QFont::Medium));
        // A provisional text, just to measure the height: the final one names the number of hidden
        // rows, which depends on how much room the button takes.
        button->setText(L("收起"));
        const int buttonHeight = button->sizeHint().height();
        // Counts again with the button and the gap above it taken off. With 148 available and a
        // button 24 high, 116 is left: three rows of 30 (106) fit instead of four, and of ten
        // items the button announces seven.
        fit = rowsThatFit(heights, available - 8 - buttonHeight);
        button->setText(expanded ? L("收起") : L("还有 %@ 项", QLocale().toString(qsizetype(items.size() - fit))));
        button->setIcon(QIcon(NoticeStyle::symbol(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                                                  10, QColor::fromRgbF(1, 1, 1, 0.85), devicePixelRatioF())));
        button->setLayoutDirection(Qt::RightToLeft); // the symbol after the text
        button->setAccessibleDescription(kind == NimboAgendaKind::reminders ? L("提醒事项") : L("日程"));
        button->setCursor(Qt::PointingHandCursor);
        // Reached by Tab; a click would ask to activate a cover that takes no focus.
        button->setFocusPolicy(Qt::TabFocus);
        // With more contrast an outline 3:1 from the card, no tint.
        const auto style = [button] {
            // Border and padding add up to 2 by 8 in each state (0 + 2, 1 + 1 and 2 + 0
            // vertically), so neither focus nor a contrast change moves the text or resizes the
            // button. Keep the sums equal when changing one.
            button->setStyleSheet(NimboOverlayCardStyle::strongContrast()
                                      ? QStringLiteral("QPushButton { color: white; background: transparent;"
                                                       " border: 1px solid rgba(255,255,255,0.78); border-radius: 6px; padding: 1px 7px; }"
                                                       "QPushButton:pressed { background: rgba(255,255,255,0.22); }"
                                                       "QPushButton:focus { border: 2px solid white; padding: 0 6px; }")
                                      : QStringLiteral("QPushButton { color: rgba(255,255,255,0.85); background: rgba(255,255,255,0.12);"
                                                       " border: none; border-radius: 6px; padding: 2px 8px; }"
                                                       "QPushButton:pressed { background: rgba(255,255,255,0.22); }"));
        };
        style();
        connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, button, style);
        SettingsAccessibility::setExpanded(button, expanded);
        // The toggle rebuilds the cards, this button with them: not inside its own click.
        connect(button, &QPushButton::clicked, this, [this, onToggleOverflow] {
            // The timer is bound to the card, so the call is dropped if the card is deleted first.
            // The callback is captured by value and does not depend on the constructor's argument.
            QTimer::singleShot(0, this, [onToggleOverflow] { onToggleOverflow(); });
        });
        m_overflow = button;

        if (expanded) {
            // 5. Every row in a list that scrolls.
            auto *scroll = new QScrollArea(this);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            QWidget *document = rowsView(items, nullptr);
            scroll->setWidget(document);
            // The same inner width as in the collapsed card; being fixed, it holds even where a
            // scroll bar narrows the viewport.
            document->setFixedWidth(std::max(cardWidth - 32, 1));
            const int total = document->sizeHint().height();
            // As high as the room left, but no less than 20 unless the rows themselves are lower.
            // With 116 left, ten rows of 30 (372 with gaps) get 116 and may scroll; two rows (68)
            // get 68 and no scroll bar.
            const int listHeight = std::min(std::max(available - 8 - buttonHeight, 20), total);
            scroll->setFixedHeight(listHeight);
            scroll->setVerticalScrollBarPolicy(total > listHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            m_scroll = scroll;
            m_shownRows = int(items.size());
            stack->addWidget(scroll);
        }
    }
    // 6. Collapsed: the rows that fit, at least one without a button.
    if (!m_scroll) {
        // Also reached when the card is expanded but has no toggle callback, since no list is
        // built then.
        int shown = std::min<int>(fit, firstRows.size());
        // Without a button a first row that is too high is shown anyway, so the card is not left
        // with a bare title. With one, no rows may be shown and the button counts every item.
        if (!hasButton)
            shown = std::max(shown, std::min<int>(1, firstRows.size()));
        m_shownRows = shown;
        if (shown > 0)
            stack->addWidget(rowsView(firstRows.mid(0, shown), this));
    }
    // 7. The button at the leading edge: a layout reads Qt::AlignLeft in the
    //    item's own direction, right to left here for the symbol after its text.
    if (m_overflow)
        stack->addWidget(m_overflow, 0, (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    // 8.
    resize(cardWidth, sizeHint().height());
    // Places the children now, before the card is ever shown, because interactiveRegion() reads
    // the geometry of the button and the list.
    stack->activate();
}

// None unless the card was built expanded and with a toggle callback.
QScrollArea *NimboAgendaView::scroll() const { return m_scroll; }
QPushButton *NimboAgendaView::overflowControl() const { return m_overflow; }

QString NimboAgendaView::titleText() const
{
    // The text as cut to the card's width in the constructor, not necessarily the full title.
    return static_cast<QLabel *>(m_title)->text();
}

void NimboAgendaView::setDraggingEnabled(bool enabled)
{
    m_draggingEnabled = enabled;
}

QRegion NimboAgendaView::interactiveRegion() const
{
    if (m_draggingEnabled)
        return rect();
    // Button and list are direct children of the card, so their geometry is already in its
    // coordinates. With neither, the region is empty and the card takes no mouse.
    QRegion region;
    if (m_overflow)
        region += m_overflow->geometry();
    if (m_scroll)
        region += m_scroll->geometry();
    return region;
}

// The 8 is the spacing rowsView() puts between rows; the two must change together. Heights 30, 30,
// 18 in 90 give 2: 30, then 68, then 94 is too much. An empty list or a first row that is too high
// gives 0.
int NimboAgendaView::rowsThatFit(const QList<int> &heights, int height)
{
    if (heights.isEmpty() || heights.first() > height)
        return 0;
    int total = heights.first(), count = 1;
    while (count < heights.size() && total + heights.at(count) + 8 <= height)
        total += heights.at(count++) + 8;
    return count;
}

QString NimboAgendaView::dayText(double date) const
{
    if (m_calendar.isSameDay(date, m_now))
        return L("今天");
    // If the calendar yields no next day, the date falls through to the numeric form, as do
    // yesterday and all other days.
    if (const auto tomorrow = m_calendar.addingDays(m_now, 1); tomorrow && m_calendar.isSameDay(date, *tomorrow))
        return L("明天");
    return formatted(date, QStringLiteral("MM/dd"));
}

bool NimboAgendaView::isOverdue(const NimboAgendaRow &row) const
{
    if (!row.date)
        return false;
    // An all-day reminder lasts through its day: due today, it is not overdue at 15:00, while one
    // timed 14:59 is. A time exactly equal to now is not overdue yet.
    return row.isAllDay ? *row.date < m_calendar.startOfDay(m_now) : *row.date < m_now;
}

QString NimboAgendaView::dueText(const NimboAgendaRow &row) const
{
    if (!row.date)
        return L("无截止日期");
    QString due = dayText(*row.date);
    if (!row.isAllDay)
        due = L("%@ %@", due, formatted(*row.date, QStringLiteral("HH:mm")));
    return isOverdue(row) ? L("已逾期 · %@", due) : due;
}

// Returns a row without a parent, which the caller must adopt. `sameDayAsPrevious` is written for
// events alone; for reminders it keeps the caller's value.
QWidget *NimboAgendaView::makeRow(const NimboAgendaRow &item, std::optional<double> previousDate, bool &sameDayAsPrevious) const
{
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(9);
    QString detail;
    if (m_kind == NimboAgendaKind::reminders) {
        QStringList parts{dueText(item)};
        if (!item.sourceTitle.isEmpty())
            parts << item.sourceTitle;
        detail = parts.join(QStringLiteral(" · "));
    } else {
        sameDayAsPrevious = item.date && previousDate && m_calendar.isSameDay(*item.date, *previousDate);
        const QString day = item.date ? dayText(*item.date) : QString();
        const QString time = timeText(item);
        auto *column = new QWidget;
        column->setFixedWidth(m_columnWidth);
        auto *columnStack = new QVBoxLayout(column);
        columnStack->setContentsMargins(0, 0, 0, 0);
        columnStack->setSpacing(2);
        // The day heads just the first event of a run: of two today and one tomorrow, the first
        // and third show it. An event without a date never counts as the same day and gets an
        // empty day line.
        if (!sameDayAsPrevious)
            columnStack->addWidget(label(day, 11, QFont::DemiBold, 0.9));
        columnStack->addWidget(label(time, 10, QFont::Normal, 0.72));
        line->addWidget(column, 0, Qt::AlignTop);
        detail = item.sourceTitle;
    }
    line->addWidget(new Marker(m_kind), 0, Qt::AlignTop);
    auto *text = new QWidget;
    auto *textStack = new QVBoxLayout(text);
    textStack->setContentsMargins(0, 0, 0, 0);
    textStack->setSpacing(2);
    QLabel *title = label(item.title, 13, QFont::Medium, 0.96);
    title->setToolTip(item.title);
    textStack->addWidget(title);
    if (!detail.isEmpty())
        textStack->addWidget(label(detail, 10, QFont::Normal, 0.7));
    line->addWidget(text, 1, Qt::AlignTop);
    return row;
}

QString NimboAgendaView::timeText(const NimboAgendaRow &item) const
{
    // All day wins over a date, so such an event never shows a clock time; without either the text
    // is empty.
    return item.isAllDay ? L("全天") : item.date ? formatted(*item.date, QStringLiteral("HH:mm")) : QString();
}

// The date column is as wide for every row, so the markers line up; it widens
// where a day text is longer than "明天" ("Tomorrow", a date) but leaves the
// titles two thirds of the row.
int NimboAgendaView::dateColumnWidth(const QList<NimboAgendaRow> &items, int cardWidth) const
{
    if (m_kind != NimboAgendaKind::events)
        return kColumnWidth;
    const QFontMetricsF day(NoticeStyle::font(11, QFont::DemiBold));
    const QFontMetricsF time(NoticeStyle::font(10, QFont::Normal));
    double widest = 0;
    for (const NimboAgendaRow &item : items) {
        if (item.date)
            widest = std::max(widest, day.horizontalAdvance(dayText(*item.date)));
        widest = std::max(widest, time.horizontalAdvance(timeText(item)));
    }
    // On a card 320 wide the limit is 288 / 3 = 96. On one 160 wide a third is 42, so the limit is
    // raised to 49: std::clamp needs an upper bound no lower than the lower one.
    const int limit = std::max(kColumnWidth, (cardWidth - 32) / 3);
    return std::clamp(int(std::ceil(widest)) + 1, kColumnWidth, limit);
}

QWidget *NimboAgendaView::rowsView(const QList<NimboAgendaRow> &items, QWidget *parent) const
{
    auto *document = new RowsDocument(m_kind, parent);
    auto *rows = new QVBoxLayout(document);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    std::optional<double> previous;
    for (const NimboAgendaRow &item : items) {
        bool same = false;
        QWidget *row = makeRow(item, previous, same);
        rows->addWidget(row);
        // Marker has no Q_OBJECT, so findChildren() cannot search for it by type; the cast picks
        // it out of the row's widgets.
        for (QWidget *child : row->findChildren<QWidget *>())
            if (dynamic_cast<Marker *>(child))
                document->markers.append(child);
        previous = item.date;
    }
    return document;
}

void NimboAgendaView::paintEvent(QPaintEvent *)
{
    // The card's own surface: dark glass with a faint edge.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1 wide pen, so the edge is drawn wholly inside the widget and not cut off
    // at its border.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);
    const bool strong = NimboOverlayCardStyle::strongContrast();
    // Opaque with strong contrast; otherwise what lies behind the card shows through, which relies
    // on the translucent background set in the constructor.
    p.fillPath(shape, QColor::fromRgbF(0.08, 0.08, 0.1, strong ? 1 : 0.62));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, strong ? 0.6 : 0.12), 1));
    p.drawPath(shape);
}

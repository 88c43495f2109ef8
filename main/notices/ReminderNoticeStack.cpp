/*
 * Builds the notice panel's rows from a model and arranges them within a height limit. Each
 * setModel() discards the old content widget, builds a new one collapsed or expanded, then marks
 * the card that answers Return. The collapsed path measures every row before choosing how many to
 * show, while the expanded path puts the rows in a scroll view and follows its offset. Both end in
 * reportForeground(), which stores the front reminder and tells the host. The scroll anchor and
 * the foreground outlive a rebuild because they are ids, not widgets.
 */
#include "main/notices/ReminderNoticeStack.h"

#include "main/notices/AdvanceNoticeView.h"
#include "main/notices/AdvanceNoticeViewModel.h"
#include "main/notices/DesktopNoticeSurface.h"
#include "main/notices/ReminderNoticeView.h"
#include "main/shell/Localization.h"
#include "main/shell/SpokenNotice.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSpacing = 8;
// Serves to cap the number of collapsed rows, not to lay them out; the measured heights decide
// that.
constexpr double kCollapsedCardEstimate = 64;

int capsuleHeight() { return int(std::ceil(QFontMetricsF(NoticeStyle::font(11, QFont::Medium)).height())) + 12; }

// The capsule that counts the hidden rows (or collapses the list), with the
// edges of hidden cards peeking out above it. The whole rectangle is the button.
class DisclosureButton final : public QAbstractButton
{
public:
    DisclosureButton(const QString &title, bool expanded, int edges, int width, bool dark, QWidget *parent)
        : QAbstractButton(parent)
        , m_expanded(expanded)
        , m_edges(edges)
        , m_dark(dark)
    {
        setText(title);
        setAccessibleName(title);
        setFont(NoticeStyle::font(11, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Equals disclosureHeight() for the same number of edges: with three, 8 + 6 + capsule from
        // the call plus 8 * 2 gives 30 + capsule. buildCollapsed() reserves that height before the
        // button exists, so the two must stay in step.
        setFixedSize(width, ReminderNoticeStack::disclosureHeight(1, edges > 0) + (edges > 0 ? 8 * (edges - 1) : 0));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor material = m_dark ? QColor::fromRgbF(0.2f, 0.2f, 0.22f, 0.9f) : QColor::fromRgbF(0.96f, 0.96f, 0.97f, 0.92f);
        const int band = 8 * m_edges;
        if (m_edges > 0) {
            painter.save();
            painter.setClipRect(QRect(0, 0, width(), band));
            // Farthest edge first, so nearer ones cover it.
            for (int i = m_edges; i >= 1; --i) {
                // Each edge is 11 narrower than the one before it and ends 8 lower: at a width of
                // 320 they measure 309, 298 and 287, with bottoms at 8, 16 and 24. The lowest
                // bottom is exactly the band's.
                const double w = std::max(double(width()) - 11.0 * i, 1.0);
                const QRectF edge((width() - w) / 2, 8.0 * i - 28, w, 28);
                painter.setBrush(material);
                painter.setPen(QPen(NoticeStyle::primary(m_dark, 0.18), 0.5));
                painter.drawRoundedRect(edge.adjusted(0.25, 0.25, -0.25, -0.25), 18, 18);
            }
            painter.restore();
        }
        const QFontMetricsF metrics(font());
        const double symbolSize = 10;
        const double textWidth = metrics.horizontalAdvance(text());
        // The 24 is the 12 of padding on either side that the label rectangle takes off again
        // below; the 4 separates text and symbol.
        const double capsuleWidth = textWidth + symbolSize + 4 + 24;
        const double top = m_edges > 0 ? band + 6 : 0;
        const QRectF capsule((width() - capsuleWidth) / 2, top, capsuleWidth, capsuleHeight());
        painter.setPen(Qt::NoPen);
        painter.setBrush(material);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setPen(NoticeStyle::primary(m_dark));
        painter.setFont(font());
        const QRectF label = capsule.adjusted(12, 0, -12, 0);
        painter.drawText(label.adjusted(0, 0, -(symbolSize + 4), 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        const QPixmap symbol = NoticeStyle::symbol(m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("square.stack"),
                                                   symbolSize, NoticeStyle::primary(m_dark), devicePixelRatioF());
        painter.drawPixmap(QPointF(label.right() - symbolSize, label.center().y() - symbolSize / 2), symbol);
    }

private:
    bool m_expanded;
    int m_edges;
    bool m_dark;
};

} // namespace

ReminderNoticeStack::ReminderNoticeStack(const NoticeCardContext &context, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(context);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Defined here because the header only forward-declares SpokenNotice, and unique_ptr needs the
// complete type to delete it.
ReminderNoticeStack::~ReminderNoticeStack() = default;

// Expects m_model to hold the new reminders already. Reminders are compared by id, so one whose
// text changed is not spoken again, while the first model has every reminder spoken.
void ReminderNoticeStack::announceNewReminders(const QList<HealthReminder> &before)
{
    // The notice takes no focus from the work beneath it: a screen reader
    // hears what it reminds of as the centred card's focus tells it.
    for (const HealthReminder &reminder : std::as_const(m_model.reminders)) {
        if (std::any_of(before.cbegin(), before.cend(), [&](const HealthReminder &r) { return r.id == reminder.id; }))
            continue;
        const QString body = reminder.presentationBody(m_model.isPreview);
        if (!m_announcer)
            m_announcer = std::make_unique<SpokenNotice>();
        m_announcer->say(body.isEmpty() ? reminder.displayTitle() : reminder.displayTitle() + QStringLiteral(". ") + body);
    }
}

int ReminderNoticeStack::disclosureHeight(int hidden, bool showsEdges)
{
    // One edge per hidden row, from one to three: 5 hidden rows give 3 edges and 8 * 3 + 6 = 30
    // above the capsule.
    const int edges = showsEdges ? std::min(std::max(hidden, 1), 3) : 0;
    return (edges > 0 ? 8 * edges + 6 : 0) + capsuleHeight();
}

QList<ReminderNoticeView *> ReminderNoticeStack::reminderCards() const
{
    // The search is recursive, since cards sit inside surfaces and perhaps a scroll view. Starting
    // at m_content leaves out the cards of a replaced content that still awaits deletion.
    return m_content ? m_content->findChildren<ReminderNoticeView *>() : QList<ReminderNoticeView *>();
}

// Indexes run through the countdowns first, then the reminders: with 2 countdowns, index 3 is the
// second reminder. The row is given no parent here, so the caller must adopt it or delete it.
QWidget *ReminderNoticeStack::rowWidget(int index, const NoticeCardContext &context)
{
    QWidget *card = nullptr;
    const int countdowns = int(m_model.countdowns.size());
    if (index < countdowns) {
        card = new AdvanceNoticeView(m_model.countdowns[index].model.get(), m_model.width, context);
    } else {
        const HealthReminder &reminder = m_model.reminders[index - countdowns];
        ReminderNoticeView::Fields f;
        f.title = reminder.displayTitle();
        f.message = reminder.presentationBody(m_model.isPreview);
        f.symbolName = reminder.symbolName();
        f.width = m_model.width;
        f.messageHeight = m_model.messageHeight;
        f.snoozeMinutes = m_model.snoozeMinutes;
        f.allowsDateChange = m_model.allowsDateChange;
        f.confirmTitle = m_model.isPreview ? L("关闭") : L("知道了");
        f.reminder = reminder;
        if (m_model.dateEditor && m_model.dateEditor->id == reminder.id)
            f.editingDate = m_model.dateEditor->initialDate;
        const QUuid id = reminder.id;
        // The callback and the id are copied into the closure: an answer may make the host call
        // setModel(), which replaces m_model while the callback is still running.
        const auto onResponse = m_model.onResponse;
        f.respond = [onResponse, id](const NimboReminderResponse &response) {
            if (onResponse)
                onResponse(id, response);
        };
        card = new ReminderNoticeView(std::move(f), context);
    }
    auto *surface = new DesktopNoticeSurface(card, context.environment, m_model.showsOutline);
    // Fixing the height now lets the builders add up row->height() before anything is shown.
    const int height = rowHeight(surface);
    surface->setFixedHeight(height);
    return surface;
}

// The lower bound also covers the -1 that a widget without height-for-width returns.
int ReminderNoticeStack::rowHeight(QWidget *row) const { return std::max(1, row->heightForWidth(int(m_model.width))); }

QWidget *ReminderNoticeStack::disclosure(int hidden, bool showsEdges)
{
    m_disclosureTitle = m_model.expanded ? L("收起提醒") : Lcount("另外 %@ 条提醒", hidden, {QLocale().toString(hidden)});
    m_fanEdges = showsEdges ? std::min(std::max(hidden, 1), 3) : 0;
    auto *button = new DisclosureButton(m_disclosureTitle, m_model.expanded, m_fanEdges, int(m_model.width),
                                        NoticeStyle::isDark(this), nullptr);
    // Copied for the same reason as the answer callback: a click may lead to a new model that
    // overwrites the stored function.
    const auto onExpand = m_model.onExpand;
    connect(button, &QAbstractButton::clicked, this, [onExpand] {
        if (onExpand)
            onExpand();
    });
    return button;
}

void ReminderNoticeStack::setModel(Model model, const NoticeCardContext &context)
{
    // The anchor otherwise survives a redraw; switching between preview and real notices drops it,
    // so the list starts afresh.
    if (m_hasModel && model.isPreview != m_model.isPreview)
        m_scrollAnchor.reset();
    m_hasModel = true;
    // Taken out before the model is overwritten, as the announcement needs the old list to tell
    // which reminders are new.
    const QList<HealthReminder> before = std::exchange(m_model.reminders, {});
    m_model = std::move(model);
    announceNewReminders(before);
    // Answers arrive from the old rows' own buttons: they go after this turn.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // The old scroll view lives on until its deferred deletion, so the QPointer would not clear by
    // itself yet.
    m_scroll = nullptr;
    m_listRows.clear();
    // An unset value differs from an empty list: it makes the next expandedScrolled() report even
    // when no reminder is visible.
    m_visibleSet.reset();
    m_fanEdges = 0;
    m_hiddenRows = 0;
    m_disclosureTitle.clear();
    m_content = new QWidget(this);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    // A single row has nothing to collapse, so the expanded flag is ignored below two rows.
    if (m_model.expanded && total() >= 2)
        buildExpanded(context);
    else
        buildCollapsed(context);
    m_content->setGeometry(0, 0, int(m_model.width), m_height);
    // With no rows the height is 0, but the widget keeps at least one pixel.
    setFixedSize(int(m_model.width), std::max(m_height, 1));
    m_content->show();
    // The cards are new, so they need their Return state even if the foreground stayed the same.
    applyForeground();
    updateGeometry();
}

void ReminderNoticeStack::buildCollapsed(const NoticeCardContext &context)
{
    const int n = total();
    m_arrangement = Arrangement::empty;
    m_visibleRows = 0;
    m_height = 0;
    if (n == 0)
        return;
    QList<QWidget *> rows;
    QList<int> heights;
    // Every row is built, even those that will be hidden, because its height is known only after
    // layout; the surplus is deleted at the end.
    for (int i = 0; i < n; ++i) {
        rows.append(rowWidget(i, context));
        heights.append(rows.last()->height());
    }
    m_rowHeights = heights;
    auto stacked = [&](int count) {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += heights[i];
        return sum + kSpacing * std::max(0, count - 1);
    };
    const double limit = m_model.heightLimit;
    // With a limit of 400 this is int(6.25) = 6 rows at most, and at least one however low the
    // limit.
    const int K = std::max(1, int(limit / kCollapsedCardEstimate));
    int shown = 0;
    bool scrolling = false;
    if (n <= K && stacked(n) <= limit) {
        shown = n;
        m_arrangement = Arrangement::allRows;
    } else {
        // Tries the largest count first and leaves at least one row for the button to count. With
        // five rows of 100, a limit of 400 and a capsule of 26, four rows need 424 and fail; three
        // take 316 + 8 + 48 = 372 and are shown with 2 hidden.
        for (int count = std::min(K, n - 1); count >= 1; --count) {
            if (stacked(count) + kSpacing + disclosureHeight(n - count, true) <= limit) {
                shown = count;
                m_arrangement = Arrangement::frontRows;
                break;
            }
        }
        // Also reached by a single row taller than the limit, for which the loop above does not
        // run at all.
        if (shown == 0) {
            shown = 1;
            scrolling = true;
            m_arrangement = Arrangement::scrollingFront;
        }
    }
    m_visibleRows = shown;
    m_hiddenRows = n - shown;
    int y = 0;
    if (!scrolling) {
        for (int i = 0; i < shown; ++i) {
            rows[i]->setParent(m_content);
            rows[i]->move(0, y);
            y += heights[i] + kSpacing;
        }
        // Takes back the gap added after the last row.
        y -= kSpacing;
        if (m_hiddenRows > 0) {
            QWidget *button = disclosure(m_hiddenRows, true);
            button->setParent(m_content);
            button->move(0, y + kSpacing);
            y += kSpacing + button->height();
        }
        m_height = y;
    } else {
        // The last resort: the front card alone, scrolling within the limit.
        m_height = std::max(1, int(std::floor(limit)));
        QWidget *button = n >= 2 ? disclosure(n - 1, false) : nullptr;
        const int areaHeight = std::max(1, m_height - (button ? button->height() + 5 : 0));
        auto *area = new NoticeScrollView(m_content);
        area->setGeometry(0, 0, int(m_model.width), areaHeight);
        area->setContent(rows[0]);
        m_scroll = area;
        if (button) {
            button->setParent(m_content);
            button->move(0, areaHeight + 5);
        }
    }
    // These rows were never given a parent, so nothing else would free them; rows already adopted
    // start before this index.
    for (int i = shown; i < n; ++i)
        delete rows[i];
    // Countdowns come first, so a reminder is on screen only when more rows are shown than there
    // are countdowns: 2 countdowns and 3 rows put the first reminder in front, 2 rows leave no
    // foreground.
    const bool reminderShown = int(m_model.countdowns.size()) < shown && !m_model.reminders.isEmpty();
    reportForeground(reminderShown ? std::optional<QUuid>(m_model.reminders.first().id) : std::nullopt);
}

void ReminderNoticeStack::buildExpanded(const NoticeCardContext &context)
{
    const int n = total();
    const double limit = m_model.heightLimit;
    m_height = std::max(1, int(std::floor(limit)));
    m_visibleRows = n;
    m_hiddenRows = 0;
    // Created before the rows because its height decides how much is left for the list.
    QWidget *button = disclosure(0, false);
    int top = 0;
    bool pinned = false;
    if (!m_model.countdowns.isEmpty()) {
        QWidget *first = rowWidget(0, context);
        // The first countdown stays above the list only if the list keeps a height of at least 40
        // after both gaps and the button. Otherwise this copy is deleted and the countdown is
        // built again as the first row of the list.
        if (first->height() + kSpacing + 40 + kSpacing + button->height() <= limit) {
            pinned = true;
            first->setParent(m_content);
            first->move(0, 0);
            top = first->height() + kSpacing;
        } else {
            delete first;
        }
    }
    m_arrangement = pinned ? Arrangement::expandedPinned : Arrangement::expanded;
    const int listHeight = std::max(1, m_height - top - kSpacing - button->height());
    auto *area = new NoticeScrollView(m_content);
    area->setGeometry(0, top, int(m_model.width), listHeight);
    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    int y = 0;
    const int countdowns = int(m_model.countdowns.size());
    // A pinned countdown is left out of m_listRows too, so it can't become the scroll anchor.
    for (int i = pinned ? 1 : 0; i < n; ++i) {
        QWidget *row = rowWidget(i, context);
        row->setParent(list);
        row->move(0, y);
        const ReminderNoticeID id = i < countdowns ? ReminderNoticeID::ofCountdown(m_model.countdowns[i].id)
                                                   : ReminderNoticeID::ofReminder(m_model.reminders[i - countdowns].id);
        m_listRows.append({id, row});
        y += row->height() + kSpacing;
    }
    list->setFixedSize(int(m_model.width), std::max(1, y - kSpacing));
    area->setContent(list);
    m_scroll = area;
    button->setParent(m_content);
    button->move(0, m_height - button->height());
    // Back to the row that was at the top before the redraw.
    m_restoringScroll = true;
    // Matching by id keeps the place when rows were added or removed above. If the anchored row is
    // gone, no offset is set.
    if (m_scrollAnchor) {
        for (const auto &[id, row] : std::as_const(m_listRows))
            if (id == *m_scrollAnchor && row)
                area->setOffset(row->y());
    }
    m_restoringScroll = false;
    // Connected after the offset is restored, so that move is not taken for the user's scrolling;
    // the direct call then sets the anchor and the first foreground.
    connect(area, &NoticeScrollView::offsetChanged, this, &ReminderNoticeStack::expandedScrolled);
    expandedScrolled();
}

// The top row becomes the scroll anchor; the first reminder at least 55 %
// visible is the foreground, reported whenever the visible set changes.
void ReminderNoticeStack::expandedScrolled()
{
    if (!m_scroll)
        return;
    const int top = m_scroll->offset();
    const int bottom = top + m_scroll->height();
    std::optional<ReminderNoticeID> anchor;
    QList<QUuid> visible;
    for (const auto &[id, row] : std::as_const(m_listRows)) {
        if (!row)
            continue;
        const int rowTop = row->y(), rowBottom = row->y() + row->height();
        // The first row that ends below the top edge counts even if partly scrolled away. With
        // rows of 80 and gaps of 8, offset 90 picks the second row (88 to 168), and a rebuild
        // returns to 88.
        if (!anchor && rowBottom > top)
            anchor = id;
        // Overlap of row and viewport in list coordinates. A row of 80 counts with 45 showing but
        // not with 43, and a row of 200 in a viewport of 100 can't reach its share.
        const int shown = std::max(0, std::min(bottom, rowBottom) - std::max(top, rowTop));
        if (id.kind == ReminderNoticeID::Kind::reminder && row->height() > 0 && shown >= 0.55 * row->height())
            visible.append(id.reminder);
    }
    if (!m_restoringScroll)
        m_scrollAnchor = anchor;
    // Most scroll steps leave the set unchanged, and the host isn't called for those.
    if (m_visibleSet && *m_visibleSet == visible)
        return;
    m_visibleSet = visible;
    std::optional<QUuid> foreground;
    for (const HealthReminder &reminder : std::as_const(m_model.reminders))
        if (visible.contains(reminder.id)) {
            foreground = reminder.id;
            break;
        }
    reportForeground(foreground);
    // Scrolling keeps the existing cards, so the Return key has to be moved from the old front
    // card to the new one.
    applyForeground();
}

void ReminderNoticeStack::reportForeground(std::optional<QUuid> id)
{
    // Stored before the callback, so a host that asks foregroundReminder() from it gets the new
    // value. The host is called even for an unchanged id, hence after each rebuild with rows.
    if (id != m_foreground)
        m_foreground = id;
    if (m_model.onForegroundChange)
        m_model.onForegroundChange(id);
}

void ReminderNoticeStack::applyForeground()
{
    // Sets every card, not just the front one, so the previous holder loses Return; without a
    // foreground no card answers it.
    for (ReminderNoticeView *card : reminderCards())
        card->setAnswersReturn(m_foreground && card->fields().reminder && card->fields().reminder->id == *m_foreground);
}

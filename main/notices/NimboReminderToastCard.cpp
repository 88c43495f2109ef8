/*
 * Builds one reminder card and supplies the small widgets that the card and the stack's footer are
 * made of. makeCard() turns an item into a fixed-size widget whose buttons hold copies of the
 * item's closures, so a click goes straight to the caller's code and the card keeps no link to the
 * item. Hovering travels from the content widget to its close button. The stacked edges are only
 * painted and take no part in input.
 */
#include "main/notices/NimboReminderToastCard.h"

#include "main/notices/NimboReminderToast.h"
#include "main/notices/NoticeCloseButton.h"
#include "main/notices/NoticeStyle.h"
#include "main/notices/NoticeText.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "main/styles/views/NimboOverlayCardStyle.h"

#include <QBoxLayout>
#include <QCursor>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace NimboReminderToastParts {

namespace {
const QColor kLabel(245, 245, 247);
// The alpha of 153 out of 255 makes this 60 percent opaque; it tints the card's icon.
const QColor kSecondaryLabel(235, 235, 245, 153);

// Hours are used only for whole ones: 120 gives 2 hours, while 90 stays 90 minutes.
QString durationTitle(int minutes)
{
    const QLocale locale;
    if (minutes < 60 || minutes % 60 != 0)
        return L("%@ 分钟", locale.toString(minutes));
    return L("%@ 小时", locale.toString(minutes / 60));
}
} // namespace

// The title may be empty, as for the footer button, which lies invisibly over other widgets.
ActionButton::ActionButton(const QString &title, std::function<void()> perform, QWidget *parent)
    : QPushButton(title, parent)
    , m_perform(std::move(perform))
{
    setFont(NoticeStyle::font(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &ActionButton::performAction);
}

// Takes the larger of the style's size and the text with its padding, so a style with narrow
// buttons cannot cut the title off. A text 70 wide asks for at least 94. Without a text the
// style's own size is kept.
QSize ActionButton::sizeHint() const
{
    const QSize base = QPushButton::sizeHint();
    if (text().isEmpty())
        return base;
    const QFontMetrics metrics(font());
    return {std::max(base.width(), metrics.horizontalAdvance(text()) + 2 * kTitlePadding),
            std::max(base.height(), metrics.height() + 8)};
}

void ActionButton::performAction()
{
    if (m_perform)
        m_perform();
}

// The menu is a child of the button and is destroyed with it. The once flag changes only the
// wording of the last entry; both wordings run the same onSkip closure.
SnoozeMenuButton::SnoozeMenuButton(std::function<void(int)> onSnooze, std::function<void()> onSkip, bool once,
                                   QWidget *parent)
    : QPushButton(parent)
    , m_menu(new QMenu(this))
    , m_onSnooze(std::move(onSnooze))
    , m_onSkip(std::move(onSkip))
{
    setIcon(QIcon(NoticeStyle::symbol(QStringLiteral("chevron.down"), 10, kLabel, devicePixelRatioF())));
    setAccessibleName(L("更多提醒操作"));
    setToolTip(L("更多提醒操作"));
    setCursor(Qt::PointingHandCursor);
    QMenu *menu = m_menu;
    for (int minutes : HealthReminderScheduler::snoozePresets) {
        QAction *entry = menu->addAction(durationTitle(minutes));
        // The length travels with the entry as its data, and selectDuration() reads it back from
        // there instead of parsing the translated title.
        entry->setData(minutes);
        connect(entry, &QAction::triggered, this, [this, entry] { selectDuration(entry); });
    }
    menu->addSeparator();
    QAction *skip = menu->addAction(once ? L("不再提醒") : L("跳过今天"));
    connect(skip, &QAction::triggered, this, &SnoozeMenuButton::skipToday);
    // Not setMenu(): the menu hangs from the button's lower-left corner.
    connect(this, &QPushButton::clicked, this, &SnoozeMenuButton::showDurations);
}

// Inside an overlay panel the panel itself opens the menu; in any other window the menu pops up
// directly. Both get the same global point, the button's lower-left corner.
void SnoozeMenuButton::showDurations()
{
    const QPoint at = mapToGlobal(QPoint(0, height()));
    if (auto *panel = qobject_cast<NimboOverlayCardPanel *>(window()))
        panel->popUpMenu(m_menu, at);
    else
        m_menu->popup(at);
}

void SnoozeMenuButton::selectDuration(QAction *entry)
{
    if (entry && m_onSnooze)
        m_onSnooze(entry->data().toInt());
}

void SnoozeMenuButton::skipToday()
{
    if (m_onSkip)
        m_onSkip();
}

HoverCardContent::HoverCardContent(QWidget *parent)
    : QWidget(parent)
{
}

// Hands the current hover state to the new button without animation, so a button set while the
// pointer is already inside starts out right.
void HoverCardContent::setCloseButton(NoticeCloseButton *button)
{
    m_close = button;
    if (button)
        button->setHovered(m_hovered, false);
}

// Passes on changes only, so a repeated enter or leave does not restart the button's transition.
// The change is animated unless motion is reduced.
void HoverCardContent::updateHover(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (m_close)
        m_close->setHovered(hovered, !NimboAccessibilityDisplayOptions::shared().shouldReduceMotion());
}

void HoverCardContent::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    updateHover(true);
}

void HoverCardContent::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    updateHover(false);
}

// A card created under the pointer is hovered from its first showing.
void HoverCardContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reads the pointer's real position, since a redraw can put a new card under a pointer that
    // does not move. The state is applied without animation, and an enter event that follows finds
    // it unchanged in updateHover().
    const bool inside = rect().contains(mapFromGlobal(QCursor::pos()));
    if (inside != m_hovered) {
        m_hovered = inside;
        if (m_close)
            m_close->setHovered(inside, false);
    }
}

// The frame's height is shared evenly among the layers when painting, so the caller squeezes the
// strips by passing a lower frame.
StackedEdges::StackedEdges(int layers, bool growsUpward, const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_layers(layers)
    , m_growsUpward(growsUpward)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Each layer is a rounded rectangle 48 high of which the clip leaves just a rim. With a height of
// 27 and three layers the step is 9. Growing upward, the tops lie at 18, 9 and 0 from nearest to
// farthest; otherwise the bottoms lie at 9, 18 and 27.
void StackedEdges::paintEvent(QPaintEvent *)
{
    const int n = m_layers;
    if (n <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    const double w = width(), h = height(), step = h / n;
    // The nearest layer last, on top.
    for (int i = n; i >= 1; --i) {
        // Each layer is 7 narrower per side than the one before it, but never by more than 15
        // percent of the width, so narrow stacks keep a visible strip.
        const double inset = std::min(0.15 * w, 7.0 * i);
        const double top = m_growsUpward ? h - i * step : i * step - 48;
        const QRectF edge(inset, top, w - 2 * inset, 48);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.12f));
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.16f), 0.8));
        painter.drawRoundedRect(edge, 18, 18);
    }
}

} // namespace NimboReminderToastParts

using namespace NimboReminderToastParts;

// Returns a card whose size is final, because render() stacks cards by their height before they
// are shown. With hidesDetails set, the icon, title and subtitle reveal nothing of the reminder,
// while the actions stay the same.
QWidget *NimboReminderToast::makeCard(const Item &item, int w)
{
    const HealthReminder &reminder = item.reminder;
    // 1.
    const QString symbol = item.hidesDetails ? QStringLiteral("bell") : reminder.symbolName();
    // Stays empty when details are hidden. An override replaces the preset text even if it is
    // empty, and then the card has no subtitle line at all.
    QString subtitle;
    if (!item.hidesDetails)
        subtitle = reminder.storedSubtitleOverride ? *reminder.storedSubtitleOverride : reminder.presetSubtitle();
    // 2.
    const QFont titleFont = NoticeStyle::font(15, QFont::DemiBold);
    const QFontMetricsF titleMetrics(titleFont);

    auto *content = new HoverCardContent;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 13, 14, 12);
    column->setSpacing(9);

    // 3.
    auto *icon = new QLabel(content);
    icon->setPixmap(NoticeStyle::symbol(symbol, 16, kSecondaryLabel, content->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    // As tall as one line of the title, so the centered icon lines up with the first line even
    // when the title wraps to two.
    icon->setFixedSize(24, int(std::ceil(titleMetrics.ascent() + titleMetrics.descent() + titleMetrics.leading())));
    // 4.
    auto *title = new NoticeText(item.hidesDetails ? L("有一条提醒") : reminder.displayTitle(), content);
    title->setFont(titleFont);
    title->setColor(kLabel);
    title->setMaximumLines(2);
    // 6.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    // 5.
    if (!subtitle.isEmpty()) {
        auto *line = new NoticeText(subtitle, content);
        line->setFont(NoticeStyle::font(12));
        line->setColor(kLabel);
        line->setMaximumLines(1);
        texts->addWidget(line);
    }
    // 7.
    auto *close = new NoticeCloseButton(L("关闭这条提醒"), QColor::fromRgbF(1, 1, 1, 0.75f), 24, content);
    // The closure is copied into the connection, so the button keeps working after the item has
    // been changed or removed from the list.
    QObject::connect(close, &QAbstractButton::clicked, close, [onDismiss = item.onDismiss] {
        if (onDismiss)
            onDismiss();
    });
    // 8.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(icon, 0, Qt::AlignTop);
    header->addLayout(texts, 1);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    // 9-11.
    const int minutes = item.snoozeMinutes;
    auto *snooze = new ActionButton(L("%@ 分钟后再提醒", QLocale().toString(minutes)), [onSnooze = item.onSnooze, minutes] {
        if (onSnooze)
            onSnooze(minutes);
    }, content);
    // Gets the same onSnooze closure as the button beside it, but calls it with the length picked
    // from the menu instead of the item's own.
    auto *more = new SnoozeMenuButton(item.onSnooze, item.onSkip, reminder.schedule == HealthReminderSchedule::once, content);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(0);
    actions->addWidget(snooze);
    actions->addWidget(more);
    actions->addStretch(1);
    column->addLayout(actions);
    // 12.
    content->setCloseButton(close);
    // 13, 14.
    content->setFixedWidth(w);
    // The title can take one or two lines, so the height is only known for a given width. A layout
    // that has no such height reports -1, which the lower bound of 1 below catches.
    const int height = int(std::ceil(double(column->heightForWidth(w))));
    content->setFixedSize(w, std::max(1, height));
    QWidget *card = NimboOverlayCardStyle::makeSurface(content, 18);
    card->setFixedSize(w, content->height());
    return card;
}

/*
 * Lays out a stack of reminder cards in a screen corner and fades the panel that holds it. The
 * public fields items, expanded and positioning are the input, and changes to them show only once
 * render() runs. render() measures the cards, gets a free strip from the placement code, decides
 * how many cards stay whole and swaps the panel's content for a newly built container. The frames,
 * order and scroll view it stores are what readingPosition() and reminder() read, so a reading
 * position has to be taken before the next render() and passed into it. dismiss() clears the input
 * and uses the presentation value to tell whether its delayed hiding still applies.
 */
#include "main/notices/NimboReminderToast.h"

#include "main/notices/NimboRestReminderPlacement.h"
#include "main/notices/NimboReminderToastCard.h"
#include "main/notices/ReminderNoticePanel.h"
#include "main/notices/NoticeScrollView.h"
#include "main/notices/NoticeStyle.h"
#include "main/shell/AppLanguage.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "main/styles/views/NimboOverlayCardStyle.h"
#include "platform/WindowEffects.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QVariantAnimation>

#include <cmath>

using namespace NimboReminderToastParts;
namespace Placement = NimboRestReminderPlacement;

namespace {

constexpr int kCardSpacing = 8;
// Least height that counts as enough for an expanded list; a shorter region makes render() try the
// other side.
constexpr double kExpandedRegion = 82;

// A plain container; coordinates grow downward like every widget's.
QWidget *listView(const QRect &frame, QWidget *parent = nullptr)
{
    auto *view = new QWidget(parent);
    view->setGeometry(frame);
    view->setAttribute(Qt::WA_TranslucentBackground);
    return view;
}

} // namespace

NimboReminderToast::NimboReminderToast(QObject *parent)
    : QObject(parent)
    , presentation(QUuid::createUuid())
    , m_panel(std::make_unique<NimboOverlayCardPanel>())
{
}

NimboReminderToast::~NimboReminderToast() = default;

NimboOverlayCardPanel *NimboReminderToast::panel() const { return m_panel.get(); }

// Adds cards one by one until they and the footer for the rest no longer fit. With heights 100,
// 100, 100 all three need 316. Given 250, one card needs 100 + 34 + 18 = 152 and fits, two need
// 208 + 34 + 9 = 251 and do not, so the result is 1. It can be 0 when even the first card is too
// tall.
int NimboReminderToast::fullCardCount(const QList<int> &heights, double available)
{
    const int n = int(heights.size());
    if (n == 0)
        return 0;
    double all = kCardSpacing * (n - 1);
    for (int h : heights)
        all += h;
    if (available >= all)
        return n;
    double sum = 0;
    for (int k = 1; k <= n; ++k) {
        sum += heights[k - 1];
        // The footer reserve is 34 plus 9 for each edge layer, at most three. render() uses 26
        // plus the layers when collapsed, so a collapsed stack with whole cards has a little slack
        // and never needs to scroll.
        const double need = sum + kCardSpacing * (k - 1) + 34 + 9 * std::min(n - k, 3);
        if (need > available)
            return k - 1;
    }
    return n;
}

// Rebuilds everything from scratch on each call and returns early, leaving the panel as it was,
// without a positioning or items.
void NimboReminderToast::render(const std::optional<ReadingPosition> &preserving)
{
    // 1.
    if (!positioning || items.isEmpty())
        return;
    const QRect V = positioning->visibleFrame;
    const NimboRestReminderPosition corner = positioning->corner;
    const bool bottom = Placement::growsUpward(corner);
    QList<QRectF> areas;
    for (const QRect &a : std::as_const(positioning->areas))
        areas.append(QRectF(a));
    // 2, 3.
    const int W = std::min(std::max(V.width() - 48, 24), 320);
    QList<QWidget *> cards;
    QList<int> heights;
    for (const Item &item : std::as_const(items)) {
        cards.append(makeCard(item, W));
        heights.append(cards.last()->height());
    }
    // 4.
    const int n = int(items.size());
    const int k = std::min(n - 1, 3);
    // The same reserve fullCardCount() makes for a single card, so a region of the requested
    // height is sure to hold the front card whole. With two items it is 34 + 9 = 43.
    const double allowance = k > 0 ? 34 + 9 * k : 0;
    QRectF R = Placement::availableRegion(corner, W, QRectF(V), areas, heights.first() + allowance);
    // 5.
    const int full = fullCardCount(heights, R.height());
    const int hidden = n - full;
    // Nothing is left to expand when every card fits. Resetting the flag also means that the stack
    // starts collapsed if cards overflow again later.
    if (hidden == 0)
        expanded = false;
    // 6. An expanded list needs some room: the mirrored corner, else a band.
    if (expanded && R.height() < kExpandedRegion) {
        // The returned region can still be shorter than asked for, hence the check below. The
        // hidden count is not recomputed for the new region, so the pill that collapses the list
        // stays even if all cards fit there.
        const QRectF R2 = Placement::availableRegion(Placement::mirrored(corner), W, QRectF(V), areas, kExpandedRegion);
        if (R2.height() >= kExpandedRegion) {
            R = R2;
        } else {
            // Neither side has room, so the taller region is stretched to 82, from its bottom edge
            // upward in a bottom corner and from its top edge downward otherwise, then pushed back
            // inside the 24 margin. On a screen 1080 high, a top of 1000 becomes 1056 - 82 = 974.
            // The band may cover areas that were to be avoided.
            const QRectF T = R2.height() > R.height() ? R2 : R;
            const QRectF I = QRectF(V).adjusted(24, 24, -24, -24);
            const double h = std::min(I.height(), kExpandedRegion);
            const double y0 = bottom ? T.bottom() - h : T.top();
            R = QRectF(T.x(), std::max(I.top(), std::min(I.bottom() - h, y0)), W, h);
        }
    }
    // 7.
    m_cardFrames.clear();
    m_cardOrder.clear();
    auto *list = listView(QRect());
    const int shown = expanded ? n : full;
    QList<int> indexes;
    for (int i = 0; i < shown; ++i)
        indexes.append(i);
    int y = 0;
    for (int i : Placement::orderedFromTop(corner, indexes)) {
        QWidget *card = cards[i];
        card->setParent(list);
        card->move(0, y);
        // Frames are in the list's coordinates, not the panel's, so they can be compared directly
        // with the scroll view's visible rectangle.
        m_cardFrames.insert(items[i].reminder.id, card->geometry());
        y += card->height() + kCardSpacing;
    }
    for (const Item &item : std::as_const(items))
        m_cardOrder.append(item.reminder.id);
    // These cards were built only to be measured and never joined the list, so they have to be
    // deleted here.
    for (int i = shown; i < n; ++i)
        delete cards[i];
    // The loop leaves one spacing too many after the last card. With no card shown y is 0, and the
    // outer max keeps the height from going negative.
    const int C = std::max(0, y - kCardSpacing);
    list->setFixedSize(W, std::max(C, 1));
    // 8.
    const int Rh = int(std::floor(R.height()));
    const int layers = hidden >= 1 && !expanded ? std::min(hidden, 3) : 0;
    // The pill's 26 comes first and the edges get what is left. With a region of 40 and three
    // layers, E is 14 instead of 27, F is 40 and no height remains for cards.
    const int E = std::min(std::max(Rh - 26, 0), 9 * layers);
    const int F = hidden >= 1 ? std::min(Rh, E + 26 + (expanded ? 8 : 0)) : 0;
    const int P = std::max(Rh - F, 0);
    const int shownHeight = std::min(P, C);
    const int H = F + shownHeight;
    // Has to be set before makeFooter(), which reads it for the pill's text.
    m_hidden = hidden;
    m_edgeLayers = E > 0 ? layers : 0;
    // 9.
    QWidget *container = listView(QRect(0, 0, W, H), m_panel.get());
    const int listY = bottom ? F : 0;
    // 10.
    m_scroll = nullptr;
    if (C > P && P > 0) {
        auto *scroll = new NoticeScrollView(container);
        scroll->setGeometry(0, listY, W, P);
        scroll->setContent(list);
        const int M = C - P;
        // In a bottom corner the front card is the last in the list, so the list starts scrolled
        // to its end. A preserved card that is gone falls back to this start, and the clamp below
        // handles a list that has become shorter.
        double target = bottom ? M : 0;
        if (preserving && m_cardFrames.contains(preserving->id))
            target = m_cardFrames.value(preserving->id).top() - preserving->offset;
        scroll->setOffset(int(std::lround(std::clamp(target, 0.0, double(M)))));
        m_scroll = scroll;
    } else if (shownHeight > 0) {
        list->setParent(container);
        list->move(0, listY);
    } else {
        // No card is visible here, so the frames are dropped to keep reminder() from reporting
        // one. The list has no parent yet and must be deleted by hand.
        m_cardFrames.clear();
        delete list;
    }
    // 11.
    if (hidden >= 1)
        makeFooter(W, F, E, layers, bottom, bottom ? 0 : shownHeight)->setParent(container);
    // 12.
    const int panelY = bottom ? int(std::lround(R.bottom())) - H : int(std::lround(R.top()));
    m_panel->setGeometry(int(std::lround(R.x())), panelY, W, H);
    // The old content is deleted later rather than at once, because this call may come from the
    // footer button inside it, whose click is still being handled.
    for (QWidget *old : m_panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (old != container) {
            old->hide();
            old->deleteLater();
        }
    container->show();
    const Item &front = items.first();
    m_panel->setWindowTitle(front.hidesDetails ? L("有一条提醒") : front.reminder.displayTitle());
    // Without a compositor the clear parts between and around the cards show
    // black. The container has its size already; a shown panel may take its
    // new size only once the window system agrees.
    const WindowEffects *effects = m_panel->windowEffects();
    if (effects && !effects->isCompositing())
        m_panel->setMask(ReminderNoticePanel::paintedRegion(container));
    else if (!m_panel->mask().isEmpty())
        m_panel->clearMask();
}

QWidget *NimboReminderToast::makeFooter(int W, int F, int E, int layers, bool bottom, int y)
{
    // 1.
    QWidget *footer = listView(QRect(0, y, W, F));
    // 2. The count in the interface language's digits.
    const QLocale language(AppLanguage::current().rawValue());
    // The button below reuses this text as its accessible name, since it has no title of its own.
    m_pillText = expanded ? L("收起提醒") : Lcount("另外 %@ 条提醒", m_hidden, {language.toString(m_hidden)});
    // 3.
    if (E > 0) {
        // The edges touch the cards: at the footer's lower end when the cards lie below it, at its
        // upper end otherwise. The pill goes to the opposite end.
        auto *edges = new StackedEdges(layers, bottom, bottom ? QRect(0, F - E, W, E) : QRect(0, 0, W, E), footer);
        edges->setAccessibleName(QString());
    }
    // 4.
    auto *label = new QLabel(m_pillText);
    label->setTextFormat(Qt::PlainText);
    label->setFont(NoticeStyle::font(11, QFont::Medium));
    label->setAlignment(Qt::AlignCenter);
    const QSize natural = label->sizeHint();
    const int pillWidth = std::min(std::max(natural.width() + 22, 90), W);
    const int pillHeight = std::min(F, 26);
    QWidget *pillContent = listView(QRect(0, 0, pillWidth, pillHeight));
    label->setParent(pillContent);
    label->setGeometry(0, (pillHeight - natural.height()) / 2, pillWidth, natural.height());
    QWidget *pill = NimboOverlayCardStyle::makeSurface(pillContent, 12);
    pill->setParent(footer);
    pill->move(W - pillWidth, bottom ? 0 : F - pillHeight);
    // 5. The whole footer is the button.
    QPointer<NimboReminderToast> self(this);
    // Created last, so it lies above the edges and the pill and takes clicks anywhere in the
    // footer. The toggle renders without a reading position, so an expanded list opens at the
    // front card.
    auto *button = new ActionButton(QString(), [self] {
        if (!self)
            return;
        self->expanded = !self->expanded;
        self->render();
    }, footer);
    button->setAccessibleName(m_pillText);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    button->setGeometry(footer->rect());
    return footer;
}

// Walks the cards front first, which in a bottom corner means from the lowest up. The offset is
// negative for a card scrolled partly past the top: a card at 120 with the view starting at 150
// gives -30, and render() then scrolls to the card's new top plus 30.
std::optional<NimboReminderToast::ReadingPosition> NimboReminderToast::readingPosition() const
{
    if (!expanded || !m_scroll)
        return std::nullopt;
    const QRect B = m_scroll->visibleRect();
    for (const QUuid &id : m_cardOrder) {
        const auto frame = m_cardFrames.constFind(id);
        if (frame != m_cardFrames.constEnd() && frame->intersects(B))
            return ReadingPosition{id, double(frame->top() - B.top())};
    }
    return std::nullopt;
}

// Without a scroll view each card that has a frame is wholly visible. With one, the card must lie
// inside the visible rectangle, so a card taller than that never counts.
std::optional<HealthReminder> NimboReminderToast::reminder() const
{
    const std::optional<QRect> B = m_scroll ? std::optional<QRect>(m_scroll->visibleRect()) : std::nullopt;
    for (const Item &item : items) {
        const auto frame = m_cardFrames.constFind(item.reminder.id);
        if (frame == m_cardFrames.constEnd())
            continue;
        if (!B || B->contains(*frame))
            return item.reminder;
    }
    return std::nullopt;
}

void NimboReminderToast::dismiss(bool animated)
{
    // 1.
    if (animated && items.isEmpty())
        return;
    // 2.
    const QUuid token = QUuid::createUuid();
    // A new value makes the hiding step of any earlier dismissal do nothing. In the same way,
    // assigning another value during the fade keeps this dismissal from hiding what is shown next.
    presentation = token;
    items.clear();
    positioning.reset();
    expanded = false;
    m_scroll = nullptr;
    // 3.
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QPointer<NimboReminderToast> self(this);
    auto orderOut = [self, token] {
        if (!self || self->presentation != token)
            return;
        self->m_panel->hide();
        self->m_panel->setWindowTitle(QString());
        for (QWidget *child : self->m_panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->deleteLater();
    };
    // 4, 5.
    if (animated && m_panel->isVisible())
        animate(0, 0.28, orderOut);
    else
        orderOut();
}

void NimboReminderToast::animate(double alpha, double seconds, std::function<void()> completion)
{
    // Stopping a fade before its end does not emit finished(), so the completion of the
    // interrupted fade is dropped.
    if (m_fade)
        m_fade->stop();
    // On this path the completion runs before animate() returns, so callers must have their state
    // in order before the call.
    if (NimboAccessibilityDisplayOptions::shared().shouldReduceMotion() || !m_panel->fadesAsWindow()) {
        m_panel->setFadeOpacity(alpha);
        if (completion)
            completion();
        return;
    }
    auto *fade = new QVariantAnimation(this);
    // Starting from the current opacity lets a fade that reverses another one continue without a
    // jump.
    fade->setStartValue(m_panel->windowOpacity());
    fade->setEndValue(alpha);
    fade->setDuration(int(std::lround(seconds * 1000)));
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { m_panel->setFadeOpacity(v.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, [completion = std::move(completion)] {
        if (completion)
            completion();
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

/*
 * Builds a history panel from one Content value: a title, an optional subtitle, a scrolling card
 * of entries or a card with a message, and the buttons below. The constructor does all the
 * building, and the time passed to it decides how each date is worded, so labels stay as they were
 * when the day changes. makeRow turns an entry either into a row of laid-out labels or into a
 * single-line row that paints itself, and records its texts in both cases. The painted row shares
 * its geometry between measuring, shortening and painting, so these must change together. Button
 * clicks only call the callbacks held in the stored content.
 */
#include "main/settings/NimboHistoryList.h"

#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSeparatorLine.h"
#include "main/settings/SettingsSymbols.h"
#include "main/settings/SettingsTintedSymbol.h"
#include "main/shell/Localization.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Picks the light or dark shade for the widget's current appearance. The secondary tint leaves the
// switch and gets the label colour below, as would a tint that has no case here.
QColor tintColor(NimboHistoryEntry::Tint tint, const QWidget *widget)
{
    const bool dark = SettingsPalette::isDark(widget);
    switch (tint) {
    case NimboHistoryEntry::Tint::indigo:
        return dark ? QColor(0x5E, 0x5C, 0xE6) : QColor(0x58, 0x56, 0xD6);
    case NimboHistoryEntry::Tint::teal:
        return dark ? QColor(0x40, 0xC8, 0xE0) : QColor(0x30, 0xB0, 0xC7);
    case NimboHistoryEntry::Tint::green:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
    case NimboHistoryEntry::Tint::blue:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case NimboHistoryEntry::Tint::red:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    case NimboHistoryEntry::Tint::orange:
        return SettingsPalette::orange().resolved(dark);
    case NimboHistoryEntry::Tint::secondary:
        break;
    }
    return SettingsPalette::secondaryLabel(widget);
}

using SettingsSymbols::tinted;

QLabel *label(const QString &text, int size, QFont::Weight weight, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(settingsFont(size, weight));
    // QLabel guesses the format by default, so an entry text such as "<b>x</b>" would be rendered
    // as markup; this shows it literally.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Drawn in the palette's secondary colour as it is then, not as it was made.
void secondary(QLabel *l) { l->setForegroundRole(QPalette::PlaceholderText); }

} // namespace

// Compares calendar days in local time, not elapsed hours: with now at 00:10, an entry from 23:50
// is labelled as yesterday though it is 20 minutes old. Other days, future ones included, get the
// full date.
QString NimboHistoryEntry::relativeLabel(const QDateTime &date, const QDateTime &now)
{
    const QDateTime local = date.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == today)
        return L("今天 %@", time);
    if (local.date() == today.addDays(-1))
        return L("昨天") + QLatin1Char(' ') + time;
    return local.toString(QStringLiteral("yyyy/MM/dd  HH:mm"));
}

// The argument is moved into m_content, so the body must read the member. makeRow and the button
// handlers rely on it as well.
NimboHistoryList::NimboHistoryList(Content content, const QDateTime &now, QWidget *parent)
    : QWidget(parent), m_content(std::move(content))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(16);
    QLabel *title = label(m_content.title, 14, QFont::DemiBold, this);
    layout->addWidget(title);
    if (m_content.subtitle) {
        QLabel *subtitle = label(*m_content.subtitle, 12, QFont::Normal, this);
        secondary(subtitle);
        layout->addWidget(subtitle);
    }

    // m_empty is assigned only in this branch, and showsEmptyMessage() reports on that pointer.
    if (m_content.rows.isEmpty()) {
        auto *empty = new SettingsCard(this);
        empty->setCornerRadius(9);
        empty->setMinimumHeight(52);
        empty->stack()->setDirection(QBoxLayout::LeftToRight);
        empty->stack()->setContentsMargins(14, 0, 14, 0);
        empty->stack()->setSpacing(6);
        auto *symbol = new SettingsTintedSymbol(
            [](const QWidget *label) {
                return tinted(QStringLiteral("clock.arrow.circlepath"), SettingsPalette::secondaryLabel(label), 13,
                              label->devicePixelRatioF());
            },
            empty);
        empty->stack()->addWidget(symbol, 0, Qt::AlignVCenter);
        m_empty = label(m_content.emptyMessage, 13, QFont::Normal, empty);
        secondary(m_empty);
        empty->stack()->addWidget(m_empty, 1, Qt::AlignVCenter);
        layout->addWidget(empty);
        // Takes up the spare height, so the card stays under the title and the buttons at the
        // bottom.
        layout->addStretch(1);
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        // Lets the card follow the viewport's width. With the horizontal bar off, anything wider
        // would be cut off, which is why the inline row can shrink.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *list = new SettingsCard(scroll);
        list->setCornerRadius(9);
        QBoxLayout *rows = list->stack();
        rows->setSpacing(0);
        for (qsizetype i = 0; i < m_content.rows.size(); ++i) {
            // Lines go between rows only: three rows get two lines, a single row none.
            if (i > 0) {
                auto *line = new SettingsSeparatorLine(list);
                auto *inset = new QHBoxLayout;
                inset->setContentsMargins(14, 0, 14, 0);
                inset->addWidget(line);
                rows->addLayout(inset);
            }
            rows->addWidget(makeRow(m_content.rows.at(i), now));
        }
        // The resizable card grows to fill a tall viewport; without the stretch a few rows would
        // be spread over that height.
        rows->addStretch();
        scroll->setWidget(list);
        layout->addWidget(scroll, 1);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (!m_content.rows.isEmpty()) {
        m_clear = new QPushButton(L("清除记录…"), this);
        // In a dialog an auto-default button takes over Return when it gets the focus. Turning
        // that off keeps Return on the close button.
        m_clear->setAutoDefault(false);
        connect(m_clear, &QPushButton::clicked, this, [this] {
            if (m_content.onClear)
                m_content.onClear();
        });
        buttons->addWidget(m_clear);
    }
    buttons->addStretch();
    m_close = new QPushButton(L("关闭"), this);
    m_close->setDefault(true);
    m_close->setAutoDefault(true);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_content.onClose)
            m_content.onClose();
    });
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
}

QWidget *NimboHistoryList::makeRow(const NimboHistoryEntry &entry, const QDateTime &now)
{
    const QString when = NimboHistoryEntry::relativeLabel(entry.date, now);
    // Recorded before the row style is chosen, so rowTexts() gives the same lists for both: title,
    // details in order, then the date label.
    m_rowTexts.append(QStringList{entry.title} + entry.details + QStringList{when});
    // Tinted as drawn: the secondary tint and light or dark follow the palette.
    const auto symbolImage = [name = entry.symbol, tint = entry.tint](const QWidget *where) {
        return tinted(name, tintColor(tint, where), 14, where->devicePixelRatioF());
    };
    // The inline row sets its own accessible name and height, so nothing below applies to it.
    if (m_content.inlineDetails)
        return new NimboHistoryInlineRow(entry, when, symbolImage);

    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 8, 14, 8);
    line->setSpacing(10);
    // Only a minimum, since details wrap and may need more height than 48.
    row->setMinimumHeight(entry.details.isEmpty() ? 32 : 48);

    auto *symbol = new SettingsTintedSymbol(symbolImage, row);
    symbol->setFixedWidth(20);
    // Symbol and date are held at the top so that they stay beside the title when wrapped details
    // make the row taller.
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    symbol->setContentsMargins(0, 1, 0, 0);
    line->addWidget(symbol, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(3);
    text->addWidget(label(entry.title, 13, QFont::Medium, row));
    for (const QString &detail : entry.details) {
        QLabel *d = label(detail, 12, QFont::Normal, row);
        d->setWordWrap(true);
        secondary(d);
        text->addWidget(d);
    }
    line->addLayout(text, 1);

    QLabel *date = label(when, 12, QFont::Normal, row);
    secondary(date);
    date->setContentsMargins(0, 1, 0, 0);
    line->addWidget(date, 0, Qt::AlignTop);
    row->setAccessibleName((QStringList{entry.title} + entry.details + QStringList{when}).join(QStringLiteral(", ")));
    return row;
}

NimboHistoryInlineRow::NimboHistoryInlineRow(const NimboHistoryEntry &entry, const QString &when,
                                             std::function<QPixmap(const QWidget *)> symbol, QWidget *parent)
    : QWidget(parent), m_title(entry.title), m_details(entry.details.join(kSeparator)), m_when(when), m_symbol(std::move(symbol))
{
    setFixedHeight(32);
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The painted line may be shortened, so the tooltip carries the whole of it.
    setToolTip(fullText());
    // One element for assistive technology: the whole line and its date.
    setAccessibleName(fullText() + QStringLiteral(", ") + when);
    setFocusPolicy(Qt::NoFocus);
}

QString NimboHistoryInlineRow::fullText() const
{
    return m_details.isEmpty() ? m_title : m_title + kSeparator + m_details;
}

// Gives the title priority and the details what is left. With 200 pixels available and a title of
// 80, the separator and details are elided to 120; a title of 200 or more is elided alone and the
// details are dropped. paintEvent() splits this string again by the title's length.
QString NimboHistoryInlineRow::shownText() const
{
    const QFontMetrics titleMetrics(settingsFont(13, QFont::Medium));
    const QFontMetrics detailMetrics(settingsFont(12));
    const int available = textRect().width();
    const int titleWidth = titleMetrics.horizontalAdvance(m_title);
    if (titleWidth >= available || m_details.isEmpty())
        return titleMetrics.elidedText(m_title, Qt::ElideRight, available);
    return m_title + detailMetrics.elidedText(kSeparator + m_details, Qt::ElideRight, available - titleWidth);
}

// The date is measured first and never shortened, so the text gets the remainder. In a very narrow
// row that would be negative, and it is clamped to 0.
QRect NimboHistoryInlineRow::textRect() const
{
    const int dateWidth = QFontMetrics(settingsFont(12)).horizontalAdvance(m_when);
    const int left = kMargin + kSymbolWidth + kSpacing;
    const int right = width() - kMargin - dateWidth - kSpacing;
    return QRect(left, 0, std::max(0, right - left), height());
}

// Mirrors the sums in textRect(), so at this width the text area is exactly as wide as the
// unshortened text.
QSize NimboHistoryInlineRow::sizeHint() const
{
    const int text = QFontMetrics(settingsFont(13, QFont::Medium)).horizontalAdvance(m_title)
                     + (m_details.isEmpty() ? 0 : QFontMetrics(settingsFont(12)).horizontalAdvance(kSeparator + m_details));
    const int date = QFontMetrics(settingsFont(12)).horizontalAdvance(m_when);
    return QSize(2 * kMargin + kSymbolWidth + 2 * kSpacing + text + date, 32);
}

// A zero width lets the row become narrower than its text, which is then elided instead of
// widening the list.
QSize NimboHistoryInlineRow::minimumSizeHint() const { return QSize(0, 32); }

void NimboHistoryInlineRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor secondaryColor = SettingsPalette::secondaryLabel(this);
    const QColor primary = palette().color(QPalette::WindowText);
    // 1. The symbol, centred in its column.
    const QPixmap symbol = m_symbol ? m_symbol(this) : QPixmap();
    // Logical size, not pixels: a 28 pixel pixmap at ratio 2 counts as 14, which keeps it centred
    // on high-density screens.
    const QSizeF symbolSize = symbol.deviceIndependentSize();
    painter.drawPixmap(QPointF(kMargin + (kSymbolWidth - symbolSize.width()) / 2, (height() - symbolSize.height()) / 2),
                       symbol);
    // 2. Title, then the details in their smaller secondary type, on one line.
    const QRect text = textRect();
    const QFont titleFont = settingsFont(13, QFont::Medium);
    const QFont detailFont = settingsFont(12);
    const QString shown = shownText();
    const QString title = shown.left(std::min(shown.size(), m_title.size()));
    painter.setFont(titleFont);
    painter.setPen(primary);
    // Centres the title's ascent and descent in the row: height 32, ascent 12 and descent 4 give a
    // baseline of 20. Details and date use the same baseline despite their smaller font.
    const int baseline = (height() + QFontMetrics(titleFont).ascent() - QFontMetrics(titleFont).descent()) / 2;
    painter.drawText(QPoint(text.left(), baseline), title);
    // True only when the title was kept whole and something follows it. An elided title ends in an
    // ellipsis and is no longer than the original, so it was already drawn entirely above.
    if (shown.size() > title.size() && shown.startsWith(m_title)) {
        painter.setFont(detailFont);
        painter.setPen(secondaryColor);
        painter.drawText(QPoint(text.left() + QFontMetrics(titleFont).horizontalAdvance(m_title), baseline),
                         shown.mid(m_title.size()));
    }
    // 3. The date at its natural width.
    painter.setFont(detailFont);
    painter.setPen(secondaryColor);
    const int dateWidth = QFontMetrics(detailFont).horizontalAdvance(m_when);
    painter.drawText(QPoint(width() - kMargin - dateWidth, baseline), m_when);
}

QList<QStringList> NimboHistoryList::rowTexts() const { return m_rowTexts; }

bool NimboHistoryList::showsEmptyMessage() const { return m_empty != nullptr; }

/*
 * Draws one reminder snapshot as a header, an optional pause line and groups of rows, and turns
 * clicks into actions. No row is patched in place: a new snapshot, an opened row, a toggled
 * section or a palette change goes through rebuild(), which makes a new column from m_snapshot,
 * m_expanded and m_showsDisabled and swaps it into the scroll area. Edit, switch, menu and delete
 * clicks leave through report() without altering that state, so their effect shows only after
 * setSnapshot(). Each rebuild ends in measure(), which queues a height report, and a minute timer
 * adds or drops the clear button as reminders expire.
 */
#include "main/settings/NimboReminderListContent.h"

#include "main/settings/NimboHistoryList.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/ReminderScheduleSummary.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSeparatorLine.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "platform/Clock.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *listLabel(const QString &text, int size, QFont::Weight weight, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Bodies and pause messages pass through here. Left to its default, QLabel guesses the format
    // and could read a text with angle brackets as markup; plain text shows it as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(size, weight));
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, SettingsPalette::secondaryLabel(label));
        label->setPalette(palette);
    }
    return label;
}

QToolButton *symbolButton(const QString &symbol, const QString &tooltip, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(SettingsSymbols::icon(symbol));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(accessibleName);
    return button;
}

// The body a reminder shows when its row is opened.
QString bodyText(const HealthReminder &reminder)
{
    // An override that is present but empty still wins, since value_or() looks only at presence.
    // row() then gets an empty body and draws no disclosure button.
    return reminder.storedSubtitleOverride.value_or(reminder.presetSubtitle());
}

// A template symbol in the colour of the text beside it, sharp at the label's scale.
void showSymbol(QLabel *label, const QString &symbol, const QColor &color)
{
    // The label receives a finished pixmap, which a later palette change does not recolour. The
    // next rebuild() makes a new one.
    const QIcon icon = NimboMenuSymbols::tinted(SettingsSymbols::icon(symbol), color);
    label->setPixmap(icon.pixmap(QSize(14, 14), label->devicePixelRatioF()));
}

// Takes the room of a control that a row lacks, so that the symbols and buttons of neighbouring
// rows stay in line.
QWidget *placeholder(int width, int height, QWidget *parent)
{
    auto *blank = new QWidget(parent);
    blank->setFixedSize(width, height);
    blank->setAccessibleName(QString());
    return blank;
}

} // namespace

NimboReminderListContent::NimboReminderListContent(Clock &clock, const NimboReminderListSnapshot &snapshot,
                                                   std::function<void(const NimboReminderListAction &)> onAction,
                                                   QWidget *parent)
    : QWidget(parent), onAction(std::move(onAction)), m_clock(clock), m_snapshot(snapshot)
{
    setObjectName(QStringLiteral("NimboReminderListContent"));
    setAutoFillBackground(true);
    // Setting the palette can send a PaletteChange to changeEvent() while no child exists yet. The
    // null m_column makes that handler return before it reaches m_title.
    fillCanvas();

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header: its title and the create button.
    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(16, 16, 16, 9);
    m_title = listLabel(L("待提醒"), 12, QFont::DemiBold, true, m_header);
    m_title->setAccessibleDescription(QStringLiteral("heading"));
    header->addWidget(m_title);
    header->addStretch(1);
    m_create = new QPushButton(SettingsSymbols::icon(QStringLiteral("plus")), L("创建提醒…"), m_header);
    connect(m_create, &QPushButton::clicked, this, [this] { report({NimboReminderListAction::Kind::create, {}, false}); });
    header->addWidget(m_create);
    stack->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the column fills its background, so the canvas colour of this
    // widget shows through behind the rows.
    m_scroll->viewport()->setAutoFillBackground(false);
    stack->addWidget(m_scroll, 1);

    m_minuteTimer = m_clock.createTimer();
    // The timer is armed anew after each timeout, so every wait is worked out from the current
    // clock and small delays do not add up.
    m_minuteTimer->setSingleShot(true);
    connect(m_minuteTimer.get(), &ClockTimer::timeout, this, [this] {
        // The clear button follows the clock: a reminder expires without a new snapshot.
        if (bool(m_clear) != hasExpiredReminders())
            rebuild();
        armMinuteTimer();
    });
    // This has to follow the setup above: rebuild() uses m_create, m_scroll and m_header without
    // checking them for null.
    rebuild();
    armMinuteTimer();
}

// Defined here because the header only forward-declares ClockTimer, and the unique_ptr needs the
// complete type to delete it.
NimboReminderListContent::~NimboReminderListContent() = default;

// Redraws without comparing the new snapshot with the old one. It may be called from inside
// onAction, since rebuild() leaves the clicked control alive until control is back in the event
// loop.
void NimboReminderListContent::setSnapshot(const NimboReminderListSnapshot &snapshot)
{
    m_snapshot = snapshot;
    rebuild();
}

void NimboReminderListContent::setShowsDisabled(bool shows)
{
    m_showsDisabled = shows;
    rebuild();
}

void NimboReminderListContent::toggleExpanded(const QUuid &id)
{
    // remove() tells whether the id was in the set. For a closed row it finds nothing and the id
    // is inserted; for an open row the removal itself closes it.
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    rebuild();
}

void NimboReminderListContent::fillCanvas()
{
    QPalette background = palette();
    background.setColor(QPalette::Window, SettingsPalette::canvas().resolved(this));
    setPalette(background);
}

void NimboReminderListContent::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours set on the canvas and the secondary texts were resolved for
    // the appearance they were made in: a light/dark switch makes them anew.
    if (event->type() != QEvent::PaletteChange || m_restyling || !m_column)
        return;
    // fillCanvas() changes this widget's own palette, which brings another PaletteChange back into
    // this handler. The flag ends that inner call at once; without it the handler would re-enter
    // itself.
    m_restyling = true;
    fillCanvas();
    // The title sits in the header, outside the column that rebuild() replaces, so its colour has
    // to be renewed separately.
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, SettingsPalette::secondaryLabel(m_header));
    m_title->setPalette(title);
    m_restyling = false;
    rebuild();
}

void NimboReminderListContent::report(const NimboReminderListAction &action)
{
    if (onAction)
        onAction(action);
}

// Expired reminders are switched off by definition, so a true result means that rebuild() also
// makes the disabled section, where the clear button lives. The minute timer relies on this when
// it compares the result with m_clear: if the two could disagree after a rebuild, it would rebuild
// every minute.
bool NimboReminderListContent::hasExpiredReminders() const
{
    const double now = Clock::referenceSeconds(m_clock.now());
    return std::any_of(m_snapshot.reminders.cbegin(), m_snapshot.reminders.cend(),
                       [now](const HealthReminder &r) { return isExpiredOneTimeReminder(r, now); });
}

QWidget *NimboReminderListContent::rowFor(const QUuid &id) const
{
    // row() names each row widget after its reminder's id. The result is null for an unknown id,
    // and also for a switched-off reminder while the disabled section is closed, because its row
    // is not made then.
    return m_column ? m_column->findChild<QWidget *>(uuidText(id)) : nullptr;
}

// Puts the moved date before the schedule summary, but only when it tells more than the planned
// date. With a moved date of 1000 and a next due date of 1000, the summary stands alone; with a
// next due date of 400, or none, the line starts with the moved date. The comparison is exact, so
// both maps must carry the same value for one moment.
QString NimboReminderListContent::reminderDetail(const HealthReminder &reminder) const
{
    const QString summary = reminderScheduleSummary(reminder);
    const auto moved = m_snapshot.postponedByID.constFind(reminder.id);
    if (moved == m_snapshot.postponedByID.constEnd())
        return summary;
    const auto next = m_snapshot.nextDueByID.constFind(reminder.id);
    if (next != m_snapshot.nextDueByID.constEnd() && *next == *moved)
        return summary;
    return L("已改期至 %@", NimboHistoryEntry::relativeLabel(Clock::fromReferenceSeconds(*moved), m_clock.now()))
        + QStringLiteral(" · ") + summary;
}

void NimboReminderListContent::rebuild()
{
    m_create->setEnabled(m_snapshot.allowsChanges);
    // Read before the swap, because the scroll area gets a new widget below and the position would
    // otherwise be lost.
    const int scrollPosition = m_column ? m_scroll->verticalScrollBar()->value() : 0;

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("reminderListColumn"));
    column->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(16, 0, 16, 16);
    list->setSpacing(9);
    if (m_snapshot.pauseMessage) {
        auto *line = new QWidget(column);
        auto *pause = new QHBoxLayout(line);
        pause->setContentsMargins(0, 0, 0, 0);
        pause->setSpacing(6);
        auto *symbol = new QLabel(line);
        pause->addWidget(symbol);
        auto *text = listLabel(*m_snapshot.pauseMessage, 12, QFont::Normal, true, line);
        showSymbol(symbol, QStringLiteral("pause.circle"), text->palette().color(QPalette::WindowText));
        text->setObjectName(QStringLiteral("pauseMessage"));
        pause->addWidget(text, 1);
        list->addWidget(line);
    }
    const QList<HealthReminder> enabled = m_snapshot.enabled();
    if (enabled.isEmpty()) {
        auto *empty = listLabel(L("没有待提醒的事项"), 12, QFont::Normal, true, column);
        empty->setObjectName(QStringLiteral("emptyText"));
        empty->setContentsMargins(0, 6, 0, 6);
        list->addWidget(empty);
    } else {
        list->addWidget(group(enabled));
    }
    // The old button is only scheduled for deletion, so the QPointer would not clear itself in
    // time. Without this reset, a list with no expired reminders left would keep pointing at the
    // old button.
    m_clear = nullptr;
    if (!m_snapshot.disabled().isEmpty())
        list->addWidget(disabledSection());
    list->addStretch(1);

    // The old rows go later: a new snapshot may come while one of their
    // controls is still reporting a click.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The column was made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(column);
    m_column = column;
    // Only possible once the new column is in place. The scroll bar clamps the value to its range,
    // so a position beyond the end of a shorter list is cut back.
    m_scroll->verticalScrollBar()->setValue(scrollPosition);
    measure();
}

// Both callers pass a list that is not empty; an empty one would give a bare card. The card has no
// parent until the caller adds it to a layout.
QWidget *NimboReminderListContent::group(const QList<HealthReminder> &reminders)
{
    auto *card = new SettingsCard;
    card->setCornerRadius(9);
    card->stack()->setContentsMargins(0, 0, 0, 0);
    card->stack()->setSpacing(0);
    bool first = true;
    for (const HealthReminder &reminder : reminders) {
        // A separator goes in front of every row but the first, so three rows get two separators
        // and none at the edges of the card.
        if (!first) {
            auto *divider = new SettingsSeparatorLine(card);
            auto *inset = new QWidget(card);
            auto *insetLayout = new QHBoxLayout(inset);
            insetLayout->setContentsMargins(14, 0, 14, 0);
            insetLayout->addWidget(divider);
            card->stack()->addWidget(inset);
        }
        first = false;
        card->stack()->addWidget(row(reminder));
    }
    return card;
}

QWidget *NimboReminderListContent::row(const HealthReminder &reminder)
{
    auto *entry = new QWidget;
    // This name is the key by which rowFor() finds the row.
    entry->setObjectName(uuidText(reminder.id));
    auto *lines = new QVBoxLayout(entry);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);

    const QString body = bodyText(reminder);
    const bool hasDetail = !body.isEmpty();
    // An id in m_expanded counts only while there is a body to show. If a reminder loses its body
    // the row is drawn closed, and it is open again when a later snapshot brings a body back.
    const bool expanded = hasDetail && m_expanded.contains(reminder.id);

    auto *top = new QWidget(entry);
    top->setFixedHeight(50);
    auto *line = new QHBoxLayout(top);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(10);
    if (hasDetail) {
        auto *disclosure = symbolButton(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), QString(),
                                        expanded ? L("收起") : L("展开"), top);
        disclosure->setObjectName(QStringLiteral("disclosure"));
        disclosure->setAccessibleDescription(reminder.displayTitle());
        disclosure->setFixedSize(16, 28);
        disclosure->setIconSize(QSize(10, 10));
        // The click handler needs its own copy of the id: the reminder belongs to a list that is
        // local to the rebuild and gone by the time of a click.
        const QUuid id = reminder.id;
        connect(disclosure, &QToolButton::clicked, this, [this, id] {
            // Rebuilding deletes the button that was clicked: later.
            QTimer::singleShot(0, this, [this, id] { toggleExpanded(id); });
        });
        line->addWidget(disclosure);
    } else {
        line->addWidget(placeholder(16, 28, top));
    }

    // Summary: symbol, title and detail line.
    auto *symbol = new QLabel(top);
    symbol->setObjectName(QStringLiteral("symbol"));
    showSymbol(symbol, reminder.symbolName(), SettingsPalette::label(top));
    symbol->setFixedWidth(16);
    line->addWidget(symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // One line each, cut to the room left by the controls.
    auto *title = new SettingsElidedLabel(reminder.displayTitle(), settingsFont(13, QFont::Medium), top);
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    auto *detail = new SettingsElidedLabel(reminderDetail(reminder), settingsFont(11), top);
    detail->setObjectName(QStringLiteral("detail"));
    QPalette secondary = detail->palette();
    secondary.setColor(QPalette::WindowText, SettingsPalette::secondaryLabel(detail));
    detail->setPalette(secondary);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    line->addWidget(actions(reminder));
    lines->addWidget(top);

    if (expanded) {
        auto *text = listLabel(body, 12, QFont::Normal, true, entry);
        text->setObjectName(QStringLiteral("body"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setContentsMargins(62, 0, 14, 10);
        lines->addWidget(text);
    }
    return entry;
}

QWidget *NimboReminderListContent::actions(const HealthReminder &reminder)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("actions"));
    auto *stack = new QHBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);
    const auto next = m_snapshot.nextDueByID.constFind(reminder.id);
    // A switched-off reminder shows no due time even if the snapshot still holds one, and a
    // switched-on one without a planned date simply has no label.
    if (reminder.enabled && next != m_snapshot.nextDueByID.constEnd()) {
        const QString when = NimboHistoryEntry::relativeLabel(Clock::fromReferenceSeconds(*next), m_clock.now());
        auto *due = listLabel(when, 12, QFont::Normal, false, box);
        due->setObjectName(QStringLiteral("nextDue"));
        due->setAccessibleName(L("下次提醒 · %@", when));
        stack->addWidget(due);
    }
    const QUuid id = reminder.id;
    auto *edit = symbolButton(QStringLiteral("pencil"), L("编辑…"), L("编辑提醒"), box);
    edit->setObjectName(QStringLiteral("edit"));
    connect(edit, &QToolButton::clicked, this, [this, id] { report({NimboReminderListAction::Kind::edit, id, false}); });
    stack->addWidget(edit);
    QWidget *secondary = secondaryAction(reminder);
    auto *frame = new QWidget(box);
    // The fixed width keeps the edit button and the switch at the same place in each row, whether
    // this slot holds the menu button, the trash button or an empty placeholder.
    frame->setFixedWidth(32);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(secondary, 0, Qt::AlignCenter);
    stack->addWidget(frame);
    auto *toggle = new NimboSwitch(box);
    toggle->setObjectName(QStringLiteral("switch"));
    toggle->setAccessibleName(reminder.displayTitle());
    toggle->setChecked(reminder.enabled);
    // The state is captured as drawn. The handler puts it back before reporting, since the report
    // may bring a new snapshot at once; the wanted state travels only in the action. Clicking a
    // switch that is on sends false while the switch still shows on.
    const bool shown = reminder.enabled;
    connect(toggle, &NimboSwitch::clicked, this, [this, toggle, id, shown](bool on) {
        // The switch keeps the snapshot's value until a new snapshot comes.
        toggle->setChecked(shown);
        report({NimboReminderListAction::Kind::setEnabled, id, on});
    });
    stack->addWidget(toggle);
    // Disabling the box disables the edit button, the menu or trash button and the switch
    // together. The disclosure button is outside it, so rows can still be opened while changes are
    // not allowed.
    box->setEnabled(m_snapshot.allowsChanges);
    return box;
}

// Picks one of three: a menu if the reminder can be scheduled, a trash button if it cannot but is
// custom, otherwise an empty placeholder. A custom reminder can thus be deleted either way, from
// the menu or directly. The widget comes back without a parent and is adopted by the caller's
// layout.
QWidget *NimboReminderListContent::secondaryAction(const HealthReminder &reminder)
{
    const QUuid id = reminder.id;
    if (reminder.canSchedule()) {
        auto *more = symbolButton(QStringLiteral("ellipsis"), L("更多"), L("更多"), nullptr);
        more->setObjectName(QStringLiteral("more"));
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        // setMenu() does not take ownership, so the button is made the menu's parent and deletes
        // it along with itself.
        auto *menu = new QMenu(more);
        // While a postponement is pending, one disabled entry stands in for both ways to move the
        // reminder, so a second move cannot be requested. Deleting stays available.
        if (m_snapshot.pendingPostponementIDs.contains(id)) {
            menu->addAction(L("已有改期尚未结束"))->setEnabled(false);
        } else {
            connect(menu->addAction(L("改到明天")), &QAction::triggered, this,
                    [this, id] { report({NimboReminderListAction::Kind::tomorrow, id, false}); });
            connect(menu->addAction(L("选日期和时间…")), &QAction::triggered, this,
                    [this, id] { report({NimboReminderListAction::Kind::chooseDate, id, false}); });
        }
        if (reminder.isCustom()) {
            menu->addSeparator();
            connect(menu->addAction(L("删除…")), &QAction::triggered, this,
                    [this, id] { report({NimboReminderListAction::Kind::remove, id, false}); });
        }
        more->setMenu(menu);
        return more;
    }
    if (reminder.isCustom()) {
        auto *trash = symbolButton(QStringLiteral("trash"), L("删除 %@", reminder.displayTitle()), L("删除提醒"), nullptr);
        trash->setObjectName(QStringLiteral("delete"));
        connect(trash, &QToolButton::clicked, this, [this, id] { report({NimboReminderListAction::Kind::remove, id, false}); });
        return trash;
    }
    return placeholder(20, 20, nullptr);
}

// Called only when there are switched-off reminders. The title row is always made, the card of
// rows only while the section is open, so the clear button can be reached in both states.
QWidget *NimboReminderListContent::disabledSection()
{
    auto *section = new QWidget;
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto *titleRow = new QWidget(section);
    auto *title = new QHBoxLayout(titleRow);
    title->setContentsMargins(0, 4, 0, 4);
    const QList<HealthReminder> disabled = m_snapshot.disabled();
    auto *toggle = new QToolButton(titleRow);
    toggle->setObjectName(QStringLiteral("disabledToggle"));
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setText(L("已关闭的提醒 · %@", QLocale().toString(disabled.size())));
    toggle->setIcon(SettingsSymbols::icon(m_showsDisabled ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right")));
    toggle->setFont(settingsFont(12, QFont::DemiBold));
    toggle->setAccessibleDescription(m_showsDisabled ? L("收起") : L("展开"));
    connect(toggle, &QToolButton::clicked, this, [this] {
        // Deferred because the rebuild replaces this very button. The flag is read when the call
        // runs, so two queued clicks open the section and close it again.
        QTimer::singleShot(0, this, [this] { setShowsDisabled(!m_showsDisabled); });
    });
    title->addWidget(toggle);
    title->addStretch(1);
    if (hasExpiredReminders()) {
        m_clear = new QPushButton(L("清空") + QStringLiteral("…"), titleRow);
        m_clear->setObjectName(QStringLiteral("clearExpired"));
        m_clear->setEnabled(m_snapshot.allowsChanges);
        connect(m_clear, &QPushButton::clicked, this, [this] { report({NimboReminderListAction::Kind::clearExpired, {}, false}); });
        title->addWidget(m_clear);
    }
    stack->addWidget(titleRow);
    if (m_showsDisabled)
        stack->addWidget(group(disabled));
    return section;
}

// Queues at most one report at a time: several rebuilds in one turn of the event loop lead to a
// single call with the last height. Nothing is queued if the height equals the one last reported.
void NimboReminderListContent::measure()
{
    const double height = m_header->sizeHint().height() + (m_column ? m_column->sizeHint().height() : 0);
    if (height == m_reportedHeight || m_heightReportPending)
        return;
    m_heightReportPending = true;
    QPointer<NimboReminderListContent> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_heightReportPending = false;
        // Measured again because the column may have been replaced since the call was queued. If
        // the height is back at the reported value by now, the owner hears nothing.
        const double measured = self->m_header->sizeHint().height() + (self->m_column ? self->m_column->sizeHint().height() : 0);
        if (measured <= 0 || measured == self->m_reportedHeight)
            return;
        self->m_reportedHeight = measured;
        if (self->onHeightChange)
            self->onHeightChange(measured);
    });
}

void NimboReminderListContent::armMinuteTimer()
{
    // On the next minute boundary of the clock.
    const qint64 ms = m_clock.now().toMSecsSinceEpoch();
    // The wait runs from 1 to 60000 ms. At 15.25 seconds past the minute the remainder is 15250
    // and the wait 44750; exactly on a boundary it is a full minute, never zero.
    m_minuteTimer->start(60000 - ms % 60000);
}

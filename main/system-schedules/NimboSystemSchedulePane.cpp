/*
 * Shows the system schedules as a settings page and passes the person's changes to the store or
 * the owner. The constructor builds the fixed controls once; each reload then takes one snapshot
 * and derives the switches, notices and rule rows from it. Rows refer to their rule by identifier,
 * and the pane reads the rule again when a row calls back. Running a rule, taking one over and
 * authorizing wake-ups are left to callbacks the owner sets. Dialogs need a visible host window
 * with no other sheet on it, so error reports queue up while others are simply not opened.
 */
#include "main/system-schedules/NimboSystemSchedulePane.h"

#include "main/rest-schedules/NimboDateTimeFormat.h"
#include "main/rest-schedules/ScheduleEditorKit.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/ScheduleListKit.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsAlert.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/system-schedules/ImportedMorvitRuleRow.h"
#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "main/system-schedules/SystemScheduleEditor.h"
#include "main/system-schedules/SystemScheduleRuleSwitch.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These are keys, not finished text: each use passes them through L(), so the translation is
// looked up when the text is shown.
const char *kMasterOff = "系统计划已关闭。打开上方总开关后，已启用的计划才会运行。";
const char *kCannotSave = "无法保存系统计划";
const char *kCannotRead = "无法读取系统计划";
constexpr qint64 kRefreshInterval = 30000;

QLabel *paneLabel(const QString &text = QString())
{
    QLabel *label = SettingsPageKit::secondaryLabel(text, 12);
    label->setWordWrap(true);
    return label;
}

// The rows' dates are read in the zone the user is in now.
QString rowDate(double date)
{
    return NimboDateTimeFormat::formatted(Clock::fromReferenceSeconds(date), QStringLiteral("yyyy/MM/dd  HH:mm"),
                                          QTimeZone::systemTimeZone());
}

// Null when no switch in the widget belongs to that rule, for instance after the rule was deleted,
// so the result must be checked.
SystemScheduleRuleSwitch *ruleSwitch(const QUuid &id, QWidget *in)
{
    for (SystemScheduleRuleSwitch *candidate : in->findChildren<SystemScheduleRuleSwitch *>())
        if (candidate->ruleID == id)
            return candidate;
    return nullptr;
}

} // namespace

// build() has to come first, because reload() writes into the widgets it creates. The owner can
// set the callbacks only after construction, so in this first pass they are unset and the wake
// switch stays disabled until a later reload.
NimboSystemSchedulePane::NimboSystemSchedulePane(NimboSystemScheduleStore &store, Clock &clock, QWidget *parent)
    : QWidget(parent), m_store(store), m_clock(clock)
{
    build();
    reload(false);
}

NimboSystemSchedulePane::~NimboSystemSchedulePane() = default;

// Uses the clock that was passed in, on the same scale as the rules' dates, so the two can be
// compared directly.
double NimboSystemSchedulePane::now() const { return Clock::referenceSeconds(m_clock.now()); }

// ---- Layout ------------------------------------------------------------------------------------------------

QWidget *NimboSystemSchedulePane::systemScheduleRow(const QString &title, QWidget *control)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *label = new QLabel(title);
    // Plain text keeps a title with angle brackets or ampersands from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(13, QFont::Medium));
    line->addWidget(label);
    line->addStretch(1);
    // The stretch takes the spare width, while the fixed policy holds the control at its own size
    // at the right edge.
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(control, 0, Qt::AlignVCenter);
    SettingsAccessibility::labelControl(label, control);
    return row;
}

QWidget *NimboSystemSchedulePane::systemScheduleCard(const QList<QWidget *> &views)
{
    return ScheduleListKit::card(views, SettingsPalette::systemScheduleGroup());
}

// Makes the parts that live as long as the pane. Later reloads change only their text, state and
// visibility and refill m_rowStack, so the members set here must not be replaced or deleted
// afterwards.
void NimboSystemSchedulePane::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new QScrollArea(this);
    SettingsAccessibility::leaveFocusToControls(m_page);
    layout->addWidget(m_page);

    m_summary = paneLabel();
    m_wakeNotice = paneLabel();
    m_wakeCleanupNotice = paneLabel(L("无法确认旧的唤醒预约已取消。"));
    m_rows = new QWidget;
    m_rowStack = new QVBoxLayout(m_rows);
    m_rowStack->setContentsMargins(0, 0, 0, 0);
    m_rowStack->setSpacing(8);

    auto *master = new NimboSwitch;
    master->setAccessibleName(L("启用系统计划"));
    // Connected to clicked because reload() calls setChecked() on this switch. Qt buttons do not
    // send clicked for setChecked(), so showing the stored state does not come back as a change by
    // the person.
    connect(master, &NimboSwitch::clicked, this, [this] { changeMaster(); });
    m_master = master;
    auto *wake = new NimboSwitch;
    wake->setAccessibleName(L("执行前唤醒 Mac"));
    connect(wake, &NimboSwitch::clicked, this, [this] { changeWakeBeforeExecution(); });
    m_wakeSwitch = wake;

    QWidget *masterCard = systemScheduleCard({systemScheduleRow(L("启用系统计划"), master), m_summary});

    m_wakeActions = new QWidget;
    auto *actionLine = new QHBoxLayout(m_wakeActions);
    actionLine->setContentsMargins(0, 0, 0, 0);
    auto *authorize = new QPushButton(L("授权唤醒…"));
    connect(authorize, &QPushButton::clicked, this, [this] {
        if (onAuthorizeWake)
            onAuthorizeWake();
    });
    actionLine->addWidget(authorize);
    m_wakeAuthorize = authorize;
    actionLine->addStretch(1);
    QWidget *wakeCard = systemScheduleCard({
        systemScheduleRow(L("执行前唤醒 Mac"), wake),
        paneLabel(L("开启后，系统会提前 1 分钟尝试唤醒 Mac。首次使用需管理员授权。")),
        paneLabel(L("Mac 醒着且 Nimbrella 运行时，锁屏或熄屏不影响执行。")),
        paneLabel(L("睡眠或退出期间错过的计划会记为「已错过」，不补执行。")),
        m_wakeNotice,
        m_wakeCleanupNotice,
        m_wakeActions,
    });

    auto *buttons = new QWidget;
    auto *buttonLine = new QHBoxLayout(buttons);
    buttonLine->setContentsMargins(0, 0, 0, 0);
    buttonLine->setSpacing(8);
    auto *history = new QPushButton(L("执行记录"));
    connect(history, &QPushButton::clicked, this, [this] { showHistory(); });
    auto *add = new QPushButton(L("创建系统计划…"));
    connect(add, &QPushButton::clicked, this, [this] { openNewRule(); });
    buttonLine->addWidget(history);
    buttonLine->addWidget(add);

    SettingsPageKit::installSettingsSections(
        {masterCard, wakeCard, SettingsPageKit::settingsSection(L("计划列表"), m_rows, buttons, true)}, m_page);
}

// Reads the rows back from the layout, in display order. The hint, the warning and the error card
// hold no such row and are passed over, so the list can be shorter than the stack.
QList<ImportedMorvitRuleRow *> NimboSystemSchedulePane::ruleRows() const
{
    QList<ImportedMorvitRuleRow *> found;
    for (int i = 0; i < m_rowStack->count(); ++i)
        if (QWidget *card = m_rowStack->itemAt(i)->widget())
            if (auto *row = card->findChild<ImportedMorvitRuleRow *>())
                found.append(row);
    return found;
}

// ---- Reload --------------------------------------------------------------------------------------------------

void NimboSystemSchedulePane::readFailed(const QString &description)
{
    // Forgets what was drawn. Otherwise a later reload(true) that finds the same rules as before
    // the failure would take the rows for current and leave the error card standing.
    m_renderedRows.reset();
    ScheduleListKit::clearRows(m_rowStack);
    m_wakeNotice->hide();
    m_wakeCleanupNotice->hide();
    m_wakeActions->hide();
    // With no snapshot there is no known state to switch from. The next reload that can read the
    // store decides again whether both switches are enabled.
    m_master->setEnabled(false);
    m_wakeSwitch->setEnabled(false);
    m_summary->setText(L(kCannotRead));
    m_summary->show();
    m_rowStack->addWidget(systemScheduleCard({paneLabel(description)}));
}

void NimboSystemSchedulePane::reload(bool preservingUnchangedRows)
{
    // 1, 2.
    NimboSystemScheduleSnapshot snapshot;
    // One snapshot serves the whole pass, so switches, conflicts and rows agree with each other. A
    // failed read ends here, before any control is set from stale or default values.
    try {
        snapshot = m_store.snapshot();
    } catch (const NimboSystemFailure &e) {
        readFailed(e.description());
        return;
    }
    // 3.
    const std::optional<NimboWakemondStatus> authorization = wakeAuthorization ? wakeAuthorization() : std::nullopt;
    // 4.
    const bool preference = snapshot.wakeBeforeExecution();
    // The wake switch shows the stored preference, not whether waking works at present; the notice
    // below tells the latter.
    m_wakeSwitch->setChecked(preference);
    // A preference that is on can be turned off even when waking is unavailable, but one that is
    // off cannot then be turned on. An unknown authorization (empty optional) differs from
    // unavailable and so leaves the switch enabled. Without an owner callback a click would have
    // no effect, so the switch is disabled.
    m_wakeSwitch->setEnabled((preference || authorization != NimboWakemondStatus::unavailable) && bool(onWakePreferenceChange));
    // 5.
    std::optional<NimboWakemondStatus> notice;
    // With the preference on, whatever status is known is shown. With it off, only unavailable is,
    // as it explains the disabled switch; needsAuthorization then gives no notice and hence no
    // authorize button either.
    if (preference)
        notice = authorization;
    else if (authorization == NimboWakemondStatus::unavailable)
        notice = authorization;
    // Counts only while authorization is what is missing. The waiting text then replaces the
    // status title, and the button below stays visible but disabled, so a second request cannot be
    // started from here.
    const bool authorizing = notice == NimboWakemondStatus::needsAuthorization && wakeAuthorizing && wakeAuthorizing();
    QString noticeText = authorizing ? L("正在等待管理员授权…") : notice ? NimboWakemondStatuses::title(*notice) : QString();
    if (notice == NimboWakemondStatus::unavailable && wakeUnavailableReason)
        if (const QString reason = wakeUnavailableReason(); !reason.isEmpty())
            noticeText += QLatin1Char('\n') + reason;
    m_wakeNotice->setText(noticeText);
    m_wakeNotice->setVisible(notice.has_value());
    // 6, 7.
    m_wakeCleanupNotice->setVisible(wakeCleanupFailed && wakeCleanupFailed());
    m_wakeActions->setVisible(notice == NimboWakemondStatus::needsAuthorization);
    m_wakeAuthorize->setEnabled(!authorizing);
    // 8.
    m_master->setChecked(!snapshot.paused);
    m_master->setEnabled(true);
    // 9.
    QString summary;
    // One reason at a time, the strongest first. A switched-off master leaves the summary empty
    // because the warning above the rows says so; mirroring comes before the mode's hold.
    if (snapshot.paused)
        summary.clear();
    else if (m_presentationPaused)
        summary = L("屏幕镜像中 · 提醒和自动操作已暂停");
    else if (m_modePolicy == SystemPlans::paused)
        summary = m_meetingMode ? L("会议期间暂停") : L("当前模式中暂停");
    m_summary->setText(summary);
    m_summary->setVisible(!summary.isEmpty());
    // 10.
    const CalendarMath calendar = snapshot.calendar();
    // Conflicts concern pairs of rules, so they are found once over the whole list and then looked
    // up for each row.
    const QSet<QUuid> conflicts = NimboSystemConflicts::conflicts(snapshot.rules, calendar);
    // One instant for all rows, so that two rules due at the same minute cannot land on different
    // sides of it.
    const double reference = now();
    // 11, 12.
    RowsState state;
    state.masterPaused = snapshot.paused;
    // Rows show dates as text in the system zone. After a zone change the instants may be equal
    // while their text is not, so the zone has to be part of the comparison.
    state.timeZone = QTimeZone::systemTimeZoneId();
    for (const NimboSystemRule &rule : std::as_const(snapshot.rules)) {
        RowsState::Rule plan;
        plan.rule = rule;
        plan.conflicted = conflicts.contains(rule.id);
        if (const std::optional<NimboSystemOccurrence> next = snapshot.nextOccurrence(rule, reference))
            plan.next = next->date;
        // A reservation is asked for only when the preference, the rule and the master are all on;
        // otherwise the row carries no wake status.
        if (preference && rule.enabled && !snapshot.paused && wakeStatus)
            plan.reservation = wakeStatus(rule.id);
        // A row does not repeat what the notice at the top says. If both are needsAuthorization,
        // the row shows none; a status that differs from the notice stays.
        if (plan.reservation && notice && *plan.reservation == *notice)
            plan.reservation.reset();
        state.plans.append(plan);
    }
    // 13.
    if (preservingUnchangedRows && m_renderedRows == state)
        return;
    // 14.
    m_renderedRows = state;
    // Must happen before the rows are cleared, since the focused widget goes with them. Only the
    // identifier is kept: the new row has a new switch, found again by that identifier in the last
    // step. Focus on other controls of a row is not restored.
    std::optional<QUuid> focusedRule;
    if (QWidget *focus = window()->focusWidget(); focus && m_rows->isAncestorOf(focus))
        if (auto *focusedSwitch = qobject_cast<SystemScheduleRuleSwitch *>(focus))
            focusedRule = focusedSwitch->ruleID;
    ScheduleListKit::clearRows(m_rowStack);
    // 15.
    if (snapshot.paused) {
        QLabel *off = paneLabel(L(kMasterOff));
        // A foreground role set on the label would win over WindowText. Clearing it lets the label
        // draw in the warning colour put into the palette below.
        off->setForegroundRole(QPalette::NoRole);
        QPalette palette = off->palette();
        palette.setColor(QPalette::WindowText, SettingsPalette::warningText().resolved(this));
        off->setPalette(palette);
        m_rowStack->addWidget(off);
    }
    // 16, 17 (the stack makes every view as wide as itself).
    if (state.plans.isEmpty()) {
        m_rowStack->addWidget(systemScheduleCard({paneLabel(L("创建单次或每周执行的系统计划。"))}));
    } else {
        const int count = int(state.plans.size());
        // Index and count go along so that each row knows whether it can move up or down.
        for (int i = 0; i < count; ++i) {
            const RowsState::Rule &plan = state.plans[i];
            m_rowStack->addWidget(ruleRow(plan.rule, i, count, plan.conflicted, plan.next, snapshot.paused, plan.reservation));
        }
    }
    // 18.
    if (focusedRule)
        if (SystemScheduleRuleSwitch *again = ruleSwitch(*focusedRule, m_rows))
            again->setFocus();
}

QString NimboSystemSchedulePane::status(const NimboSystemRule &rule, bool conflicted, std::optional<double> next,
                                        bool masterPaused) const
{
    // The first match wins, so the order is the priority: a rule awaiting take-over says so even
    // when it is disabled, and a disabled rule says that rather than anything about mode or
    // mirroring.
    if (rule.importedFromMorvit)
        return L("等待接管 Morvit 规则");
    if (!rule.enabled)
        return L("此计划已关闭");
    if (conflicted)
        return L("同一时间有冲突的 Wi-Fi 规则");
    // With the master off, the date is worded as a slot in the plan rather than as the next
    // execution, because nothing will run then.
    if (masterPaused)
        return next ? L("下次排期 · %@", rowDate(*next)) : L("没有即将执行的系统动作");
    if (m_presentationPaused)
        return L("屏幕镜像中 · 提醒和自动操作已暂停");
    if (m_modePolicy == SystemPlans::paused)
        return m_meetingMode ? L("会议期间暂停") : L("当前模式中暂停");
    return next ? L("下次执行 · %@", rowDate(*next)) : L("没有即将执行的系统动作");
}

QString NimboSystemSchedulePane::cadence(const NimboSystemRule &rule, const CalendarMath &calendar)
{
    const QString separator = QStringLiteral(" · ");
    if (rule.oneTimeDate)
        if (const std::optional<double> date = calendar.dateOnDay(*rule.oneTimeDate, rule.hour, rule.minute, 0))
            return L("单次") + separator + rowDate(*date);
    // The time of day is turned into seconds past the reference midnight: 7:05 gives 7 * 3600 + 5
    // * 60 = 25500. It is formatted in timeOfDayZone() and not in the system zone that rowDate()
    // uses, because it stands for a wall time and not for an instant.
    const QString time = NimboDateTimeFormat::formatted(Clock::fromReferenceSeconds(rule.hour * 3600.0 + rule.minute * 60.0),
                                                        QStringLiteral("HH:mm"), NimboDateTimeFormat::timeOfDayZone());
    return NimboWeekdayPicker::summary(rule.weekdays, separator) + separator + time;
}

QWidget *NimboSystemSchedulePane::ruleRow(const NimboSystemRule &rule, int index, int count, bool conflicted,
                                          std::optional<double> next, bool masterPaused,
                                          std::optional<NimboWakemondStatus> reservation)
{
    // Gathers what reload() worked out into the row's fields; nothing is read from the store here.
    ImportedMorvitRuleRow::Fields fields;
    fields.rule = rule;
    // An empty m_executingRuleID equals no identifier, so no row is marked while nothing runs.
    fields.isExecuting = m_executingRuleID == rule.id;
    fields.status = status(rule, conflicted, next, masterPaused);
    fields.wakeStatus = reservation;
    fields.isUnscheduled = conflicted;
    fields.weekdaysText = cadence(rule);
    if (rule.advanceNoticeMinutes)
        fields.weekdaysText += QStringLiteral(" · ") + L("提前 %@ 分钟提醒", QString::number(*rule.advanceNoticeMinutes));
    fields.masterPaused = masterPaused;
    // Of three rows, index 0 can only move down, 1 both ways and 2 only up; a single row can do
    // neither.
    fields.canMoveUp = index > 0;
    fields.canMoveDown = index < count - 1;
    fields.canTrigger = m_modePolicy == SystemPlans::normal;
    // The calls hold the pane weakly and name the rule by its identifier.
    QPointer<NimboSystemSchedulePane> self(this);
    const QUuid id = rule.id;
    // Wraps a body so that it does nothing once the pane is gone. Pointer and body are copied into
    // each callback, which therefore does not depend on this function's locals.
    const auto call = [self](auto body) {
        return [self, body] {
            if (self)
                body(*self);
        };
    };
    // Fetches the rule at the click, so the editor opens on what is stored now and not on the copy
    // the row was drawn from.
    fields.onEdit = call([id](NimboSystemSchedulePane &pane) {
        if (const std::optional<NimboSystemRule> found = pane.findRule(id))
            pane.showEditor(*found, false);
    });
    // One trigger with two meanings: an imported rule is taken over, a rule of our own is run.
    // Both methods check the flag again on the stored rule.
    if (rule.importedFromMorvit)
        fields.onTrigger = call([id](NimboSystemSchedulePane &pane) { pane.takeoverRule(id); });
    else
        fields.onTrigger = call([id](NimboSystemSchedulePane &pane) { pane.runRule(id); });
    fields.onMoveUp = call([id](NimboSystemSchedulePane &pane) { pane.moveRule(id, -1); });
    fields.onMoveDown = call([id](NimboSystemSchedulePane &pane) { pane.moveRule(id, 1); });
    fields.onDelete = call([id](NimboSystemSchedulePane &pane) { pane.removeRule(id); });
    fields.onToggle = [self, id](bool on) {
        if (self)
            self->changeRule(id, on);
    };
    auto *row = new ImportedMorvitRuleRow(std::move(fields));
    SettingsCard *card = ScheduleListKit::card({row}, SettingsPalette::systemScheduleGroup());
    card->stack()->setContentsMargins(0, 0, 0, 0);
    return card;
}

// ---- Refresh timer -----------------------------------------------------------------------------------------

void NimboSystemSchedulePane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_refreshTimer)
        return;
    // Nothing refreshed the page while it was hidden, so dates and statuses are drawn anew before
    // the timer takes over. A show event that finds the timer running has returned above.
    reload(false);
    m_refreshTimer = m_clock.createTimer();
    m_refreshTimer->setSingleShot(false);
    connect(m_refreshTimer.get(), &ClockTimer::timeout, this, &NimboSystemSchedulePane::refreshTick);
    m_refreshTimer->start(kRefreshInterval);
}

void NimboSystemSchedulePane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden page reloads when it shows again; the timer goes meanwhile.
    if (ClockTimer *timer = m_refreshTimer.release()) {
        // The hiding may happen while this timer's own timeout is being handled, and an object
        // must not be deleted inside its own signal; hence the deferred deletion. release() has
        // left m_refreshTimer null, which lets the next showEvent() start a new one.
        timer->stop();
        timer->deleteLater();
    }
}

void NimboSystemSchedulePane::refreshTick()
{
    if (!isVisible() || !window()->isVisible())
        return;
    reload(true);
}

// ---- Owner's operations -------------------------------------------------------------------------------------

void NimboSystemSchedulePane::setExecuting(const std::optional<QUuid> &ruleID)
{
    if (ruleID == m_executingRuleID)
        return;
    // The running rule is not part of the compared row state. reload(true) would find the rows
    // unchanged and leave the old mark, so this needs a full rebuild.
    m_executingRuleID = ruleID;
    reload(false);
}

void NimboSystemSchedulePane::syncModePolicy(SystemPlans policy, bool meetingMode, bool presentationPaused)
{
    if (policy == m_modePolicy && meetingMode == m_meetingMode && presentationPaused == m_presentationPaused)
        return;
    // All three are set before the reload, which reads them for the summary and for each row's
    // status and trigger. They are not compared as row state either, hence the false.
    m_modePolicy = policy;
    m_meetingMode = meetingMode;
    m_presentationPaused = presentationPaused;
    reload(false);
}

QWidget *NimboSystemSchedulePane::host() const
{
    // Null while the pane is itself the top-level widget or its window is hidden. Callers take
    // null as having no place for a dialog and open none.
    QWidget *top = window();
    return top && top != this && top->isVisible() ? top : nullptr;
}

void NimboSystemSchedulePane::report(const QString &title, const QString &detail)
{
    // Goes through the queue even when nothing is open, so reports appear one by one in the order
    // they came.
    m_heldReports.append({title, detail});
    showHeldReports();
}

void NimboSystemSchedulePane::showHeldReports()
{
    QWidget *window = host();
    if (!window) {
        // Nowhere to show it: dropped, as before the page was shown.
        m_heldReports.clear();
        return;
    }
    // The flag allows one pending wait. If three reports arrive during the same sheet, the first
    // makes the connection and the other two only join the queue.
    if (m_heldReports.isEmpty() || m_waitingForSheet)
        return;
    if (QDialog *sheet = SettingsSheet::attachedSheet(window)) {
        // Held until that sheet has gone, then shown in a later turn.
        m_waitingForSheet = true;
        QPointer<NimboSystemSchedulePane> self(this);
        // finished is sent while the sheet is still closing, so the next attempt waits for a later
        // turn of the event loop. The flag is cleared there too, not earlier, or a report arriving
        // in between could start a second wait.
        connect(sheet, &QDialog::finished, this, [self] {
            QTimer::singleShot(0, self, [self] {
                if (!self)
                    return;
                self->m_waitingForSheet = false;
                self->showHeldReports();
            });
        }, Qt::SingleShotConnection);
        return;
    }
    const auto [title, detail] = m_heldReports.takeFirst();
    auto *alert = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(detail);
    alert->addButton(L("好"), QMessageBox::AcceptRole);
    SettingsAlert::keepRoomForTitle(alert);
    SettingsSheet::begin(window, alert, [](int) {});
    // With A and B held, A has just been shown. Once A's alert is the attached sheet, this call
    // finds it and waits, and B follows when A is closed.
    if (!m_heldReports.isEmpty())
        showHeldReports();
}

// ---- Switches ---------------------------------------------------------------------------------------------

void NimboSystemSchedulePane::storeChange(const std::function<void()> &change)
{
    // Both outcomes end in a reload, so the page shows what is stored and not what was clicked.
    // onChanged is kept for changes that went through. Exceptions other than NimboSystemFailure
    // pass on to the caller.
    try {
        change();
    } catch (const NimboSystemFailure &e) {
        // Puts a switch the person has just flipped back to its stored state before the report
        // appears.
        reload(false);
        report(L(kCannotSave), e.description());
        return;
    }
    reload(false);
    if (onChanged)
        onChanged();
}

void NimboSystemSchedulePane::changeMaster()
{
    // The click has already flipped the switch, so this reads the wanted state: checked means not
    // paused. If the owner handles the change, storing and reloading are its task, and nothing
    // more happens here.
    const bool paused = !m_master->isChecked();
    if (onPausedChange) {
        onPausedChange(paused);
        return;
    }
    storeChange([this, paused] { m_store.setPaused(paused); });
}

void NimboSystemSchedulePane::changeWakeBeforeExecution()
{
    // The pane never writes this preference itself; the owner gets the state the click has led to.
    if (onWakePreferenceChange)
        onWakePreferenceChange(m_wakeSwitch->isChecked());
}

// ---- Rule actions ------------------------------------------------------------------------------------------

std::optional<NimboSystemRule> NimboSystemSchedulePane::findRule(const QUuid &id)
{
    // Empty in two cases: the read failed, which is reported here, or the rule no longer exists,
    // which is not. Callers need only give up.
    try {
        const NimboSystemScheduleSnapshot snapshot = m_store.snapshot();
        // The pointer leads into the local snapshot, so the rule is returned as a copy.
        if (const NimboSystemRule *rule = snapshot.rule(id))
            return *rule;
    } catch (const NimboSystemFailure &e) {
        report(L(kCannotRead), e.description());
    }
    return std::nullopt;
}

NimboSystemRule NimboSystemSchedulePane::defaultRule(double now, const CalendarMath &calendar)
{
    NimboSystemRule rule;
    rule.id = QUuid::createUuid();
    rule.action = NimboSystemAction::lockScreen;
    // Only hour and minute are taken from the instant one hour ahead: at 23:40 the new rule gets
    // 0:40. The weekdays below are Monday to Friday, as 1 is Sunday.
    const CalendarMath::Components later = calendar.components(now + 3600);
    rule.hour = later.hour;
    rule.minute = later.minute;
    rule.weekdays = {2, 3, 4, 5, 6};
    rule.enabled = true;
    return rule;
}

void NimboSystemSchedulePane::openNewRule() { showEditor(defaultRule(now()), true); }

void NimboSystemSchedulePane::showEditor(const NimboSystemRule &rule, bool isNew)
{
    // Does nothing without a host, under another sheet or while an earlier editor is still owned,
    // so no more than one editor exists at a time.
    QWidget *window = host();
    if (!window || SettingsSheet::attachedSheet(window) || m_editor)
        return;
    m_editor = std::make_unique<SystemScheduleEditor>(rule, isNew, m_clock, editorPermissions);
    QPointer<NimboSystemSchedulePane> self(this);
    m_editor->onSave = [self, isNew](const NimboSystemRule &edited) {
        if (!self)
            return;
        // Errors thrown by validate() or save() are not caught here. They reach the editor that
        // made the call, and neither the reload nor onChanged takes place.
        NimboSystemScheduleStore::validate(edited);
        self->m_store.save(edited, !isNew);
        self->reload(false);
        if (self->onChanged)
            self->onChanged();
    };
    QDialog *panel = m_editor->panel();
    panel->setPalette(window->palette());
    panel->resize(468, int(ScheduleSheetStyle::height(window)));
    SettingsSheet::begin(window, panel, [self](int) {
        // The sheet is over; the editor goes once its own click has returned.
        if (self && self->m_editor)
            self->m_editor.release()->deleteLater();
    });
}

void NimboSystemSchedulePane::changeRule(const QUuid &id, bool enabled)
{
    // Starts from the stored rule and changes only its enabled flag, so the click cannot write
    // back older values of other fields. If the rule is gone, the reload removes the row that
    // offered it.
    std::optional<NimboSystemRule> found = findRule(id);
    if (!found) {
        reload(false);
        return;
    }
    found->enabled = enabled;
    // Validation runs inside storeChange(), so a rule that is refused is reported like a failed
    // save and its switch returns to the stored state.
    storeChange([this, rule = *found] {
        NimboSystemScheduleStore::validate(rule);
        m_store.save(rule, false);
    });
}

void NimboSystemSchedulePane::moveRule(const QUuid &id, int offset)
{
    // The offset is -1 for up and 1 for down, as the row callbacks pass it.
    storeChange([this, id, offset] { m_store.move(id, offset); });
}

void NimboSystemSchedulePane::removeRule(const QUuid &id)
{
    const std::optional<NimboSystemRule> found = findRule(id);
    if (!found)
        return;
    QPointer<NimboSystemSchedulePane> self(this);
    // The rule read above supplies only the title. Removal goes by identifier, because the store
    // may have changed while the question was open.
    confirm(L("删除规则？"), L("将删除「%@」。", NimboSystemActions::title(found->action)), L("删除"), true, [self, id] {
        if (self)
            self->storeChange([&] { self->m_store.remove(id); });
    });
}

void NimboSystemSchedulePane::runRule(const QUuid &id)
{
    const std::optional<NimboSystemRule> found = findRule(id);
    // Checked again here, since the row was drawn earlier and the rule or the mode may have
    // changed since. Imported rules must go through takeoverRule().
    if (!found || found->importedFromMorvit || m_modePolicy == SystemPlans::paused)
        return;
    const NimboSystemAction action = found->action;
    // Turning Wi-Fi on is the one action that starts without a question; all others go through the
    // confirmation below.
    if (action == NimboSystemAction::connectWifi) {
        if (onRunNow)
            onRunNow(id, action);
        return;
    }
    // Marks the confirmation as destructive for shutting down and for cutting the Wi-Fi
    // connection; other actions get the ordinary button.
    const bool destructive = action == NimboSystemAction::shutdown || action == NimboSystemAction::disconnectWifi;
    QPointer<NimboSystemSchedulePane> self(this);
    confirm(L("立即执行「%@」？", NimboSystemActions::title(action)), L("系统动作会立即生效。请先保存正在处理的内容。"),
            L("立即执行"), destructive, [self, id, action] {
                if (self && self->onRunNow)
                    self->onRunNow(id, action);
            });
}

void NimboSystemSchedulePane::takeoverRule(const QUuid &id)
{
    // The mode is looked at first, so a held mode causes no read of the store and no error report.
    if (m_modePolicy == SystemPlans::paused)
        return;
    const std::optional<NimboSystemRule> found = findRule(id);
    if (!found || !found->importedFromMorvit)
        return;
    QPointer<NimboSystemSchedulePane> self(this);
    confirm(L("接管 Morvit 规则？"),
            L("岚帷会停止 Morvit 中此规则的定时。接管后，规则仍保持停用，可在岚帷手动启用。"), L("接管"), false, [self, id] {
                if (self && self->onTakeover)
                    self->onTakeover(id);
            });
}

void NimboSystemSchedulePane::confirm(const QString &title, const QString &detail, const QString &action, bool destructive,
                                      std::function<void()> completion)
{
    // A confirmation that cannot be shown is dropped, not queued, and its completion never runs.
    // The person has to click again.
    QWidget *window = host();
    if (!window || SettingsSheet::attachedSheet(window))
        return;
    QPointer<NimboSystemSchedulePane> self(this);
    // The completion is posted to a later turn because it may itself need the window: a failed
    // store change opens a report. With the pane as context of the timer, it is dropped if the
    // pane goes first.
    SettingsActionConfirmation::present(window, m_clock, title, detail, action, destructive, 0, nullptr,
                                        [self, completion = std::move(completion)] {
                                            // After the confirmation has gone.
                                            if (self)
                                                QTimer::singleShot(0, self, completion);
                                        });
}

// ---- History -----------------------------------------------------------------------------------------------

NimboHistoryEntry NimboSystemSchedulePane::historyEntry(const NimboSystemHistory &record)
{
    NimboHistoryEntry entry;
    entry.id = record.id;
    entry.date = Clock::fromReferenceSeconds(record.executedAt);
    entry.title = NimboSystemActions::title(record.action);
    switch (record.outcome) {
    case NimboMorvitExecutionOutcome::success:
        entry.details = {L("成功")};
        entry.symbol = QStringLiteral("checkmark.circle.fill");
        entry.tint = NimboHistoryEntry::Tint::green;
        break;
    case NimboMorvitExecutionOutcome::failed:
        entry.details = {L("失败")};
        entry.symbol = QStringLiteral("xmark.circle.fill");
        entry.tint = NimboHistoryEntry::Tint::red;
        break;
    case NimboMorvitExecutionOutcome::skipped:
        entry.details = {L("已跳过")};
        entry.symbol = QStringLiteral("minus.circle.fill");
        entry.tint = NimboHistoryEntry::Tint::secondary;
        break;
    case NimboMorvitExecutionOutcome::missed:
        entry.details = {L("已错过")};
        entry.symbol = QStringLiteral("clock.badge.xmark");
        entry.tint = NimboHistoryEntry::Tint::orange;
        break;
    }
    // historySheetHeight() makes the same test to reserve room for this extra line; the two must
    // stay alike.
    if (record.detail && !record.detail->isEmpty())
        entry.details.append(*record.detail);
    return entry;
}

int NimboSystemSchedulePane::historySheetHeight(const QList<NimboSystemHistory> &records)
{
    // Starts from 54 for a plain record and 80 for one with detail, plus 108 for the rest. Two
    // with detail give 108 + 160 = 268, six give 588 and are capped at 420. An empty list gets
    // 162, the same as one plain record.
    int sum = 0;
    for (const NimboSystemHistory &record : records)
        sum += record.detail && !record.detail->isEmpty() ? 80 : 54;
    return sum >= 54 ? std::min(108 + sum, 420) : 162;
}

void NimboSystemSchedulePane::showHistory()
{
    QWidget *window = host();
    if (!window || SettingsSheet::attachedSheet(window))
        return;
    QList<NimboSystemHistory> records;
    try {
        records = m_store.snapshot().records;
    } catch (const NimboSystemFailure &e) {
        // Returns after the report, so a failed read is not shown as an empty history.
        report(L(kCannotRead), e.description());
        return;
    }
    // Newest first; records with the same time keep the order in which the store lists them.
    std::stable_sort(records.begin(), records.end(),
                     [](const NimboSystemHistory &a, const NimboSystemHistory &b) { return a.executedAt > b.executedAt; });
    NimboHistoryList::Content content;
    content.title = L("执行记录");
    content.emptyMessage = L("还没有执行记录");
    for (const NimboSystemHistory &record : std::as_const(records))
        content.rows.append(historyEntry(record));
    QPointer<NimboSystemSchedulePane> self(this);
    // The pointer is held only while the panel is open: the last callback sets it to null, so it
    // does not outlive the panel. Clearing goes through storeChange(), which reports a failure and
    // reloads the page.
    m_historyPanel = ScheduleListKit::presentHistory(
        window, m_clock, std::move(content), historySheetHeight(records),
        [self] {
            if (self)
                self->storeChange([&] { self->m_store.clearHistory(); });
        },
        [self] {
            if (self)
                self->m_historyPanel = nullptr;
        },
        L("%@ · %@", L("系统计划"), L("执行记录")));
}

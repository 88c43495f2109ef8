/*
 * Builds the form for one system rule and keeps it consistent along one route: a control writes
 * into the public form fields and refresh() then works out warnings, visible rows and the Save
 * state from those fields. Time entry arrives through setScheduleInput(), and buildTimePicker()
 * replaces the picker when the rule switches between weekly and one-time. The shut-down permission
 * is answered through a callback, stored in shutdownAccess and shown by another refresh(). save()
 * copies the original rule, lays the fields over it and hands the result to m_onSave, whose
 * returned text is shown as the failure.
 */
#include "main/system-schedules/ImportedMorvitRuleEditor.h"

#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/rest-schedules/ScheduleEditorKit.h"
#include "main/settings/NimboStepper.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The colour is resolved against the context widget once, when the note is made. Plain text format
// matters because a note may show a message handed in from outside, such as a failure from
// m_onSave, and it must appear literally rather than as markup.
QLabel *editorNote(const QString &text, const SettingsPalette::Adaptive &color, QWidget *context)
{
    auto *note = new QLabel(text);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(settingsFont(11));
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, color.resolved(context));
    note->setPalette(palette);
    return note;
}

// Note and buttons share one widget so that a single setVisible() on it shows or hides the whole
// hint. The stretch after the buttons keeps them together at the leading edge.
QWidget *hintStack(QLabel *note, const QList<QPushButton *> &buttons)
{
    auto *stack = new QWidget;
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(note);
    auto *line = new QHBoxLayout;
    for (QPushButton *button : buttons)
        line->addWidget(button);
    line->addStretch(1);
    column->addLayout(line);
    return stack;
}

} // namespace

ImportedMorvitRuleEditor::ImportedMorvitRuleEditor(const NimboSystemRule &rule, const QString &title, Save onSave,
                                                   std::function<void()> onClose, Clock &clock,
                                                   SystemScheduleEditor::Permissions permissions, QWidget *parent)
    : QWidget(parent), m_rule(rule), m_onSave(std::move(onSave)), m_onClose(std::move(onClose)), m_clock(clock),
      m_permissions(std::move(permissions))
{
    // The form's state starts from the rule.
    screenLockAccess = m_permissions.screenLockAccess ? m_permissions.screenLockAccess() : true;
    selectedType = rule.action;
    hour = rule.hour;
    minute = rule.minute;
    selectedWeekdays = rule.weekdays;
    noticeEnabled = rule.advanceNoticeMinutes.has_value();
    // Without a notice the minutes still start at 5, so switching the notice on has a value to
    // show and to save.
    noticeMinutes = rule.advanceNoticeMinutes.value_or(5);
    isOneTime = rule.oneTimeDate.has_value();
    // A weekly rule has no date of its own, so today is filled in. Switching the form to one-time
    // then starts from the current day instead of year 0.
    const QDate day = (rule.oneTimeDate ? Clock::fromReferenceSeconds(*rule.oneTimeDate) : clock.now())
                          .toTimeZone(QTimeZone::systemTimeZone())
                          .date();
    onceYear = day.year();
    onceMonth = day.month();
    onceDay = day.day();

    // 1. The action.
    m_action = new QComboBox;
    m_action->setAccessibleName(L("系统动作"));
    for (NimboSystemAction action : NimboSystemActions::pickerOrder())
        m_action->addItem(SettingsSymbols::icon(NimboSystemActions::symbolName(action)), NimboSystemActions::title(action),
                          int(action));
    // The items carry the action as their data, so the index is looked up by value and does not
    // depend on the picker order. The activated signal reports user choices only, so setting the
    // index from code does not come back into selectAction().
    m_action->setCurrentIndex(m_action->findData(int(selectedType)));
    connect(m_action, &QComboBox::activated, this, [this] { selectAction(NimboSystemAction(m_action->currentData().toInt())); });

    // 2. Once or weekly.
    m_frequency = new QComboBox;
    m_frequency->setAccessibleName(L("执行频率"));
    m_frequency->addItem(L("每周"), false);
    m_frequency->addItem(L("单次"), true);
    // Index 0 is weekly and 1 is one-time, in the order the items were added; setOneTime() relies
    // on the same order.
    m_frequency->setCurrentIndex(isOneTime ? 1 : 0);
    connect(m_frequency, &QComboBox::activated, this, [this] { setOneTime(m_frequency->currentData().toBool()); });

    // 3. The time, with the day of a one-time rule; rebuilt when that changes.
    auto *timeRow = new QWidget;
    auto *timeLine = new QHBoxLayout(timeRow);
    timeLine->setContentsMargins(0, 0, 0, 0);
    timeLine->setSpacing(8);
    m_timeTitle = new QLabel;
    m_timeTitle->setFont(settingsFont(13, QFont::Medium));
    timeLine->addWidget(m_timeTitle);
    timeLine->addStretch(1);
    m_timeSlot = new QWidget;
    auto *slotLine = new QHBoxLayout(m_timeSlot);
    slotLine->setContentsMargins(0, 0, 0, 0);
    timeLine->addWidget(m_timeSlot);
    timeRow->setMinimumHeight(24);

    // 4. The weekdays.
    m_days = new NimboWeekdayPicker;
    m_days->setSelectedDays(selectedWeekdays);
    // Assigned after the initial days are set: the callback runs refresh(), which touches widgets
    // that are created further down.
    m_days->onSelectionChange = [this] {
        selectedWeekdays = m_days->selectedDays();
        refresh();
    };
    m_daysRow = ScheduleEditorContentView::row(L("选择重复日期"), m_days);

    // 5. The warning.
    m_warning = editorNote(QString(), SettingsPalette::red(), this);

    // 6. The advance notice.
    auto *notice = new QWidget;
    auto *noticeLine = new QHBoxLayout(notice);
    noticeLine->setContentsMargins(0, 0, 0, 0);
    noticeLine->setSpacing(10);
    m_stepperLabel = new QLabel;
    m_stepperLabel->setFont(settingsFont(13));
    m_stepper = new NimboStepper;
    m_stepper->setRange(5, 60);
    m_stepper->setValue(noticeMinutes);
    m_stepper->setAccessibleName(L("提前提醒"));
    // Connected after setValue(), so noticeMinutes keeps the rule's own number until the user
    // actually steps.
    connect(m_stepper, &NimboStepper::stepped, this, [this](int value) {
        noticeMinutes = value;
        refresh();
    });
    m_noticeSwitch = new NimboSwitch;
    m_noticeSwitch->setAccessibleName(L("提前提醒"));
    m_noticeSwitch->setChecked(noticeEnabled);
    // Switching off leaves noticeMinutes alone, so switching on again brings back the same number;
    // save() drops it while the switch is off.
    connect(m_noticeSwitch, &NimboSwitch::clicked, this, [this] {
        noticeEnabled = m_noticeSwitch->isChecked();
        refresh();
    });
    noticeLine->addWidget(m_stepperLabel);
    noticeLine->addWidget(m_stepper);
    noticeLine->addWidget(m_noticeSwitch);

    // 7. The shut-down permission.
    m_shutdownNote = editorNote(QString(), SettingsPalette::orange(), this);
    m_shutdownButton = new QPushButton;
    // In a dialog an auto-default button can take the Return key. The secondary buttons give that
    // up so Return stays with Save.
    m_shutdownButton->setAutoDefault(false);
    connect(m_shutdownButton, &QPushButton::clicked, this, [this] {
        // A denied permission can be changed in the settings alone, so checking again here would
        // not help and the button opens them instead.
        if (shutdownAccess == SystemActions::Access::denied) {
            if (m_permissions.openShutdownSettings)
                m_permissions.openShutdownSettings();
            return;
        }
        // Nothing asked now would hold when the rule runs, with nobody to
        // ask: the button only checks again, once the administrator allowed it.
        refreshShutdownAccess(false);
    });
    m_shutdownHint = hintStack(m_shutdownNote, {m_shutdownButton});

    // 8. The lock-screen permission.
    auto *requestLock = new QPushButton(L("授权控制…"));
    requestLock->setAutoDefault(false);
    connect(requestLock, &QPushButton::clicked, this, [this] {
        // The request answers at once, unlike the shut-down check, so its result goes straight
        // into the field. Without a callback the previous state stays.
        if (m_permissions.requestScreenLockAccess)
            screenLockAccess = m_permissions.requestScreenLockAccess();
        refresh();
    });
    QList<QPushButton *> lockButtons{requestLock};
    // The button is created just when the callback exists, which is why its handler can call it
    // without testing it again.
    if (m_permissions.openScreenLockSettings) {
        auto *openLock = new QPushButton(L("打开系统设置…"));
        openLock->setAutoDefault(false);
        connect(openLock, &QPushButton::clicked, this, [this] { m_permissions.openScreenLockSettings(); });
        lockButtons.append(openLock);
    }
    m_screenLockHint = hintStack(editorNote(L("锁定屏幕需要在系统设置的辅助功能中允许 Nimbrella。"), SettingsPalette::orange(), this),
                                 lockButtons);

    // 9. The last save's failure.
    m_validation = editorNote(QString(), SettingsPalette::red(), this);
    m_validation->setObjectName(QStringLiteral("validation"));

    m_save = new QPushButton(L("保存"));
    m_save->setDefault(true);
    m_save->setAutoDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    m_cancel = new QPushButton(L("取消"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });

    m_content = new ScheduleEditorContentView(
        title,
        {ScheduleEditorContentView::row(L("系统动作"), m_action), ScheduleEditorContentView::row(L("执行频率"), m_frequency),
         timeRow, m_daysRow, m_warning, ScheduleEditorContentView::row(L("提前提醒"), notice), m_shutdownHint,
         m_screenLockHint, m_validation},
        m_cancel, m_save, nullptr, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);

    // The picker needs m_timeSlot and the form fields, and refresh() needs every widget above, so
    // both come last. refresh() is called on its own because refreshShutdownAccess() returns early
    // for actions other than shut down.
    buildTimePicker();
    refresh();
    refreshShutdownAccess(false);
}

// ---- Derived values ----------------------------------------------------------------------------------------

NimboDateTimeFormat ImportedMorvitRuleEditor::dateFormat() const
{
    // A one-time rule is a real moment in the system's time zone. A weekly rule is a bare time of
    // day and uses a separate fixed choice of zone; reading and writing must both go through this
    // format or the hour would shift.
    return NimboDateTimeFormat{isOneTime, isOneTime ? QTimeZone::systemTimeZone() : NimboDateTimeFormat::timeOfDayZone()};
}

std::optional<QDateTime> ImportedMorvitRuleEditor::selectedDate() const
{
    // Empty when the parts do not form a real date and time, for example 02:30 on a day when the
    // clocks jump from 02:00 to 03:00.
    return dateFormat().date({onceYear, onceMonth, onceDay, hour, minute});
}

std::optional<QDateTime> ImportedMorvitRuleEditor::scheduleInput() const
{
    if (!timeInputIsValid)
        return std::nullopt;
    if (isOneTime)
        return selectedDate();
    // The time of day becomes seconds counted from the reference point: 07:30 gives 7 * 60 + 30 =
    // 450 minutes, or 27000 seconds. setScheduleInput() turns it back into 7 and 30 through the
    // same zone.
    return Clock::fromReferenceSeconds(double(hour * 60 + minute) * 60.0).toTimeZone(NimboDateTimeFormat::timeOfDayZone());
}

void ImportedMorvitRuleEditor::setScheduleInput(const std::optional<QDateTime> &value)
{
    // An empty value marks the entry as invalid but keeps the last good hour, minute and day.
    // Those fields therefore say nothing about the typed text while timeInputIsValid is false.
    timeInputIsValid = value.has_value();
    if (value) {
        const QDateTime local = value->toTimeZone(dateFormat().timeZone);
        hour = local.time().hour();
        minute = local.time().minute();
        // In weekly mode the date part is just a carrier for the time, so it must not overwrite
        // the stored day.
        if (isOneTime) {
            onceYear = local.date().year();
            onceMonth = local.date().month();
            onceDay = local.date().day();
        }
    }
    refresh();
}

std::optional<QString> ImportedMorvitRuleEditor::scheduleWarning() const
{
    // Tested first, because the other checks read fields that still hold the last valid entry.
    if (!timeInputIsValid)
        return isOneTime ? L("请输入有效的日期和时间（YYYY/MM/DD HH:mm）。") : L("请输入有效的时间（HH:mm）。");
    if (isOneTime) {
        const std::optional<QDateTime> date = selectedDate();
        if (!date)
            return L("该日期没有这个时间，请重新选择。");
        // The moment must be strictly later than now: at exactly 09:00:00 an entry of 09:00 is
        // refused. The test uses the enabled state of the original rule, so a disabled rule may
        // keep a time that has passed.
        if (m_rule.enabled && !(*date > m_clock.now()))
            return L("请选择将来的时间。");
        return std::nullopt;
    }
    // Weekly rules alone get here; a one-time rule has returned above and needs no weekday.
    if (selectedWeekdays.isEmpty())
        return L("至少选择一天。");
    return std::nullopt;
}

// The same condition with which refresh() disables the Save button.
bool ImportedMorvitRuleEditor::saveDisabled() const { return scheduleWarning().has_value(); }

// ---- Changes ------------------------------------------------------------------------------------------------

void ImportedMorvitRuleEditor::buildTimePicker()
{
    const QString title = isOneTime ? L("开始日期和时间") : L("开始时间");
    m_timeTitle->setText(title);
    // Deletion is deferred, so the old picker lives on until control returns to the event loop and
    // may still report a change.
    if (m_time)
        m_time->deleteLater();
    m_time = new NimboDateTimePicker(isOneTime, std::nullopt, title, m_timeSlot);
    m_timeSlot->layout()->addWidget(m_time);
    // The date is synced before onDateChange is assigned, so filling the picker cannot be taken
    // for user input.
    if (const std::optional<QDateTime> value = scheduleInput())
        m_time->syncDate(*value);
    QPointer<NimboDateTimePicker> picker(m_time);
    m_time->onDateChange = [this, picker](const std::optional<QDateTime> &date) {
        // Drops reports from a picker that has been replaced; otherwise a late weekly value could
        // be read as a one-time date.
        if (picker == m_time)
            setScheduleInput(date);
    };
}

void ImportedMorvitRuleEditor::selectAction(NimboSystemAction action)
{
    selectedType = action;
    // Needed for callers other than the combo box, whose own index is already right.
    m_action->setCurrentIndex(m_action->findData(int(action)));
    refresh();
    refreshShutdownAccess(false);
}

void ImportedMorvitRuleEditor::setOneTime(bool oneTime)
{
    // Choosing the same frequency again must not rebuild the picker, which would discard a
    // half-typed entry.
    if (oneTime == isOneTime)
        return;
    isOneTime = oneTime;
    m_frequency->setCurrentIndex(isOneTime ? 1 : 0);
    // Set before buildTimePicker(), which fills the new picker from scheduleInput(). Left false
    // after a bad entry, that would be empty and the new picker would start without the last good
    // time.
    timeInputIsValid = true;
    buildTimePicker();
    refresh();
}

// Redraws the form from the fields and changes none of them, so it can be called after any change
// and as often as needed. Code that sets a form field directly must call it for the change to
// show.
void ImportedMorvitRuleEditor::refresh()
{
    m_daysRow->setVisible(!isOneTime);
    const std::optional<QString> warning = scheduleWarning();
    m_warning->setText(warning.value_or(QString()));
    m_warning->setVisible(warning.has_value());
    m_save->setEnabled(!warning);
    m_stepper->setVisible(noticeEnabled);
    m_stepperLabel->setVisible(noticeEnabled);
    m_stepperLabel->setText(L("%@ 分钟", QString::number(noticeMinutes)));
    refreshShutdownHint();
    m_screenLockHint->setVisible(selectedType == NimboSystemAction::lockScreen && !screenLockAccess);
    m_validation->setText(validation.value_or(QString()));
    m_validation->setVisible(validation.has_value());
}

void ImportedMorvitRuleEditor::refreshShutdownHint()
{
    using Access = SystemActions::Access;
    // Until the first answer arrives shutdownAccess is empty and no hint is shown, so the form
    // does not warn about a permission it has not checked.
    const bool shown = selectedType == NimboSystemAction::shutdown && shutdownAccess && *shutdownAccess != Access::granted;
    m_shutdownHint->setVisible(shown);
    if (!shown)
        return;
    switch (*shutdownAccess) {
    case Access::requestable:
        m_shutdownNote->setText(L("关机需要管理员用 polkit 规则允许当前用户关机（org.freedesktop.login1.power-off）。允许之前，这条计划到时会执行失败。"));
        m_shutdownButton->setText(L("重新检查"));
        // Greyed out while a check is running, since refreshShutdownAccess() would ignore the
        // click anyway.
        m_shutdownButton->setEnabled(!checkingShutdownAccess);
        m_shutdownButton->show();
        break;
    case Access::denied:
        m_shutdownNote->setText(L("请在系统设置的自动化权限中允许岚帷控制系统事件。"));
        m_shutdownButton->setText(L("打开系统设置…"));
        m_shutdownButton->setEnabled(true);
        // Without a way to open the settings the button would do nothing, so the note stands
        // alone.
        m_shutdownButton->setVisible(bool(m_permissions.openShutdownSettings));
        break;
    case Access::unavailable:
        m_shutdownNote->setText(L("暂时无法检查关机授权。"));
        m_shutdownButton->setText(L("重新检查"));
        m_shutdownButton->setEnabled(!checkingShutdownAccess);
        m_shutdownButton->show();
        break;
    case Access::granted:
        break;
    }
}

void ImportedMorvitRuleEditor::refreshShutdownAccess(bool asking)
{
    // One check runs at a time, and just for the shut-down action. A request made while another is
    // pending is dropped, not queued.
    if (selectedType != NimboSystemAction::shutdown || checkingShutdownAccess || !m_permissions.shutdownAccess)
        return;
    // Raised before the call, because the callback may answer immediately and has to be the one
    // that lowers it.
    checkingShutdownAccess = true;
    refresh();
    // The answer may come after the editor is closed. The guarded pointer turns null then, and the
    // callback returns without touching the form.
    QPointer<ImportedMorvitRuleEditor> self(this);
    m_permissions.shutdownAccess(asking, [self](SystemActions::Access access) {
        if (!self)
            return;
        // Stored even if the user has picked another action meanwhile; refreshShutdownHint()
        // checks the action before showing it.
        self->shutdownAccess = access;
        self->checkingShutdownAccess = false;
        self->refresh();
    });
}

bool ImportedMorvitRuleEditor::event(QEvent *event)
{
    // Permissions granted elsewhere show when the user comes back.
    if (event->type() == QEvent::WindowActivate) {
        if (m_permissions.screenLockAccess)
            screenLockAccess = m_permissions.screenLockAccess();
        refreshShutdownAccess(false);
        // Shows the new lock-screen state, as refreshShutdownAccess() refreshes nothing when it
        // returns early.
        refresh();
    }
    return QWidget::event(event);
}

// ---- Save -----------------------------------------------------------------------------------------------------

void ImportedMorvitRuleEditor::save()
{
    // 1.
    if (!timeInputIsValid)
        return;
    // 2.
    const std::optional<QDateTime> date = selectedDate();
    // This also guards the dereference of the date below. In weekly mode the date may be empty, as
    // it is not used.
    if (isOneTime && !date) {
        validation = L("该日期没有这个时间，请重新选择。");
        refresh();
        return;
    }
    // 3.
    NimboSystemRule rule = m_rule;
    // Working on a copy carries over whatever the form does not edit, such as the enabled state.
    rule.action = selectedType;
    rule.hour = hour;
    rule.minute = minute;
    // Stored for a one-time rule too, so the chosen days are still there if it is made weekly
    // later.
    rule.weekdays = selectedWeekdays;
    rule.advanceNoticeMinutes = noticeEnabled ? std::optional(noticeMinutes) : std::nullopt;
    rule.oneTimeDate = isOneTime ? std::optional(Clock::referenceSeconds(*date)) : std::nullopt;
    // 4.
    if (const std::optional<QString> failure = m_onSave ? m_onSave(rule) : std::nullopt) {
        // An empty answer counts as saved, and the form then does nothing more; m_onClose is
        // called by Cancel alone.
        validation = failure;
        refresh();
        if (auto *column = m_content->fieldColumn()) {
            // The label has just become visible, so the column is resized first. Scrolling before
            // that would work with the old height and could leave the message out of view.
            column->widget()->adjustSize();
            column->ensureWidgetVisible(m_validation);
        }
    }
}

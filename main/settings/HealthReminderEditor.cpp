/*
 * Builds a form from a reminder, shows the rows that the chosen cadence needs and turns the fields
 * into an edited copy on Save. The constructor creates and fills the controls, then
 * changeSchedule() decides which rows show; the pop-up reaches it through selectCadence().
 * present() sizes the editor and starts it as a sheet. saveReminder() checks the fields in turn
 * and stops at the first error, while removeReminder() asks for confirmation; both hand their
 * result to onEdit and then end the sheet. m_reminder stays as it was given, so the fields can be
 * compared with it.
 */
#include "main/settings/HealthReminderEditor.h"

#include "main/reminders/HealthReminderIcon.h"
#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/settings/ReminderDeliveryChoices.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsIntegerFormatter.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/WindowScreenFit.h"
#include "main/styles/StyleValues.h"
#include "platform/Clock.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEditorWidth = 446;
// Only the title limit is enforced here. The body and subtitle limits just fill in messages:
// setCustomBody() and setHealthText() make the decision, so the numbers must change together.
constexpr int kTitleLimit = 80;
constexpr int kBodyLimit = 500;
constexpr int kSubtitleLimit = 160;
// Not a schedule of its own: this pop-up entry stands for the interval schedule plus the
// continuous-use flag. selectedCadence() maps it back to interval.
const QString kContinuousChoice = QStringLiteral("continuousUse");

QString iconTitle(HealthReminderIcon icon)
{
    // Without a default branch the compiler can warn about an icon that has no title yet.
    switch (icon) {
    case HealthReminderIcon::bell: return L("铃铛");
    case HealthReminderIcon::calendar: return L("日历图标");
    case HealthReminderIcon::meeting: return L("会议图标");
    case HealthReminderIcon::clock: return L("时钟图标");
    case HealthReminderIcon::task: return L("待办");
    case HealthReminderIcon::flag: return L("旗帜");
    case HealthReminderIcon::star: return L("星标");
    case HealthReminderIcon::cup: return L("杯子");
    case HealthReminderIcon::briefcase: return L("公文包");
    case HealthReminderIcon::focus: return L("专注");
    case HealthReminderIcon::home: return L("家");
    case HealthReminderIcon::reading: return L("阅读");
    case HealthReminderIcon::away: return L("离席");
    case HealthReminderIcon::breakTime: return L("休息");
    case HealthReminderIcon::water: return L("补水");
    case HealthReminderIcon::eyeRest: return L("护眼");
    case HealthReminderIcon::standing: return L("起身");
    case HealthReminderIcon::walk: return L("散步");
    case HealthReminderIcon::meal: return L("用餐");
    case HealthReminderIcon::sleep: return L("睡眠");
    }
    return QString();
}

QLabel *editorLabel(const QString &text, int size, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Minute m of a day as the time-only pickers hold it.
QDateTime minuteDate(qint64 minute)
{
    // UTC has no daylight-saving jump, so a minute keeps its clock time: 540 gives 09:00. The day
    // is only a carrier.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(minute * 60);
}

bool isStanding(const HealthReminder &reminder)
{
    // The stored kind alone does not decide: a reminder for which isMindfulness() holds gets no
    // continuous-use entry.
    return reminder.storedKind == HealthReminderKind::standing && !reminder.isMindfulness();
}

} // namespace

// Which fields exist depends on the reminder: a custom one gets body, icon and delivery choices,
// any other a subtitle. The accessors of the fields not made return null, so callers must check
// isCustom() or the pointer.
HealthReminderEditor::HealthReminderEditor(Clock &clock, const HealthReminder &reminder, NimboReminderDelivery delivery,
                                           bool isNew, bool bodyWasShortened, bool allowsUnchangedPastDate)
    : m_clock(clock), m_reminder(reminder), m_allowsUnchangedPastDate(allowsUnchangedPastDate), m_isNew(isNew)
{
    setObjectName(QStringLiteral("HealthReminderEditor"));
    const bool custom = reminder.isCustom();
    // 1.
    setWindowTitle(isNew ? L("创建提醒") : L("编辑提醒"));
    resize(kEditorWidth, 286);
    const QColor secondary = SettingsPalette::secondaryLabel(this);

    m_content = new QWidget;
    auto *form = new QVBoxLayout(m_content);
    form->setContentsMargins(22, 20, 22, 20);
    form->setSpacing(14);
    auto *header = new QLabel(windowTitle(), m_content);
    header->setFont(settingsFont(22, QFont::DemiBold));
    form->addWidget(header);

    // 2, 3.
    m_titleField = new QLineEdit(m_content);
    m_titleField->setAccessibleName(L("提醒名称"));
    m_titleField->setFixedWidth(242);
    if (custom) {
        m_titleField->setText(reminder.title);
        m_titleField->setPlaceholderText(L("提醒名称"));
    } else {
        m_titleField->setText(reminder.displayTitle());
        m_titleField->setPlaceholderText(reminder.presetTitle());
    }
    m_titleField->home(false);
    form->addWidget(row(L("提醒名称"), m_titleField));
    if (!custom) {
        // An override stored as an empty text still counts and leaves the field empty; only a
        // missing one falls back to the preset.
        m_subtitleField = new QLineEdit(reminder.storedSubtitleOverride.value_or(reminder.presetSubtitle()), m_content);
        m_subtitleField->setPlaceholderText(reminder.presetSubtitle());
        m_subtitleField->setAccessibleName(L("提醒副标题"));
        m_subtitleField->setFixedWidth(242);
        // A text longer than the field opens at its beginning, not its end.
        m_subtitleField->home(false);
        form->addWidget(row(L("提醒副标题"), m_subtitleField));
    } else {
        // 4. Tab moves on instead of typing a tab.
        m_bodyEditor = new QPlainTextEdit(reminder.storedSubtitleOverride.value_or(reminder.presetSubtitle()), m_content);
        m_bodyEditor->setTabChangesFocus(true);
        m_bodyEditor->setFont(settingsFont(13));
        m_bodyEditor->setAccessibleName(L("正文（选填）"));
        m_bodyEditor->setFixedSize(242, 64);
        form->addWidget(row(L("正文（选填）"), m_bodyEditor));
        // 5.
        m_iconPicker = new QComboBox(m_content);
        m_iconPicker->setAccessibleName(L("提醒图标"));
        const auto own = reminder.storedIcon ? HealthReminderIcons::fromRaw(*reminder.storedIcon) : std::nullopt;
        // A missing or unknown stored icon selects the bell, and saving then stores the bell.
        const QString selected = HealthReminderIcons::rawValue(own.value_or(HealthReminderIcon::bell));
        bool firstGroup = true;
        for (const QList<HealthReminderIcon> &group : HealthReminderIcons::pickerGroups()) {
            if (!firstGroup)
                m_iconPicker->insertSeparator(m_iconPicker->count());
            firstGroup = false;
            for (HealthReminderIcon icon : group)
                m_iconPicker->addItem(SettingsSymbols::icon(HealthReminderIcons::symbolName(icon)), iconTitle(icon),
                                      HealthReminderIcons::rawValue(icon));
        }
        // Separators take up indexes in the combo box too, so the entry is found by its data and
        // not by its position among the icons.
        m_iconPicker->setCurrentIndex(m_iconPicker->findData(selected));
        form->addWidget(row(L("提醒图标"), m_iconPicker));
        // 6, 15.
        m_deliveryChoices = new ReminderDeliveryChoices(m_content);
        m_deliveryChoices->setSelection(delivery);
        auto *block = new QWidget(m_content);
        auto *blockStack = new QVBoxLayout(block);
        blockStack->setContentsMargins(0, 0, 0, 0);
        blockStack->setSpacing(6);
        // The empty widget stands where other rows have their control; the choices follow below at
        // full width.
        blockStack->addWidget(row(L("提醒方式"), new QWidget(block)));
        blockStack->addWidget(m_deliveryChoices);
        form->addWidget(block);
    }

    // 7.
    m_schedule = new QComboBox(m_content);
    m_schedule->setAccessibleName(L("提醒频率"));
    const bool standing = isStanding(reminder);
    m_schedule->addItem(standing ? L("固定间隔") : L("按间隔"), QStringLiteral("interval"));
    if (standing)
        m_schedule->addItem(L("连续使用"), kContinuousChoice);
    m_schedule->addItem(L("每周"), QStringLiteral("daily"));
    m_schedule->addItem(L("单次"), QStringLiteral("once"));
    m_schedule->setCurrentIndex(
        m_schedule->findData(reminder.countsContinuousUse() ? kContinuousChoice : rawValue(reminder.schedule)));
    // activated comes only from the user's choice, not from setCurrentIndex(). The selection above
    // therefore leaves the interval alone, and code that changes the entry must call
    // selectCadence() itself.
    connect(m_schedule, &QComboBox::activated, this, [this] { selectCadence(); });
    form->addWidget(row(L("提醒频率"), m_schedule));

    // 8.
    m_interval = new QLineEdit(QString::number(reminder.intervalMinutes), m_content);
    m_interval->setValidator(new SettingsIntegerFormatter(m_interval));
    m_interval->setAlignment(Qt::AlignRight);
    m_interval->setFixedWidth(55);
    m_interval->setAccessibleName(L("间隔分钟数"));
    auto *intervalBox = new QWidget(m_content);
    auto *intervalStack = new QHBoxLayout(intervalBox);
    intervalStack->setContentsMargins(0, 0, 0, 0);
    intervalStack->addWidget(m_interval);
    intervalStack->addWidget(editorLabel(L("分钟"), 13, secondary, intervalBox));
    QWidget *intervalRow = row(L("间隔"), intervalBox, &m_intervalLabel);
    // 10.
    m_intervalStart = new NimboDateTimePicker(false, std::nullopt, L("开始时间"), m_content);
    m_intervalEnd = new NimboDateTimePicker(false, std::nullopt, L("结束时间"), m_content);
    m_dailyTime = new NimboDateTimePicker(false, std::nullopt, L("提醒时间"), m_content);
    m_singleTime = new NimboDateTimePicker(true, std::nullopt, L("提醒日期和时间"), m_content);
    // The pickers of all cadences are filled, whichever one is selected, so switching the pop-up
    // shows usable values. On Save only those of the chosen cadence are read.
    m_dailyTime->syncDate(minuteDate(reminder.hour * 60 + reminder.minute));
    m_intervalStart->syncDate(minuteDate(reminder.effectiveIntervalStartMinute()));
    m_intervalEnd->syncDate(minuteDate(reminder.effectiveIntervalEndMinute()));
    m_singleTime->syncDate(Clock::fromReferenceSeconds(reminder.date));
    // updateActivationHint() uses m_activationHint, which is created further down, so this must
    // not fire while the form is being built.
    m_singleTime->onDateChange = [this](const std::optional<QDateTime> &) { updateActivationHint(); };
    QWidget *dailyRow = row(L("提醒时间"), m_dailyTime);
    QWidget *dateRow = row(L("提醒日期和时间"), m_singleTime);
    // changeSchedule() pairs these by index with interval, daily and once; both orders must stay
    // the same.
    m_scheduleRows = {intervalRow, dailyRow, dateRow};
    form->addWidget(intervalRow);
    form->addWidget(dailyRow);
    form->addWidget(dateRow);
    // 9.
    m_continuousHint = editorLabel(L("离开电脑 5 分钟后重新计时。"), 12, secondary, m_content);
    m_continuousHint->setWordWrap(true);
    form->addWidget(m_continuousHint);
    m_intervalWindowRows = {row(L("开始时间"), m_intervalStart), row(L("结束时间"), m_intervalEnd)};
    for (QWidget *windowRow : m_intervalWindowRows)
        form->addWidget(windowRow);
    // 11.
    m_weekdays = new NimboWeekdayPicker(m_content);
    m_weekdays->setSelectedDays(reminder.effectiveWeekdays());
    m_weekdays->onSelectionChange = [this] {
        // Choosing a day clears only the message about missing days; other feedback stays. The
        // message is recognised by its text, so it must match the one in saveReminder().
        if (!m_feedback->isHidden() && m_feedback->text() == L("请至少选择一个重复日期") && !m_weekdays->selectedDays().isEmpty())
            m_feedback->hide();
    };
    m_weekdayRow = row(L("选择重复日期"), m_weekdays);
    form->addWidget(m_weekdayRow);
    // 12.
    m_activationHint = editorLabel(L("保存后将启用此提醒。"), 12, secondary, m_content);
    m_activationHint->setWordWrap(true);
    form->addWidget(m_activationHint);
    m_feedback = editorLabel(QString(), 12, QColor(0xff, 0x3b, 0x30), m_content);
    m_feedback->setObjectName(QStringLiteral("feedback"));
    m_feedback->setWordWrap(true);
    m_feedback->hide();
    form->addWidget(m_feedback);
    form->addStretch(1);

    // 16, 17.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // What is too wide could not be scrolled to, which is why fitContent() takes the form's
    // minimum width into account.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of m_content, which was created without a parent.
    m_scroll->setWidget(m_content);
    auto *panel = new QVBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 15);
    panel->setSpacing(12);
    panel->addWidget(m_scroll, 1);
    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    panel->addWidget(separator);
    // 13.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(22, 0, 22, 0);
    buttons->setSpacing(8);
    // A built-in or new reminder has nothing to delete, and m_delete stays null for it.
    if (custom && !isNew) {
        m_delete = new QPushButton(L("删除提醒"), this);
        m_delete->setObjectName(QStringLiteral("destructive"));
        m_delete->setAutoDefault(false);
        connect(m_delete, &QPushButton::clicked, this, &HealthReminderEditor::removeReminder);
        buttons->addWidget(m_delete);
    }
    buttons->addStretch(1);
    m_cancel = new QPushButton(L("取消"), this);
    m_cancel->setMinimumWidth(68);
    // Keeps Save the default button even while this one has the focus.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &HealthReminderEditor::cancel);
    m_save = new QPushButton(L("保存"), this);
    m_save->setMinimumWidth(68);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &HealthReminderEditor::saveReminder);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    panel->addLayout(buttons);
    m_titleField->setFocus();

    // 18.
    changeSchedule();
    // 19.
    if (bodyWasShortened) {
        // Must come after changeSchedule(), which hides the feedback label. Grey marks this as a
        // note; showFeedback() turns the label red again for an error.
        m_feedback->setText(L("已带入前 %@ 个字符，可编辑正文。", QStringLiteral("500")));
        QPalette grey = m_feedback->palette();
        grey.setColor(QPalette::WindowText, secondary);
        m_feedback->setPalette(grey);
        m_feedback->show();
    }
}

QWidget *HealthReminderEditor::row(const QString &label, QWidget *view, QLabel **labelOut)
{
    // The layout moves the view into this line, so hiding the line hides label and control
    // together. With an empty label, the view sits at the left and labelOut is left untouched.
    auto *line = new QWidget(m_content);
    auto *stack = new QHBoxLayout(line);
    stack->setContentsMargins(0, 0, 0, 0);
    if (!label.isEmpty()) {
        auto *text = new QLabel(label, line);
        text->setFont(settingsFont(13));
        stack->addWidget(text);
        if (labelOut)
            *labelOut = text;
        stack->addStretch(1);
        stack->addWidget(view);
        SettingsAccessibility::labelControl(text, view);
    } else {
        stack->addWidget(view);
        stack->addStretch(1);
    }
    return line;
}

bool HealthReminderEditor::usesContinuousTime() const { return m_schedule->currentData().toString() == kContinuousChoice; }

HealthReminderSchedule HealthReminderEditor::selectedCadence() const
{
    if (usesContinuousTime())
        return HealthReminderSchedule::interval;
    const auto cadence = reminderScheduleFromRaw(m_schedule->currentData().toString());
    return cadence.value_or(HealthReminderSchedule::interval);
}

void HealthReminderEditor::selectCadence()
{
    // Suggests 50 minutes only while the field still holds the stored interval and the reminder
    // did not count continuous use before. With 60 stored, "60" becomes "50", but a typed "45"
    // stays. Going back to the fixed interval does not restore the old number.
    if (usesContinuousTime() && !m_reminder.countsContinuousUse()
        && m_interval->text() == QString::number(m_reminder.intervalMinutes))
        m_interval->setText(QStringLiteral("50"));
    changeSchedule();
}

// Also runs from the constructor, where the window is not visible yet; the fitting is then left to
// present().
void HealthReminderEditor::changeSchedule()
{
    const HealthReminderSchedule cadence = selectedCadence();
    // 1, 2.
    const HealthReminderSchedule order[] = {HealthReminderSchedule::interval, HealthReminderSchedule::daily,
                                            HealthReminderSchedule::once};
    for (int i = 0; i < 3; ++i)
        m_scheduleRows[i]->setHidden(order[i] != cadence);
    for (QWidget *windowRow : m_intervalWindowRows)
        windowRow->setHidden(cadence != HealthReminderSchedule::interval);
    // 3, 4.
    m_continuousHint->setHidden(!usesContinuousTime());
    // Both interval choices share one number field; only its label tells which time is meant.
    m_intervalLabel->setText(usesContinuousTime() ? L("使用时长") : L("间隔"));
    // 5, 6, 7.
    m_weekdayRow->setHidden(cadence == HealthReminderSchedule::once);
    // A message may concern a field that is now hidden, so it goes with the old cadence.
    m_feedback->hide();
    updateActivationHint();
    // Another cadence shows other rows, which may need more room.
    if (isVisible())
        fitContent(SettingsSheet::parentWindow(this), 0);
}

void HealthReminderEditor::updateActivationHint()
{
    const std::optional<QDateTime> date = m_singleTime->dateValue();
    if (m_isNew || !date) {
        m_activationHint->hide();
        return;
    }
    // Rounded down to the whole minute as in saveReminder(), so that the hint judges the same
    // moment: 12345 seconds become 12300.
    const double minute = std::floor(Clock::referenceSeconds(*date) / 60.0) * 60.0;
    m_activationHint->setVisible(
        m_reminder.enablesOnSave(selectedCadence(), minute, Clock::referenceSeconds(m_clock.now())));
}

// Returns nothing, so saveReminder() can show a message and leave in one statement, with the sheet
// still open.
void HealthReminderEditor::showFeedback(const QString &text)
{
    QPalette red = m_feedback->palette();
    red.setColor(QPalette::WindowText, QColor(0xff, 0x3b, 0x30));
    m_feedback->setPalette(red);
    m_feedback->setText(text);
    m_feedback->show();
    // The label has to be shown first, since a hidden one takes no room in the layout. Scrolling
    // comes last because it depends on the final height of the viewport.
    m_content->adjustSize();
    growToFitForm();
    m_scroll->ensureWidgetVisible(m_feedback);
}

void HealthReminderEditor::growToFitForm()
{
    const int viewport = m_scroll->viewport()->height();
    const int form = m_content->heightForWidth(m_scroll->viewport()->width());
    // heightForWidth() gives -1 when the height does not depend on the width; the size hint is
    // used then. A form of 620 in a viewport of 560 lacks 60, so the window grows by 60 if the
    // screen allows it.
    const int missing = (form > 0 ? form : m_content->sizeHint().height()) - viewport;
    if (missing <= 0)
        return;
    int height = std::min(this->height() + missing, roomHeight(SettingsSheet::parentWindow(this)));
    // With the screen's room used up, the limit may lie below the present height; the window must
    // not shrink here.
    if (height <= this->height())
        return;
    // Equal limits mean a fixed height, which resize() could not change.
    if (minimumHeight() == maximumHeight())
        setFixedHeight(height);
    else
        resize(width(), height);
    // The form lays itself out in the taller window before it is scrolled to.
    if (layout())
        layout()->activate();
}

// Works on a copy and checks one field after another. The first failure shows its message and
// returns, so onEdit never receives a half-checked reminder.
void HealthReminderEditor::saveReminder()
{
    // 1. Editing in progress ends with the press.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // 2, 3.
    const double now = Clock::referenceSeconds(m_clock.now());
    HealthReminder copy = m_reminder;
    const QString title = HealthReminder::trimmed(m_titleField->text());
    const QString titleLimit = L("请输入不超过 %@ 个字符的提醒名称", QString::number(kTitleLimit));
    if (m_reminder.isCustom()) {
        // 4.
        if (title.isEmpty() || StyleValues::characterCount(title) > kTitleLimit)
            return showFeedback(titleLimit);
        if (!copy.setCustomBody(m_bodyEditor->toPlainText()))
            return showFeedback(L("提醒正文最多 %@ 个字符", QString::number(kBodyLimit)));
        copy.title = title;
        const QString icon = m_iconPicker->currentData().toString();
        if (HealthReminderIcons::fromRaw(icon))
            copy.storedIcon = icon;
        copy.setDeliveryOverride(m_deliveryChoices->selection());
    } else {
        // 5.
        if (StyleValues::characterCount(title) > kTitleLimit)
            return showFeedback(titleLimit);
        // Unlike a custom reminder's title, an empty title gets this far. Its length has been
        // checked already, so a refusal is reported as a subtitle that is too long.
        if (!copy.setHealthText(title, m_subtitleField->text()))
            return showFeedback(L("提醒副标题最多 %@ 个字符", QString::number(kSubtitleLimit)));
    }
    // 6.
    const HealthReminderSchedule cadence = selectedCadence();
    copy.schedule = cadence;
    // Set for every cadence, so that leaving continuous use also clears the flag.
    copy.setCountsContinuousUse(usesContinuousTime());
    if (cadence == HealthReminderSchedule::once) {
        // 7.
        const std::optional<QDateTime> date = m_singleTime->dateValue();
        if (!date)
            return showFeedback(L("请输入有效的日期和时间（YYYY/MM/DD HH:mm）。"));
        const double minute = std::floor(Clock::referenceSeconds(*date) / 60.0) * 60.0;
        // Lets a single reminder whose date has passed be saved with other changes, provided the
        // caller allows it and the minute is the same. A stored 12345 matches a picker value of
        // 12300 and keeps its own seconds.
        const bool unchanged = m_allowsUnchangedPastDate && m_reminder.schedule == HealthReminderSchedule::once
            && minute == std::floor(m_reminder.date / 60.0) * 60.0;
        if (unchanged) {
            copy.date = m_reminder.date;
        } else {
            // The minute must still lie ahead: at 10:30:20, 10:30 is refused and 10:31 accepted.
            if (!(minute > now))
                return showFeedback(L("请选择未来的提醒时间"));
            copy.date = minute;
        }
    } else {
        // 8.
        const QSet<int> days = m_weekdays->selectedDays();
        if (days.isEmpty())
            return showFeedback(L("请至少选择一个重复日期"));
        // All seven days are stored as no set at all, a smaller choice as the set itself.
        copy.storedWeekdays = days == HealthReminder::allWeekdays() ? std::nullopt : std::optional(days);
        const QString timeMessage = L("请输入有效的时间（HH:mm）。");
        if (cadence == HealthReminderSchedule::daily) {
            const std::optional<int> minute = m_dailyTime->minuteOfDay();
            if (!minute)
                return showFeedback(timeMessage);
            // Minute 1290 of the day becomes 21:30.
            copy.hour = *minute / 60;
            copy.minute = *minute % 60;
        } else {
            // Successful parsing and the presence of a number are tested separately before the
            // value is read. The range runs from one minute to a whole day.
            std::optional<qint64> minutes;
            if (!SettingsIntegerFormatter::getObjectValue(minutes, m_interval->text()) || !minutes || *minutes < 1
                || *minutes > 1440)
                return showFeedback(L("请输入 %@ 到 %@ 之间的分钟数", QStringLiteral("1"), QStringLiteral("1440")));
            copy.intervalMinutes = *minutes;
            const std::optional<int> start = m_intervalStart->minuteOfDay(), end = m_intervalEnd->minuteOfDay();
            if (!start || !end)
                return showFeedback(timeMessage);
            // A start at 09:00 (540) and an end at 18:00 (1080) are stored as no value; other
            // times are stored as their minute, 08:30 as 510.
            copy.storedIntervalStartMinute = *start == 540 ? std::nullopt : std::optional<qint64>(*start);
            copy.storedIntervalEndMinute = *end == 1080 ? std::nullopt : std::optional<qint64>(*end);
            // Only equal times are refused. An end before the start passes, such as 22:00 to
            // 06:00.
            if (*start == *end)
                return showFeedback(L("开始时间和结束时间需不同。"));
        }
    }
    // 9.
    if (!SettingsSheet::parentWindow(this))
        return;
    // The edit goes out before the sheet ends, so its receiver has it before the finished callback
    // of present() runs.
    if (onEdit)
        onEdit({Change::Kind::save, copy, now, {}});
    SettingsSheet::end(this, QDialog::Accepted);
}

void HealthReminderEditor::cancel()
{
    if (SettingsSheet::parentWindow(this))
        SettingsSheet::end(this, QDialog::Rejected);
}

void HealthReminderEditor::removeReminder()
{
    // An attached sheet, such as the confirmation itself, blocks a second request.
    if (!m_reminder.isCustom() || m_isNew || SettingsSheet::attachedSheet(this))
        return;
    // The answer comes later, when the editor may be gone; the pointer is null then and the
    // callback does nothing.
    QPointer<HealthReminderEditor> self(this);
    SettingsActionConfirmation::present(this, m_clock, L("删除提醒？"), L("将删除「%@」。", m_reminder.displayTitle()),
                                        L("删除"), true, 0, {}, [self] {
                                            if (!self || !SettingsSheet::parentWindow(self))
                                                return;
                                            if (self->onEdit)
                                                self->onEdit({Change::Kind::remove, {}, 0, self->m_reminder.id});
                                            SettingsSheet::end(self, QDialog::Accepted);
                                        });
}

bool HealthReminderEditor::present(QWidget *window, std::function<void()> finished)
{
    if (!window)
        return false;
    // These are starting heights that fitContent() raises where the form needs more. Fitting comes
    // before begin(), so the sheet opens at its final size.
    fitContent(window, m_reminder.storedKind == HealthReminderKind::custom && !m_reminder.isMindfulness() ? 504 : 350);
    return SettingsSheet::begin(window, this, [finished = std::move(finished)](int) {
        if (finished)
            finished();
    });
}

void HealthReminderEditor::fitContent(const QWidget *window, int height)
{
    // Brings the size hints up to date after rows were shown or hidden.
    m_content->layout()->activate();
    const int scrollBar = m_scroll->verticalScrollBar()->sizeHint().width();
    // What the window needs besides the scroll area: button row, separator, spacing and margins.
    const int chrome = layout()->sizeHint().height() - m_scroll->sizeHint().height();
    // Room for the vertical scroll bar is reserved even if none appears, so that it cannot cover
    // the form. A form at least 480 wide with a bar of 15 needs 495 and so exceeds the editor's
    // usual 446.
    int width = std::max({kEditorWidth, this->width(), m_content->minimumSizeHint().width() + scrollBar});
    if (QScreen *screen = window ? window->screen() : this->screen())
        width = std::min(width, screen->availableGeometry().width() - 64);
    // The form's height at the width it gets: its wrapping lines (the longer
    // words of German, the taller lines of Japanese) take more rows there
    // than at the width it would choose.
    const QMargins margins = layout()->contentsMargins();
    const int formWidth = width - margins.left() - margins.right() - scrollBar;
    const int form = m_content->hasHeightForWidth() ? m_content->heightForWidth(formWidth) : -1;
    // A form of 600 with 70 around it asks for 670, even if the caller wanted 504. The present
    // height counts as well, so only the screen's limit below can make the window smaller.
    height = std::max({height, this->height(), std::max(form, m_content->sizeHint().height()) + chrome});
    resize(width, std::min(height, roomHeight(window)));
}

int HealthReminderEditor::roomHeight(const QWidget *window) const
{
    const QWidget *shown = window ? window : this;
    QScreen *screen = shown->screen();
    // Without a screen there is nothing to measure, so the height is left unlimited.
    if (!screen)
        return QWIDGETSIZE_MAX;
    // The whole height the screen leaves, less a title bar as tall as the
    // window's own: a tall form shows whole where it fits.
    const QWindow *handle = shown->window()->windowHandle();
    // Before the native window exists there is no handle, and the frame counts as zero.
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    return WindowScreenFit::availableArea(screen).height() - frame.top() - frame.bottom();
}

// Sees only keys that the focused control leaves over: Return in the body editor starts a new line
// and does not save. Escape and Return are handled before QDialog can act on them, so both go
// through the sheet's own ending.
void HealthReminderEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        saveReminder();
        return;
    }
    QDialog::keyPressEvent(event);
}

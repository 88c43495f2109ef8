/*
 * Builds the health reminders page and rebuilds it whole when the list changes.
 * refreshHealthReminders, which the window reaches through healthPageBuilder, sorts the window's
 * reminders into built-in, enabled and switched-off ones, makes new rows, puts a few long-lived
 * controls back in, and then settles availability and focus. Row buttons carry the reminder's id
 * as their object name, and the handlers look the reminder up again by it. List changes made here
 * are written to m_settings, shown by a rebuild and only then reported through
 * onHealthRemindersChange.
 */
#include "main/settings/NimboHealthPage.h"

#include "main/notices/NimboReminderDeliveryOptions.h"
#include "main/rest-schedules/NimboDateTimeFormat.h"
#include "main/settings/NimboRestReminderScreenOptions.h"
#include "main/settings/NimboStepper.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/ReminderScheduleSummary.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/SettingsIntegerFormatter.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/styles/OverlayEnumerations.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

const QString kHealthRowJoint = QStringLiteral(" · ");

// The fixed width policy keeps trailing controls at their natural width, which leaves the spare
// room to the rest of the row.
QWidget *healthRowStack(const QList<QWidget *> &views, int spacing)
{
    QWidget *stack = SettingsPageKit::hStack(views, spacing);
    stack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return stack;
}

QPushButton *healthPushButton(const QString &title)
{
    auto *button = new QPushButton(title);
    button->setFont(settingsFont(13));
    button->setAccessibleName(title);
    return button;
}

QString healthDeliveryWord(NimboReminderDelivery delivery)
{
    // Without a default case, compilers can warn when a new delivery has no word here. The return
    // below covers values outside the enum.
    switch (delivery) {
    case NimboReminderDelivery::systemNotification: return L("系统通知");
    case NimboReminderDelivery::floatingWindow: return L("浮窗提醒");
    case NimboReminderDelivery::screenOverlay: return L("遮罩提醒");
    }
    return QString();
}

// A row of a label, a flexible gap and a trailing view.
// A trailing text that `fills` takes the row's free width: a wrapped label
// beside a flexible space would break after a few words.
QWidget *healthLabelledRow(QWidget *label, QWidget *trailing, bool fills = false)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    // The stretch factor gives the trailing text the free width; the other layout spends it on an
    // empty stretch instead.
    if (fills) {
        layout->addWidget(trailing, 1, Qt::AlignVCenter);
        return row;
    }
    layout->addStretch(1);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// Makes the controls that outlive a rebuild. The page itself isn't laid out here: that waits until
// the window calls healthPageBuilder.
NimboHealthPage::NimboHealthPage(NimbrellaSettings &settings, Clock &clock)
    : QObject(&settings), m_settings(settings), m_clock(clock)
{
    healthEnabledToggle = new NimboSwitch;
    healthEnabledToggle->setChecked(true);
    healthEnabledToggle->setAccessibleName(L("开启提醒"));
    connect(healthEnabledToggle, &NimboSwitch::clicked, this, &NimboHealthPage::changeHealthEnabled);

    healthSnoozeField = new QLineEdit;
    healthSnoozeField->setValidator(new SettingsIntegerFormatter(healthSnoozeField));
    healthSnoozeField->setAlignment(Qt::AlignRight);
    healthSnoozeField->setFixedWidth(55);
    healthSnoozeField->setFont(settingsFont(13));
    healthSnoozeField->setAccessibleName(L("稍后提醒间隔"));
    connect(healthSnoozeField, &QLineEdit::editingFinished, this, [this] {
        // The parser's return value can be ignored, because changeHealthSnooze treats an empty
        // value as "keep the stored minutes".
        std::optional<qint64> value;
        SettingsIntegerFormatter::getObjectValue(value, healthSnoozeField->text());
        changeHealthSnooze(value);
    });
    healthSnoozeStepper = new NimboStepper;
    // The same limits as the clamp in changeHealthSnooze; change them together.
    healthSnoozeStepper->setRange(1, 120);
    healthSnoozeStepper->setAccessibleName(L("稍后提醒间隔"));
    healthSnoozeStepper->attachField(healthSnoozeField);
    connect(healthSnoozeStepper, &NimboStepper::stepped, this, [this](int value) { changeHealthSnooze(value); });

    addHealthReminderButton = new QPushButton(SettingsSymbols::icon(QStringLiteral("plus")), L("创建提醒…"));
    addHealthReminderButton->setFont(settingsFont(13));
    addHealthReminderButton->setAccessibleName(L("创建提醒…"));
    connect(addHealthReminderButton, &QPushButton::clicked, this, &NimboHealthPage::addHealthReminder);
    m_settings.addHealthReminderButton = addHealthReminderButton;

    // Made once and put into the custom section on each rebuild, whether or not it is needed.
    // refreshHealthReminderControlAvailability decides if it shows.
    healthPausedNotice = SettingsPageKit::wrappingHint(L("提醒已关闭。打开上方总开关后，已启用的提醒才会运行。"));

    // The starting state, before the controller pushes its own.
    deliveryOptions = new NimboReminderDeliveryOptions(settings);
    restScreenOptions = new NimboRestReminderScreenOptions(settings);
    restScreenOptions->syncRestReminderPosition(NimboRestReminderPosition::topRight);
    syncHealthSnooze();

    auto *snoozeUnit = SettingsPageKit::secondaryLabel(L("分钟"), 12);
    // The snooze row lives inside this group, so the group is made once and kept along with the
    // field and stepper in it.
    QWidget *preferences = deliveryOptions->preferencesGroup(
        {SettingsPageKit::row(L("稍后提醒间隔"), healthRowStack({healthSnoozeField, healthSnoozeStepper, snoozeUnit}, 8))});
    // The order matters: refreshHealthReminders fetches the preferences group as element 3. These
    // are the widgets it detaches before each rebuild, so that they don't go down with the old
    // page.
    m_kept = {healthEnabledToggle, addHealthReminderButton, healthPausedNotice, preferences, restScreenOptions->group()};

    m_settings.healthPageBuilder = [this](const std::optional<QUuid> &focusing) { refreshHealthReminders(focusing); };
}

NimboHealthPage::~NimboHealthPage()
{
    // The builder captures this, so it has to be cleared before the object is gone.
    m_settings.healthPageBuilder = nullptr;
    // Controls not placed on a page have no other owner.
    for (const QPointer<QWidget> &kept : std::as_const(m_kept))
        if (kept && !kept->parent())
            delete kept.data();
}

// In reference seconds, the scale of reminder dates and planned dates, so the values compare
// directly.
double NimboHealthPage::now() const { return Clock::referenceSeconds(m_clock.now()); }

// The switch itself is what this page goes by, not m_settings.healthRemindersEnabled, which
// changeHealthEnabled copies from it.
bool NimboHealthPage::remindersOn() const { return healthEnabledToggle->isChecked(); }

// Returns a pointer into m_settings.healthReminders, good only until that list changes; code that
// edits the list has to copy the reminder or its id first. Text that isn't a UUID and an id no
// longer in the list both give null.
const HealthReminder *NimboHealthPage::reminderWithIdentifier(const QString &identifier) const
{
    const QUuid id = uuidFromText(identifier);
    if (id.isNull())
        return nullptr;
    for (const HealthReminder &r : m_settings.healthReminders)
        if (r.id == id)
            return &r;
    return nullptr;
}

// ---- Rows ---------------------------------------------------------------------------------

double NimboHealthPage::healthReminderSortDate(const HealthReminder &reminder) const
{
    // A planned date comes first because it includes postponement, which the reminder's own date
    // doesn't show.
    const auto planned = m_settings.healthReminderNextDates.constFind(reminder.id);
    if (planned != m_settings.healthReminderNextDates.constEnd())
        return *planned;
    if (reminder.schedule == HealthReminderSchedule::once)
        return reminder.date;
    // A repeating reminder without a plan has no date to sort by and goes to the end.
    return std::numeric_limits<double>::max();
}

// Gives a date only for an enabled one-time reminder whose plan differs from its own date, meaning
// it was put off. With a date of 1000 and a plan of 1600 the result is 1600; with both at 1000
// there is none.
std::optional<double> NimboHealthPage::deferredOneTimeReminderDate(const HealthReminder &reminder) const
{
    if (!reminder.enabled || reminder.schedule != HealthReminderSchedule::once)
        return std::nullopt;
    const auto planned = m_settings.healthReminderNextDates.constFind(reminder.id);
    if (planned == m_settings.healthReminderNextDates.constEnd() || *planned == reminder.date)
        return std::nullopt;
    return *planned;
}

QString NimboHealthPage::detailText(const HealthReminder &reminder) const
{
    // Skipped from its notice: the row says so until the day is over.
    if (m_settings.healthRemindersSkippedToday.contains(reminder.id))
        return L("今天已跳过") + kHealthRowJoint + scheduleText(reminder);
    return scheduleText(reminder);
}

// Built-in reminders show just their schedule summary. Custom ones get up to three parts, joined
// by kHealthRowJoint: the next time if known, the schedule, and the way of delivery.
QString NimboHealthPage::scheduleText(const HealthReminder &reminder) const
{
    if (reminder.category() != NimboReminderCategory::custom)
        return reminderScheduleSummary(reminder);
    auto formatted = [](double date) {
        return NimboDateTimeFormat::formatted(Clock::fromReferenceSeconds(date), QStringLiteral("yyyy/MM/dd  HH:mm"),
                                              QTimeZone::systemTimeZone());
    };
    QString first;
    const auto planned = m_settings.healthReminderNextDates.constFind(reminder.id);
    // Checked first, since the summary would show the original time of a reminder that was put
    // off. A postponed time that has already passed is worded as due, without a time.
    if (const auto deferred = deferredOneTimeReminderDate(reminder)) {
        first = (*deferred <= now() ? L("稍后提醒已到期") : L("下次提醒 · %@", formatted(*deferred))) + kHealthRowJoint + L("单次");
    } else if (reminder.enabled && reminder.schedule != HealthReminderSchedule::once
               && planned != m_settings.healthReminderNextDates.constEnd()) {
        first = L("下次提醒 · %@", formatted(*planned)) + kHealthRowJoint + reminderScheduleSummary(reminder);
    } else {
        // Left for switched-off reminders, for repeating ones without a plan, and for one-time
        // ones that weren't put off.
        first = reminderScheduleSummary(reminder);
    }
    // Until the deliveries have been set, default-constructed ones stand in. The reminder's own
    // override wins over the setting for custom reminders.
    const NimboReminderDeliveries deliveries = m_settings.healthReminderDeliveries.value_or(NimboReminderDeliveries());
    return first + kHealthRowJoint + healthDeliveryWord(reminder.deliveryOverride().value_or(deliveries.custom));
}

// Builds one row and, as a side effect, adds its buttons to healthReminderControls and its switch
// to healthReminderSwitches. It must therefore run after refreshHealthReminders has reset those
// lists and before availability is applied. focusedSwitch is written only when focusID matches
// this reminder.
QWidget *NimboHealthPage::healthReminderRow(const HealthReminder &reminder, NimboSwitch **focusedSwitch,
                                            const std::optional<QUuid> &focusID)
{
    const QString identifier = uuidText(reminder.id);
    const QString title = reminder.displayTitle();
    // 1-3.
    auto *titleLabel = new SettingsElidedLabel(title, settingsFont(13));
    // The schedule and the delivery are read whole: the line wraps.
    auto *detailLabel = new QLabel(detailText(reminder));
    // QLabel guesses the format by default; plain text keeps anything in the line from being read
    // as markup.
    detailLabel->setTextFormat(Qt::PlainText);
    detailLabel->setFont(settingsFont(11));
    detailLabel->setWordWrap(true);
    detailLabel->setForegroundRole(QPalette::PlaceholderText);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(3);
    columnLayout->addWidget(titleLabel);
    columnLayout->addWidget(detailLabel);
    // The column's own size hint is ignored, so a long title is elided and can't push the buttons
    // out of the row.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->setMinimumWidth(0);

    // 4.
    auto *toggle = new NimboSwitch;
    toggle->setChecked(reminder.enabled);
    // The handlers find the reminder by this name, so it must stay the bare id.
    toggle->setObjectName(identifier);
    toggle->setProperty(kSettingsActionProperty, QByteArrayLiteral("toggleHealthReminder"));
    toggle->setAccessibleName(title);
    // The same test as in toggleHealthReminder, where switching on such a reminder opens the
    // editor. The hint announces that, so the two conditions have to stay alike.
    if (reminder.canPostponeToDate() && !reminder.enabled && reminder.date <= now()) {
        toggle->setToolTip(L("重新选择提醒时间"));
        toggle->setAccessibleDescription(L("重新选择提醒时间"));
    }
    // The handler rebuilds the page, and this very switch is replaced with it, so the work has to
    // wait until the click has been dealt with.
    connectAfterClick(toggle, this, [this](NimboSwitch *sender) { toggleHealthReminder(sender); });

    // 5, 6.
    QList<QWidget *> trailing;
    auto *edit = new QToolButton;
    SettingsPageKit::styleShortcutAction(edit, QStringLiteral("pencil"));
    edit->setObjectName(identifier);
    edit->setProperty(kSettingsActionProperty, QByteArrayLiteral("editHealthReminder"));
    edit->setToolTip(L("编辑 %@", title));
    edit->setAccessibleName(L("编辑 %@", title));
    connectAfterClick(edit, this, [this](QToolButton *sender) { editHealthReminder(sender); });
    trailing << edit;
    m_settings.healthReminderControls << edit;
    // Only custom reminders can be deleted; built-in ones get no such button.
    if (reminder.category() == NimboReminderCategory::custom) {
        auto *remove = new QToolButton;
        SettingsPageKit::styleShortcutAction(remove, QStringLiteral("trash"));
        remove->setObjectName(identifier);
        remove->setProperty(kSettingsActionProperty, QByteArrayLiteral("confirmRemoveHealthReminder"));
        remove->setToolTip(L("删除 %@", title));
        remove->setAccessibleName(L("删除 %@", title));
        connectAfterClick(remove, this, [this](QToolButton *sender) { confirmRemoveHealthReminder(sender->objectName()); });
        trailing << remove;
        m_settings.healthReminderControls << remove;
    }
    // Kept apart from healthReminderControls, because these switches stay usable while reminders
    // are off and the other controls don't.
    m_settings.healthReminderSwitches << toggle;
    if (focusID && *focusID == reminder.id)
        *focusedSwitch = toggle;
    trailing << toggle;

    // 8, 9.
    QLabel *icon = settingsRowIcon(SettingsSymbols::icon(reminder.symbolName()), title);
    icon->setFixedSize(20, 22);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    // The layout's spacing of 16 and this -6 leave 10 between icon and text, while the gap before
    // the buttons stays at 16.
    layout->addSpacing(10 - 16);
    layout->addWidget(column, 1);
    layout->addWidget(healthRowStack(trailing, 8), 0, Qt::AlignVCenter);
    return row;
}

// Assembles the custom reminders: a card with the enabled rows and, below a line, a disclosure
// with the switched-off ones. It places healthPausedNotice and addHealthReminderButton, which the
// caller must have detached from the previous page.
QWidget *NimboHealthPage::customSection(const QList<QWidget *> &enabledRows, const QList<QWidget *> &inactiveRows,
                                        int inactiveCount)
{
    auto *outer = new SettingsCard;
    outer->stack()->setSpacing(0);
    outer->stack()->setContentsMargins(0, 0, 0, 0);
    outer->setCornerRadius(9);

    auto *inner = SettingsPageKit::card({}, 8, false);
    // The inner card only groups the rows; the surface seen is that of the outer one.
    inner->setSurfaceColor(Qt::transparent);
    inner->stack()->addWidget(healthPausedNotice);
    // The hint also appears when reminders exist but all of them are switched off.
    if (enabledRows.isEmpty())
        inner->stack()->addWidget(SettingsPageKit::wrappingHint(L("暂无已开启的自定义提醒。")));
    for (QWidget *row : SettingsPageKit::separatedSettingsRows(enabledRows))
        inner->stack()->addWidget(row);
    outer->stack()->addWidget(inner);

    // The disclosure of the last build goes with its page, so the member is cleared even if no new
    // one follows.
    inactiveDisclosure = nullptr;
    if (inactiveCount > 0) {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        auto *lineBox = new QWidget;
        auto *lineLayout = new QHBoxLayout(lineBox);
        lineLayout->setContentsMargins(14, 0, 14, 0);
        lineLayout->addWidget(line);
        outer->stack()->addWidget(lineBox);

        auto *rows = new QWidget;
        auto *rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(8);
        for (QWidget *row : SettingsPageKit::separatedSettingsRows(inactiveRows))
            rowsLayout->addWidget(row);
        auto *clear = new QToolButton;
        clear->setText(L("清空") + QStringLiteral("…"));
        clear->setFont(settingsFont(13));
        clear->setAccessibleName(L("清空已关闭的提醒"));
        clear->setProperty(kSettingsActionProperty, QByteArrayLiteral("confirmClearInactiveHealthReminders"));
        connectAfterClick(clear, this, [this](QToolButton *) { confirmClearInactiveHealthReminders(); });
        // As one of the reminder controls, the button is disabled while reminders are off.
        m_settings.healthReminderControls << clear;
        auto *disclosure =
            new SettingsDisclosure(L("已关闭的提醒 · %@", QLocale().toString(inactiveCount)), {rows}, clear);
        disclosure->setSurfaceColor(Qt::transparent);
        // The open state lives in the window, since each rebuild makes a new disclosure. It is
        // restored before onExpansionChange is set, so restoring it doesn't count as a change by
        // the person.
        disclosure->isExpanded = m_settings.inactiveHealthRemindersExpanded;
        disclosure->updateDisclosure();
        // Guards the window, which the callback writes to and which might go before the disclosure
        // does.
        QPointer<NimbrellaSettings> settings(&m_settings);
        disclosure->onExpansionChange = [settings](bool expanded) {
            if (settings)
                settings->inactiveHealthRemindersExpanded = expanded;
        };
        outer->stack()->addWidget(disclosure);
        inactiveDisclosure = disclosure;
    }
    return SettingsPageKit::settingsSection(L("自定义提醒"), outer, addHealthReminderButton, true);
}

QWidget *NimboHealthPage::notificationsGroup()
{
    QList<QWidget *> rows;
    // The application's own notifications: their state, or the ask.
    const QString status = m_settings.healthNotificationStatus.value_or(QString());
    // The button needs both the flag and a status text to stand beside it. Without the text, the
    // plain row is used even if authorization is missing.
    if (m_settings.healthNeedsAuthorization && m_settings.healthNotificationStatus) {
        auto *allow = healthPushButton(L("允许通知…"));
        allow->setProperty(kSettingsActionProperty, QByteArrayLiteral("openHealthNotificationSettings"));
        connect(allow, &QPushButton::clicked, this, [this] {
            if (m_settings.onHealthNotificationsSettings)
                m_settings.onHealthNotificationsSettings();
        });
        m_settings.healthReminderControls << allow;
        auto *label = new QLabel(status);
        label->setTextFormat(Qt::PlainText);
        label->setFont(settingsFont(13));
        rows << healthLabelledRow(label, allow);
    } else {
        auto *label = new QLabel(L("岚帷的系统通知"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(settingsFont(13));
        QLabel *hint = SettingsPageKit::secondaryLabel(status, 12);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The status may be long and wraps, so it takes the free width.
        rows << healthLabelledRow(label, hint, true);
    }
    // Other programs' notifications are the desktop's: a way there when the
    // desktop has a settings panel for them.
    QWidget *openButton = nullptr;
    // Without a settings panel on the desktop, openButton stays null and the row has only its
    // label and hint.
    if (canOpenSystemNotifications) {
        auto *open = healthPushButton(L("打开通知设置…"));
        open->setProperty(kSettingsActionProperty, QByteArrayLiteral("openSystemNotifications"));
        connect(open, &QPushButton::clicked, this, [this] {
            if (m_settings.onOpenSystemNotifications)
                m_settings.onOpenSystemNotifications();
        });
        m_settings.healthReminderControls << open;
        openButton = open;
    }
    QWidget *otherApps = SettingsPageKit::row(L("其他 App 的通知"), openButton);
    rows << rowWithHint(otherApps,
                        SettingsPageKit::wrappingHint(L("其他 App 的横幅和预览由桌面管理。可在桌面的通知设置中关闭正文预览，或开启勿扰模式。")));
    return SettingsPageKit::group(L("通知与隐私"), rows);
}

// The order is fixed: note the focus, reset the control lists, make the rows, detach the kept
// widgets, assemble and install the sections, apply availability, restore the focus. Focus goes to
// the master switch if it had it, otherwise to the switch of the reminder named by focusing,
// otherwise back to the add button; the last two only if enabled.
void NimboHealthPage::refreshHealthReminders(const std::optional<QUuid> &focusing)
{
    // 1.
    QWidget *focus = QApplication::focusWidget();
    // Noted now, because detaching a widget from the page further down takes its focus away.
    const bool masterFocused = focus == healthEnabledToggle;
    const bool addFocused = focus == addHealthReminderButton;
    // 2.
    m_settings.healthReminderControls = {deliveryOptions->healthReminderDeliveryPicker,
                                         healthSnoozeField,
                                         healthSnoozeStepper,
                                         deliveryOptions->reminderBackdropPicker,
                                         deliveryOptions->reminderDimSlider,
                                         deliveryOptions->reminderBlurSlider,
                                         restScreenOptions->restReminderPositionPicker,
                                         restScreenOptions->restReminderDisplayPicker};
    // The old switches belong to rows about to be replaced. Left in the list, they would be
    // touched by the availability pass after their deletion.
    m_settings.healthReminderSwitches.clear();
    // 3.
    QList<HealthReminder> builtIn, enabledCustom, inactiveCustom;
    for (const HealthReminder &r : std::as_const(m_settings.healthReminders)) {
        if (r.category() != NimboReminderCategory::custom)
            builtIn << r;
        else
            (r.enabled ? enabledCustom : inactiveCustom) << r;
    }
    // Set by healthReminderRow if one of the rows matches the reminder to focus.
    NimboSwitch *focusedSwitch = nullptr;
    // 4.
    QList<QWidget *> builtInRows;
    for (const HealthReminder &r : std::as_const(builtIn))
        builtInRows << healthReminderRow(r, &focusedSwitch, focusing);
    // 5.
    std::stable_sort(enabledCustom.begin(), enabledCustom.end(), [this](const HealthReminder &a, const HealthReminder &b) {
        // The sort is stable, so reminders with equal dates keep their list order. That includes
        // repeating ones without a plan, which all share the largest value.
        return healthReminderSortDate(a) < healthReminderSortDate(b);
    });
    QList<QWidget *> enabledRows;
    for (const HealthReminder &r : std::as_const(enabledCustom))
        enabledRows << healthReminderRow(r, &focusedSwitch, focusing);
    // 6. The last switched-off reminder first; closed, none takes the focus.
    QList<QWidget *> inactiveRows;
    const std::optional<QUuid> inactiveFocus = m_settings.inactiveHealthRemindersExpanded ? focusing : std::nullopt;
    // Reverse list order, so the reminder nearest the end of the list comes first.
    for (auto r = inactiveCustom.crbegin(); r != inactiveCustom.crend(); ++r)
        inactiveRows << healthReminderRow(*r, &focusedSwitch, inactiveFocus);

    // The kept controls leave the page about to go.
    for (const QPointer<QWidget> &kept : std::as_const(m_kept))
        if (kept)
            kept->setParent(nullptr);

    // The kept widgets have no parent at this point, so replacing the old page can't delete them.
    // The sections built from here on take them in again.
    QWidget *master = SettingsPageKit::card({SettingsPageKit::row(L("开启提醒"), healthEnabledToggle)}, 12, false);
    QWidget *custom = customSection(enabledRows, inactiveRows, int(inactiveRows.size()));
    QWidget *health = SettingsPageKit::settingsSection(
        L("健康提醒"), SettingsPageKit::card(SettingsPageKit::separatedSettingsRows(builtInRows), 8, false), nullptr, true);
    QWidget *notifications = notificationsGroup();
    // The preferences group, by its place in the list filled in the constructor.
    QWidget *preferences = m_kept.at(3);
    QWidget *restScreen = restScreenOptions->group();
    // 7.
    SettingsPageKit::installSettingsSections({master, custom, health, preferences, restScreen, notifications},
                                             m_settings.healthList);
    // 8.
    refreshHealthReminderControlAvailability();
    // 9.
    if (masterFocused)
        healthEnabledToggle->setFocus(Qt::OtherFocusReason);
    else if (focusedSwitch && focusedSwitch->isEnabled())
        focusedSwitch->setFocus(Qt::OtherFocusReason);
    else if (addFocused && addHealthReminderButton->isEnabled())
        addHealthReminderButton->setFocus(Qt::OtherFocusReason);
}

// Works on the lists filled by the last rebuild and needs no new rows, so changeHealthEnabled can
// call it alone and leave the page standing.
void NimboHealthPage::refreshHealthReminderControlAvailability()
{
    const bool on = remindersOn();
    // 1.
    healthPausedNotice->setHidden(on);
    // 2. Switches keep working while reminders are off; they only show grey.
    for (QWidget *toggle : std::as_const(m_settings.healthReminderSwitches)) {
        setPausedSwitchAppearance(toggle, !on);
        // While reminders are off, the description tells why the switch is grey. Otherwise it
        // returns to the tooltip, which healthReminderRow sets only on one-time reminders whose
        // time has passed.
        toggle->setAccessibleDescription(on ? toggle->toolTip() : healthPausedNotice->text());
    }
    // 3.
    addHealthReminderButton->setEnabled(on);
    // Includes the delivery, snooze and rest-screen controls as well as the row buttons, since
    // refreshHealthReminders starts the list with them.
    for (QWidget *control : std::as_const(m_settings.healthReminderControls))
        control->setEnabled(on);
    // 4.
    deliveryOptions->healthReminderPreviewButton->setEnabled(on && !m_settings.healthReminderPreviewUnavailableReason);
    // The reason for a missing preview is shown whether or not reminders are on.
    deliveryOptions->healthReminderPreviewButton->setToolTip(
        m_settings.healthReminderPreviewUnavailableReason.value_or(QString()));
}

// ---- Preferences --------------------------------------------------------------------------

void NimboHealthPage::changeHealthEnabled()
{
    // The window's copy is updated before the report, so a callback that reads it sees the new
    // state.
    m_settings.healthRemindersEnabled = healthEnabledToggle->isChecked();
    refreshHealthReminderControlAvailability();
    if (m_settings.onHealthEnabledChange)
        m_settings.onHealthEnabledChange(healthEnabledToggle->isChecked());
}

// Shows the stored minutes in both controls without reporting a change.
void NimboHealthPage::syncHealthSnooze()
{
    healthSnoozeField->setText(QString::number(m_settings.healthSnoozeMinutes));
    healthSnoozeStepper->setValue(m_settings.healthSnoozeMinutes);
}

// Takes input from both the field and the stepper. The clamp works on 64 bits before the cast to
// int, so a huge number can't wrap: 500 gives 120, 0 gives 1, and no value gives the stored
// minutes.
void NimboHealthPage::changeHealthSnooze(std::optional<qint64> value)
{
    // 1, 2.
    const int minutes = int(std::clamp<qint64>(value.value_or(m_settings.healthSnoozeMinutes), 1, 120));
    // 3.
    healthSnoozeField->setText(QString::number(minutes));
    // Both controls are rewritten even if nothing changed in the end. With 120 stored, a typed 500
    // clamps to 120 and isn't reported, yet the field must still stop showing 500.
    healthSnoozeStepper->setValue(minutes);
    // 4.
    if (minutes == m_settings.healthSnoozeMinutes)
        return;
    m_settings.healthSnoozeMinutes = minutes;
    if (m_settings.onHealthSnoozeChange)
        m_settings.onHealthSnoozeChange(minutes);
}

// ---- Switching and editing ----------------------------------------------------------------

void NimboHealthPage::toggleHealthReminder(NimboSwitch *sender)
{
    // 1.
    const HealthReminder *found = reminderWithIdentifier(sender->objectName());
    // The reminder may have left the list since the row was made.
    if (!found)
        return;
    // A copy, because the write below can detach the list and the rebuild follows, while the
    // reminder is needed after both.
    const HealthReminder reminder = *found;
    const bool on = sender->isChecked();
    // 2. A one-time reminder whose time has gone needs a new time first.
    if (on && reminder.canPostponeToDate() && !reminder.enabled && reminder.date <= now()) {
        // The switch goes back to off, as the reminder isn't enabled yet; the list stays untouched
        // here and the editor takes over.
        sender->setChecked(false);
        m_settings.beginHealthReminderEditor(reminder, false, std::nullopt, true, sender);
        return;
    }
    // 3.
    for (HealthReminder &r : m_settings.healthReminders)
        if (r.id == reminder.id) {
            r.enabled = on;
            break;
        }
    // 4. A row that went into the closed disclosure hands the focus on.
    if (reminder.category() == NimboReminderCategory::custom && !on && !m_settings.inactiveHealthRemindersExpanded) {
        refreshHealthReminders();
        // The button stays on the page in every state, so keyboard users don't lose their place.
        addHealthReminderButton->setFocus(Qt::OtherFocusReason);
    } else {
        // The focus goes to the new switch of the same reminder, so a second key press can undo
        // the first.
        refreshHealthReminders(reminder.id);
    }
    // 5.
    if (m_settings.onHealthRemindersChange)
        m_settings.onHealthRemindersChange(m_settings.healthReminders, std::nullopt);
}

void NimboHealthPage::addHealthReminder()
{
    // The new reminder goes only to the editor; nothing is added to the list here.
    m_settings.beginHealthReminderEditor(HealthReminder::newCustomReminder(now()), true, std::nullopt, false);
}

void NimboHealthPage::editHealthReminder(QWidget *sender)
{
    // Looked up at click time, so the editor starts from the current reminder, and a row whose
    // reminder has gone opens nothing.
    if (const HealthReminder *reminder = reminderWithIdentifier(sender->objectName()))
        m_settings.beginHealthReminderEditor(*reminder, false, std::nullopt, false, sender);
}

// Asks before deleting and changes nothing itself; removeHealthReminder does the work once the
// person agrees.
void NimboHealthPage::confirmRemoveHealthReminder(const QString &identifier)
{
    // 1.
    const HealthReminder *reminder = reminderWithIdentifier(identifier);
    if (!reminder || !reminder->isCustom())
        return;
    // 2.
    QMainWindow *window = m_settings.window();
    // The question is a sheet on the window, so it needs a visible window with no other sheet
    // attached.
    if (!window->isVisible() || SettingsSheet::attachedSheet(window))
        return;
    // 3.
    const QUuid id = reminder->id;
    // The callback holds a guarded pointer and the id, not the reminder's address: the list can
    // change and the page can go while the question is open.
    QPointer<NimboHealthPage> self(this);
    SettingsActionConfirmation::present(window, m_clock, L("删除提醒？"), L("将删除「%@」。", reminder->displayTitle()),
                                        L("删除"), true, 0, {}, [self, id] {
                                            if (self)
                                                self->removeHealthReminder(id);
                                        });
}

void NimboHealthPage::removeHealthReminder(const QUuid &id)
{
    // Checked again, because reminders may have been switched off while the question was open.
    if (!remindersOn())
        return;
    // removeIf returns how many entries went. If the reminder had already gone, there is nothing
    // to redraw or report.
    if (m_settings.healthReminders.removeIf([&](const HealthReminder &r) { return r.isCustom() && r.id == id; }) == 0)
        return;
    refreshHealthReminders();
    if (m_settings.onHealthRemindersChange)
        m_settings.onHealthRemindersChange(m_settings.healthReminders, std::nullopt);
}

void NimboHealthPage::confirmClearInactiveHealthReminders()
{
    // 1.
    if (!remindersOn())
        return;
    // 2.
    QSet<QUuid> ids;
    // Fixes the set the question is about, so the count shown and the reminders removed later
    // refer to the same ones.
    for (const HealthReminder &r : std::as_const(m_settings.healthReminders))
        if (r.isCustom() && !r.enabled)
            ids.insert(r.id);
    // With nothing to clear, no question appears.
    if (ids.isEmpty())
        return;
    // 3.
    QMainWindow *window = m_settings.window();
    if (!window->isVisible() || SettingsSheet::attachedSheet(window))
        return;
    // 4.
    QPointer<NimboHealthPage> self(this);
    // The size of the set picks the plural form, and the same number, in the locale's digits,
    // fills the placeholder.
    SettingsActionConfirmation::present(window, m_clock, L("清空已关闭的提醒？"),
                                        Lcount("将永久删除 %@ 条已关闭的自定义提醒。", ids.size(), {QLocale().toString(ids.size())}),
                                        L("清空"), true, 0, {}, [self, ids] {
                                            if (self)
                                                self->clearInactiveHealthReminders(ids);
                                        });
}

void NimboHealthPage::clearInactiveHealthReminders(const QSet<QUuid> &ids)
{
    // What was switched on or added since the question stays.
    if (!remindersOn())
        return;
    // A reminder must be in the confirmed set and still be switched off. If the question named
    // three and one has been switched on since, two are removed.
    if (m_settings.healthReminders.removeIf(
            [&](const HealthReminder &r) { return r.isCustom() && !r.enabled && ids.contains(r.id); })
        == 0)
        return;
    // Redrawn first, reported second, as in the other list changes; no reminder is named for the
    // focus, since the removed rows are gone.
    refreshHealthReminders();
    if (m_settings.onHealthRemindersChange)
        m_settings.onHealthRemindersChange(m_settings.healthReminders, std::nullopt);
}

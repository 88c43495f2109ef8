/*
 * Builds the settings page once, in the constructor, then translates between its controls and two
 * models, one for rest power and one for the battery card. An edit runs from a control through a
 * change method or a small lambda to a std::function callback, if one is set. State comes back
 * through the sync methods, which overwrite the controls. Combo boxes and radio buttons are wired
 * to Qt's activated and clicked signals, which setCurrentIndex and setChecked do not emit, so a
 * sync is not taken for an edit. Keep-awake has no model here and is only reported.
 */
#include "main/rest/NimboRestPowerPane.h"

#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsPalette.h"
#include "main/shell/Localization.h"
#include "main/shell/LocalizedPercent.h"
#include "platform/DesktopSettingsPanels.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QLabel *paneHint(const QString &text)
{
    // Without word wrap a QLabel asks for the full width of its text, and a long hint would widen
    // the whole page.
    QLabel *label = SettingsPageKit::secondaryLabel(text, 12);
    label->setWordWrap(true);
    return label;
}

// A title on the left, the control on the right.
QWidget *paneRow(const QString &title, QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *label = new QLabel(title);
    label->setFont(settingsFont(13, QFont::Medium));
    // The fixed width keeps the title at its natural size, so the stretch after it takes all the
    // spare room and pushes the control to the right edge.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(control);
    SettingsAccessibility::labelControl(label, control);
    return row;
}

QComboBox *picker(const QStringList &labels, const QString &name)
{
    auto *box = new QComboBox;
    box->addItems(labels);
    box->setFont(settingsFont(13));
    box->setAccessibleName(name);
    return box;
}

NimboSwitch *paneSwitch(const QString &name)
{
    auto *control = new NimboSwitch;
    control->setAccessibleName(name);
    return control;
}

QPushButton *paneButton(const QString &title)
{
    auto *button = new QPushButton(title);
    button->setFont(settingsFont(13));
    return button;
}

// The position in this list is the link to the mode: changeOption and changeKeepAwake use the
// picker's index to read NimboRestPowerModes::all. Order and length must match that list, or a
// title would set another mode.
QStringList modeTitles() { return {L("跟随系统"), L("仅保持 Mac 唤醒"), L("保持 Mac 和显示器唤醒")}; }

// A header over one card, as the battery and lock-screen sections are built.
QWidget *cardSection(const QString &header, const QList<QWidget *> &rows)
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    auto *title = new QLabel(header);
    title->setFont(settingsFont(14, QFont::DemiBold));
    layout->addWidget(title);
    layout->addWidget(SettingsPageKit::card(rows, 12, false));
    return section;
}

} // namespace

// The callbacks are tested at the moment of a click, not here, so the owner may set them after
// construction. Rest-power controls can be used at once, while the keep-awake ones start disabled
// and wait for the first syncKeepAwake.
NimboRestPowerPane::NimboRestPowerPane(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the viewport, which the wrapped hints need to break
    // their lines.
    setWidgetResizable(true);

    // Keep-awake.
    keepAwakePicker = picker(modeTitles(), L("保持唤醒"));
    keepAwakeStatus = new QLabel(L("保持唤醒已关闭"));
    keepAwakeStatus->setFont(settingsFont(13, QFont::Medium));
    keepAwakeAutomatically = paneSwitch(L("启动时自动开启"));
    keepAwakeOnAC = new QRadioButton(L("仅在接通电源时"));
    keepAwakeOnAnyPower = new QRadioButton(L("接通电源或电池供电时"));
    keepAwakePowerChoices = new QWidget;
    keepAwakePowerChoices->setAccessibleName(L("仅在接通电源时"));
    auto *choices = new QVBoxLayout(keepAwakePowerChoices);
    choices->setContentsMargins(16, 3, 0, 2);
    choices->setSpacing(7);
    for (QRadioButton *radio : {keepAwakeOnAC, keepAwakeOnAnyPower}) {
        radio->setFont(settingsFont(13));
        // Qt does not let the checked button of an exclusive group be unchecked by
        // setChecked(false). With exclusivity off, syncKeepAwake can clear both radios when there
        // is no automatic start. The price is that the pair is not kept consistent by Qt:
        // syncKeepAwake has to set both.
        radio->setAutoExclusive(false);
        choices->addWidget(radio);
        // The report depends on which radio was clicked, not on its new checked state, so clicking
        // the same one again reports the same timing again.
        connect(radio, &QRadioButton::clicked, this, [this, radio] {
            if (onKeepAwakeTimingChange)
                onKeepAwakeTimingChange(radio == keepAwakeOnAC ? NimboKeepAwakeTiming::launchOnAC
                                                               : NimboKeepAwakeTiming::launchOnAnyPower);
        });
    }
    keepAwakePicker->setEnabled(false);
    keepAwakeAutomatically->setEnabled(false);
    // An explicit hide lasts when the page itself is shown later; syncKeepAwake reveals the
    // choices once an automatic start is set.
    keepAwakePowerChoices->hide();
    keepAwakeOnAC->setEnabled(false);
    keepAwakeOnAnyPower->setEnabled(false);
    // Qt emits activated also when the user picks the entry that is already current, so a handler
    // must accept a report that changes nothing.
    connect(keepAwakePicker, &QComboBox::activated, this, &NimboRestPowerPane::changeKeepAwake);
    // Switching on begins with the AC-only timing; starting on any power takes a second choice,
    // with the radios below the switch.
    connect(keepAwakeAutomatically, &NimboSwitch::clicked, this, [this](bool on) {
        if (onKeepAwakeTimingChange)
            onKeepAwakeTimingChange(on ? NimboKeepAwakeTiming::launchOnAC : NimboKeepAwakeTiming::manual);
    });

    // Rest power.
    modePicker = picker(modeTitles(), L("仅休息期间"));
    acOnly = paneSwitch(L("仅在接通电源时生效"));
    // One title for each duration choice, in the same order, because sync and changeOption
    // translate by index. From 60 minutes up the title counts whole hours by integer division: 120
    // would read as 2 hours, but 90 as 1, so such choices have to be multiples of 60. Zero means
    // no limit before the rest ends.
    QStringList durations;
    const QLocale locale;
    for (int minutes : NimboRestPowerPreferences::durationChoices) {
        if (minutes >= 60)
            durations << L("%@ 小时", locale.toString(minutes / 60));
        else if (minutes > 0)
            durations << L("%@ 分钟", locale.toString(minutes));
        else
            durations << L("直到结束休息");
    }
    durationPicker = picker(durations, L("唤醒时长上限"));
    // Starts without entries: sync fills it, since its percentages depend on the model and on the
    // language.
    batteryPicker = picker({}, L("低电量暂停阈值"));
    wakeWarnings = paneSwitch(L("唤醒异常提示"));
    for (QComboBox *box : {modePicker, durationPicker, batteryPicker})
        connect(box, &QComboBox::activated, this, &NimboRestPowerPane::changeOption);
    for (NimboSwitch *control : {acOnly, wakeWarnings})
        connect(control, &NimboSwitch::clicked, this, &NimboRestPowerPane::changeOption);

    // Kept apart from its row because adjustControls rewrites the text whenever the limit changes
    // between zero and a number of minutes.
    durationHint = paneHint(L("从进入休息时开始计时。"));
    acRow = paneRow(L("仅在接通电源时生效"), acOnly);
    batteryRow = paneRow(L("低电量暂停阈值"), batteryPicker);
    durationRow = rowWithHint(paneRow(L("唤醒时长上限"), durationPicker), durationHint);
    wakeWarningsRow = rowWithHint(paneRow(L("唤醒异常提示"), wakeWarnings),
                                  paneHint(L("休息期间如无法保持唤醒，在一块休息屏幕上显示提示。")));

    const QList<QWidget *> keepAwakeCard{
        rowWithHint(paneRow(L("持续保持唤醒"), keepAwakePicker), paneHint(L("Nimbrella 运行期间生效，退出后停止。"))),
        rowWithHint(paneRow(L("启动时自动开启"), keepAwakeAutomatically),
                    paneHint(L("开启后，Nimbrella 会记住你选择的唤醒方式。")), {keepAwakePowerChoices}),
        paneRow(L("当前状态"), keepAwakeStatus)};
    const QList<QWidget *> restCard{
        rowWithHint(paneRow(L("仅休息期间"), modePicker), paneHint(L("休息开始后生效，结束时停止。"))), acRow, batteryRow,
        durationRow, wakeWarningsRow};

    // The battery card on rest covers.
    batteryPercentageToggle = paneSwitch(L("显示电量百分比"));
    batteryVisibilityPicker = picker({L("始终显示"), L("仅电池供电时")}, L("显示时机"));
    batteryPowerStatusToggle = paneSwitch(L("接电时显示充电状态"));
    connect(batteryPercentageToggle, &NimboSwitch::clicked, this, &NimboRestPowerPane::changeBatteryDisplay);
    connect(batteryPowerStatusToggle, &NimboSwitch::clicked, this, &NimboRestPowerPane::changeBatteryDisplay);
    connect(batteryVisibilityPicker, &QComboBox::activated, this, &NimboRestPowerPane::changeBatteryDisplay);
    QPushButton *globalContent = paneButton(L("打开休息画面全局设置…"));
    connect(globalContent, &QPushButton::clicked, this, [this] {
        if (onOpenGlobalRestContent)
            onOpenGlobalRestContent();
    });
    QPushButton *position = paneButton(L("在预览中调整…"));
    // The screen is read at the click, so the position is edited on the display where the page is
    // at that time, even if the window was moved after it was built.
    connect(position, &QPushButton::clicked, this, [this] {
        if (onEditBatteryPosition)
            onEditBatteryPosition(screen());
    });
    QWidget *battery = cardSection(L("电池状态"), {paneRow(L("休息画面显示电池"), globalContent),
                                                  paneRow(L("显示电量百分比"), batteryPercentageToggle),
                                                  paneRow(L("显示时机"), batteryVisibilityPicker),
                                                  paneRow(L("接电时显示充电状态"), batteryPowerStatusToggle),
                                                  paneRow(L("电池位置"), position)});
    batteryIndicatorCard = battery;
    // Stays hidden until syncBatteryDisplay says that the battery display is available.
    battery->hide();

    // The system's lock screen.
    QPushButton *lockScreen = paneButton(L("打开锁定屏幕设置…"));
    lockScreen->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(lockScreen, &QPushButton::clicked, this, [] { openLockScreenSettings(); });
    lockScreen->setObjectName(QStringLiteral("openLockScreenSettings"));
    // Only where the desktop has such settings: never a label without its control.
    QWidget *lockScreenRow = paneRow(L("屏保启动时间"), lockScreen);
    lockScreenRow->setObjectName(QStringLiteral("lockScreenSettingsRow"));
    const bool lockScreenSettings = DesktopSettingsPanels::command(DesktopSettingsPanels::Panel::lockScreen).has_value();
    lockScreenRow->setVisible(lockScreenSettings);
    // The hint speaks of that row's start time: it goes with it.
    QLabel *laterStart = paneHint(L("延后启动可让休息画面显示更久。请保留恢复时的密码验证。"));
    laterStart->setObjectName(QStringLiteral("lockScreenStartHint"));
    laterStart->setVisible(lockScreenSettings);
    QWidget *lock = cardSection(L("系统锁屏与屏幕保护程序"),
                                {rowWithHint(lockScreenRow, laterStart,
                                             {paneHint(L("屏保、手动锁屏、合盖和强制睡眠仍由 macOS 管理。"))})});

    SettingsPageKit::installSettingsSections(
        {SettingsPageKit::settingsGroup(L("保持唤醒"), QList<QList<QWidget *>>{keepAwakeCard, restCard}, true), battery, lock},
        this);
    // Has to come last: it fills the battery picker and shows or hides rows through
    // adjustControls, so all of these must exist by now. It makes the page show the default
    // preferences until the owner pushes the real ones.
    sync(NimboRestPowerPreferences());
}

// Replaces the whole model, then brings each rest-power control in line with it. It never calls
// onChange, so the owner can call it from its own handler without a loop.
void NimboRestPowerPane::sync(const NimboRestPowerPreferences &preferences)
{
    m_model = preferences.normalized();
    // A mode that is not in the list gives -1 from indexOf, which is raised to 0 so that the
    // picker shows its first entry and not a blank.
    modePicker->setCurrentIndex(std::max<qsizetype>(0, NimboRestPowerModes::all.indexOf(m_model.mode)));
    acOnly->setChecked(m_model.onlyOnAC);
    wakeWarnings->setChecked(m_model.showsWakeInterruptions());
    durationPicker->setCurrentIndex(int(NimboRestPowerPreferences::durationChoices.indexOf(m_model.maximumMinutes)));
    // Works on a copy, so the shared choices stay as they are. A model at 15 gets an entry for it
    // in second place, so that the lookup below finds the value; the entry is gone after a sync
    // with another percentage.
    QList<int> values = NimboRestPowerPreferences::batteryChoices;
    if (m_model.lowBatteryPercent == 15)
        values.insert(1, 15);
    // Filled again when the values or the language's way of writing them changed.
    QStringList titles, shown;
    for (int value : std::as_const(values))
        titles << localizedPercent(value);
    for (int i = 0; i < batteryPicker->count(); ++i)
        shown << batteryPicker->itemText(i);
    // Comparing the written texts leaves the picker alone in the usual case. Each entry also
    // carries its number as data, so nothing has to be parsed back from a localized title.
    if (shown != titles) {
        batteryPicker->clear();
        for (qsizetype i = 0; i < values.size(); ++i)
            batteryPicker->addItem(titles.at(i), values.at(i));
    }
    // Searched by data and not by position, because the added 15 moves the later entries. A value
    // without an entry leaves the picker blank at -1, and changeOption then keeps the model's
    // percentage.
    batteryPicker->setCurrentIndex(batteryPicker->findData(m_model.lowBatteryPercent));
    adjustControls();
}

void NimboRestPowerPane::syncKeepAwake(NimboRestPowerMode mode, const NimboRestPowerStatus &status,
                                       const std::optional<NimboKeepAwakeStartup> &startup, bool isEditable,
                                       bool canDisableStartup)
{
    keepAwakePicker->setCurrentIndex(int(NimboRestPowerModes::all.indexOf(mode)));
    keepAwakePicker->setEnabled(isEditable);
    keepAwakeAutomatically->setChecked(startup.has_value());
    // canDisableStartup keeps this one switch usable while the picker and the radios are locked,
    // so an automatic start can still be turned off.
    keepAwakeAutomatically->setEnabled(isEditable || canDisableStartup);
    keepAwakePowerChoices->setVisible(startup.has_value());
    // With no startup both radios are cleared; otherwise exactly one is checked.
    keepAwakeOnAC->setChecked(startup && startup->onlyOnAC);
    keepAwakeOnAnyPower->setChecked(startup && !startup->onlyOnAC);
    keepAwakeOnAC->setEnabled(isEditable);
    keepAwakeOnAnyPower->setEnabled(isEditable);
    keepAwakeStatus->setText(mode != NimboRestPowerMode::system ? status.title() : L("保持唤醒已关闭"));
    // The highlight colour needs the status to be exactly that of holding the chosen mode. Off,
    // paused, or holding a different mode all get the muted colour.
    const bool accent = mode != NimboRestPowerMode::system && status == NimboRestPowerStatus::holdingMode(mode);
    QPalette palette = keepAwakeStatus->palette();
    palette.setColor(QPalette::WindowText, accent ? qApp->palette().color(QPalette::Highlight)
                                                  : qApp->palette().color(QPalette::PlaceholderText));
    keepAwakeStatus->setPalette(palette);
}

void NimboRestPowerPane::syncBatteryDisplay(const NimboRestBatteryPreferences &preferences, bool available)
{
    m_batteryDisplay = preferences;
    if (batteryIndicatorCard)
        batteryIndicatorCard->setVisible(available);
    batteryPercentageToggle->setChecked(preferences.showsPercentage);
    batteryPowerStatusToggle->setChecked(preferences.showsPowerStatus);
    batteryVisibilityPicker->setCurrentIndex(preferences.visibility == NimboRestBatteryPreferences::always ? 0 : 1);
    const bool always = preferences.visibility == NimboRestBatteryPreferences::always;
    // The charging status can be chosen only while the battery is always displayed. The tooltip
    // and the accessible description tell why the switch is disabled, and both are emptied once it
    // works again.
    batteryPowerStatusToggle->setEnabled(always);
    const QString help = always ? QString() : L("将电池的「%@」设为「%@」后可用。", L("显示时机"), L("始终显示"));
    batteryPowerStatusToggle->setToolTip(help);
    batteryPowerStatusToggle->setAccessibleDescription(help);
}

// Reads all rest-power controls again whichever one was touched. A picker without a selection has
// index -1 and leaves its field of the model as it was.
void NimboRestPowerPane::changeOption()
{
    if (const int i = modePicker->currentIndex(); i >= 0 && i < NimboRestPowerModes::all.size())
        m_model.mode = NimboRestPowerModes::all[i];
    m_model.onlyOnAC = acOnly->isChecked();
    // On is stored as no value and only off as an explicit false, so a preference that was never
    // changed stays absent.
    m_model.wakeInterruptions = wakeWarnings->isChecked() ? std::nullopt : std::optional<bool>(false);
    if (const int i = durationPicker->currentIndex(); i >= 0 && i < NimboRestPowerPreferences::durationChoices.size())
        m_model.maximumMinutes = NimboRestPowerPreferences::durationChoices[i];
    if (batteryPicker->currentIndex() >= 0)
        m_model.lowBatteryPercent = batteryPicker->currentData().toInt();
    // Runs before the callback, so the rows already fit the new model when the owner hears of it,
    // and also when no callback is set.
    adjustControls();
    if (onChange)
        onChange(m_model);
}

// Stores nothing: the new mode is only reported, and the status text and the other controls wait
// for syncKeepAwake.
void NimboRestPowerPane::changeKeepAwake()
{
    const int i = keepAwakePicker->currentIndex();
    if (i >= 0 && i < NimboRestPowerModes::all.size() && onKeepAwakeChange)
        onKeepAwakeChange(NimboRestPowerModes::all[i]);
}

void NimboRestPowerPane::changeBatteryDisplay()
{
    const int visibility = batteryVisibilityPicker->currentIndex();
    // Nothing selected means nothing to report, so the model is left untouched as a whole and not
    // half updated.
    if (visibility < 0)
        return;
    m_batteryDisplay.showsPercentage = batteryPercentageToggle->isChecked();
    m_batteryDisplay.visibility = visibility == 0 ? NimboRestBatteryPreferences::always : NimboRestBatteryPreferences::onBattery;
    // Read even while the switch is disabled. Going from always to battery-only therefore keeps a
    // checked charging status in the model, and it is back in force when always is chosen again.
    m_batteryDisplay.showsPowerStatus = batteryPowerStatusToggle->isChecked();
    if (onBatteryDisplayChange)
        onBatteryDisplayChange(m_batteryDisplay);
}

// Depends on m_model alone, so callers update the model first. In system mode all dependent rows
// disappear. In another mode the low-battery row also needs onlyOnAC to be off: with it on, the
// AC, duration and warning rows remain.
void NimboRestPowerPane::adjustControls()
{
    const bool system = m_model.mode == NimboRestPowerMode::system;
    acRow->setVisible(!system);
    wakeWarningsRow->setVisible(!system);
    durationRow->setVisible(!system);
    durationHint->setText(m_model.maximumMinutes != 0 ? L("从进入休息时开始计时。") : L("结束休息时，自动停止本次保持唤醒。"));
    batteryRow->setVisible(!system && !m_model.onlyOnAC);
}

bool NimboRestPowerPane::openLockScreenSettings()
{
    return DesktopSettingsPanels::open(DesktopSettingsPanels::Panel::lockScreen);
}

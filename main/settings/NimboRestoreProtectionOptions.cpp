/*
 * Builds the settings for ending a rest with verification, for what a protected cover may show,
 * and for keyboard and presentation protection. Sync methods write given state into the controls,
 * while change methods read the controls and ask the window's callbacks to act. The state of the
 * verification choice lives in the window's settings object, in flags that several methods here
 * share. Those flags must be set before a sync runs, because the sync derives the switch, the
 * picker and the visible rows from them. Picking the system method passes through a confirmation
 * sheet, and endRestoreMethodChoice returns the controls to the state in force.
 */
#include "main/settings/NimboRestoreProtectionOptions.h"

#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSymbols.h"
#include "main/settings/SymbolView.h"
#include "main/shell/Localization.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The top alignment keeps the text at the upper edge when a layout gives the label more height
// than it needs.
QLabel *hintLabel(const QString &text = QString())
{
    QLabel *label = SettingsPageKit::wrappingHint(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A stack of views in one direction; a null view is a flexible space.
QWidget *stack(QBoxLayout::Direction direction, const QList<QWidget *> &views, int spacing, Qt::Alignment alignment)
{
    // Adding the views to the layout makes them children of this widget, which itself has no
    // parent until the caller places it.
    auto *stack = new QWidget;
    auto *layout = new QBoxLayout(direction, stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *view : views) {
        if (view)
            layout->addWidget(view, 0, alignment);
        else
            layout->addStretch(1);
    }
    return stack;
}

QWidget *hStack(const QList<QWidget *> &views, int spacing)
{
    return stack(QBoxLayout::LeftToRight, views, spacing, Qt::AlignVCenter);
}

QWidget *vStack(const QList<QWidget *> &views, int spacing, Qt::Alignment alignment = Qt::AlignLeft)
{
    return stack(QBoxLayout::TopToBottom, views, spacing, alignment);
}

// Hides a row in the popup without removing the item, so the indexes of the other items stay as
// they are. The code that treats 1 and 2 as fixed methods depends on that. Does nothing if the
// popup's view is not a QListView.
void setItemHidden(QComboBox *picker, int index, bool hidden)
{
    if (auto *list = qobject_cast<QListView *>(picker->view()))
        list->setRowHidden(index, hidden);
}

QString reminderTitle(NimboReminderVisibility visibility)
{
    switch (visibility) {
    case NimboReminderVisibility::automatic: return L("验证开启时仅提示");
    case NimboReminderVisibility::full: return L("显示完整内容");
    case NimboReminderVisibility::summary: return L("仅显示提醒");
    case NimboReminderVisibility::afterRest: return L("结束休息后汇总");
    }
    return QString();
}

} // namespace

// The order is the picker's row order, used both to fill it and to translate its index back. The
// automatic visibility is not offered, so syncing it finds no row and selects the first, summary.
QList<NimboReminderVisibility> NimboRestoreProtectionOptions::protectedReminderChoices()
{
    return {NimboReminderVisibility::summary, NimboReminderVisibility::full, NimboReminderVisibility::afterRest};
}

// Needs settings.keyboardProtectionToggle to exist already, since that switch is placed in a row
// here. The two sync calls at the end give the controls a consistent first state before anything
// is pushed from outside.
NimboRestoreProtectionOptions::NimboRestoreProtectionOptions(NimbrellaSettings &settings, Clock &clock)
    : QObject(&settings), m_settings(settings), m_clock(clock)
{
    // ---- "退出休息": verification on restore and its method.
    verifyRestoreToggle = new NimboSwitch;
    verifyRestoreToggle->setAccessibleName(L("恢复显示时验证"));
    connect(verifyRestoreToggle, &NimboSwitch::clicked, this, &NimboRestoreProtectionOptions::changeVerifyRestore);
    QWidget *verifyRow = rowWithHint(SettingsPageKit::row(L("恢复显示时验证"), verifyRestoreToggle),
                                     hintLabel(L("结束休息时需要验证。休息期间无法点穿遮罩，桌面是否可见取决于所选样式。")));

    systemRestoreFeedback = hintLabel(L("暂时无法开启 Mac 系统验证，请重试。"));
    QPalette warning = systemRestoreFeedback->palette();
    warning.setColor(QPalette::WindowText, SettingsPalette::warningText().resolved(false));
    systemRestoreFeedback->setPalette(warning);
    // Hidden now and again whenever the switch or the method is changed or a choice ends, so a
    // message about one attempt does not linger into the next.
    systemRestoreFeedback->hide();

    restoreMethodPicker = new QComboBox;
    // The positions are fixed: 0 is the prompt, 1 the system method, 2 the PIN. syncRestorePIN and
    // changeRestoreMethod use these numbers directly.
    restoreMethodPicker->addItems({L("选择方式以开启验证…"), L("Touch ID 或 Mac 登录密码"), L("Nimbrella PIN")});
    restoreMethodPicker->setAccessibleName(L("验证方式"));
    // activated is not emitted by setCurrentIndex, so syncRestorePIN can move the selection
    // without starting a change. It is emitted when the current entry is picked again, which
    // changeRestoreMethod has to filter out.
    connect(restoreMethodPicker, qOverload<int>(&QComboBox::activated), this, &NimboRestoreProtectionOptions::changeRestoreMethod);

    auto *infoSymbol = new SymbolView(SettingsSymbols::icon(QStringLiteral("info.circle")), 15);
    auto *hintTitle = hintLabel(L("使用 AI 操作电脑时，可能需要你亲自验证"));
    hintTitle->setFont(settingsFont(12, QFont::DemiBold));
    hintTitle->setForegroundRole(QPalette::WindowText);
    auto *hintDetail = hintLabel(L("恢复显示或在休息中切换模式时，如果 macOS 要求验证，请使用 Touch ID 或输入 Mac 登录密码。AI（如 Computer Use）可能无法替你完成这一步。")
                                 + QLatin1Char(' ') + L("开始休息和查看 Nimbrella 基本状态仍可通过自动化操作。"));
    // The empty alignment lets both labels fill the column's width, so they wrap at its edge and
    // not at their own preferred width.
    QWidget *hintColumn = vStack({hintTitle, hintDetail}, 4, {});
    auto *hintStack = new QWidget;
    auto *hintStackLayout = new QHBoxLayout(hintStack);
    hintStackLayout->setContentsMargins(0, 0, 0, 0);
    hintStackLayout->setSpacing(8);
    hintStackLayout->addWidget(infoSymbol, 0, Qt::AlignTop);
    hintStackLayout->addWidget(hintColumn, 1);
    systemVerificationHint = hintStack;

    restorePINStatus = hintLabel();
    // One short line: wrapped, a label beside a flexible space breaks after a few words.
    restorePINStatus->setWordWrap(false);
    auto *pinLabel = new QLabel(L("PIN"));
    pinLabel->setFont(settingsFont(13));
    changeRestorePINButton = new QPushButton(L("更改 PIN…"));
    connect(changeRestorePINButton, &QPushButton::clicked, this, &NimboRestoreProtectionOptions::editRestorePIN);
    restorePINRow = hStack({vStack({pinLabel, restorePINStatus}, 3), nullptr, changeRestorePINButton}, 6);

    SettingsCard *methodCard = SettingsPageKit::card(
        {SettingsPageKit::row(L("验证方式"), restoreMethodPicker), systemVerificationHint, restorePINRow}, 10, true);
    methodCard->setSurfaceColor(SettingsPalette::nestedGroup());
    methodCard->stack()->setContentsMargins(14, 10, 14, 10);
    methodCard->setCornerRadius(9);
    restoreMethodGroup = methodCard;

    // "验证期间": what a protected cover may still show.
    auto makeSwitch = [this](const QString &title) {
        // The four switches and the reminder picker share one handler, which reads them all and
        // reports a complete set of options, not the single change.
        auto *toggle = new NimboSwitch;
        toggle->setAccessibleName(title);
        connect(toggle, &NimboSwitch::clicked, this, &NimboRestoreProtectionOptions::changeProtectedRestOptions);
        return toggle;
    };
    protectedPlayerControlsToggle = makeSwitch(L("显示播放器"));
    protectedAgendaToggle = makeSwitch(L("显示日程"));
    protectedCustomTextToggle = makeSwitch(L("显示自定义文字"));
    protectedClockToggle = makeSwitch(L("显示时钟"));
    protectedReminderPicker = new QComboBox;
    protectedReminderPicker->setFont(settingsFont(13));
    for (NimboReminderVisibility choice : protectedReminderChoices())
        protectedReminderPicker->addItem(reminderTitle(choice));
    protectedReminderPicker->setAccessibleName(L("岚帷提醒"));
    connect(protectedReminderPicker, qOverload<int>(&QComboBox::activated), this,
            &NimboRestoreProtectionOptions::changeProtectedRestOptions);
    protectedRestGroup = SettingsPageKit::group(
        L("验证期间"),
        {hintLabel(L("各项内容仍需在对应设置中开启。允许显示的内容，任何看到屏幕的人都能看到。")),
         SettingsPageKit::row(L("显示播放器"), protectedPlayerControlsToggle),
         SettingsPageKit::row(L("显示日程"), protectedAgendaToggle),
         SettingsPageKit::row(L("显示自定义文字"), protectedCustomTextToggle),
         SettingsPageKit::row(L("显示时钟"), protectedClockToggle),
         SettingsPageKit::row(L("岚帷提醒"), protectedReminderPicker)},
        12, true);
    protectedRestGroup->hide();

    // These rows are shown and hidden one by one later, so a page that places them must not assume
    // that they are all visible.
    m_exitRestRows = {verifyRow, systemRestoreFeedback, restoreMethodGroup, protectedRestGroup};

    // ---- Keyboard protection ("休息交互").
    keyboardProtectionHint = hintLabel();
    // A few words: a wrapping label would take a narrow column beside the row's empty middle.
    keyboardAccessStatus = new QLabel;
    SettingsPageKit::configureHint(keyboardAccessStatus);
    keyboardAccessButton = new QPushButton(L("授权增强保护…"));
    keyboardAccessButton->setFont(settingsFont(13));
    connect(keyboardAccessButton, &QPushButton::clicked, this, &NimboRestoreProtectionOptions::requestKeyboardAccess);
    keyboardAccessRow = SettingsPageKit::row(L("辅助功能权限"), hStack({keyboardAccessStatus, keyboardAccessButton}, 8));
    m_restInteractionRows = {
        rowWithHint(SettingsPageKit::row(L("启用键盘保护"), settings.keyboardProtectionToggle), keyboardProtectionHint),
        keyboardAccessRow};

    // ---- Presentation protection ("会议模式").
    presentationProtectionSwitch = new NimboSwitch;
    presentationProtectionSwitch->setAccessibleName(L("镜像屏幕时暂停提醒和自动操作"));
    connect(presentationProtectionSwitch, &NimboSwitch::clicked, this, &NimboRestoreProtectionOptions::changePresentationProtection);
    presentationProtectionSymbol = new SymbolView(SettingsSymbols::icon(QStringLiteral("pause.circle.fill")), 14);
    presentationProtectionStatus = hintLabel();
    presentationProtectionStatusRow = hStack({presentationProtectionSymbol, presentationProtectionStatus}, 7);
    auto *presentationHint = hintLabel(L("把同一画面显示在另一块屏幕上时，Nimbrella 会暂停提醒、定时休息、外接屏亮度跟随、系统计划和模式切换规则。结束镜像后，继续按原来的设置运行。"));
    m_meetingModeGroup = SettingsPageKit::settingsGroup(
        L("会议模式"),
        QList<QWidget *>{rowWithHint(SettingsPageKit::row(L("镜像屏幕时暂停提醒和自动操作"), presentationProtectionSwitch),
                                     presentationHint),
                         presentationProtectionStatusRow},
        12, false, true);

    // Must come after all the controls are built: this call also runs syncRestorePIN, and together
    // they touch the switch, the picker, the hint and the PIN row.
    syncRestoreVerification(false, false);
    syncPresentationProtection(false, false);
}

NimboRestoreProtectionOptions::~NimboRestoreProtectionOptions() = default;

// ---- Restore verification -------------------------------------------------------------

void NimboRestoreProtectionOptions::syncRestoreVerification(bool enabled, bool pending)
{
    // `enabled` is the state in force and `pending` locks the controls while a change is being
    // decided. The PIN length is not passed in; the last one stored in the settings is used again.
    NimbrellaSettings &s = m_settings;
    // 1.
    s.restoreVerificationEnabled = enabled;
    // 2.
    if (enabled) {
        // Once verification is in force the first choice of a method is over, so the flag must not
        // keep the method card open after a later switch-off.
        s.choosingInitialRestoreMethod = false;
        verifyRestoreToggle->setChecked(true);
    } else {
        // While the first method is being chosen the switch stands on although verification is
        // still off. Turning it on gives enabled false and choosing true: the switch is on, the
        // method card is visible and the protected options stay hidden.
        verifyRestoreToggle->setChecked(s.choosingInitialRestoreMethod);
    }
    // 3.
    verifyRestoreToggle->setEnabled(!pending && !s.choosingSystemRestoreMethod);
    // 4.
    protectedRestGroup->setVisible(enabled);
    // The card has to be visible before verification is on, because picking a method in it is what
    // leads to turning it on.
    restoreMethodGroup->setVisible(enabled || s.choosingInitialRestoreMethod);
    // 5.
    syncRestorePIN(s.currentPINLength, pending);
}

void NimboRestoreProtectionOptions::syncRestorePIN(std::optional<int> length, bool pending)
{
    // A length means that a PIN is the method; no length while verification is on means the system
    // method. restoreVerificationEnabled must already be current, which is why
    // syncRestoreVerification sets it before calling this.
    NimbrellaSettings &s = m_settings;
    // 1.
    s.currentPINLength = length;
    // 2.
    setItemHidden(restoreMethodPicker, 0, s.restoreVerificationEnabled);
    // 3.
    int selected = 0;
    // A system choice in progress wins over the method in force. With verification on, a length of
    // 6 selects entry 2 and no length entry 1. With verification off the prompt is selected, even
    // if a length is known.
    if (s.choosingSystemRestoreMethod)
        selected = 1;
    else if (s.restoreVerificationEnabled)
        selected = length ? 2 : 1;
    restoreMethodPicker->setCurrentIndex(selected);
    // 4.
    const bool enabled = !pending && !s.choosingSystemRestoreMethod;
    // The picker and the PIN button are locked together, so no second change of method can start
    // while one is undecided.
    restoreMethodPicker->setEnabled(enabled);
    changeRestorePINButton->setEnabled(enabled);
    // 5.
    systemVerificationHint->setVisible(s.restoreVerificationEnabled && !length && !s.choosingSystemRestoreMethod);
    // The system hint needs the length to be absent and this row needs it present, so the two are
    // not visible together; during a system choice neither is.
    restorePINRow->setVisible(s.restoreVerificationEnabled && length && !s.choosingSystemRestoreMethod);
    // 6.
    restorePINStatus->setText(length ? L("已设置 · %@ 位", {QString::number(*length)}) : QString());
}

void NimboRestoreProtectionOptions::changeVerifyRestore()
{
    NimbrellaSettings &s = m_settings;
    // 1.
    systemRestoreFeedback->hide();
    // 2. Turning verification off needs the controller's check first.
    if (s.restoreVerificationEnabled) {
        // The click has already moved the switch, so it is put back on. It goes off when a later
        // sync reports that verification has ended.
        verifyRestoreToggle->setChecked(true);
        if (s.onVerifyRestore)
            s.onVerifyRestore(false);
        return;
    }
    // 3. Turning it on only opens the method choice.
    s.choosingInitialRestoreMethod = verifyRestoreToggle->isChecked();
    // Verification is known to be off at this point, so false is the true state. The sync reads
    // the flag set just above: switching off again before a method is picked closes the card and
    // reports nothing.
    syncRestoreVerification(false, false);
    if (s.choosingInitialRestoreMethod)
        restoreMethodPicker->setFocus();
}

void NimboRestoreProtectionOptions::changeRestoreMethod()
{
    NimbrellaSettings &s = m_settings;
    // 1.
    const int index = restoreMethodPicker->currentIndex();
    systemRestoreFeedback->hide();
    // 2.
    const bool differs = (index == 2 && !s.currentPINLength) || (index == 1 && s.currentPINLength);
    // The pick is dropped for the prompt, while a sheet is attached, during a system choice, or
    // when it names the method already in force. With verification on and a PIN of 6 digits, entry
    // 2 is dropped and entry 1 goes on. With verification off, either method goes on.
    if (index <= 0 || SettingsSheet::attachedSheet(s.window()) || s.choosingSystemRestoreMethod
        || (s.restoreVerificationEnabled && !differs)) {
        // The picker already shows the user's pick, so a dropped one has to be replaced by the
        // real method.
        syncRestorePIN(s.currentPINLength, false);
        return;
    }
    // 3.
    if (index == 2) {
        // The selection goes back before the PIN is configured. Entry 2 appears once a sync brings
        // verification on together with a length, so giving up on the PIN leaves nothing to undo
        // in the picker.
        syncRestorePIN(s.currentPINLength, false);
        if (s.onConfigureRestorePIN)
            s.onConfigureRestorePIN(s.window());
        return;
    }
    // 4.
    s.choosingSystemRestoreMethod = true;
    // The flag set above makes this sync select the system entry and lock the switch, the picker
    // and the PIN button while the confirmation is open. Verification itself stays as it was.
    syncRestoreVerification(s.restoreVerificationEnabled, false);
    confirmSystemRestoreVerification();
}

void NimboRestoreProtectionOptions::confirmSystemRestoreVerification()
{
    // The callbacks may run after this object is gone, so they hold a guarded pointer and test it
    // before each use.
    QPointer<NimboRestoreProtectionOptions> self(this);
    auto commit = [self] {
        if (!self)
            return;
        NimbrellaSettings &s = self->m_settings;
        // With no handler to enable verification the choice ends here; otherwise the flag would
        // keep the controls locked.
        if (!s.onEnableSystemRestoreVerification) {
            self->endRestoreMethodChoice();
            return;
        }
        // The request waits for the next turn of the event loop, after the confirmation's callback
        // has returned. The choice may have ended by then, so the flag and the handler are tested
        // again. The flag stays set during the request, and endRestoreMethodChoice is what clears
        // it.
        QTimer::singleShot(0, self, [self] {
            if (self && self->m_settings.choosingSystemRestoreMethod && self->m_settings.onEnableSystemRestoreVerification)
                self->m_settings.onEnableSystemRestoreVerification(self->m_settings.window());
        });
    };
    auto cancel = [self] {
        if (self)
            self->endRestoreMethodChoice();
    };
    // A false result is handled like a cancel, so that the flag set before this call does not
    // leave the controls locked.
    if (!SettingsActionConfirmation::present(
            m_settings.window(), m_clock, L("启用 Mac 系统验证？"),
            L("恢复显示时，用 Touch ID 或 Mac 登录密码确认身份。AI 可以帮你开始休息，恢复显示时可能需要你接手验证。"),
            L("验证并开启"), false, 5, cancel, commit))
        endRestoreMethodChoice();
}

void NimboRestoreProtectionOptions::endRestoreMethodChoice()
{
    NimbrellaSettings &s = m_settings;
    // Both flags are cleared before the sync that reads them. The controls then show what is in
    // force: with a PIN the picker returns to entry 2, and with verification off the switch goes
    // off and the method card closes.
    s.choosingSystemRestoreMethod = false;
    systemRestoreFeedback->hide();
    s.choosingInitialRestoreMethod = false;
    syncRestoreVerification(s.restoreVerificationEnabled, false);
}

void NimboRestoreProtectionOptions::editRestorePIN()
{
    NimbrellaSettings &s = m_settings;
    // The same limits as for a pick in the method list: no second sheet on the window and no PIN
    // change during a system choice.
    if (!SettingsSheet::attachedSheet(s.window()) && !s.choosingSystemRestoreMethod && s.onConfigureRestorePIN)
        s.onConfigureRestorePIN(s.window());
}

// ---- What a protected cover shows ----------------------------------------------------------

void NimboRestoreProtectionOptions::syncProtectedRestOptions(const NimboProtectedRestOptions &options)
{
    // 1.
    protectedRestOptions = options;
    // 2.
    protectedPlayerControlsToggle->setChecked(options.showsPlayerControls && options.showsTrackInfo);
    protectedAgendaToggle->setChecked(options.showsAgenda);
    protectedCustomTextToggle->setChecked(options.showsCustomText);
    protectedClockToggle->setChecked(options.showsClock);
    // 3.
    protectedReminderPicker->setCurrentIndex(std::max<int>(0, protectedReminderChoices().indexOf(options.reminders)));
}

void NimboRestoreProtectionOptions::changeProtectedRestOptions()
{
    // 1.
    const QList<NimboReminderVisibility> choices = protectedReminderChoices();
    const int index = protectedReminderPicker->currentIndex();
    // Until the first syncProtectedRestOptions the controls hold only their initial states, and
    // reporting those would pass them off as the user's options.
    if (!protectedRestOptions || index < 0 || index >= choices.size())
        return;
    // 2.
    NimboProtectedRestOptions options;
    // One switch stands for both fields, and the sync shows it on only if both are set. Options
    // with just one of them on therefore appear as off, and the next change to any control here
    // writes both as off.
    options.showsPlayerControls = options.showsTrackInfo = protectedPlayerControlsToggle->isChecked();
    options.showsAgenda = protectedAgendaToggle->isChecked();
    options.showsCustomText = protectedCustomTextToggle->isChecked();
    options.showsClock = protectedClockToggle->isChecked();
    options.reminders = choices.at(index);
    // 3.
    syncProtectedRestOptions(options);
    // Reported after the sync, so protectedRestOptions already holds the new value when the
    // callback runs.
    if (m_settings.onProtectedRestOptionsChange)
        m_settings.onProtectedRestOptionsChange(options);
}

// ---- Keyboard and presentation protection ------------------------------------------------

void NimboRestoreProtectionOptions::syncKeyboardProtection(bool enabled, bool authorized, bool refused)
{
    // 1.
    m_settings.keyboardProtectionToggle->setChecked(enabled);
    // 2. Not authorized: the desktop offers no program a hold on the keyboard.
    //    Refused: the user answered the desktop's question with no.
    keyboardProtectionHint->setText(
        refused ? L("所有显示器都进入休息模式时保护键盘焦点。GNOME 询问“允许阻止快捷键”时选择了“拒绝”：休息期间 GNOME 的快捷键仍然有效，例如 Super+Page Down 会切换工作区，使一台显示器失去遮罩。可以在 GNOME 设置 → 应用程序 → 岚帷 中允许。")
        : authorized ? L("所有显示器都进入休息模式时拦截按键。岚帷快捷键和媒体键仍可用。")
                     : L("所有显示器都进入休息模式时保护键盘焦点。此桌面不让程序独占键盘：选中其他窗口后，按键会到达那个窗口。"));
    // 3. No permission gives a program the keyboard where the desktop does not: nothing to ask for.
    keyboardAccessRow->setVisible(enabled);
    keyboardAccessButton->setVisible(false);
    // 4. Written only on a change, so the repeated polls leave the label alone.
    const QString status = refused ? L("已被 GNOME 拒绝") : authorized ? L("当前版本已授权") : L("当前版本未授权");
    if (keyboardAccessStatus->text() != status)
        keyboardAccessStatus->setText(status);
    // 5. The window stops its poll when protection is off. Only then: the poll's
    //    own refresh pushes this state again.
    if (!enabled)
        m_settings.updateKeyboardAccessObservation();
}

void NimboRestoreProtectionOptions::requestKeyboardAccess()
{
    if (m_settings.onKeyboardAccessRequest)
        m_settings.onKeyboardAccessRequest();
}

void NimboRestoreProtectionOptions::changePresentationProtection()
{
    // The switch keeps the position the user gave it until a later sync sets it.
    if (m_settings.onPresentationProtectionChange)
        m_settings.onPresentationProtectionChange(presentationProtectionSwitch->isChecked());
}

// `enabled` is the setting and `active` says whether the pause is in effect now. The status row
// follows `active` alone, so with the setting on and nothing mirrored the row stays hidden.
void NimboRestoreProtectionOptions::syncPresentationProtection(bool enabled, bool active)
{
    // 1.
    presentationProtectionSwitch->setChecked(enabled);
    // 2, 3.
    presentationProtectionStatusRow->setVisible(active);
    presentationProtectionStatus->setText(active ? L("屏幕镜像中 · 提醒和自动操作已暂停") : QString());
    presentationProtectionStatus->setForegroundRole(QPalette::WindowText);
}

// The general page: its seven groups, the rest display scope section it
// builds for the style library pane, and the controls that decide which
// displays a rest or a right click covers, how the restore button looks and
// where it sits, and whether the program starts at login.
#include "main/settings/NimbrellaSettings.h"

#include "main/settings/DisplaySettingsRow.h"
#include "main/settings/NimboPositionPad.h"
#include "main/settings/NimboRestoreProtectionOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/RightClickNimboScope.h"
#include "platform/DisplaySystem.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These three tables hold the stored names in the order of their pickers' entries, so an index
// converts either way: style "eye" is entry 1, position "custom" is entry 6. An entry added or
// moved in a picker needs the same change here and in the range check of its change method.
constexpr const char *kRestoreButtonStyles[] = {"text", "eye", "raise"};
constexpr const char *kRestoreButtonPositions[] = {"bottom", "top", "topLeft", "topRight", "bottomLeft", "bottomRight",
                                                   "custom"};
constexpr const char *kRightClickScopes[] = {"followDisplaySettings", "all", "selected"};
const QString kSelectedDisplays = QStringLiteral("selectedDisplayIdentifiers");
const QString kRightClickDisplays = QStringLiteral("rightClickDisplayIdentifiers");

// A hint under its row, kept to the top of the room the row's layout gives it.
QLabel *topHint(const QString &text)
{
    QLabel *label = SettingsPageKit::wrappingHint(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QComboBox *picker(const QString &accessibleName, const QStringList &items = {})
{
    auto *box = new QComboBox;
    box->setFont(settingsFont(13));
    box->setAccessibleName(accessibleName);
    box->addItems(items);
    return box;
}

// Maps a stored setting to its picker index. A missing value, one of another type or an unlisted
// name gives fallback, and names are compared exactly: among kRestoreButtonPositions "topRight"
// gives 3, while "TopRight" gives the fallback.
template <size_t N>
int indexOf(const char *const (&names)[N], const QVariant &stored, int fallback)
{
    if (stored.typeId() != QMetaType::QString)
        return fallback;
    for (size_t i = 0; i < N; ++i)
        if (stored.toString() == QLatin1String(names[i]))
            return int(i);
    return fallback;
}

// Display names, made unique by the display number where two share one.
QStringList displayTitles(const QList<DisplayInfo> &displays)
{
    // The count includes the display itself, so 1 means a unique name. Two displays named "Panel"
    // with ids 1 and 2 become "Panel (1)" and "Panel (2)", while a lone "Desk" keeps its name. The
    // order of displays is kept, so titles pair with identifiersOf by index.
    QStringList titles;
    for (const DisplayInfo &display : displays) {
        const qsizetype sharing = std::count_if(displays.cbegin(), displays.cend(),
                                                [&display](const DisplayInfo &d) { return d.name == display.name; });
        titles << (sharing > 1 ? QStringLiteral("%1 (%2)").arg(display.name).arg(display.id) : display.name);
    }
    return titles;
}

QStringList identifiersOf(const QList<DisplayInfo> &displays)
{
    QStringList ids;
    for (const DisplayInfo &display : displays)
        ids << display.identifier;
    return ids;
}

// nullopt and an empty set differ: with no stored value refreshDisplays treats each connected
// display as selected, with an empty list none. Removing the key is therefore how
// changeDisplayMode returns to all displays.
std::optional<QSet<QString>> storedSelection(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(kSelectedDisplays);
    if (!value.isValid())
        return std::nullopt;
    QSet<QString> set;
    for (const QVariant &id : value.toList())
        set.insert(id.toString());
    return set;
}

// A QSet has no fixed order; sorting gives equal selections the same stored list.
QVariantList sortedList(const QSet<QString> &set)
{
    QStringList sorted(set.cbegin(), set.cend());
    sorted.sort();
    return QVariantList(sorted.cbegin(), sorted.cend());
}

} // namespace

// The order of the list given to installSettingsSections is the order of the groups.
// restoreProtection, restCursorToggle, restoreButtonAutoHideToggle and restoreButtonPositionPad
// are used but not created here, so they must exist before the call. The two sync calls come last
// because they write into controls that this method and restoreButtonRows create.
void NimbrellaSettings::buildGeneralPage()
{
    // 1, 2. The restore button and the rest interaction.
    QList<QWidget *> exitRows = restoreProtection->exitRestRows();
    exitRows << restoreButtonRows();

    mouseThroughToggle = new NimboSwitch;
    mouseThroughToggle->setAccessibleName(L("允许鼠标穿透遮罩"));
    connect(mouseThroughToggle, &NimboSwitch::clicked, this, [this](bool on) {
        if (onMouseThroughChange)
            onMouseThroughChange(on);
    });
    connect(restCursorToggle, &NimboSwitch::clicked, this,
            [this](bool on) { m_defaults.setValue(QStringLiteral("hidePointerInBlackScreen"), on); });
    QList<QWidget *> interactionRows{
        rowWithHint(row(L("允许鼠标穿透遮罩"), mouseThroughToggle),
                    topHint(L("开启后可点击遮罩后方的窗口，画面仍可能被挡住。恢复验证开启时，休息期间无法点穿。"))),
        rowWithHint(row(L("自动隐藏鼠标指针"), restCursorToggle),
                    topHint(L("休息画面上静止 3 秒后隐藏指针，移动鼠标即可重新显示。")))};
    interactionRows << restoreProtection->restInteractionRows();

    // 8. The power button.
    auto *powerButton = new QPushButton(L("电源设置…"));
    powerButton->setFont(settingsFont(13));
    connect(powerButton, &QPushButton::clicked, this, &NimbrellaSettings::selectRestPower);
    QWidget *powerGroup = settingsGroup(
        L("电源"),
        QList<QWidget *>{rowWithHint(row(L("保持唤醒"), powerButton),
                                     topHint(L("放心休息。Mac 保持唤醒时，下载、命令行脚本、后台 AI 任务等可以继续运行。")))},
        12, false, true);

    // 9. Shown by the style library pane, not on this page.
    restDisplayScopeSection = buildRestDisplayScopeSection();

    // 11.
    installSettingsSections({settingsGroup(L("退出休息"), exitRows, 12, false, true), powerGroup, restoreProtection->meetingModeGroup(),
                             applicationGroup(), coverOperationGroup(), settingsGroup(L("休息交互"), interactionRows, 12, false, true),
                             automationGroup()},
                            generalPage);
    syncRestoreButtonChoices();
    syncNimboOptions(false, false);
}

// The pickers listen to activated, which Qt emits for a user's choice but not for setCurrentIndex.
// That lets syncRestoreButtonChoices set them without setting off the change methods; the scope
// and display pickers further down rely on the same thing.
QList<QWidget *> NimbrellaSettings::restoreButtonRows()
{
    nimboTransitionPicker = picker(L("遮罩过渡"));
    // The letter takes the text colour as it is drawn, as the two symbols do:
    // it follows a switch to dark or to more contrast.
    nimboTransitionPicker->addItem(makeTextTemplateIcon(13, QFont::DemiBold), L("文字按钮"));
    nimboTransitionPicker->addItem(SettingsSymbols::icon(QStringLiteral("eye")), L("眼睛图标"));
    nimboTransitionPicker->addItem(SettingsSymbols::icon(QStringLiteral("arrow.up.to.line")), L("向上收起"));
    nimboTransitionPicker->setToolTip(L("遮罩出现和恢复显示时的动画"));
    nimboTransitionPicker->setAccessibleDescription(nimboTransitionPicker->toolTip());
    connect(nimboTransitionPicker, qOverload<int>(&QComboBox::activated), this, &NimbrellaSettings::changeNimboTransition);

    restoreButtonPositionPicker = picker(L("恢复按钮位置"), {L("底部居中"), L("顶部居中"), L("左上"), L("右上"), L("左下"),
                                                            L("右下"), L("自定义位置")});
    connect(restoreButtonPositionPicker, qOverload<int>(&QComboBox::activated), this,
            &NimbrellaSettings::changeRestoreButtonPosition);

    connect(restoreButtonAutoHideToggle, &NimboSwitch::clicked, this,
            [this](bool on) { m_defaults.setValue(QStringLiteral("restoreButtonAutoHide"), on); });

    restoreButtonPositionRow = row(L("点击或拖动定位"), restoreButtonPositionPad);
    // The row's title tells a pointer what to do: the pad is named by what it places.
    for (QLabel *label : restoreButtonPositionRow->findChildren<QLabel *>())
        if (label->buddy() == restoreButtonPositionPad)
            label->setBuddy(nullptr);
    restoreButtonPositionRow->hide();
    return {row(L("遮罩过渡"), nimboTransitionPicker), row(L("恢复按钮位置"), restoreButtonPositionPicker),
            restoreButtonPositionRow, row(L("自动隐藏恢复按钮"), restoreButtonAutoHideToggle)};
}

// Brings the pickers, the pad's marker and the position row in line with the stored settings.
// "unlocked" is not in kRestoreButtonStyles, so indexOf alone would give 0, the text button; the
// separate test turns it into 1. The stored name stays until the user picks a style.
void NimbrellaSettings::syncRestoreButtonChoices()
{
    const int style = indexOf(kRestoreButtonStyles, m_defaults.value(QStringLiteral("restoreButtonStyle")), 0);
    // The older "unlocked" look is the eye.
    const bool unlocked = m_defaults.value(QStringLiteral("restoreButtonStyle")).toString() == QLatin1String("unlocked");
    nimboTransitionPicker->setCurrentIndex(unlocked ? 1 : style);
    static const std::optional<QString> markers[] = {std::nullopt, QStringLiteral("eye"),
                                                     QStringLiteral("arrow.up.to.line")};
    // Indexed by the entry set just above, so markers needs one element per style. The text button
    // has no symbol and gives nullopt.
    restoreButtonPositionPad->setMarkerSymbol(markers[nimboTransitionPicker->currentIndex()]);
    const int position = indexOf(kRestoreButtonPositions, m_defaults.value(QStringLiteral("restoreButtonPosition")), 0);
    restoreButtonPositionPicker->setCurrentIndex(position);
    restoreButtonPositionRow->setVisible(position == 6);
    loadRestoreButtonPosition();
}

// The name is stored before the sync, because the sync reads the style back from the defaults to
// choose the pad's marker.
void NimbrellaSettings::changeNimboTransition()
{
    const int index = nimboTransitionPicker->currentIndex();
    if (index < 0 || index > 2)
        return;
    m_defaults.setValue(QStringLiteral("restoreButtonStyle"), QString::fromLatin1(kRestoreButtonStyles[index]));
    syncRestoreButtonChoices();
}

void NimbrellaSettings::changeRestoreButtonPosition()
{
    const int index = restoreButtonPositionPicker->currentIndex();
    if (index < 0 || index > 6)
        return;
    m_defaults.setValue(QStringLiteral("restoreButtonPosition"), QString::fromLatin1(kRestoreButtonPositions[index]));
    restoreButtonPositionRow->setVisible(index == 6);
}

// The two stored switches have opposite defaults. Pointer hiding is on just when a stored Bool is
// true, auto-hide is off just when a stored Bool is false; with nothing stored the first shows off
// and the second on.
void NimbrellaSettings::syncNimboOptions(bool allowsMouseThrough, bool hasRestMedia)
{
    hasConfiguredRestMedia = hasRestMedia;
    mouseThroughToggle->setChecked(allowsMouseThrough);
    const QVariant hidesPointer = m_defaults.value(QStringLiteral("hidePointerInBlackScreen"));
    restCursorToggle->setChecked(hidesPointer.typeId() == QMetaType::Bool && hidesPointer.toBool());
    const QVariant autoHide = m_defaults.value(QStringLiteral("restoreButtonAutoHide"));
    restoreButtonAutoHideToggle->setChecked(autoHide.typeId() != QMetaType::Bool || autoHide.toBool());
}

// ---- Launch at login ---------------------------------------------------------------

void NimbrellaSettings::refreshLoginItem()
{
    // 1.
    loginToggle->setEnabled(true);
    // The palette's secondary colour as it is when drawn.
    loginHint->setForegroundRole(QPalette::PlaceholderText);
    // 2.
    const LoginItem::Status status = loginItem ? loginItem->status() : LoginItem::Status::notFound;
    // requiresApproval shows the switch on, because what is missing is the system's consent and
    // not the user's choice. notFound also covers having no loginItem. unknown disables the
    // switch, since neither position could be vouched for; the first step enables it again at the
    // next refresh.
    switch (status) {
    case LoginItem::Status::enabled: // 3.
        loginToggle->setChecked(true);
        loginHint->clear();
        loginHint->hide();
        break;
    case LoginItem::Status::requiresApproval: // 4.
        loginToggle->setChecked(true);
        loginHint->setText(L("请在系统设置中允许 Nimbrella 在登录时启动。"));
        loginHint->show();
        break;
    case LoginItem::Status::notRegistered: // 5.
    case LoginItem::Status::notFound:
        loginToggle->setChecked(false);
        loginHint->clear();
        loginHint->hide();
        break;
    case LoginItem::Status::unknown: // 6.
        loginToggle->setChecked(false);
        loginToggle->setEnabled(false);
        loginHint->setText(L("系统未返回可识别的登录项状态。"));
        loginHint->show();
        break;
    }
}

// The toggle has already moved when this runs, so its state is the request. refreshLoginItem then
// shows what the system reports, which can move the toggle back after a failure. The warning has
// to be set after that refresh, which may clear and hide the hint.
void NimbrellaSettings::changeLoginItem()
{
    // 1.
    QString error;
    // Without a loginItem this is false and error stays empty: nothing is logged, but the hint
    // still appears.
    const bool done = loginItem && loginItem->setEnabled(loginToggle->isChecked(), &error);
    // 2.
    refreshLoginItem();
    if (done)
        return;
    // 3.
    if (!error.isEmpty())
        qInfo("The login item could not be changed: %s", qPrintable(error));
    loginHint->setText(L("未能更新登录项。请检查系统设置中的登录项权限。"));
    // refreshLoginItem has set the label's role to PlaceholderText, so a new WindowText colour
    // shows only once the role is switched below. The next refresh sets the role back, and that
    // ends the warning colour.
    QPalette palette = loginHint->palette();
    palette.setColor(QPalette::WindowText, SettingsPalette::warningText().resolved(SettingsPalette::isDark(loginHint)));
    loginHint->setPalette(palette);
    loginHint->setForegroundRole(QPalette::WindowText);
    loginHint->show();
}

// ---- Right click on the menu-bar icon ------------------------------------------------

QWidget *NimbrellaSettings::coverOperationGroup()
{
    rightClickToggle = new NimboSwitch;
    rightClickToggle->setAccessibleName(L("右键切换遮罩"));
    connect(rightClickToggle, &NimboSwitch::clicked, this, &NimbrellaSettings::changeRightClick);
    rightClickScope = picker(L("右键遮罩范围"), {L("跟随显示器设置"), L("全部显示器"), L("仅所选显示器")});
    connect(rightClickScope, qOverload<int>(&QComboBox::activated), this, &NimbrellaSettings::changeRightClickScope);
    rightClickScopeRow = row(L("右键遮罩范围"), rightClickScope);
    rightClickDisplays = new QWidget;
    rightClickDisplays->setObjectName(QStringLiteral("rightClickDisplays"));
    auto *list = new QVBoxLayout(rightClickDisplays);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(7);
    return settingsGroup(L("遮罩操作"),
                         QList<QWidget *>{row(L("右键切换遮罩"), rightClickToggle), rightClickScopeRow, rightClickDisplays},
                         12, false, true);
}

// Shows the stored scope and, if it is the selected one, rebuilds the list of displays. It does
// nothing while the controls are not built yet. The old checkboxes are deleted on the way, so
// focusing names the display whose new checkbox should take the keyboard focus.
void NimbrellaSettings::refreshRightClickDisplays(const std::optional<QString> &focusing)
{
    if (!rightClickScope)
        return;
    // 1.
    const RightClickNimboScope scope = RightClickNimboScopes::defaults(m_defaults);
    // The enum's value serves directly as the row, so the enum, the picker's entries and
    // kRightClickScopes must share one order.
    rightClickScope->setCurrentIndex(int(scope));
    // 2.
    const bool on = rightClickToggle->isChecked();
    rightClickScopeRow->setVisible(on);
    const bool listed = on && scope == RightClickNimboScope::selected;
    rightClickDisplays->setVisible(listed);
    if (!listed)
        return;
    // 3.
    QLayout *list = rightClickDisplays->layout();
    // takeAt removes an item from the layout without deleting it, and deleting the item leaves its
    // widget alive. Both are deleted, or old rows would stay on the page beside the new ones.
    while (QLayoutItem *item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // 4.
    const QList<DisplayInfo> connected = m_displays.displays();
    const QStringList ids = identifiersOf(connected);
    const QSet<QString> ticked = RightClickNimboScopes::selectedIdentifiers(m_defaults, ids);
    QCheckBox *focus = nullptr;
    // 5.
    const QStringList titles = displayTitles(connected);
    for (qsizetype i = 0; i < connected.size(); ++i) {
        DisplaySettingsRow *entry =
            DisplaySettingsRow::forDisplay(ids[i], titles[i], connected[i].builtIn, ticked.contains(ids[i]));
        connect(entry->checkbox(), &QCheckBox::clicked, this,
                [this, box = entry->checkbox()] { changeRightClickDisplay(box); });
        list->addWidget(entry);
        if (focusing && ids[i] == *focusing)
            focus = entry->checkbox();
    }
    // Checked against the connected displays, not with ticked.isEmpty(): a set holding just the
    // identifier of an absent display is not empty, yet it leaves the visible rows unticked.
    const bool anyTicked = std::any_of(ids.cbegin(), ids.cend(), [&ticked](const QString &id) { return ticked.contains(id); });
    // 6.
    if (connected.isEmpty())
        list->addWidget(topHint(L("没有检测到在线显示器")));
    else if (!anyTicked)
        list->addWidget(topHint(L("没有选中的在线显示器")));
    // 8.
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

// The refresh reads the toggle itself, so the scope row and the list appear or vanish whether or
// not a callback is set.
void NimbrellaSettings::changeRightClick()
{
    if (onRightClickChange)
        onRightClickChange(rightClickToggle->isChecked());
    refreshRightClickDisplays();
}

// Seeding happens when no list is stored; a list stored earlier, even an empty one, is kept. It
// comes before the refresh, which then draws the checkboxes from the seeded list.
void NimbrellaSettings::changeRightClickScope()
{
    // 1.
    const int index = rightClickScope->currentIndex();
    if (index < 0 || index > 2)
        return;
    // 3. The first list starts from the rest selection, or all displays.
    if (index == 2 && !m_defaults.value(kRightClickDisplays).isValid())
        m_defaults.setValue(kRightClickDisplays,
                            sortedList(RightClickNimboScopes::selectedIdentifiers(m_defaults, identifiersOf(m_displays.displays()))));
    // 2, 4.
    m_defaults.setValue(QStringLiteral("rightClickNimboScope"), QString::fromLatin1(kRightClickScopes[index]));
    refreshRightClickDisplays();
}

// The checkbox carries its display's identifier as its object name; without one there is nothing
// to store. The change starts from the set the rows were drawn from and adds or removes this one
// id. The focus is read before the refresh replaces the row, so that the new checkbox can take it
// over.
void NimbrellaSettings::changeRightClickDisplay(QCheckBox *checkbox)
{
    // 1.
    const QString id = checkbox->objectName();
    if (id.isEmpty())
        return;
    // 2.
    QSet<QString> set = RightClickNimboScopes::selectedIdentifiers(m_defaults, identifiersOf(m_displays.displays()));
    if (checkbox->isChecked())
        set.insert(id);
    else
        set.remove(id);
    // 3.
    m_defaults.setValue(kRightClickDisplays, sortedList(set));
    // 4.
    refreshRightClickDisplays(checkbox->hasFocus() ? std::optional<QString>(id) : std::nullopt);
}

// ---- Which displays a rest covers ---------------------------------------------------

QWidget *NimbrellaSettings::buildRestDisplayScopeSection()
{
    displayMode = picker(L("休息画面显示在"), {L("全部显示器"), L("仅所选显示器"), L("除工作屏外")});
    connect(displayMode, qOverload<int>(&QComboBox::activated), this, &NimbrellaSettings::changeDisplayMode);
    workDisplayPicker = picker(L("工作显示器"));
    connect(workDisplayPicker, qOverload<int>(&QComboBox::activated), this, &NimbrellaSettings::changeWorkDisplay);
    workDisplayRow = row(L("工作显示器"), workDisplayPicker);
    workDisplayRow->hide();
    QWidget *section = group(L("休息范围"), {row(L("休息画面显示在"), displayMode), workDisplayRow}, 9, false);
    // Kept by the window until the style library pane shows it.
    section->setParent(m_pageStore.get());
    return section;
}

// Works out which connected displays a rest covers and reports it through onDisplayScope. Work
// display mode takes precedence over a stored selection. In participation 0 means covered, 2 the
// work display left out, and 1 another display left out. With A and B connected and B as the work
// display, A gets 0 and B gets 2.
void NimbrellaSettings::refreshDisplays(const std::optional<QString> &focusing)
{
    if (!displayMode)
        return;
    // 1.
    const QList<DisplayInfo> connected = m_displays.displays();
    const QStringList ids = identifiersOf(connected);
    const std::optional<QSet<QString>> selection = storedSelection(m_defaults);
    // 2.
    displayMode->setCurrentIndex(workDisplayModeEnabled ? 2 : selection ? 1 : 0);
    // 3.
    const bool choosesWork = workDisplayModeEnabled && connected.size() >= 2;
    // Choosing a work display takes at least two. With a single one the mode stays on, the row is
    // hidden, and that display is covered.
    workDisplayRow->setVisible(choosesWork);
    QSet<QString> targets;
    if (choosesWork) {
        // 4.
        QStringList titles = displayTitles(connected);
        // One choice per picker row. If the work display is unset or not connected, a prompt goes
        // in front of the titles and nullopt in front of the choices, which keeps the two aligned.
        // For A and B the choices are then nullopt, A, B, so B moves from row 1 to row 2.
        QList<std::optional<QString>> choices(ids.cbegin(), ids.cend());
        int selected = 0;
        const bool known = workDisplayID && ids.contains(*workDisplayID);
        if (known) {
            selected = int(ids.indexOf(*workDisplayID));
        } else {
            titles.prepend(workDisplayID ? L("请重新选择工作显示器") : L("选择工作显示器"));
            choices.prepend(std::nullopt);
        }
        workDisplayChoices = choices;
        QStringList current;
        for (int i = 0; i < workDisplayPicker->count(); ++i)
            current << workDisplayPicker->itemText(i);
        if (current != titles) {
            workDisplayPicker->clear();
            workDisplayPicker->addItems(titles);
        }
        // Row 0 is the prompt while known is false and cannot be picked; otherwise it is a real
        // display and has to be enabled.
        if (auto *model = qobject_cast<QStandardItemModel *>(workDisplayPicker->model()))
            if (QStandardItem *first = model->item(0))
                first->setEnabled(known);
        workDisplayPicker->setCurrentIndex(selected);
        // Until the work display is known, targets stays empty, so no display counts as covered
        // and each gets 1 below.
        if (known)
            for (const QString &id : ids)
                if (id != *workDisplayID)
                    targets.insert(id);
    } else if (workDisplayModeEnabled) {
        // 5.
        targets = QSet<QString>(ids.cbegin(), ids.cend());
    } else {
        // 6.
        for (const QString &id : ids)
            if (!selection || selection->contains(id))
                targets.insert(id);
    }
    // 7.
    QMap<QString, int> participation;
    // The test of targets comes first: a work display that is the sole one connected is in
    // targets, so it gets 0 and not 2.
    for (const QString &id : ids)
        participation.insert(id, targets.contains(id) ? 0 : workDisplayModeEnabled && workDisplayID == id ? 2 : 1);
    // 8.
    std::optional<QString> hint;
    // With two or more displays in work display mode, empty targets mean that the work display is
    // still to be chosen, which the picker's prompt already says. The hint about an empty
    // selection is therefore kept for the other modes.
    if (workDisplayModeEnabled && connected.size() == 1)
        hint = L("只有一台显示器时，手动休息会覆盖当前屏幕。接回外接屏后，下次休息会沿用工作屏设置。");
    else if (!workDisplayModeEnabled && !connected.isEmpty() && targets.isEmpty())
        hint = L("没有选中的在线显示器");
    // 9.
    if (onDisplayScope)
        onDisplayScope(participation, !workDisplayModeEnabled && selection.has_value(), hint, focusing);
}

// Entry 2 stores nothing here and leaves the switch to onWorkDisplayModeChange. Entries 0 and 1
// write the selection first, then refresh from it, and report the change last.
void NimbrellaSettings::changeDisplayMode()
{
    const int index = displayMode->currentIndex();
    if (index == 2) {
        if (onWorkDisplayModeChange)
            onWorkDisplayModeChange(true, workDisplayID);
        return;
    }
    if (index != 0 && index != 1)
        return;
    // Leaving the work display mode needs the controller's consent first; a
    // refusal leaves the stored selection as it was.
    const bool leavesWorkDisplay = workDisplayModeEnabled;
    if (leavesWorkDisplay && onWorkDisplayModeChange) {
        onWorkDisplayModeChange(false, std::nullopt);
        // The callback answers through workDisplayModeEnabled, which must be up to date when it
        // returns. If it is still true, the refresh puts the picker back on entry 2.
        if (workDisplayModeEnabled) {
            refreshDisplays();
            return;
        }
    }
    if (index == 1) {
        // On leaving work display mode a selection stored earlier is taken up again; if there is
        // none, the list starts with the displays now connected.
        if (!leavesWorkDisplay || !storedSelection(m_defaults)) {
            const QStringList ids = identifiersOf(m_displays.displays());
            m_defaults.setValue(kSelectedDisplays, QVariantList(ids.cbegin(), ids.cend()));
        }
    } else {
        m_defaults.remove(kSelectedDisplays);
    }
    refreshDisplays();
    refreshPreviewAvailability();
    if (onDisplaySelectionChange)
        onDisplaySelectionChange();
}

// workDisplayChoices turns the row into an identifier, and the prompt's nullopt is ignored. The
// identifier is not stored here but handed to the callback, together with true for the mode.
void NimbrellaSettings::changeWorkDisplay()
{
    const int index = workDisplayPicker->currentIndex();
    if (index < 0 || index >= workDisplayChoices.size() || !workDisplayChoices[index])
        return;
    if (onWorkDisplayModeChange)
        onWorkDisplayModeChange(true, workDisplayChoices[index]);
}

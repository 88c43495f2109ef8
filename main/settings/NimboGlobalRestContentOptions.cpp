/*
 * Builds the group that sets what the rest screen shows by default, one row per entry of a table
 * plus a pop-up for reminder detail. A click goes to changeGlobalRestContent, a pop-up choice to
 * changeReminderVisibility, and both only pass the new value to a callback of the settings window.
 * The pop-up stays empty until the first syncReminderVisibility, which fills and connects it.
 */
#include "main/settings/NimboGlobalRestContentOptions.h"

#include "main/settings/NimboPlayerCardOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/shell/Localization.h"
#include "main/styles/OverlayEnumerations.h"

#include <QComboBox>
#include <QLabel>

namespace {

// One row: the identifier becomes the switch's object name, and the label is passed through L for
// both the row and the accessible name.
struct ContentKind
{
    NimboAutomationStyleOverlay kind;
    const char *identifier;
    const char *label;
};

// In the order the rows show.
const ContentKind kContentKinds[] = {
    {NimboAutomationStyleOverlay::events, "RestContent.calendar_events", "日程"},
    {NimboAutomationStyleOverlay::reminders, "RestContent.reminder_items", "提醒事项"},
    {NimboAutomationStyleOverlay::player, "RestContent.player", "播放器设置页签"},
    {NimboAutomationStyleOverlay::battery, "RestContent.battery", "电池状态"},
    {NimboAutomationStyleOverlay::appReminders, "RestContent.app_reminders", "岚帷提醒"},
};

} // namespace

NimboGlobalRestContentOptions::NimboGlobalRestContentOptions(NimbrellaSettings &settings)
    : QObject(&settings), reminderVisibilityPicker(new QComboBox), m_settings(settings)
{
    QList<QWidget *> rows{SettingsPageKit::wrappingHint(L("这里决定休息画面默认显示什么。在样式中单独选择「显示」或「隐藏」可覆盖此处设置。"))};
    for (const ContentKind &entry : kContentKinds) {
        const NimboAutomationStyleOverlay kind = entry.kind;
        // The player's entry is the player card's own switch, which reports
        // through the same callback.
        NimboSwitch *toggle = kind == NimboAutomationStyleOverlay::player ? settings.playerCardOptions().nimboPlayerToggle
                                                                          : new NimboSwitch;
        toggle->setObjectName(QString::fromLatin1(entry.identifier));
        toggle->setAccessibleName(L(entry.label));
        // The player's switch already reports for itself; connecting it here as well would report
        // one click twice.
        if (kind != NimboAutomationStyleOverlay::player)
            connect(toggle, &NimboSwitch::clicked, this, [this, kind] { changeGlobalRestContent(kind); });
        m_switches.insert(kind, toggle);
        rows << SettingsPageKit::row(L(entry.label), toggle);
    }
    rows << rowWithHint(SettingsPageKit::row(L("休息画面提醒内容"), reminderVisibilityPicker),
                        SettingsPageKit::wrappingHint(L("关闭 Nimbrella 提醒时，休息期间的提醒会在结束休息后汇总。开启恢复验证时，内容按「通用 → 退出休息」设置显示。")));
    m_group = SettingsPageKit::group(L("休息画面全局设置"), rows, 12, false);
}

// The guarded pointer is null if a page has already deleted the group, so it can't be deleted
// twice.
NimboGlobalRestContentOptions::~NimboGlobalRestContentOptions()
{
    // Until a page shows it, the group is ours.
    if (m_group && !m_group->parent())
        delete m_group.data();
}

// The order has to match the items added in syncReminderVisibility, since an index into one is
// used for the other.
QList<NimboReminderVisibility> NimboGlobalRestContentOptions::reminderVisibilityChoices()
{
    return {NimboReminderVisibility::full, NimboReminderVisibility::summary};
}

QWidget *NimboGlobalRestContentOptions::globalRestContentGroup() const { return m_group; }

void NimboGlobalRestContentOptions::syncReminderVisibility(NimboReminderVisibility visibility, bool shownOnRest)
{
    const QList<NimboReminderVisibility> choices = reminderVisibilityChoices();
    // True on the first call only, so later calls add no second set of items and no second
    // connection.
    if (reminderVisibilityPicker->count() == 0) {
        reminderVisibilityPicker->addItems({L("显示完整内容"), L("仅显示提醒")});
        reminderVisibilityPicker->setFont(settingsFont(13, QFont::Normal));
        reminderVisibilityPicker->setAccessibleName(L("休息画面提醒内容"));
        connect(reminderVisibilityPicker, qOverload<int>(&QComboBox::activated), this,
                &NimboGlobalRestContentOptions::changeReminderVisibility);
    }
    // "automatic" and "afterRest" have no item of their own and show the first.
    reminderVisibilityPicker->setCurrentIndex(std::max<int>(0, int(choices.indexOf(visibility))));
    // With reminders not shown on the rest screen the choice stays visible but can't be changed.
    reminderVisibilityPicker->setEnabled(shownOnRest);
}

void NimboGlobalRestContentOptions::changeGlobalRestContent(NimboAutomationStyleOverlay kind)
{
    // value() gives null for a kind without a switch.
    NimboSwitch *toggle = m_switches.value(kind);
    if (!toggle)
        return;
    if (m_settings.onGlobalRestContentChange)
        m_settings.onGlobalRestContentChange(kind, toggle->isChecked());
}

void NimboGlobalRestContentOptions::changeReminderVisibility(int index)
{
    const QList<NimboReminderVisibility> choices = reminderVisibilityChoices();
    // Guards at(), which requires a valid index. Index 1, for example, reports summary.
    if (index < 0 || index >= choices.size())
        return;
    if (m_settings.onReminderVisibilityChange)
        m_settings.onReminderVisibilityChange(choices.at(index));
}

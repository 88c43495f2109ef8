/*
 * Mirrors one rule in a switch and passes clicks, with the switch's state at that moment, to the
 * callback given in the latest update.
 */
#include "main/system-schedules/SystemScheduleRuleSwitch.h"

#include "main/settings/SettingsControls.h"
#include "main/shell/Localization.h"
#include "main/system-schedules/NimboSystemRule.h"

SystemScheduleRuleSwitch::SystemScheduleRuleSwitch(QWidget *parent) : NimboSwitch(parent)
{
    connect(this, &NimboSwitch::clicked, this, &SystemScheduleRuleSwitch::changeState);
}

void SystemScheduleRuleSwitch::update(const NimboSystemRule &rule, const QString &title, bool masterPaused,
                                      std::function<void(bool)> toggle)
{
    ruleID = rule.id;
    onToggle = std::move(toggle);
    setChecked(rule.enabled);
    // An imported rule still shows its enabled state but cannot be switched.
    setEnabled(!rule.importedFromMorvit);
    setAccessibleName(title);
    // The empty text clears a description left by an earlier update made while paused.
    setAccessibleDescription(masterPaused ? L("系统计划已关闭。打开上方总开关后，已启用的计划才会运行。") : QString());
    setPausedSwitchAppearance(this, masterPaused);
}

void SystemScheduleRuleSwitch::changeState()
{
    if (onToggle)
        onToggle(isChecked());
}

// The general page's application group: the menu-bar icon, the Dock icon and
// the way back to the settings when no icon shows.
#include "main/settings/NimbrellaSettings.h"

#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsControls.h"
#include "main/shell/Localization.h"

#include <QLabel>

QWidget *NimbrellaSettings::applicationGroup()
{
    menuBarToggle = new NimboSwitch;
    menuBarToggle->setAccessibleName(L("显示菜单栏图标"));
    connect(menuBarToggle, &NimboSwitch::clicked, this, [this](bool on) {
        if (onMenuBarVisibilityChange)
            onMenuBarVisibilityChange(on);
    });

    // Linux desktops have no Dock: the switch stays off and says why, and the
    // stored choice is kept for configuration profiles.
    dockToggle = new NimboSwitch;
    dockToggle->setAccessibleName(L("显示 Dock 图标"));
    dockToggle->setEnabled(false);
    connect(dockToggle, &NimboSwitch::clicked, this, [this](bool on) {
        if (onDockIconChange)
            onDockIconChange(on);
    });
    QLabel *dockHint = wrappingHint(L("此桌面没有 Dock，Nimbrella 的图标只显示在菜单栏。"));
    dockToggle->setAccessibleDescription(dockHint->text());

    iconRecoveryHint = wrappingHint();
    syncMenuBarVisibility(true, false, std::nullopt);

    return settingsGroup(L("应用程序"), QList<QWidget *>{row(L("显示菜单栏图标"), menuBarToggle),
                                                          rowWithHint(row(L("显示 Dock 图标"), dockToggle), dockHint),
                                                          iconRecoveryHint});
}

void NimbrellaSettings::syncMenuBarVisibility(bool shown, bool dockShown, const std::optional<QString> &recoveryShortcut)
{
    menuBarToggle->setChecked(shown);
    iconRecoveryHint->setText(recoveryShortcut
                                  ? L("可按 %@，或在 Finder 的「应用程序」中重新打开岚帷进入设置。", *recoveryShortcut)
                                  : L("可在 Finder 的「应用程序」中重新打开岚帷进入设置。"));
    iconRecoveryHint->setVisible(!shown && !dockShown);
}

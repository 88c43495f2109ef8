// The update members of the application controller: the update controller,
// the interruption test it is given, the status menu's update item and the
// about page's update row.
#include "main/Nimbrella.h"

#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/updates/NimboUpdates.h"
#include "platform/Platform.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

NimboUpdates &Nimbrella::updates()
{
    // Built on the first call and kept, so updates() also works before startUpdates(). The
    // framework is only borrowed from m_platform and must stay valid while the controller uses it.
    if (!m_updates) {
        // The controller keeps this test. Once this object is gone the weak pointer is null and
        // the answer is false, so updates hold back.
        QPointer<Nimbrella> self(this);
        m_updates = std::make_unique<NimboUpdates>(updateBundle(),
                                                   [self] { return self && self->canInterruptForUpdates(); },
                                                   &m_platform.updateFramework());
    }
    return *m_updates;
}

bool Nimbrella::canInterruptForUpdates() const
{
    // One failed condition is enough for a no: a locked screen gives false even in clear mode with
    // no covers and no meeting.
    return operationMode != OperationMode::meeting && covers.isEmpty() && mode == NimboMode::clear && !screenIsLocked
        && systemAwake && playerSessionActive && playerDisplaysAwake && !restoreAuthenticationPending()
        && !positionEditor && !restoreButtonTransition;
}

void Nimbrella::startUpdates()
{
    NimboUpdates &controller = updates();
    QPointer<Nimbrella> self(this);
    // Set before start(), so that a change reported during the start already reaches the menu and
    // the settings row.
    controller.onChange = [self] {
        if (self)
            self->syncUpdatePresentation();
    };
    controller.start();
}

void Nimbrella::refreshUpdateInterruptionPolicy()
{
    // The controller goes first, because syncUpdatePresentation() reads its updater and
    // pendingRelaunch, which the refresh may have changed.
    updates().refreshInterruptionPolicy();
    syncUpdatePresentation();
}

void Nimbrella::syncUpdatePresentation()
{
    NimboUpdates &controller = updates();
    using Channel = NimboUpdates::Channel;
    // 1.
    std::optional<QString> status;
    switch (controller.channel) {
    case Channel::preview: status = L("安装新版本即可更新"); break;
    case Channel::appStore: status = L("更新由 App Store 管理"); break;
    case Channel::direct:
        if (!controller.isConfigured())
            status = L("更新源尚未配置");
        break;
    }
    // 2.
    bool canCheck = false;
    // While the user must not be interrupted, no channel may check. On the direct channel a held
    // relaunch enables the item whatever the framework says; with none held, a missing updater
    // gives false before canCheckForUpdates() is reached.
    if (controller.canInterrupt() && controller.channel != Channel::preview) {
        if (controller.channel == Channel::appStore || controller.pendingRelaunch)
            canCheck = true;
        else
            canCheck = controller.updater() && controller.updater()->canCheckForUpdates();
    }
    // 3. A greyed item says why.
    if (m_statusMenu) {
        m_statusMenu->setEnabled(m_statusMenu->items().updateMenuItem, canCheck);
        if (QAction *item = m_statusMenu->items().updateMenuItem)
            item->setToolTip(canCheck ? QString() : status.value_or(QString()));
    }
    // 4.
    if (!settingsOpened || !m_settings)
        return;
    std::optional<QString> buttonTitle;
    if (controller.channel == Channel::appStore)
        buttonTitle = L("打开 App Store");
    else if (controller.channel == Channel::direct)
        buttonTitle = L("检查更新…");
    NimbrellaSettings &window = *m_settings;
    window.updateStatus->setText(status.value_or(QString()));
    window.updateStatus->setHidden(!status);
    window.checkUpdateButton->setText(buttonTitle.value_or(QString()));
    window.checkUpdateButton->setHidden(!buttonTitle);
    window.checkUpdateButton->setEnabled(canCheck);
    UpdateFramework *updater = controller.updater();
    // A null updater, as before a successful start, both hides and unchecks the box.
    window.automaticUpdateCheckbox->setHidden(
        !(updater && updater->allowsAutomaticUpdates() && controller.canInstallWithoutAuthorization()));
    window.automaticUpdateCheckbox->setChecked(updater && updater->automaticallyDownloadsUpdates());
}

void Nimbrella::bindUpdateSettings(NimbrellaSettings &window)
{
    QPointer<Nimbrella> self(this);
    window.onCheckUpdate = [self] {
        if (self)
            self->checkForUpdates();
    };
    window.onAutomaticUpdateChange = [self](bool on) {
        if (!self)
            return;
        self->updates().setAutomaticallyDownloadsUpdates(on);
        // Reads the setting back from the framework, so the box shows what is in force and not
        // merely the click.
        self->syncUpdatePresentation();
    };
    // Fills the row at once, but only if settingsOpened and m_settings are already set; otherwise
    // the call ends after the menu.
    syncUpdatePresentation();
}

void Nimbrella::checkForUpdates()
{
    updates().checkForUpdates();
}

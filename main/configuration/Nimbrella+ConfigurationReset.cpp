// After settings were replaced wholesale (a profile applied, or the reset to
// initial settings) the controller brings its state, menus and windows in
// line with the settings store.
#include "main/Nimbrella.h"

#include "main/cards/NimboAgendaStore.h"
#include "main/displays/NimboBrightnessParts.h"
#include "main/modes/NimboWorkplaceStore.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/NimboReminderDeliveries.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/rest/NimboRestPower.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboEnum.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "main/system-schedules/NimboSystemScheduleError.h"
#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "platform/Clock.h"
#include "platform/LoginItem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QMainWindow>

void Nimbrella::reloadConfiguration(AppLanguage previousLanguage, bool activateSettings)
{
    // 1.
    applyReminderDeliveries(NimboReminderDeliveries::fromDefaults(defaults), false, false);
    // 2-5.
    loadGlobalLook();
    // 6. There is no Dock here: "showDockIcon" changes nothing to apply.
    // 7.
    refreshHotKeys();
    // 8. A new language needs a new window, and dates and numbers in it;
    // the style pane goes with the old window.
    const bool languageChanged = AppLanguage::current() != previousLanguage;
    if (languageChanged)
        AppLanguage::applyDisplayLocale();
    if (languageChanged && m_settings) {
        m_settings->window()->close();
        displayStyleSettingsPane.clear();
        m_settings.reset();
        settings();
    }
    // 9.
    installStatusMenu();
    installApplicationMenu();
    syncModeRulesSettings();
    refreshIdleMode(true);
    // 10.
    if (activateSettings || (m_settings && m_settings->window()->isVisible()))
        openSettings(SettingsPage::configuration, activateSettings);
}

void Nimbrella::resetConfiguration()
{
    // 1.
    if (!canReplaceConfiguration()) {
        refuseConfigurationChange();
        return;
    }
    if (m_settings)
        m_settings->setConfigurationNotice(std::nullopt);
    // 2.
    if (brightnessSceneRunning()) {
        showConfigurationError(QStringLiteral("无法恢复初始设置"), L("正在处理亮度场景…"));
        return;
    }
    // 4.
    if (!defaults.boolValue(QStringLiteral("verifyRestore"))) {
        finishResetConfiguration(true);
        return;
    }
    // 3. Turning verification off is what the reset does: the owner proves themselves first.
    QPointer<Nimbrella> self(this);
    if (restorePINLength()) {
        verifyRestoreSetting(L("关闭恢复验证原因"), nullptr, [self](bool verified) {
            if (self && verified)
                self->finishResetConfiguration(true);
        });
        return;
    }
    auto focusReturn = std::make_shared<std::optional<QUuid>>();
    requestSystemRestoreSetting(
        L("关闭恢复验证原因"),
        [self, focusReturn] {
            if (self)
                *focusReturn = self->settings().beginPermissionFocusReturn(false);
        },
        [self, focusReturn](bool verified) {
            if (!self)
                return;
            bool activateSettings = false;
            if (*focusReturn)
                activateSettings = self->settings().finishPermissionFocusReturn(**focusReturn, self->canOpenSettings());
            if (verified)
                self->finishResetConfiguration(activateSettings);
        });
}

void Nimbrella::finishResetConfiguration(bool activateSettings)
{
    // 1.
    if (mode != NimboMode::clear || !covers.isEmpty())
        return;
    // 2.
    if (brightnessSceneRunning()) {
        showConfigurationError(QStringLiteral("无法恢复初始设置"), L("正在处理亮度场景…"));
        return;
    }
    // 4 comes before 3: it is the step that can be refused, and a refusal must
    // leave the schedules running.
    // 4. Start at login is a setting like the others: its autostart entry goes.
    LoginItem &loginItem = m_platform.loginItem();
    if (const LoginItem::Status login = loginItem.status();
        login == LoginItem::Status::enabled || login == LoginItem::Status::requiresApproval) {
        QString error;
        if (!loginItem.setEnabled(false, &error)) {
            qInfo("The login item could not be removed: %s", qPrintable(error));
            showConfigurationError(QStringLiteral("无法恢复初始设置"), std::nullopt);
            return;
        }
    }
    // 3. The system schedules pause; their rules stay.
    try {
        systemSchedules().resetExecutionPreferences();
    } catch (const NimboSystemFailure &error) {
        reportSystemScheduleError(error);
        showConfigurationError(QStringLiteral("无法恢复初始设置"), std::nullopt);
        return;
    }
    // 5.
    const AppLanguage previousLanguage = AppLanguage::current();
    // 6.
    if (operationMode != OperationMode::daily || activeRestScene)
        changeOperationMode(OperationMode::daily, std::nullopt);
    // 7.
    healthReminders().reset();
    // 8.
    const std::optional<NimboMediaAsset> media = nimboAppearance.mediaAsset;
    // 9.
    if (restorePINLength())
        removeRestorePIN();
    // 10. Only an ambient sound: a rest sound belongs to the rest.
    if (playingAmbientSelection)
        restSounds().stopAll(0.4);
    // 11. The profile list and the folder connection stay.
    NimboConfiguration::resetPreferences(defaults);
    // The clock a first start has: without it a new style starts with the
    // clock and date off.
    defaults.setValue(QStringLiteral("nimboOverlayClock"),
                      NimboDisplayStyleLibrary::starterStyle(NimboStyle::frosted).clock.saved());
    // 12.
    m_idleModePreferences = NimboIdleModePreferences();
    refreshIdleMode(true);
    // 13.
    applyKeepAwakeMode(NimboRestPowerMode::system, false);
    // 14.
    m_workplaceRecallTimer.reset();
    workplaceRecallPending = false;
    recognizedWorkplaceFingerprint.reset();
    workplaceStore().reset();
    scheduleModeRules();
    syncWorkplaceSettings();
    // 15.
    if (m_brightness && m_brightness->menu)
        m_brightness->menu->scenes().resetSavedScenes();
    // 16.
    displayStyles().reset();
    displayStyles().removeMediaIfUnused(media);
    // 17.
    NimboProtectedRestOptions::standard().save(defaults);
    // 18.
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    restSchedule().load();
    restSchedule().reschedule(now);
    // 19.
    const NimboRestPowerPreferences power = NimboRestPowerPreferences::fromDefaults(defaults);
    if (!(power == restPower().preferences()))
        restPower().apply(power);
    // 20.
    refreshPresentationProtection(isMirroring());
    // 21.
    configureAutomation(false, false);
    // 22.
    agenda().reloadPreferences();
    // 23.
    reloadConfiguration(previousLanguage, activateSettings);
    // 24.
    if (m_settings && m_settings->systemSchedulePage())
        QMetaObject::invokeMethod(m_settings->systemSchedulePage(), "reload", Q_ARG(bool, false));
    // 25.
    armSystemActionTimer(now);
    if (refreshSystemSchedules)
        refreshSystemSchedules();
}

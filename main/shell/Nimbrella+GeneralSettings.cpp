// What the controller does with the edits of the settings window's general
// and about pages, and the diagnostics report it hands the about page.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminderScheduler.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/style-editor/NimboDisplayStyleSettings.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/shell/AppLanguage.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/updates/NimboApplicationBundle.h"
#include "platform/DisplaySystem.h"
#include "platform/KeyboardGuard.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QMainWindow>

// Connects the settings window's general and about pages to the controller. bindGeneralSettings
// loads stored values into the window and installs callbacks; these hold the controller through a
// QPointer and do nothing useful once it is gone. Edits go to the defaults or a controller setter,
// and the menu or the window is then refreshed from the result. A language change takes a longer
// path: rebuildForLanguage discards the window and calls openSettings, which runs the binding
// again on a new one. makeDiagnosticReport collects the live state and leaves the formatting to
// NimboDiagnostics.
void Nimbrella::bindGeneralSettings(NimbrellaSettings &window)
{
    QPointer<Nimbrella> self(this);
    // Launch at login.
    window.loginItem = &m_platform.loginItem();
    window.refreshLoginItem();

    // The menu-bar icon.
    const QByteArray custom = defaults.dataValue(QStringLiteral("customMenuIcon"));
    // An empty stored value means there is no custom image, which the window expects as an unset
    // optional.
    window.customIcon = custom.isEmpty() ? std::nullopt : std::optional<QByteArray>(custom);
    window.refreshIcons(MenuIcon::fromRawValue(defaults.stringValue(QStringLiteral("menuIcon"))).value_or(MenuIcon::nightMist));
    window.onIconChange = [self](const MenuIcon &icon, const std::optional<QByteArray> &data) {
        if (!self)
            return;
        self->defaults.setValue(QStringLiteral("menuIcon"), icon.rawValue());
        // Without new data the stored image stays as it is, so switching to another icon does not
        // erase it.
        if (data)
            self->defaults.setValue(QStringLiteral("customMenuIcon"), *data);
        self->refreshMenu();
    };

    // The interface language: compared with and written to the one store.
    window.onLanguageChange = [self](AppLanguage language) {
        if (!self)
            return;
        // A missing or unknown stored value counts as System, so choosing System on a fresh store
        // returns below without a rebuild.
        const AppLanguage stored =
            AppLanguage::fromRawValue(self->defaults.stringValue(QStringLiteral("appLanguage"))).value_or(AppLanguage::System);
        if (stored == language)
            return;
        self->defaults.setValue(QStringLiteral("appLanguage"), language.rawValue());
        // Queued because rebuildForLanguage destroys the settings window, and with it the callback
        // that is running now. The rebuild has to wait until this call has returned to the event
        // loop.
        QMetaObject::invokeMethod(self, [self] {
            if (self)
                self->rebuildForLanguage();
        }, Qt::QueuedConnection);
    };

    // Right click on the menu-bar icon.
    window.rightClickToggle->setChecked(defaults.boolValue(QStringLiteral("rightClickTogglesNimbo")));
    window.onRightClickChange = [self](bool on) {
        if (!self)
            return;
        self->defaults.setValue(QStringLiteral("rightClickTogglesNimbo"), on);
        self->refreshMenu();
    };

    // Rest interaction.
    window.onMouseThroughChange = [self](bool allowed) {
        if (!self)
            return;
        self->setMouseThrough(allowed);
        self->syncGeneralCoverOptions();
    };
    // openSettings has already set settingsOpened and created the window by this point, so this
    // first sync passes its guard.
    syncGeneralCoverOptions();

    // Which displays a rest covers.
    window.onDisplaySelectionChange = [self] {
        if (self)
            self->refreshMenu();
    };
    window.onWorkDisplayModeChange = [self](bool enabled, const std::optional<QString> &display) {
        if (!self)
            return;
        self->setWorkDisplayMode(enabled, display);
        // A refused change shows the stored state again.
        self->syncDisplayScopeSettings();
    };
    window.onDisplayScope = [self](const QMap<QString, int> &participation, bool editable,
                                   const std::optional<QString> &hint, const std::optional<QString> &focusing) {
        if (!self || !self->displayStyleSettingsPane)
            return;
        using Participation = NimboDisplayStyleSettings::DisplayParticipation;
        // The plain numbers are translated here: 0 is included, 2 is work and any other value is
        // excluded. A map of A=0, B=2, C=1 shows A included, B as work and C excluded.
        QMap<QString, Participation> shown;
        for (auto it = participation.cbegin(); it != participation.cend(); ++it)
            shown.insert(it.key(), it.value() == 0 ? Participation::included
                                   : it.value() == 2 ? Participation::work : Participation::excluded);
        self->displayStyleSettingsPane->syncDisplayScope(shown, editable, hint, focusing);
    };

    // Local automation and its connection test.
    window.onAutomationConnectionTest = [self](NimboAutomationClient client) -> std::optional<QString> {
        // The caller gets the same empty result when automation is not running and when no test
        // could be started.
        if (!self || !self->automationRunning)
            return std::nullopt;
        const auto test = self->automationFrontEnd().startConnectionTest(client);
        return test ? std::optional<QString>(test->code) : std::nullopt;
    };
    window.syncAutomation(automationRunning, automationStartFailed);

    // The about page's report.
    window.makeDiagnosticReport = [self]() -> std::optional<QString> {
        // A vanished controller gives an empty text, not an unset optional.
        return self ? self->makeDiagnosticReport() : std::optional<QString>(QString());
    };
}

void Nimbrella::syncGeneralCoverOptions()
{
    // Reads m_settings directly, since settings() would create a window merely to update it.
    if (settingsOpened && m_settings)
        m_settings->syncNimboOptions(defaults.boolValue(QStringLiteral("allowsMouseThrough")),
                                     nimboAppearance.mediaAsset.has_value());
}

void Nimbrella::rebuildForLanguage()
{
    // 1 - 3. Every text is built again in the new language, dates and
    // numbers with it.
    AppLanguage::applyDisplayLocale();
    displayStyles().followInterfaceLanguage();
    if (m_settings)
        m_settings->window()->close();
    // Cleared along with the window, so that onDisplayScope finds no pane and returns until a new
    // one is in place.
    displayStyleSettingsPane = nullptr;
    m_settings.reset();
    // 4.
    installStatusMenu();
    // Must come before openSettings, which adds this menu's actions to the new window; otherwise
    // the window would receive the actions from before the rebuild.
    installApplicationMenu();
    // 5, 6.
    openSettings(SettingsPage::current, true);
    // openSettings returns early when settings may not be opened, and m_settings then stays null
    // after the reset above.
    if (m_settings)
        m_settings->returnToLanguagePicker();
}

std::optional<QString> Nimbrella::makeDiagnosticReport()
{
    NimboDiagnostics::Snapshot snapshot;
    snapshot.displayCount = std::min<int>(int(m_platform.displays().displays().size()), 100);
    // The first match wins: an active scene is reported as custom even if the operation mode is
    // black screen or meeting. With no match the snapshot keeps its default mode.
    if (activeRestScene)
        snapshot.mode = NimboDiagnostics::Mode::custom;
    else if (operationMode == OperationMode::blackScreen)
        snapshot.mode = NimboDiagnostics::Mode::blackScreen;
    else if (operationMode == OperationMode::meeting)
        snapshot.mode = NimboDiagnostics::Mode::meeting;
    snapshot.isResting = restDisplaySession.has_value();
    snapshot.isPreviewing = mode == NimboMode::preview;
    snapshot.restoreVerificationEnabled = defaults.boolValue(QStringLiteral("verifyRestore"));
    // What the keyboard protection needs of the desktop stands in for the
    // accessibility permission.
    KeyboardGuard *guard = m_platform.keyboardGuard();
    // A desktop without a keyboard guard is recorded as false, so the key still appears in the
    // report.
    snapshot.accessibilityGranted = guard && guard->isAvailable();
    snapshot.notificationsGranted = healthReminders().notificationsGranted();
    // Three separate holders can keep the machine awake, and one of them is enough. Rest power is
    // not among them and has its own field below.
    snapshot.keepAwakeActive = keepAwake().assertedMode().has_value() || customModePowerAssertion.has_value()
        || blackScreenPowerAssertion.has_value();
    snapshot.restPowerActive = restPower().assertedMode().has_value();
    return NimboDiagnostics::shared().reportText(snapshot, NimboApplicationBundle::buildInformation());
}

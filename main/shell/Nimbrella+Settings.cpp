// Opening the settings window: binds the window's callbacks to the
// controller, pushes the current state into it and chooses the page.
#include "main/Nimbrella.h"

#include "main/cards/NimboAgendaStore.h"
#include "main/settings/DisplaySettingsArtwork.h"
#include "main/settings/NimboAgendaSourcesPage.h"
#include "main/settings/NimboHealthPage.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/style-editor/NimboOnboarding.h"
#include "platform/ActiveWindow.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/PowerSource.h"
#include "platform/UserDefaults.h"
#include "platform/WindowActivation.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>

namespace {

// The program behind a window the desktop made active: this process when
// the window is one of ours, else its class name and executable.
NimbrellaSettings::RunningApplication runningApplication(const ActiveWindow::Window &window)
{
    NimbrellaSettings::RunningApplication application;
    bool own = window.pid == QCoreApplication::applicationPid();
    if (Platform::isWaylandSession()) {
        // No process is named there, and the window's number is the
        // compositor's listing, not one of Qt's: ours carry our app id.
        QString appId = QGuiApplication::desktopFileName();
        if (appId.endsWith(QLatin1String(".desktop")))
            appId.chop(8);
        own = own || (!appId.isEmpty() && window.className == appId);
    } else {
        const QWindowList windows = QGuiApplication::allWindows();
        own = own || std::any_of(windows.cbegin(), windows.cend(), [&window](const QWindow *w) {
            return w->handle() && w->winId() == window.id;
        });
    }
    application.isCurrentProcess = own;
    application.bundleIdentifier = window.className;
    if (window.pid > 0)
        application.bundlePath = QFileInfo(QStringLiteral("/proc/%1/exe").arg(window.pid)).symLinkTarget();
    return application;
}

// A permission step's return to the settings window gives way when the
// user brings another program to the front meanwhile.
void followActiveWindow(NimbrellaSettings &settings, ActiveWindow *active)
{
    if (!active)
        return;
    QPointer<ActiveWindow> watched(active);
    settings.frontmostApplication = [watched]() -> std::optional<NimbrellaSettings::RunningApplication> {
        const std::optional<ActiveWindow::Window> window = watched ? watched->current() : std::nullopt;
        return window ? std::optional(runningApplication(*window)) : std::nullopt;
    };
    QObject::connect(active, &ActiveWindow::changed, &settings, [watched, &settings] {
        if (!watched || !settings.permissionFocusRequest())
            return;
        if (const std::optional<ActiveWindow::Window> window = watched->current())
            settings.permissionFocusApplicationActivated(runningApplication(*window));
    });
}

} // namespace

NimbrellaSettings &Nimbrella::settings()
{
    if (!m_settings) {
        m_settings = std::make_unique<NimbrellaSettings>(m_platform.clock(), m_platform.displays(), defaults);
        DisplaySettingsArtwork::setPowerSourceReader([source = QPointer<PowerSource>(&m_platform.powerSource())] {
            return source ? DisplaySettingsArtwork::powerSourceTypes(source->read()) : DisplaySettingsArtwork::PowerSourceTypes();
        });
        // The Modes page of a new window starts empty, whatever the old one showed.
        modeSettingsState.reset();
        m_healthPage = new NimboHealthPage(*m_settings, m_platform.clock());
        m_agendaSourcesPage = new NimboAgendaSourcesPage(*m_settings, agenda().preferences());
        buildAppearanceSettings(*m_settings);
        QPointer<Nimbrella> self(this);
        m_settings->displays = &m_platform.displays();
        m_settings->coveredScreens = [self] { return self ? self->coveredScreens() : QList<QScreen *>(); };
        followActiveWindow(*m_settings, m_platform.activeWindow());
    }
    return *m_settings;
}

QList<QScreen *> Nimbrella::workScreensForSettings() const
{
    QList<QScreen *> screens;
    for (const DisplayInfo &display : m_platform.displays().displays()) {
        if (covers.contains(display.id))
            continue;
        if (QScreen *screen = DisplaySystem::screenFor(display); screen && !screens.contains(screen))
            screens << screen;
    }
    return screens;
}

QList<QScreen *> Nimbrella::coveredScreens() const
{
    QList<QScreen *> covered;
    const QList<QScreen *> work = workScreensForSettings();
    for (QScreen *screen : QGuiApplication::screens())
        if (!work.contains(screen))
            covered << screen;
    return covered;
}

void Nimbrella::openSettings(SettingsPage page, bool activateWindow, const std::optional<QString> &launchToken)
{
    // 1.
    if (!canOpenSettings())
        return;
    // 2. The quick setup gives way to the settings window.
    if (onboarding && onboarding->window())
        onboarding->window()->close();
    // 3.
    settingsOpened = true;
    NimbrellaSettings &window = settings();
    QPointer<Nimbrella> self(this);
    // 4, 5. The setup guide comes with onboarding.
    window.onRunSetupGuide = [self] { if (self) self->presentOnboarding(); };
    window.syncSetupGuideAvailability(mode == NimboMode::clear && covers.isEmpty() && canOpenSettings());
    // 6.
    if (!covers.isEmpty())
        window.moveToWorkScreen(workScreensForSettings());
    // 14. The automation section of the general page comes with its page.
    window.onAutomationChange = [self](bool enabled) {
        if (self)
            self->configureAutomation(enabled, true);
    };
    // 8, 24. The menu-bar and Dock icons.
    window.onMenuBarVisibilityChange = [self](bool shown) {
        if (self)
            self->setMenuBarIconVisibility(shown);
    };
    window.onDockIconChange = [self](bool shown) {
        if (!self)
            return;
        self->defaults.setValue(QStringLiteral("showDockIcon"), shown);
        self->syncMenuBarSettings();
    };
    syncMenuBarSettings();
    // 7-13. Restore verification, keyboard and presentation protection.
    bindRestoreProtectionSettings(window);
    // 15. The agenda's content sources.
    bindAgendaSettings(window);
    // 17. Reminder delivery and backdrop.
    bindReminderDeliverySettings(window);
    bindHealthReminderEditing(window);
    bindHealthPageSettings(window);
    window.onRestReminderPositionChange = [self](NimboRestReminderPosition position) {
        if (self)
            self->setRestReminderPosition(position);
    };
    window.onRestReminderDisplayTargetChange = [self](const NimboRestReminderDisplayTarget &target) {
        if (self)
            self->setRestReminderDisplayTarget(target);
    };
    syncRestReminderDisplays();
    bindNimboPlayerSettings(window);
    bindRestSchedulePage(window);
    bindSystemSchedulePage(window);
    bindModeRulesPage(window);
    installDisplayStyleSettings(window);
    bindAppearanceSettings(window);
    // Keep-awake, rest power and the battery card.
    bindRestPowerSettings(window);
    bindShortcutSettings(window);
    bindUpdateSettings(window);
    // 16.
    bindConfigurationSettings(window);
    refreshConfigurationProfiles();
    updateConfigurationFolderMonitoring(window.isShowingConfigurationSettings());
    bindGeneralSettings(window);
    syncModeSettings();
    // The application menu's shortcuts (settings, quit, editing) work in the window.
    if (m_applicationMenu)
        for (QAction *menu : m_applicationMenu->actions())
            if (menu->menu())
                window.window()->addActions(menu->menu()->actions());
    // 22.
    window.stopRecording();
    // 26. Pages whose panes are not built yet keep the current page.
    switch (page) {
    case SettingsPage::restSchedule:
        window.selectRestSchedule();
        break;
    case SettingsPage::restPower:
        window.selectRestPower();
        break;
    case SettingsPage::health:
        window.openHealthPane();
        break;
    case SettingsPage::agenda:
        window.showContentSources();
        break;
    case SettingsPage::modes:
        window.selectModes();
        break;
    case SettingsPage::clock:
        window.stopRecording();
        window.selectClock();
        break;
    case SettingsPage::text:
        window.stopRecording();
        window.selectText();
        break;
    case SettingsPage::appearance:
        window.refreshDisplays();
        window.selectAppearance();
        break;
    case SettingsPage::configuration:
        window.openConfigurationPane();
        break;
    case SettingsPage::current:
        if (!window.visiblePage() || window.visiblePage() == window.generalPage) {
            window.refreshDisplays();
            window.refreshRightClickDisplays();
            window.selectGeneral();
        } else
            window.refreshShortcutSettings();
        break;
    default:
        break;
    }
    // 27, 30.
    if (activateWindow && launchToken)
        WindowActivation::showActive(window.window(), *launchToken);
    else if (activateWindow)
        WindowActivation::showRequested(window.window());
}

void Nimbrella::showModeSettings() { openSettings(SettingsPage::modes, true); }
void Nimbrella::showRestPowerSettings() { openSettings(SettingsPage::restPower, true); }

// The rest-schedule page hosts three sections; the opener needs no cover at all.
static void openScheduleSection(Nimbrella &controller, NimbrellaSettings::ScheduleSection section)
{
    if (controller.mode != Nimbrella::NimboMode::clear || !controller.covers.isEmpty() || !controller.canOpenSettings())
        return;
    controller.settings().scheduleSection = section;
    controller.settings().selectRestSchedule();
    controller.openSettings(Nimbrella::SettingsPage::restSchedule, true);
}

void Nimbrella::showRestScheduleSettings() { openScheduleSection(*this, NimbrellaSettings::ScheduleSection::rest); }
void Nimbrella::showSystemScheduleSettings() { openScheduleSection(*this, NimbrellaSettings::ScheduleSection::system); }
void Nimbrella::showModeRules() { openScheduleSection(*this, NimbrellaSettings::ScheduleSection::modeRules); }

#include "platform/Platform.h"

#include "platform/fake/FakeDisplayHardware.h"
#include "platform/fake/FakePlayerTransport.h"
#include "platform/linux/MprisPlayerTransport.h"
#include "platform/linux/DrmI2CBus.h"
#include "platform/linux/SysfsBacklight.h"
#include "platform/linux/XRandRDisplayHardware.h"

#include "platform/AgendaSource.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/FileSecretStore.h"
#include "platform/KeyboardGuard.h"
#include "platform/HotKeys.h"
#include "platform/ActiveWindow.h"
#include "platform/OwnerAuthentication.h"
#include "platform/PowerAssertions.h"
#include "platform/PowerSource.h"
#include "platform/DesktopAccessibility.h"
#include "platform/ScreenReaderStatus.h"
#include "platform/DisplaySystem.h"
#include "platform/GlobalEscapeMonitor.h"
#include "platform/ScreenDimmer.h"
#include "platform/SessionMonitor.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationInhibitor.h"
#include "platform/WindowEffects.h"
#include "platform/fake/FakeAgendaSource.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDesktopAccessibility.h"
#include "platform/fake/FakeScreenReaderStatus.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "platform/fake/FakeGlobalEscapeMonitor.h"
#include "platform/fake/FakeInputMonitor.h"
#include "platform/fake/FakeKeyboardGuard.h"
#include "platform/fake/FakeActiveWindow.h"
#include "platform/fake/FakeHotKeys.h"
#include "platform/fake/FakeNotificationCenter.h"
#include "platform/fake/FakeOwnerAuthentication.h"
#include "platform/fake/FakePowerAssertions.h"
#include "platform/fake/FakePowerSource.h"
#include "platform/fake/FakeSecretStore.h"
#include "platform/fake/FakeSessionMonitor.h"
#include "platform/fake/FakeTerminationInhibitor.h"
#include "platform/fake/FakeUpdateFramework.h"
#include "platform/fake/FakeWindowEffects.h"
#include "platform/linux/FreedesktopNotificationCenter.h"
#include "platform/linux/ICalendarAgendaSource.h"
#include "platform/linux/LibsecretSecretStore.h"
#include "platform/linux/LogindSessionMonitor.h"
#include "platform/linux/LogindTerminationInhibitor.h"
#include "platform/linux/LogindPowerAssertions.h"
#include "platform/linux/UPowerPowerSource.h"
#include "platform/linux/PamOwnerAuthentication.h"
#include "platform/linux/PortalDesktopAccessibility.h"
#include "platform/linux/AtSpiScreenReaderStatus.h"
#include "platform/linux/PortalGlobalShortcuts.h"
#include "platform/linux/PortalScreenshot.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "platform/linux/QScreenDisplaySystem.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/HttpsUpdateFramework.h"
#include "platform/linux/X11KeyboardGuard.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/X11HotKeys.h"
#include "platform/linux/X11WindowEffects.h"
#include "platform/linux/XInputEscapeMonitor.h"
#include "platform/linux/XScreenSaverInputMonitor.h"
#include "platform/linux/MutterIdleMonitor.h"
#include "platform/linux/LinuxSystemActions.h"
#include "platform/fake/FakeSystemActions.h"
#include "platform/fake/FakeUserUnits.h"
#include "platform/fake/FakeDaemonRegistration.h"
#include "platform/fake/FakeWakeChannel.h"
#include "platform/linux/SocketWakeChannel.h"
#include "platform/linux/SystemdDaemonRegistration.h"
#include "shared/NimboWakeServiceProtocol.h"
#include "platform/linux/SystemctlUserUnits.h"
#include "platform/linux/PosixScriptProcesses.h"
#include "platform/linux/wayland/ModalDialogPlacement.h"
#include "platform/linux/wayland/PlasmaActiveWindow.h"
#include "platform/linux/wayland/WaylandDisplayControls.h"
#include "platform/linux/wayland/WaylandDisplaySystem.h"
#include "platform/linux/wayland/WaylandIdleMonitor.h"
#include "platform/linux/wayland/WaylandKeyboardGuard.h"
#include "platform/linux/wayland/WaylandScreenDimmer.h"
#include "platform/linux/wayland/WaylandWindowEffects.h"
#include "platform/linux/wayland/WlrActiveWindow.h"
#include "platform/linux/wayland/WlrDisplayModes.h"
#include "platform/linux/wayland/WlrGammaControl.h"

#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>

#include <unistd.h>

namespace {

// wlroots compositors name it to any program, KWin to the installed one (its
// desktop entry asks); GNOME to none.
std::unique_ptr<ActiveWindow> waylandActiveWindow()
{
    if (std::unique_ptr<ActiveWindow> active = WlrActiveWindow::offered())
        return active;
    return PlasmaActiveWindow::offered();
}

} // namespace

Platform::Platform()
    : m_i2c(std::make_unique<FakeI2CBus>()), m_backlight(std::make_unique<FakeBacklight>()),
      m_gamma(std::make_unique<FakeGammaControl>()), m_displayModes(std::make_unique<FakeDisplayModes>()),
      m_powerSource(std::make_unique<FakePowerSource>()), m_powerAssertions(std::make_unique<FakePowerAssertions>()),
      m_scriptProcesses(std::make_unique<PosixScriptProcesses>()),
      m_playerTransport(std::make_unique<FakePlayerTransport>()),
      m_updateFramework(std::make_unique<HttpsUpdateFramework>()),
      m_systemActions(std::make_unique<FakeSystemActions>()),
      m_userUnits(std::make_unique<FakeUserUnits>(SystemctlUserUnits().unitFolder())),
      m_daemonRegistration(FakeDaemonRegistration::notEnabled()),
      m_wakeChannel(std::make_unique<FakeWakeChannel>()),
      // Only the user's own configuration folder: the same on every platform.
      m_loginItem(std::make_unique<XdgAutostartLoginItem>(XdgAutostartLoginItem::forCurrentUser()))
{
}

Platform::~Platform() = default;

QString Platform::secretsFolder()
{
    return AppPaths::applicationSupport() + QStringLiteral("/secrets");
}

std::unique_ptr<Platform> Platform::create()
{
    if (qEnvironmentVariable("NIMBRELLA_PLATFORM") == QLatin1String("fake"))
        return createFake();
    return createLinux();
}

bool Platform::isWaylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::unique_ptr<Platform> Platform::createLinux()
{
    std::unique_ptr<Platform> p(new Platform);
    p->m_clock = std::make_unique<SystemClock>();
    X11KeyboardGuard *x11KeyboardGuard = nullptr;
    if (isWaylandSession()) {
        p->m_displays = std::make_unique<WaylandDisplaySystem>();
        p->m_screenshotPortal = std::make_unique<PortalScreenshot>(QDBusConnection::sessionBus());
        // GNOME offers no idle protocol but its own service on the session bus.
        if (WaylandIdleMonitor::isOffered())
            p->m_input = std::make_unique<WaylandIdleMonitor>(*p->m_clock);
        else
            p->m_input = std::make_unique<MutterIdleMonitor>(*p->m_clock, QDBusConnection::sessionBus());
        p->m_windowEffects = std::make_unique<WaylandWindowEffects>();
        p->m_keyboardGuard = std::make_unique<WaylandKeyboardGuard>();
        ModalDialogPlacement::install();
        // No program may grab keys here; some desktops (KDE) bind them for us.
        if (PortalGlobalShortcuts::isOffered(QDBusConnection::sessionBus()))
            p->m_hotKeys = std::make_unique<PortalGlobalShortcuts>(QDBusConnection::sessionBus());
        p->m_activeWindow = waylandActiveWindow();
    } else {
        p->m_displays = std::make_unique<QScreenDisplaySystem>();
        p->m_input = std::make_unique<XScreenSaverInputMonitor>();
        p->m_windowEffects = std::make_unique<X11WindowEffects>();
        auto keyboardGuard = std::make_unique<X11KeyboardGuard>();
        x11KeyboardGuard = keyboardGuard.get();
        p->m_keyboardGuard = std::move(keyboardGuard);
        // Other plugins (offscreen, vnc...) have no X server to grab keys on.
        if (X11Connection::display())
            p->m_hotKeys = std::make_unique<X11HotKeys>();
        p->m_activeWindow = X11ActiveWindow::offered();
    }
    auto sessionMonitor = std::make_unique<LogindSessionMonitor>(QDBusConnection::systemBus());
    if (x11KeyboardGuard && X11Connection::display()) {
        X11ScreenLocker &locker = x11KeyboardGuard->screenLocker();
        LogindSessionMonitor *session = sessionMonitor.get();
        QObject::connect(&locker, &X11ScreenLocker::changed, session, [&locker, session, wasActive = false]() mutable {
            if (locker.isLocked())
                session->followScreenLocker(true);
            else if (wasActive && !locker.isActive())
                session->followScreenLocker(false);
            wasActive = locker.isActive();
        });
        locker.watch();
    }
    p->m_sessionMonitor = std::move(sessionMonitor);
    auto notifications = std::make_unique<FreedesktopNotificationCenter>(*p->m_clock);
    notifications->followSession(*p->m_sessionMonitor);
    p->m_notifications = std::move(notifications);
    p->m_terminationInhibitor = std::make_unique<LogindTerminationInhibitor>(QDBusConnection::systemBus());
    p->m_singleInstance = std::make_unique<SingleInstance>();
    // Without a Secret Service the same records live in owner-only files.
    if (LibsecretSecretStore::serviceAvailable())
        p->m_secretStore = std::make_unique<LibsecretSecretStore>();
    else
        p->m_secretStore = std::make_unique<FileSecretStore>(secretsFolder());
    p->m_ownerAuthentication = std::make_unique<PamOwnerAuthentication>();
    p->m_desktopAccessibility = std::make_unique<PortalDesktopAccessibility>(QDBusConnection::sessionBus());
    p->m_screenReader = std::make_unique<AtSpiScreenReaderStatus>(QDBusConnection::sessionBus());
    p->m_escapeMonitor = std::make_unique<XInputEscapeMonitor>();
    p->m_i2c = std::make_unique<DrmI2CBus>();
    p->m_backlight = std::make_unique<SysfsBacklight>();
    if (isWaylandSession()) {
        // Tables, modes and dimming only through what the compositor offers.
        p->m_gamma = std::make_unique<WlrGammaControl>();
        p->m_displayModes = std::make_unique<WlrDisplayModes>();
        p->m_screenDimmer = std::make_unique<WaylandScreenDimmer>();
        p->m_displayControls = WaylandDisplayControls::offered(QDBusConnection::sessionBus());
        qInfo("Wayland display controls offered: %s (%s)", qPrintable(p->m_displayControls.offeredText()),
              qPrintable(p->m_displayControls.means.join(QStringLiteral(", "))));
    } else {
        p->m_gamma = std::make_unique<XRandRGammaControl>();
        p->m_displayModes = std::make_unique<XRandRDisplayModes>();
    }
    p->m_powerSource = std::make_unique<UPowerPowerSource>(QDBusConnection::systemBus(), *p->m_clock);
    p->m_powerAssertions = std::make_unique<LogindPowerAssertions>(QDBusConnection::systemBus(),
                                                                   QDBusConnection::sessionBus(), *p->m_clock);
    p->m_agendaSource = std::make_unique<ICalendarAgendaSource>(ICalendarAgendaSource::standardRoots());
    p->m_playerTransport = std::make_unique<MprisPlayerTransport>(QDBusConnection::sessionBus(), *p->m_clock);
    p->m_systemActions = std::make_unique<LinuxSystemActions>();
    p->m_userUnits = std::make_unique<SystemctlUserUnits>();
    p->m_daemonRegistration = std::make_unique<SystemdDaemonRegistration>(QDBusConnection::systemBus());
    p->m_wakeChannel = std::make_unique<SocketWakeChannel>(NimboWakeServiceProtocol::socketPath(), 0);
    return p;
}

std::unique_ptr<Platform> Platform::createSelfCheck()
{
    if (qEnvironmentVariable("NIMBRELLA_PLATFORM") == QLatin1String("fake"))
        return createFake();
    std::unique_ptr<Platform> p(new Platform);
    p->m_clock = std::make_unique<SystemClock>();
    if (isWaylandSession()) {
        p->m_displays = std::make_unique<WaylandDisplaySystem>();
        p->m_windowEffects = std::make_unique<WaylandWindowEffects>();
        p->m_activeWindow = waylandActiveWindow();
        // Where the desktop binds keys for programs (KDE), the run's keys are
        // bound there, under a name of the run's own: a key the desktop does
        // not bind counts as missing, as it would for the program.
        if (PortalGlobalShortcuts::bindsKeys(QDBusConnection::sessionBus())) {
            auto keys = std::make_unique<PortalGlobalShortcuts>(QDBusConnection::sessionBus());
            keys->setSessionToken(QStringLiteral("NimbrellaSelfCheck"));
            keys->setLeavesNoBindings(true);
            p->m_hotKeys = std::move(keys);
        }
    } else {
        p->m_displays = std::make_unique<QScreenDisplaySystem>();
        p->m_windowEffects = std::make_unique<X11WindowEffects>();
        if (X11Connection::display())
            p->m_hotKeys = std::make_unique<X11HotKeys>();
        // Read only: the run compares the active window before and after.
        p->m_activeWindow = X11ActiveWindow::offered();
    }
    // Where no program may register keys (other Wayland desktops), the run's
    // shortcuts go through a simulated keyboard, as its power and players do.
    if (!p->m_hotKeys)
        p->m_hotKeys = std::make_unique<FakeHotKeys>();
    // What the run reads of the session stays still: no idle time, no lock,
    // no keyboard grab, no Escape watch on the user's desktop. Its single
    // instance lock is in the run's own runtime folder (AppPaths::isolate).
    p->useFakeSession();
    p->m_secretStore = std::make_unique<FakeSecretStore>();
    p->m_ownerAuthentication = std::make_unique<FakeOwnerAuthentication>();
    p->m_agendaSource = std::make_unique<FakeAgendaSource>();
    p->m_updateFramework = std::make_unique<FakeUpdateFramework>();
    // The base already holds fake monitors, panels, tables, modes, power,
    // players, system actions and service units.
    return p;
}

void Platform::useFakeSession()
{
    m_input = std::make_unique<FakeInputMonitor>();
    m_sessionMonitor = std::make_unique<FakeSessionMonitor>();
    auto notifications = std::make_unique<FakeNotificationCenter>(*m_clock);
    notifications->followSession(*m_sessionMonitor);
    m_notifications = std::move(notifications);
    m_terminationInhibitor = std::make_unique<FakeTerminationInhibitor>();
    m_singleInstance = std::make_unique<SingleInstance>();
    m_keyboardGuard = std::make_unique<FakeKeyboardGuard>();
    m_escapeMonitor = std::make_unique<FakeGlobalEscapeMonitor>();
    m_desktopAccessibility = std::make_unique<FakeDesktopAccessibility>();
    m_screenReader = std::make_unique<FakeScreenReaderStatus>();
}

// The fake platform keeps real time (a black-box run must make progress) but
// fake hardware. NIMBRELLA_FAKE_DISPLAYS lists display sizes, e.g. "1920x1080,1280x1024".
std::unique_ptr<Platform> Platform::createFake()
{
    std::unique_ptr<Platform> p(new Platform);
    p->m_fake = true;
    p->m_clock = std::make_unique<SystemClock>();
    auto displays = std::make_unique<FakeDisplaySystem>();
    QString sizes = qEnvironmentVariable("NIMBRELLA_FAKE_DISPLAYS");
    if (sizes.isEmpty())
        sizes = QStringLiteral("1920x1080");
    static const QRegularExpression size(QStringLiteral("^(\\d{2,5})x(\\d{2,5})$"));
    int n = 0, x = 0;
    for (const QString &part : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto m = size.match(part.trimmed());
        if (!m.hasMatch())
            continue;
        ++n;
        DisplayInfo info;
        info.name = n == 1 ? QStringLiteral("Built-in Display") : QStringLiteral("Display %1").arg(n);
        info.frame = QRect(QPoint(x, 0), QSize(m.captured(1).toInt(), m.captured(2).toInt()));
        info.builtIn = n == 1;
        info.connector = n == 1 ? QStringLiteral("eDP-1") : QStringLiteral("DP-%1").arg(n - 1);
        if (n > 1)
            info.edid = FakeDisplayHardware::edid(quint16(n));
        x = info.frame.right() + 1;
        displays->addDisplay(info);
    }
    const QList<DisplayInfo> fakeDisplays = displays->displays();
    p->m_displays = std::move(displays);
    p->useFakeSession();
    p->m_windowEffects = std::make_unique<FakeWindowEffects>();
    p->m_hotKeys = std::make_unique<FakeHotKeys>();
    p->m_activeWindow = std::make_unique<FakeActiveWindow>();
    // Secrets go to the fallback files of the run's own home; the owner's
    // password is NIMBRELLA_FAKE_OWNER_PASSWORD when set.
    p->m_secretStore = std::make_unique<FileSecretStore>(secretsFolder());
    auto owner = std::make_unique<FakeOwnerAuthentication>();
    if (qEnvironmentVariableIsSet("NIMBRELLA_FAKE_OWNER_PASSWORD"))
        owner->password = qgetenv("NIMBRELLA_FAKE_OWNER_PASSWORD");
    p->m_ownerAuthentication = std::move(owner);
    // External fake displays answer DDC/CI (each received request is logged
    // as hex to NIMBRELLA_FAKE_DDC_LOG when set); the built-in one has a backlight.
    p->m_i2c = FakeDisplayHardware::monitors(fakeDisplays, qEnvironmentVariable("NIMBRELLA_FAKE_DDC_LOG"));
    p->m_backlight = FakeDisplayHardware::panels(fakeDisplays);
    p->m_gamma = std::make_unique<FakeGammaControl>();
    p->m_displayModes = FakeDisplayHardware::modes(fakeDisplays);
    // NIMBRELLA_FAKE_POWER: "ac" (the default, no battery), "battery:NN",
    // "charging:NN", "plugged:NN" or "unavailable"; "upower:FOLDER" reads
    // UPower on the system bus, and power supplies in FOLDER in place of
    // sysfs (a test's own stand-ins).
    const QString power = qEnvironmentVariable("NIMBRELLA_FAKE_POWER");
    if (power.startsWith(QLatin1String("upower:"))) {
        p->m_powerSource = std::make_unique<UPowerPowerSource>(QDBusConnection::systemBus(), *p->m_clock, power.mid(7));
    } else {
        auto fake = std::make_unique<FakePowerSource>();
        if (!power.isEmpty())
            fake->setFromText(power);
        p->m_powerSource = std::move(fake);
    }
    // NIMBRELLA_FAKE_POWER_LOG names a file that always lists the held power assertions.
    if (qEnvironmentVariableIsSet("NIMBRELLA_FAKE_POWER_LOG"))
        static_cast<FakePowerAssertions &>(*p->m_powerAssertions).setHeldFile(qEnvironmentVariable("NIMBRELLA_FAKE_POWER_LOG"));
    // NIMBRELLA_FAKE_CALENDARS names a folder of calendar folders to read;
    // without it there are no calendars.
    const QString calendars = qEnvironmentVariable("NIMBRELLA_FAKE_CALENDARS");
    if (calendars.isEmpty())
        p->m_agendaSource = std::make_unique<FakeAgendaSource>();
    else
        p->m_agendaSource = std::make_unique<ICalendarAgendaSource>(QStringList{calendars});
    // The players are those on the session bus: a black-box run brings its
    // own private bus and test players.
    p->m_playerTransport = std::make_unique<MprisPlayerTransport>(QDBusConnection::sessionBus(), *p->m_clock);
    // NIMBRELLA_FAKE_UPDATE_FEED (with NIMBRELLA_FAKE_UPDATE_KEY) runs the real
    // update framework against a test's own feed, trusting the certificates
    // in NIMBRELLA_FAKE_UPDATE_CA; without it updates are simulated.
    if (qEnvironmentVariableIsSet("NIMBRELLA_FAKE_UPDATE_FEED")) {
        auto updates = std::make_unique<HttpsUpdateFramework>();
        QFile authority(qEnvironmentVariable("NIMBRELLA_FAKE_UPDATE_CA"));
        if (authority.open(QIODevice::ReadOnly))
            updates->extraCertificates = authority.readAll();
        p->m_updateFramework = std::move(updates);
    } else {
        p->m_updateFramework = std::make_unique<FakeUpdateFramework>();
    }
    // System actions are recorded, and listed in NIMBRELLA_FAKE_SYSTEM_ACTIONS when set.
    p->m_systemActions = std::make_unique<FakeSystemActions>();
    // The wake daemon is installed but its service not enabled, as after an
    // install without the package, unless NIMBRELLA_FAKE_WAKEMOND_SOCKET names
    // a test's own daemon: enabled then, and trusted when it runs as this user.
    if (qEnvironmentVariableIsSet("NIMBRELLA_FAKE_WAKEMOND_SOCKET")) {
        p->m_daemonRegistration = std::make_unique<FakeDaemonRegistration>();
        p->m_wakeChannel = std::make_unique<SocketWakeChannel>(qEnvironmentVariable("NIMBRELLA_FAKE_WAKEMOND_SOCKET"), ::getuid());
    }
    return p;
}

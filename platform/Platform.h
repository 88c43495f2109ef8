#pragma once

// Complete here: platforms subclassed in tests destroy them inline.
#include "platform/Backlight.h"
#include "platform/DisplayControls.h"
#include "platform/DisplayModes.h"
#include "platform/GammaControl.h"
#include "platform/I2CBus.h"
#include "platform/PlayerTransport.h"
#include "platform/PowerAssertions.h"
#include "platform/PowerSource.h"
#include "platform/ScreenDimmer.h"
#include "platform/ScreenshotPortal.h"
#include "platform/ScriptProcesses.h"
#include "platform/SystemActions.h"
#include "platform/UserUnits.h"
#include "platform/UpdateFramework.h"
#include "platform/DaemonRegistration.h"
#include "platform/WakeChannel.h"

#include <QString>

#include <memory>

class ActiveWindow;
class AgendaSource;
class Clock;
class DesktopAccessibility;
class DisplaySystem;
class GlobalEscapeMonitor;
class HotKeys;
class InputMonitor;
class KeyboardGuard;
class LoginItem;
class NotificationCenter;
class OwnerAuthentication;
class SecretStore;
class ScreenReaderStatus;
class SessionMonitor;
class SingleInstance;
class TerminationInhibitor;
class WindowEffects;

// Owns one implementation of each platform service. The application
// controller receives it at start-up; nothing in main/ reaches a Linux
// service except through it.
class Platform
{
public:
    virtual ~Platform();

    // The real services, or the fakes when NIMBRELLA_PLATFORM=fake (black-box
    // runs of the real executable). Needs the QGuiApplication to exist.
    static std::unique_ptr<Platform> create();
    static std::unique_ptr<Platform> createLinux();
    static std::unique_ptr<Platform> createFake();
    // The self-check's platform: the real displays, windows and hot keys of
    // the session (simulated hot keys where it offers none), fakes for every
    // device and store it must not touch (power, players, monitors, secrets,
    // notifications, system actions).
    static std::unique_ptr<Platform> createSelfCheck();

    bool isFake() const { return m_fake; }
    // Qt runs on a Wayland compositor (else X11, or offscreen in tests).
    static bool isWaylandSession();
    // Where secrets are kept when no Secret Service runs.
    static QString secretsFolder();

    Clock &clock() const { return *m_clock; }
    DisplaySystem &displays() const { return *m_displays; }
    NotificationCenter &notifications() const { return *m_notifications; }
    InputMonitor &input() const { return *m_input; }
    SessionMonitor &sessionMonitor() const { return *m_sessionMonitor; }
    TerminationInhibitor &terminationInhibitor() const { return *m_terminationInhibitor; }
    SingleInstance &singleInstance() const { return *m_singleInstance; }
    // None where a platform offers no window effects.
    WindowEffects *windowEffects() const { return m_windowEffects.get(); }
    SecretStore &secretStore() const { return *m_secretStore; }
    OwnerAuthentication &ownerAuthentication() const { return *m_ownerAuthentication; }
    // None where nothing reports the desktop's accessibility settings (all off then).
    DesktopAccessibility *desktopAccessibility() const { return m_desktopAccessibility.get(); }
    // None where no screen reader can run (none runs then).
    ScreenReaderStatus *screenReader() const { return m_screenReader.get(); }
    // None where no key can be watched outside the program's own windows.
    GlobalEscapeMonitor *escapeMonitor() const { return m_escapeMonitor.get(); }
    // None where a platform cannot hold the keyboard.
    KeyboardGuard *keyboardGuard() const { return m_keyboardGuard.get(); }
    // None where no global hot key can be registered (Wayland).
    HotKeys *hotKeys() const { return m_hotKeys.get(); }
    // None where the desktop does not say which window is active (GNOME on
    // Wayland, KWin to a copy not installed with its desktop entry, X11
    // without a window manager that names it).
    ActiveWindow *activeWindow() const { return m_activeWindow.get(); }

    // None where no calendars can be read.
    AgendaSource *agendaSource() const { return m_agendaSource.get(); }

    // Display hardware: DDC/CI adapters, panel backlights, transfer tables, modes.
    I2CBus &i2c() const { return *m_i2c; }
    Backlight &backlight() const { return *m_backlight; }
    GammaControl &gamma() const { return *m_gamma; }
    DisplayModes &displayModes() const { return *m_displayModes; }
    // None where ordinary windows dim screens (X11); else the session's own
    // way, which may be unavailable (GNOME on Wayland).
    ScreenDimmer *screenDimmer() const { return m_screenDimmer.get(); }
    // None where the program reads the displays itself (X11); on Wayland the
    // desktop's own screenshot, which the user chooses and agrees to.
    ScreenshotPortal *screenshotPortal() const { return m_screenshotPortal.get(); }
    // Which display controls the session offers at all.
    const DisplayControls &displayControls() const { return m_displayControls; }

    // Power: the batteries and mains, and holding the computer awake.
    PowerSource &powerSource() const { return *m_powerSource; }
    PowerAssertions &powerAssertions() const { return *m_powerAssertions; }
    // The user's own scripts (custom mode entry scripts) as child processes;
    // real processes on every platform, fake ones in unit tests.
    ScriptProcesses &scriptProcesses() const { return *m_scriptProcesses; }
    // The outside music players the player card shows and drives.
    PlayerTransport &playerTransport() const { return *m_playerTransport; }
    // The outside software-update framework; one that never starts where the
    // build has none.
    UpdateFramework &updateFramework() const { return *m_updateFramework; }
    // Wi-Fi, display sleep, lock, suspend and power off for scheduled actions.
    SystemActions &systemActions() const { return *m_systemActions; }
    // The user's service manager, where other programs' timed jobs live.
    UserUnits &userUnits() const { return *m_userUnits; }
    // The wake daemon: its system service and the way to it.
    DaemonRegistration &daemonRegistration() const { return *m_daemonRegistration; }
    WakeChannel &wakeChannel() const { return *m_wakeChannel; }
    // Starting the program when the user logs in.
    LoginItem &loginItem() const { return *m_loginItem; }

protected:
    // Out of line: only Platform.cpp needs the complete service types; without
    // display hardware until a subclass or factory sets some.
    Platform();
    // Fakes for what a black-box run must not read or hold of the user's
    // session: input and lock state, notifications, the shutdown inhibitor,
    // the keyboard, Escape, the accessibility settings and the screen reader. Needs m_clock.
    void useFakeSession();

    bool m_fake = false;
    std::unique_ptr<AgendaSource> m_agendaSource;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<DisplaySystem> m_displays;
    std::unique_ptr<ScreenshotPortal> m_screenshotPortal;
    std::unique_ptr<NotificationCenter> m_notifications;
    std::unique_ptr<InputMonitor> m_input;
    std::unique_ptr<SessionMonitor> m_sessionMonitor;
    std::unique_ptr<TerminationInhibitor> m_terminationInhibitor;
    std::unique_ptr<SingleInstance> m_singleInstance;
    std::unique_ptr<WindowEffects> m_windowEffects;
    std::unique_ptr<SecretStore> m_secretStore;
    std::unique_ptr<OwnerAuthentication> m_ownerAuthentication;
    std::unique_ptr<DesktopAccessibility> m_desktopAccessibility;
    std::unique_ptr<ScreenReaderStatus> m_screenReader;
    std::unique_ptr<GlobalEscapeMonitor> m_escapeMonitor;
    std::unique_ptr<I2CBus> m_i2c;
    std::unique_ptr<Backlight> m_backlight;
    std::unique_ptr<GammaControl> m_gamma;
    std::unique_ptr<DisplayModes> m_displayModes;
    std::unique_ptr<ScreenDimmer> m_screenDimmer;
    DisplayControls m_displayControls;
    std::unique_ptr<KeyboardGuard> m_keyboardGuard;
    std::unique_ptr<HotKeys> m_hotKeys;
    std::unique_ptr<ActiveWindow> m_activeWindow;
    std::unique_ptr<PowerSource> m_powerSource;
    std::unique_ptr<PowerAssertions> m_powerAssertions;
    std::unique_ptr<ScriptProcesses> m_scriptProcesses;
    std::unique_ptr<PlayerTransport> m_playerTransport;
    std::unique_ptr<UpdateFramework> m_updateFramework;
    std::unique_ptr<SystemActions> m_systemActions;
    std::unique_ptr<UserUnits> m_userUnits;
    std::unique_ptr<DaemonRegistration> m_daemonRegistration;
    std::unique_ptr<WakeChannel> m_wakeChannel;
    std::unique_ptr<LoginItem> m_loginItem;
};

#pragma once

#include "main/rest/NimboBattery.h"
#include "main/rest/NimboRestPower.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class Platform;
class PowerSource;
class SessionMonitor;
class UserDefaults;

// Holds the computer awake by one power assertion while its conditions
// allow it (a mode other than system, an active purpose, time left, the
// session awake and in front, and a power source that allows it). Every
// change of these conditions re-evaluates once; the status says why it holds
// or not. The application runs two: one for rests, one for keep-awake.
class NimboRestPowerController : public QObject
{
    Q_OBJECT
public:
    // What the controller reaches of the system.
    struct Environment {
        std::function<NimboRestPowerSource()> powerSource;
        // Seconds that keep counting while the computer sleeps.
        std::function<double()> now;
        std::function<std::optional<quint32>(NimboRestPowerMode mode, double timeoutSeconds)> createAssertion;
        std::function<void(quint32 id)> releaseAssertion;
        // Where the expiry timer comes from.
        Clock *clock = nullptr;
        // Announces power-source changes; none: only re-evaluations of other causes read it.
        PowerSource *powerNotifications = nullptr;
        // Sleep, session, lock and display changes; none: not observed.
        SessionMonitor *session = nullptr;
    };
    // The platform's power source, boot clock, assertions under `assertionName` and session.
    static Environment platformEnvironment(Platform &platform, const QString &assertionName);

    // `defaults` present: `apply` writes "restPowerPreferences" there.
    NimboRestPowerController(UserDefaults *defaults, const NimboRestPowerPreferences &initialPreferences,
                             bool keepsMacAwakeWhenLocked, Environment environment, QObject *parent = nullptr);
    ~NimboRestPowerController() override;

    const NimboRestPowerPreferences &preferences() const { return m_preferences; }
    const NimboRestPowerStatus &status() const { return m_status; }
    std::optional<NimboRestPowerMode> assertedMode() const;
    bool isActive() const { return m_sessionStartedAt.has_value(); }

    // Called after a re-evaluation that changed the status or followed new preferences.
    std::function<void()> onChange;

    void apply(const NimboRestPowerPreferences &preferences);
    void setActive(bool active);
    // Releases everything now (quit).
    void stop();

private:
    struct Assertion {
        quint32 id = 0;
        NimboRestPowerMode mode = NimboRestPowerMode::system;
        std::optional<double> deadline;
    };

    void reevaluate(bool preferencesChanged);
    void decide();
    void hold(NimboRestPowerMode mode, std::optional<double> deadline, double remaining);
    void release();
    void watchPower(bool on);
    void stopExpiryTimer();
    void armExpiryTimer(double deadline, double remaining);

    UserDefaults *m_defaults;
    bool m_keepsMacAwakeWhenLocked;
    Environment m_environment;
    QMetaObject::Connection m_powerWatch;
    std::unique_ptr<ClockTimer> m_expiryTimer;
    std::optional<double> m_expiryDeadline;
    std::optional<Assertion> m_assertion;
    std::optional<double> m_sessionStartedAt;
    bool m_systemAwake = true;
    bool m_sessionActive = true;
    bool m_screenUnlocked = true;
    bool m_displayAwake = true;
    NimboRestPowerPreferences m_preferences;
    NimboRestPowerStatus m_status;
};

/*
 * Decides whether a power assertion should be held during a session, and keeps the assertion,
 * status, power subscription and expiry timer in step with that decision. Preference changes,
 * session starts and ends, session monitor signals, power source changes and the timer all lead to
 * reevaluate(), which runs decide() and then reports a changed status. decide() works from the
 * stored flags, the session start and a fresh power reading, and ends in either release() or
 * hold(). The system is reached through the Environment, whose functions and pointers come from
 * the caller.
 */
#include "main/rest/NimboRestPowerController.h"

#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/PowerAssertions.h"
#include "platform/PowerSource.h"
#include "platform/SessionMonitor.h"
#include "platform/UserDefaults.h"

#include <cmath>

// The functions capture plain pointers into the platform, so the platform must outlive the
// controller, whose destructor still releases through them.
NimboRestPowerController::Environment NimboRestPowerController::platformEnvironment(Platform &platform,
                                                                                   const QString &assertionName)
{
    Environment environment;
    PowerSource *source = &platform.powerSource();
    PowerAssertions *assertions = &platform.powerAssertions();
    Clock *clock = &platform.clock();
    environment.powerSource = [source] { return NimboRestPowerSource::current(source->read()); };
    // Session start, deadline and time remaining all use this one clock; mixing in another would
    // make the subtraction meaningless.
    environment.now = [clock] { return clock->bootTime(); };
    environment.createAssertion = [assertions, assertionName](NimboRestPowerMode mode,
                                                              double timeout) -> std::optional<quint32> {
        // Following the system needs no assertion, so there is no id to return.
        if (mode == NimboRestPowerMode::system)
            return std::nullopt;
        return assertions->create(mode == NimboRestPowerMode::keepDisplayAwake
                                      ? PowerAssertions::Kind::preventIdleDisplaySleep
                                      : PowerAssertions::Kind::preventIdleSystemSleep,
                                  assertionName, timeout);
    };
    environment.releaseAssertion = [assertions](quint32 id) { assertions->release(id); };
    environment.clock = clock;
    environment.powerNotifications = source;
    environment.session = &platform.sessionMonitor();
    return environment;
}

// Without a defaults object the preferences work but are not saved. The initial ones are
// normalised here and not written back.
NimboRestPowerController::NimboRestPowerController(UserDefaults *defaults,
                                                   const NimboRestPowerPreferences &initialPreferences,
                                                   bool keepsMacAwakeWhenLocked, Environment environment,
                                                   QObject *parent)
    : QObject(parent), m_defaults(defaults), m_keepsMacAwakeWhenLocked(keepsMacAwakeWhenLocked),
      m_environment(std::move(environment)), m_preferences(initialPreferences.normalized())
{
    // No session has started yet, so a mode that holds something can only be waiting for the next
    // rest.
    m_status.kind = m_preferences.mode == NimboRestPowerMode::system ? NimboRestPowerStatus::system
                                                                      : NimboRestPowerStatus::nextRest;
    if (SessionMonitor *session = m_environment.session) {
        // The signals report only changes, so the current state has to be read once at the start.
        m_systemAwake = session->isSystemAwake();
        m_sessionActive = session->isSessionActive();
        m_screenUnlocked = !session->isScreenLocked();
        m_displayAwake = session->areDisplaysAwake();
        // Each signal sets one flag to a fixed value and decides again. The flags are members of
        // this object, which is also the connection's context, so no call arrives after they are
        // gone.
        const auto observe = [this, session](auto signal, bool *flag, bool value) {
            connect(session, signal, this, [this, flag, value] {
                *flag = value;
                reevaluate(false);
            });
        };
        observe(&SessionMonitor::systemWillSleep, &m_systemAwake, false);
        observe(&SessionMonitor::systemDidWake, &m_systemAwake, true);
        observe(&SessionMonitor::sessionResignedActive, &m_sessionActive, false);
        observe(&SessionMonitor::sessionBecameActive, &m_sessionActive, true);
        observe(&SessionMonitor::screenLocked, &m_screenUnlocked, false);
        observe(&SessionMonitor::screenUnlocked, &m_screenUnlocked, true);
        observe(&SessionMonitor::displaysDidSleep, &m_displayAwake, false);
        observe(&SessionMonitor::displaysDidWake, &m_displayAwake, true);
    }
}

NimboRestPowerController::~NimboRestPowerController()
{
    stop();
}

// Lets go of the timer, the subscription and the assertion, but leaves the session start and the
// status as they are; setActive(false) is what ends a session.
void NimboRestPowerController::stop()
{
    stopExpiryTimer();
    watchPower(false);
    release();
}

std::optional<NimboRestPowerMode> NimboRestPowerController::assertedMode() const
{
    return m_assertion ? std::optional<NimboRestPowerMode>(m_assertion->mode) : std::nullopt;
}

void NimboRestPowerController::apply(const NimboRestPowerPreferences &preferences)
{
    const NimboRestPowerPreferences normalized = preferences.normalized();
    // Equal preferences are neither saved nor announced as a change, but the surroundings are
    // still checked again.
    if (normalized == m_preferences) {
        reevaluate(false);
        return;
    }
    m_preferences = normalized;
    if (m_defaults) {
        const QByteArray data = m_preferences.encoded();
        // An empty encoding is not written, so it cannot replace the settings already stored.
        if (!data.isEmpty())
            m_defaults->setValue(NimboRestPowerPreferences::defaultsKey, data);
    }
    // Passing true calls onChange even when the status stays the same, since the settings
    // themselves differ.
    reevaluate(true);
}

void NimboRestPowerController::setActive(bool active)
{
    // The start time doubles as the active flag. Ignoring a repeated activation keeps the original
    // start, so the duration limit does not begin again.
    if (active == m_sessionStartedAt.has_value())
        return;
    if (active)
        m_sessionStartedAt = m_environment.now();
    else
        m_sessionStartedAt.reset();
    reevaluate(false);
}

void NimboRestPowerController::reevaluate(bool preferencesChanged)
{
    // The comparison ignores the mode unless the status is holding, so a leftover mode does not
    // cause a notification.
    const NimboRestPowerStatus before = m_status;
    decide();
    if ((preferencesChanged || !(m_status == before)) && onChange)
        onChange();
}

// The first reason that applies decides the status, so the order of the checks sets which one the
// user sees: limit, then session, then display, then power.
void NimboRestPowerController::decide()
{
    const NimboRestPowerMode mode = m_preferences.mode;
    // 1. Nothing to hold.
    if (mode == NimboRestPowerMode::system || !m_sessionStartedAt) {
        watchPower(false);
        stopExpiryTimer();
        m_status.kind = mode == NimboRestPowerMode::system ? NimboRestPowerStatus::system : NimboRestPowerStatus::nextRest;
        release();
        return;
    }
    // 2. The maximum duration.
    std::optional<double> deadline;
    double remaining = 0;
    if (m_preferences.maximumMinutes > 0) {
        // With a start at 1000 s and a limit of 30 minutes the deadline is 2800 s. At 2500 s, 300
        // s remain; at exactly 2800 s the limit is reached.
        deadline = *m_sessionStartedAt + m_preferences.maximumMinutes * 60.0;
        remaining = *deadline - m_environment.now();
        if (remaining <= 0) {
            // A power change cannot lift the limit, so the subscription and timer go. Only a new
            // session or different preferences can lead to holding again.
            watchPower(false);
            stopExpiryTimer();
            m_status.kind = NimboRestPowerStatus::limitReached;
            release();
            return;
        }
    }
    // 3. It may hold: watch the power source and the deadline.
    watchPower(true);
    // The timer runs even if a later check pauses the hold, so the status still moves to the limit
    // on time. Without a deadline, a timer left from earlier preferences is stopped.
    if (deadline)
        armExpiryTimer(*deadline, remaining);
    else
        stopExpiryTimer();
    // 4.
    NimboRestPowerMode effective = mode;
    // While the screen is locked or the displays sleep, a display hold is lowered to one for the
    // computer alone. This also keeps the display check below from stopping it.
    if (m_keepsMacAwakeWhenLocked && (!m_screenUnlocked || !m_displayAwake))
        effective = NimboRestPowerMode::keepMacAwake;
    // 5, 6.
    const auto stopWith = [this](NimboRestPowerStatus::Kind kind) {
        m_status.kind = kind;
        release();
    };
    // A sleeping system or inactive session stops the hold in every case; a locked screen does so
    // only when holding through a lock is not enabled.
    if (!m_systemAwake || !m_sessionActive || (!m_screenUnlocked && !m_keepsMacAwakeWhenLocked))
        return stopWith(NimboRestPowerStatus::restingSessionUnavailable);
    if (effective == NimboRestPowerMode::keepDisplayAwake && !m_displayAwake)
        return stopWith(NimboRestPowerStatus::displaySleeping);
    // 7.
    const NimboRestPowerSource source = m_environment.powerSource();
    switch (source.kind) {
    case NimboRestPowerSource::battery:
        // The AC-only rule comes before the charge, so an unknown percentage on battery still
        // reads as waiting for AC.
        if (m_preferences.onlyOnAC)
            return stopWith(NimboRestPowerStatus::waitingForAC);
        if (!source.percent)
            return stopWith(NimboRestPowerStatus::powerUnavailable);
        // The threshold itself counts as low: at 20, a charge of 20 percent pauses and 21 holds.
        if (*source.percent <= m_preferences.lowBatteryPercent)
            return stopWith(NimboRestPowerStatus::lowBattery);
        break;
    case NimboRestPowerSource::ac:
        break;
    case NimboRestPowerSource::unavailable:
        return stopWith(NimboRestPowerStatus::powerUnavailable);
    }
    // 8.
    hold(effective, deadline, remaining);
}

void NimboRestPowerController::hold(NimboRestPowerMode mode, std::optional<double> deadline, double remaining)
{
    m_status = NimboRestPowerStatus::holdingMode(mode);
    // The deadline is compared, not the time remaining, which shrinks on each call and would force
    // a new assertion every time.
    if (m_assertion && m_assertion->mode == mode && m_assertion->deadline == deadline)
        return;
    // No deadline is passed on as a timeout of 0.
    const auto id = m_environment.createAssertion ? m_environment.createAssertion(mode, deadline ? remaining : 0.0)
                                                  : std::nullopt;
    // The new assertion exists before the old one goes: no gap.
    release();
    // The old assertion is already released here, so a failure leaves nothing held. Later
    // evaluations try again because no assertion is recorded.
    if (!id) {
        m_status.kind = NimboRestPowerStatus::failed;
        return;
    }
    m_assertion = Assertion{*id, mode, deadline};
}

void NimboRestPowerController::release()
{
    if (!m_assertion)
        return;
    // The record is cleared before the outside call, so a nested call to release() finds nothing
    // and the id is released once.
    const quint32 id = m_assertion->id;
    m_assertion.reset();
    if (m_environment.releaseAssertion)
        m_environment.releaseAssertion(id);
}

void NimboRestPowerController::watchPower(bool on)
{
    if (!m_environment.powerNotifications)
        return;
    // The connection handle shows whether the subscription exists, so repeated calls do not
    // connect twice. Disconnecting also clears the handle, which lets a later call connect again.
    if (on && !m_powerWatch)
        m_powerWatch = connect(m_environment.powerNotifications, &PowerSource::changed, this, [this] { reevaluate(false); });
    else if (!on && m_powerWatch)
        disconnect(std::exchange(m_powerWatch, {}));
}

void NimboRestPowerController::stopExpiryTimer()
{
    if (m_expiryTimer)
        m_expiryTimer->stop();
    // Clearing the deadline makes the next arming start the timer afresh.
    m_expiryDeadline.reset();
}

void NimboRestPowerController::armExpiryTimer(double deadline, double remaining)
{
    // Without a clock there is no timer, and the limit is noticed only when something else
    // triggers an evaluation.
    if (!m_environment.clock)
        return;
    // A timer's wait does not count a sleep: one that would now fire after the
    // deadline is armed again from the clock that does.
    const qint64 wait = qint64(std::ceil(remaining * 1000.0));
    // Say a timer has 600000 ms left and the computer sleeps for 200 s: the deadline is now 400 s
    // away but the timer still shows 600000, so it is started again with 400000. Rounding the wait
    // up keeps it from ending a fraction of a millisecond early.
    if (m_expiryDeadline == deadline && m_expiryTimer && m_expiryTimer->isActive()
        && m_expiryTimer->remainingTime() <= wait)
        return;
    // The timer is made once and reused, so its timeout is connected only once.
    if (!m_expiryTimer) {
        m_expiryTimer = m_environment.clock->createTimer();
        m_expiryTimer->setSingleShot(true);
        connect(m_expiryTimer.get(), &ClockTimer::timeout, this, [this] {
            // The deadline is cleared first, so if the evaluation finds time still remaining it
            // arms the timer again.
            stopExpiryTimer();
            reevaluate(false);
        });
    }
    m_expiryTimer->stop();
    m_expiryTimer->start(wait);
    m_expiryDeadline = deadline;
}

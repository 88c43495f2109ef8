#pragma once

#include "main/styles/NimboEnum.h"
#include "platform/WakeChannel.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>

class Clock;
class ClockTimer;
class DaemonRegistration;
class PowerAssertions;
struct NimboSystemScheduleSnapshot;

// How one rule's wake reservation stands.
enum class NimboWakemondStatus { unavailable, needsAuthorization, pending, scheduled, tooSoon, outsideRange, serviceUnavailable, failed };

template<>
struct NimboEnumCases<NimboWakemondStatus>
{
    static constexpr bool stored = true;
    static constexpr auto names = std::to_array<const char *>(
        {"unavailable", "needsAuthorization", "pending", "scheduled", "tooSoon", "outsideRange", "serviceUnavailable", "failed"});
};

// The application's side of the wake daemon: keeps the daemon's wake events
// for this user equal to one wake date per rule (a minute before its next
// occurrence), one request at a time with a time-out and a back-off; holds
// the computer awake after an expected wake; clears everything at quit.
// Dates are seconds since 2001-01-01 UTC. Main thread only.
class NimboWakemond : public QObject
{
    Q_OBJECT
public:
    using Reservations = QHash<QUuid, double>;

    NimboWakemond(Clock &clock, DaemonRegistration &registration, WakeChannel &channel, PowerAssertions &assertions,
                  bool selfCheckRun);
    ~NimboWakemond() override;

    // The build has wake-ups, the daemon is installed, and this is no self-check run.
    bool isSupported() const;
    // What to install for wake-ups when they are not supported for want of
    // the daemon; empty otherwise.
    QString unavailableReason() const;
    // Starts enabling the daemon's service, which may wait for an
    // administrator; `done` gets the error to report when that failed. False
    // when nothing was started (no `done` then).
    bool requestAuthorization(std::function<void(std::optional<QString>)> done);
    // An authorisation is waiting for its answer.
    bool authorizing() const { return m_authorizing; }
    static Reservations reservations(const NimboSystemScheduleSnapshot &snapshot, double now);
    void refresh(const Reservations &reservations, double now);
    std::optional<NimboWakemondStatus> status(const QUuid &ruleID, double now);
    void holdMacIfExpectedWake(double now);
    void releaseHold();
    // True: `completion` comes once the empty set has been sent; false: it never comes.
    bool terminate(std::function<void()> completion);

    bool cleanupFailed() const { return m_cleanupFailed; }
    std::function<void()> onChange;

    // The client's time-out of one request, and the hold after an expected wake.
    static constexpr int kReplyTimeoutMs = 3000;
    static constexpr int kHoldMs = 65000;
    // How long an authorisation waits for the system's first answer about the service.
    static constexpr int kAuthorizationWaitMs = 10000;

    // The daemon's service is enabled (authorised).
    bool serviceEnabled();
    // The system has not said yet whether the service is enabled.
    bool serviceChecking();

private:
    void reconcile(double now);
    // Enables the service unless the system says it is on.
    void continueAuthorization();
    std::set<double> schedulableDates(double now) const;
    void complete(const QUuid &token, const std::set<double> &sent, const std::optional<QByteArray> &body);
    double currentTime() const;
    void noteChange();
    // Runs `work` once after `ms`, unless `timer` is dropped first.
    void startOnce(std::unique_ptr<ClockTimer> &timer, qint64 ms, void (NimboWakemond::*work)());

    Clock &m_clock;
    DaemonRegistration &m_registration;
    WakeChannel &m_channel;
    PowerAssertions &m_assertions;
    bool m_selfCheckRun;

    Reservations m_desired;
    std::set<double> m_registered;
    std::optional<std::set<double>> m_lastRequest;
    double m_retryAfter = -std::numeric_limits<double>::infinity();
    std::optional<QUuid> m_request;
    std::unique_ptr<WakeChannel::Request> m_connection;
    std::unique_ptr<ClockTimer> m_timeout;
    bool m_terminating = false;
    std::function<void()> m_terminationCompletion;
    quint32 m_assertion = 0;
    std::unique_ptr<ClockTimer> m_releaseAssertionWork;
    std::unique_ptr<ClockTimer> m_retryWork;
    bool m_serviceResponded = true;
    double m_retryDelay = 30.0;
    bool m_cleanupFailed = false;
    bool m_authorizing = false;
    std::function<void(std::optional<QString>)> m_authorizationDone;
    std::unique_ptr<ClockTimer> m_authorizationWait;
};

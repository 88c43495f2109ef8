/*
 * Turns a schedule snapshot into wake dates and keeps the daemon's registered set in step with
 * them. reservations() works out the dates, refresh() stores them as wanted, reconcile() sends
 * those in range, and complete() takes in the answer and decides whether to send again, wait or
 * stop. status() and holdMacIfExpectedWake() read the wanted and registered dates that this cycle
 * leaves behind. Answers come back later through timers, the channel or the registration, so their
 * callbacks hold guarded pointers. Once terminate() has begun, refresh() changes nothing more.
 */
#include "main/system-schedules/NimboWakemond.h"

#include "main/shell/Localization.h"
#include "main/system-schedules/NimboSystemScheduleSnapshot.h"
#include "platform/Clock.h"
#include "platform/DaemonRegistration.h"
#include "platform/PowerAssertions.h"
#include "shared/NimboWakeReply.h"
#include "shared/NimboWakeServiceProtocol.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace Protocol = NimboWakeServiceProtocol;

namespace {

constexpr double kFirstRetryDelay = 30.0;
constexpr double kLongestRetryDelay = 300.0;
constexpr double kQuietAfterSuccess = 300.0;
constexpr double kWakeLead = 60.0;

// A timer may be dropped from its own signal: it goes once that has returned.
void dropTimer(std::unique_ptr<ClockTimer> &timer)
{
    // The pointer is emptied before the timer is stopped, so the member can take a new timer at
    // once while the old one waits for the event loop to delete it.
    if (ClockTimer *old = timer.release()) {
        old->stop();
        old->deleteLater();
    }
}

} // namespace

NimboWakemond::NimboWakemond(Clock &clock, DaemonRegistration &registration, WakeChannel &channel,
                             PowerAssertions &assertions, bool selfCheckRun)
    : m_clock(clock)
    , m_registration(registration)
    , m_channel(channel)
    , m_assertions(assertions)
    , m_selfCheckRun(selfCheckRun)
{
    // The service's state arrives after a while: the wake dates wait for it.
    QPointer<NimboWakemond> self(this);
    // The registration is only referenced and may outlive this object, hence the guarded pointer.
    // A waiting authorization goes on as soon as the state is known, without sitting out its full
    // time.
    m_registration.onStatusChange = [self] {
        if (!self)
            return;
        if (self->m_authorizationWait && !self->serviceChecking())
            self->continueAuthorization();
        if (!self->m_terminating && self->isSupported() && self->serviceEnabled())
            self->reconcile(self->currentTime());
        self->noteChange();
    };
}

NimboWakemond::~NimboWakemond()
{
    // The timer that would end the hold dies with this object, so the hold has to be given back
    // here.
    releaseHold();
}

double NimboWakemond::currentTime() const { return Clock::referenceSeconds(m_clock.now()); }

// The timer stays in its member after it has fired; the work given to it drops it, as
// continueAuthorization() and releaseHold() do first. A caller must not pass a member whose timer
// is still pending.
void NimboWakemond::startOnce(std::unique_ptr<ClockTimer> &timer, qint64 ms, void (NimboWakemond::*work)())
{
    timer = m_clock.createTimer();
    timer->setSingleShot(true);
    QPointer<NimboWakemond> self(this);
    connect(timer.get(), &ClockTimer::timeout, this, [self, work] {
        if (self)
            (self.data()->*work)();
    });
    timer->start(ms);
}

void NimboWakemond::noteChange()
{
    if (onChange)
        onChange();
}

bool NimboWakemond::isSupported() const
{
    return Protocol::supported() && m_registration.isInstalled() && !m_selfCheckRun;
}

QString NimboWakemond::unavailableReason() const
{
    if (!Protocol::supported() || m_selfCheckRun || m_registration.isInstalled())
        return QString();
    return L("需要唤醒服务 %@。安装 Nimbrella 的软件包会一并安装它；从源码构建时，请由管理员运行 sudo cmake --install build。",
             Protocol::daemonExecutable());
}

bool NimboWakemond::serviceEnabled() { return m_registration.status() == DaemonRegistration::Status::enabled; }

bool NimboWakemond::serviceChecking() { return m_registration.status() == DaemonRegistration::Status::checking; }

bool NimboWakemond::requestAuthorization(std::function<void(std::optional<QString>)> done)
{
    if (!isSupported() || m_authorizing)
        return false;
    // Set until the registration has answered, so a second request in the meantime is refused and
    // cannot replace the first one's callback.
    m_authorizing = true;
    m_authorizationDone = std::move(done);
    // Enabling asks an administrator for a password even for a service that
    // is on already: while the system's answer is on its way, it is awaited
    // for a while, then the service is enabled all the same.
    if (serviceChecking()) {
        startOnce(m_authorizationWait, kAuthorizationWaitMs, &NimboWakemond::continueAuthorization);
        noteChange();
        return true;
    }
    continueAuthorization();
    return true;
}

// Reached directly, from the wait's time-out or from a status change. Taking the callback out of
// its member makes the first arrival the only one that acts; a later one finds it empty and
// returns.
void NimboWakemond::continueAuthorization()
{
    using Status = DaemonRegistration::Status;
    dropTimer(m_authorizationWait);
    auto done = std::exchange(m_authorizationDone, nullptr);
    if (!done)
        return;
    const auto approve = [this] {
        if (m_registration.status() == Status::requiresApproval)
            m_registration.openApprovalSettings();
    };
    if (const Status status = m_registration.status(); status == Status::enabled || status == Status::requiresApproval) {
        m_authorizing = false;
        approve();
        done(std::nullopt);
        noteChange();
        return;
    }
    noteChange();
    QPointer<NimboWakemond> self(this);
    m_registration.registerService([self, approve, done = std::move(done)](std::optional<QString> error) {
        if (!self)
            return;
        self->m_authorizing = false;
        // A service that only lacks approval is not reported as failed: the error is dropped and
        // the approval settings open instead.
        if (error && self->m_registration.status() == Status::requiresApproval)
            error.reset();
        approve();
        done(error);
        self->noteChange();
    });
}

// Gives at most one date per rule, rounded down to a whole second: an occurrence at 1000.5 gives
// floor(940.5) = 940. The result is empty while the schedules are paused or the wake switch is
// off, which makes a later refresh() withdraw the dates.
NimboWakemond::Reservations NimboWakemond::reservations(const NimboSystemScheduleSnapshot &snapshot, double now)
{
    Reservations wanted;
    if (!snapshot.wakeBeforeExecution() || snapshot.paused)
        return wanted;
    QList<NimboSystemOccurrence> occurrences;
    for (const NimboSystemRule &rule : std::as_const(snapshot.rules))
        if (const auto next = snapshot.nextOccurrence(rule, now))
            occurrences.append(*next);
    for (const NimboSystemOccurrence &occurrence : std::as_const(occurrences)) {
        // Wi-Fi off and on at the same instant cancel out: neither wakes the computer.
        const auto opposite = NimboSystemActions::opposite(occurrence.rule.action);
        const bool cancelledOut = opposite && std::any_of(occurrences.cbegin(), occurrences.cend(), [&](const auto &other) {
                                      return other.date == occurrence.date && other.rule.action == *opposite;
                                  });
        if (!cancelledOut && !wanted.contains(occurrence.rule.id))
            wanted.insert(occurrence.rule.id, std::floor(occurrence.date - kWakeLead));
    }
    return wanted;
}

void NimboWakemond::refresh(const Reservations &reservations, double now)
{
    if (m_terminating || !isSupported())
        return;
    const bool changed = reservations != m_desired;
    m_desired = reservations;
    // New reservations start the back-off afresh, so they don't inherit a delay that earlier
    // failures had stretched to 300 seconds.
    if (changed)
        m_retryDelay = kFirstRetryDelay;
    if (serviceEnabled()) {
        reconcile(now);
    } else if (!serviceChecking()) {
        dropTimer(m_retryWork);
        // With the service off, no request can withdraw the dates it had accepted, so the clean-up
        // counts as failed. Forgetting the last request lets reconcile() send at once when the
        // service is enabled again.
        if (!m_registered.empty())
            m_cleanupFailed = true;
        m_registered.clear();
        m_lastRequest.reset();
    }
    if (changed)
        noteChange();
}

// Both bounds are strict, and status() uses their exact complements for tooSoon and outsideRange;
// change them together. Rules that share a date merge into one entry.
std::set<double> NimboWakemond::schedulableDates(double now) const
{
    std::set<double> dates;
    for (double date : m_desired)
        if (date > now && date - now < Protocol::kClientSecondsAhead)
            dates.insert(date);
    return dates;
}

void NimboWakemond::reconcile(double now)
{
    if (m_request)
        return;
    const std::set<double> dates = schedulableDates(now);
    // The same set is not repeated before the retry time, while a different set passes at once.
    // Quitting ignores this gate, so the final empty set goes out even if the last request was
    // empty too.
    if (!m_terminating && m_lastRequest && *m_lastRequest == dates && now < m_retryAfter)
        return;
    const QUuid token = QUuid::createUuid();
    m_request = token;
    dropTimer(m_retryWork);

    QPointer<NimboWakemond> self(this);
    // Reply, error and time-out all end here; the token lets the first one win.
    auto finish = [self, token, dates](std::optional<QByteArray> body) {
        if (!self)
            return;
        // Queued so that complete() runs from the event loop, after m_connection has been
        // assigned, even if the channel calls back during send(). It also keeps complete() from
        // destroying the connection inside its own callback.
        QMetaObject::invokeMethod(
            self.data(),
            [self, token, dates, body] {
                if (self)
                    self->complete(token, dates, body);
            },
            Qt::QueuedConnection);
    };
    m_timeout = m_clock.createTimer();
    m_timeout->setSingleShot(true);
    connect(m_timeout.get(), &ClockTimer::timeout, this, [finish] { finish(std::nullopt); });
    m_timeout->start(kReplyTimeoutMs);
    m_connection = m_channel.send(Protocol::encodeDates(dates), m_clock.uptime(), finish);
}

void NimboWakemond::complete(const QUuid &token, const std::set<double> &sent, const std::optional<QByteArray> &body)
{
    // A reply that arrives after the time-out, or the reverse, carries a token that is no longer
    // current and is ignored.
    if (m_request != token)
        return;
    m_request.reset();
    m_connection.reset();
    dropTimer(m_timeout);

    const std::optional<NimboWakeReply> reply = body ? NimboWakeReply::decode(*body) : std::nullopt;
    m_serviceResponded = reply.has_value();
    if (!reply) {
        // Without a readable reply it is unknown whether old dates were withdrawn. With 940
        // registered and only 1540 sent, 940 may still be set, so the clean-up counts as failed;
        // with both sent, nothing was to be withdrawn and the flag stays as it was.
        if (!m_cleanupFailed)
            m_cleanupFailed = sent.empty()
                || std::any_of(m_registered.cbegin(), m_registered.cend(), [&](double d) { return !sent.contains(d); });
        m_registered.clear();
    } else {
        m_cleanupFailed = reply->cleanupFailed;
        m_registered.clear();
        for (double date : sent)
            if (reply->registered.contains(date))
                m_registered.insert(date);
    }
    m_lastRequest = sent;

    // Each date must have been accepted: if 940 and 1540 were sent and only 940 came back, 940
    // counts as registered but the request is tried again.
    const bool finished = reply && !m_cleanupFailed && m_registered == sent;
    const double now = currentTime();
    const double oldDelay = m_retryDelay;
    if (finished) {
        m_retryAfter = now + kQuietAfterSuccess;
        m_retryDelay = kFirstRetryDelay;
    } else {
        m_retryAfter = now + oldDelay;
        // Repeated failures wait 30, 60, 120, 240 and then 300 seconds. Success starts no timer;
        // the same set is sent again only by a call made after the quiet time.
        m_retryDelay = std::min(oldDelay * 2, kLongestRetryDelay);
    }

    if (m_terminating) {
        // A request already under way at quit still carried dates, so the empty set follows it.
        // Once the empty set has been answered or has timed out, the completion runs, so a silent
        // daemon cannot block quitting.
        if (!sent.empty()) {
            reconcile(now);
        } else if (auto completion = std::exchange(m_terminationCompletion, nullptr)) {
            completion();
        }
    } else if (schedulableDates(now) != sent) {
        reconcile(now);
    } else if (!finished) {
        m_retryWork = m_clock.createTimer();
        m_retryWork->setSingleShot(true);
        QPointer<NimboWakemond> self(this);
        connect(m_retryWork.get(), &ClockTimer::timeout, this, [self] {
            if (self && self->isSupported() && self->serviceEnabled())
                self->reconcile(self->currentTime());
        });
        // One second longer than the gate in reconcile(), or the timer could fire just before
        // m_retryAfter and be turned away with no further timer set: a delay of 30 gives 31000 ms.
        m_retryWork->start(qint64(std::llround((oldDelay + 1.0) * 1000)));
    }
    noteChange();
}

// The order of the tests matters: problems with the service come before the date, and a registered
// date stays scheduled even after it has passed. A rule with no reservation has no status.
std::optional<NimboWakemondStatus> NimboWakemond::status(const QUuid &ruleID, double now)
{
    using S = NimboWakemondStatus;
    const auto it = m_desired.constFind(ruleID);
    if (it == m_desired.cend())
        return std::nullopt;
    const double date = *it;
    if (!isSupported())
        return S::unavailable;
    if (serviceChecking())
        return S::pending;
    if (!serviceEnabled())
        return S::needsAuthorization;
    if (m_registered.contains(date))
        return S::scheduled;
    if (date <= now)
        return S::tooSoon;
    if (date - now >= Protocol::kClientSecondsAhead)
        return S::outsideRange;
    if (!m_lastRequest || m_request)
        return S::pending;
    return m_serviceResponded ? S::failed : S::serviceUnavailable;
}

void NimboWakemond::holdMacIfExpectedWake(double now)
{
    // For a wake date of 940 the window runs from 935 up to, but not including, 1000. A hold taken
    // at 940 lasts until 1005, past the occurrence at 1000.
    const auto expected = std::find_if(m_desired.cbegin(), m_desired.cend(), [&](double date) {
        return m_registered.contains(date) && now >= date - 5 && now < date + 60;
    });
    if (expected == m_desired.cend())
        return;
    // Ends an earlier hold first, so that its assertion is not lost and its timer cannot cut the
    // new one short.
    releaseHold();
    const auto id = m_assertions.create(PowerAssertions::Kind::preventIdleSystemSleep,
                                        QStringLiteral("Nimbrella scheduled system action"), 0);
    if (!id) {
        m_assertion = 0;
        return;
    }
    m_assertion = *id;
    startOnce(m_releaseAssertionWork, kHoldMs, &NimboWakemond::releaseHold);
}

void NimboWakemond::releaseHold()
{
    dropTimer(m_releaseAssertionWork);
    if (m_assertion != 0) {
        m_assertions.release(m_assertion);
        m_assertion = 0;
    }
}

bool NimboWakemond::terminate(std::function<void()> completion)
{
    if (!isSupported() || !serviceEnabled())
        return false;
    // Must be set before reconcile(), which then skips the retry gate. If a request is still under
    // way, reconcile() returns and complete() sends the empty set afterwards.
    m_terminating = true;
    m_terminationCompletion = std::move(completion);
    m_desired.clear();
    reconcile(currentTime());
    return true;
}

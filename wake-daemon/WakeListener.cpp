/*
 * Checks each request for wake dates and, once accepted, makes the user's tagged events in the
 * power schedule match it. reconcile() runs the checks in refusal(), notes the request's `sentAt`,
 * watches the sending process, then hands the dates still ahead to updateWakeEvents(). That method
 * compares them with what the schedule already holds and changes only the difference. When the
 * watched process exits, processDidExit() takes the same path with no dates, which cancels the
 * user's events. Clocks, the console user and process checks come through the Environment, which
 * systemEnvironment() fills for real use.
 */
#include "wake-daemon/WakeListener.h"

#include "shared/NimboWakeServiceProtocol.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <sys/syscall.h>
#include <systemd/sd-login.h>
#include <unistd.h>

namespace Protocol = NimboWakeServiceProtocol;

NimboWakeEventChanges::NimboWakeEventChanges(const std::set<double> &existing, const std::set<double> &desired)
{
    // The set algorithms need both inputs sorted, which std::set gives, and match dates by exact
    // value. With existing {10, 20} and desired {20, 30}, kept is {20}, add is {30} and cancel is
    // {10}.
    std::set_intersection(desired.begin(), desired.end(), existing.begin(), existing.end(), std::inserter(kept, kept.end()));
    std::set_difference(desired.begin(), desired.end(), existing.begin(), existing.end(), std::inserter(add, add.end()));
    std::set_difference(existing.begin(), existing.end(), desired.begin(), desired.end(),
                        std::inserter(cancel, cancel.end()));
}

WakeListener::Watch::~Watch()
{
    // The notifier goes first, so that it never watches a closed descriptor.
    notifier.reset();
    if (pidfd >= 0)
        ::close(pidfd);
}

WakeListener::WakeListener(PowerSchedule &schedule, Environment environment, QObject *parent)
    : QObject(parent)
    , m_schedule(schedule)
    , m_environment(std::move(environment))
{
}

WakeListener::~WakeListener() = default;

void WakeListener::log(const QString &line) const
{
    logLimited(m_othersLog, line, QStringLiteral("refusals"));
}

void WakeListener::logConsoleUser(const QString &line) const
{
    logLimited(m_consoleUserLog, line, QStringLiteral("refusals of the console user"));
}

void WakeListener::logLimited(LogWindow &window, const QString &line, const QString &whose) const
{
    if (!m_environment.log)
        return;
    const double t = m_environment.uptime ? m_environment.uptime() : 0.0;
    // Written as a negation so that a NaN difference also starts a new window instead of silencing
    // the log for good.
    if (window.lines == 0 || !(t - window.start < kLogWindow)) {
        // The tally of a past window is written only when a further line arrives; no timer does
        // it.
        if (window.suppressed > 0)
            m_environment.log(QStringLiteral("%1 more %2 were not logged").arg(window.suppressed).arg(whose));
        window.start = t;
        window.lines = 0;
        window.suppressed = 0;
    }
    if (window.lines >= kLogLinesPerWindow) {
        // With a limit of 20, the 21st line of a window writes this notice and the 22nd onwards
        // only raise the count.
        if (window.suppressed++ == 0)
            m_environment.log(QStringLiteral("too many %1: the next are counted, not logged, for a minute").arg(whose));
        return;
    }
    ++window.lines;
    m_environment.log(line);
}

void WakeListener::logAlways(const QString &line) const
{
    if (m_environment.log)
        m_environment.log(line);
}

std::optional<uint> WakeListener::consoleUser() const
{
    return m_environment.consoleUser ? m_environment.consoleUser() : std::nullopt;
}

QString WakeListener::userTag(uint uid)
{
    return QStringLiteral("local.prototype.nimbrella.Wakemond.%1").arg(uid);
}

std::optional<double> WakeListener::lastRequest(uint uid) const
{
    const auto it = m_lastRequest.constFind(uid);
    if (it == m_lastRequest.cend() || it->isEmpty())
        return std::nullopt;
    return *std::max_element(it->cbegin(), it->cend());
}

std::optional<int> WakeListener::watchedProcess(uint uid) const
{
    const auto it = m_processWatches.constFind(uid);
    return it == m_processWatches.cend() ? std::nullopt : std::optional((*it)->pid);
}

// Returns the reason for refusing, or none when the request passes. `dates` is filled only on
// success, and m_lastRequest is only read, so a refused request does not disturb the order of
// later ones. The environment's functions are called unchecked here and must all be set.
std::optional<QString> WakeListener::refusal(const QByteArray &body, double sentAt, uint uid, int pid,
                                             std::set<double> &dates, double &now)
{
    const std::optional<uint> console = m_environment.consoleUser();
    if (!console || *console != uid)
        return QStringLiteral("not the console user");
    if (!m_environment.processAlive(pid))
        return QStringLiteral("the process has gone");
    // Checked before decoding, so an oversized body is never parsed.
    if (body.size() > Protocol::kMaxRequestBytes)
        return QStringLiteral("request too large");
    const auto decoded = Protocol::decodeDates(body);
    if (!decoded)
        return QStringLiteral("not a list of dates");
    if (qsizetype(decoded->size()) > Protocol::kMaxDates)
        return QStringLiteral("too many dates");
    now = m_environment.now();
    const double uptime = m_environment.uptime();
    // Infinity and NaN must be ruled out here: NaN would make both age comparisons false and slip
    // through them.
    if (!std::isfinite(sentAt) || uptime - sentAt > Protocol::kFreshness)
        return QStringLiteral("stale request");
    // Accepted, it would put every later request of the process out of order.
    if (sentAt - uptime > kMostSentAtLead)
        return QStringLiteral("request dated ahead of the clock");
    // Strictly later than the last accepted one, so sending the same request twice gets the second
    // refused. A process without an entry is compared with -1.
    if (!(sentAt > m_lastRequest.value(uid).value(pid, -1.0)))
        return QStringLiteral("request out of order");
    // Only the far side is limited: dates already past are let through, and reconcile() drops
    // them.
    for (double date : *decoded) {
        const double ahead = date - now;
        if (!std::isfinite(ahead) || ahead > Protocol::kMaxSecondsAhead)
            return QStringLiteral("date out of range");
    }
    dates = *decoded;
    return std::nullopt;
}

std::optional<QByteArray> WakeListener::reconcile(const QByteArray &body, double sentAt, uint uid, int pid)
{
    std::set<double> dates;
    double now = 0;
    if (const auto why = refusal(body, sentAt, uid, pid, dates, now)) {
        const QString line = QStringLiteral("refused a request of user %1 (process %2): %3").arg(uid).arg(pid).arg(*why);
        // Only the launcher of the console user comes this far through the
        // console user's own socket; its refusals are what the user needs,
        // counted apart from others'.
        if (consoleUser() == uid)
            logConsoleUser(line);
        else
            log(line);
        return std::nullopt;
    }
    QHash<int, double> &ordered = m_lastRequest[uid];
    // Entries of ended processes are dropped so that the table does not grow with each new
    // process. The sender's own entry is skipped, as it is overwritten next.
    for (auto it = ordered.begin(); it != ordered.end();)
        it = it.key() != pid && !m_environment.processAlive(it.key()) ? ordered.erase(it) : std::next(it);
    // Recorded before the schedule is touched, so the request counts as used even if scheduling
    // then fails.
    ordered.insert(pid, sentAt);
    watchProcess(pid, uid);
    std::set<double> desired;
    // Uses the same `now` the checks read. A date equal to it is dropped, and if none is left the
    // user's events are all cancelled.
    std::copy_if(dates.begin(), dates.end(), std::inserter(desired, desired.end()), [now](double d) { return d > now; });
    return updateWakeEvents(desired, uid).encode();
}

NimboWakeReply WakeListener::updateWakeEvents(const std::set<double> &desired, uint uid)
{
    const QString tag = userTag(uid);
    std::set<double> existing;
    // Events with another tag or type are passed over, so they are never cancelled from here.
    for (const PowerSchedule::Event &event : m_schedule.scheduledEvents().value_or(QList<PowerSchedule::Event>()))
        if (event.scheduledBy == tag && event.eventType == kEventType)
            existing.insert(event.time);
    const NimboWakeEventChanges changes(existing, desired);
    NimboWakeReply reply;
    // A failed cancellation is reported in the reply but does not stop the rest.
    for (double date : changes.cancel)
        if (!m_schedule.cancel(date, tag, kEventType))
            reply.cleanupFailed = true;
    reply.registered = changes.kept;
    // A date that could not be scheduled is simply missing from `registered`.
    for (double date : changes.add) // ascending: a std::set is ordered
        if (m_schedule.schedule(date, tag, kEventType))
            reply.registered.insert(date);
    return reply;
}

void WakeListener::watchProcess(int pid, uint uid)
{
    // One watch per user: a request from another process replaces the earlier watch, whose exit
    // then no longer cancels anything.
    if (const auto it = m_processWatches.constFind(uid); it != m_processWatches.cend() && (*it)->pid == pid)
        return;
    auto watch = std::make_shared<Watch>();
    watch->pid = pid;
    // The descriptor becomes readable when the process ends, which is what the notifier below
    // waits for.
    watch->pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    m_processWatches.insert(uid, watch);
    QPointer<WakeListener> self(this);
    const auto exited = [self, uid, pid] {
        if (self)
            self->processDidExit(uid, pid);
    };
    if (watch->pidfd < 0) {
        // Gone since the check: its events go once this request is done.
        QMetaObject::invokeMethod(this, exited, Qt::QueuedConnection);
        return;
    }
    watch->notifier = std::make_unique<QSocketNotifier>(watch->pidfd, QSocketNotifier::Read);
    connect(watch->notifier.get(), &QSocketNotifier::activated, this, exited);
}

void WakeListener::processDidExit(uint uid, int pid)
{
    const auto it = m_processWatches.find(uid);
    // A queued call may arrive after another process has taken over the watch; its events must
    // stay.
    if (it == m_processWatches.end() || (*it)->pid != pid)
        return;
    // Freed once this handler has returned: it may run from the notifier's own signal.
    std::shared_ptr<Watch> watch = *it;
    m_processWatches.erase(it);
    // The descriptor stays readable after the exit, so the notifier would fire again until it is
    // freed.
    if (watch->notifier)
        watch->notifier->setEnabled(false);
    // The empty lambda's copy of `watch` keeps it alive until the event loop runs it.
    QMetaObject::invokeMethod(this, [watch] {}, Qt::QueuedConnection);
    updateWakeEvents({}, uid);
    emit processExited(uid, pid);
}

WakeListener::Environment WakeListener::systemEnvironment()
{
    Environment environment;
    environment.consoleUser = []() -> std::optional<uint> {
        uid_t uid = 0;
        if (sd_seat_get_active("seat0", nullptr, &uid) < 0)
            return std::nullopt;
        return uint(uid);
    };
    // Signal 0 delivers nothing and only tests whether the process could be signalled; any failure
    // counts as gone.
    environment.processAlive = [](int pid) { return ::kill(pid_t(pid), 0) == 0; };
    environment.uptime = [] {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    environment.now = [] {
        timespec t{};
        ::clock_gettime(CLOCK_REALTIME, &t);
        return double(t.tv_sec) - Protocol::kUnixToReference + double(t.tv_nsec) / 1e9;
    };
    environment.log = [](const QString &line) {
        std::fprintf(stderr, "wakemond: %s\n", qPrintable(line));
        std::fflush(stderr);
    };
    return environment;
}

#include "platform/linux/SystemClock.h"

#include <QFile>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <ctime>
#include <limits>
#include <optional>

namespace {

double clockSeconds(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// QTimer takes an int of milliseconds (about 24.8 days); longer waits are
// re-armed in steps until the deadline.
class QtClockTimer final : public ClockTimer
{
public:
    QtClockTimer()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &QtClockTimer::onTimeout);
    }
    ~QtClockTimer() override { leaveInstant(); }

    void start(qint64 msec) override
    {
        ++m_arming;
        leaveInstant();
        m_interval = std::max<qint64>(0, msec);
        armUntil(clockMs() + m_interval);
    }
    void startAt(const QDateTime &at) override
    {
        ++m_arming;
        leaveInstant();
        m_instant = at.toMSecsSinceEpoch();
        waiting().append(this);
        armUntil(clockMs() + std::max<qint64>(0, *m_instant - QDateTime::currentMSecsSinceEpoch()));
    }
    void stop() override
    {
        ++m_arming;
        leaveInstant();
        m_timer.stop();
        m_deadline = -1;
    }
    bool isActive() const override { return m_deadline >= 0; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }
    bool isSingleShot() const override { return m_singleShot; }
    qint64 remainingTime() const override
    {
        return m_deadline < 0 ? -1 : std::max<qint64>(0, m_deadline - clockMs());
    }

private:
    static qint64 clockMs() { return qint64(clockSeconds(CLOCK_MONOTONIC) * 1000.0); }

    // The timers of this thread started for an instant of the wall clock,
    // in the order they were started.
    static QList<QtClockTimer *> &waiting()
    {
        thread_local QList<QtClockTimer *> timers;
        return timers;
    }

    void leaveInstant()
    {
        if (m_instant) {
            waiting().removeOne(this);
            m_instant.reset();
        }
    }

    void armUntil(qint64 deadline)
    {
        m_deadline = deadline;
        const qint64 wait = std::max<qint64>(0, deadline - clockMs());
        m_timer.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
    }

    void onTimeout()
    {
        if (m_deadline >= 0 && clockMs() < m_deadline) {
            armUntil(m_deadline);
            return;
        }
        if (m_instant) {
            fireInstant(*m_instant);
            return;
        }
        if (m_singleShot)
            m_deadline = -1;
        else
            armUntil(clockMs() + m_interval);
        emit timeout();
    }

    // The first of the timers waiting for an instant to wake fires them all.
    // Their handlers may stop, start again or delete any of them, this one
    // included.
    void fireInstant(qint64 instant)
    {
        // The wait on the monotonic clock can end a moment before the wall
        // clock reads the instant; a wall clock set back meanwhile is not
        // waited for.
        const qint64 early = instant - QDateTime::currentMSecsSinceEpoch();
        if (early > 0 && early < 100) {
            armUntil(clockMs() + early);
            return;
        }
        QList<std::pair<QPointer<QtClockTimer>, quint64>> due;
        for (QtClockTimer *timer : std::as_const(waiting()))
            if (timer->m_instant == instant)
                due.append({timer, 0});
        for (auto &[timer, arming] : due) {
            timer->stop();
            arming = timer->m_arming;
        }
        // One stopped or started again by an earlier handler is left alone.
        for (const auto &[timer, arming] : std::as_const(due))
            if (timer && timer->m_arming == arming)
                emit timer->timeout();
    }

    QTimer m_timer;
    qint64 m_interval = 0;
    qint64 m_deadline = -1;
    std::optional<qint64> m_instant; // wall-clock milliseconds
    quint64 m_arming = 0;            // counts starts and stops
    bool m_singleShot = true;
};

} // namespace

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }
double SystemClock::uptime() const { return clockSeconds(CLOCK_MONOTONIC); }
double SystemClock::bootTime() const { return clockSeconds(CLOCK_BOOTTIME); }

QString SystemClock::bootId() const
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

std::unique_ptr<ClockTimer> SystemClock::createTimer()
{
    return std::make_unique<QtClockTimer>();
}

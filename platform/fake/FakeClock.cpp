/*
 * Runs a simulated clock whose timers fire only inside advance(), which sleep() also reaches
 * through fireDue(). Deadlines are kept on the uptime scale, so changes of the wall clock do not
 * shift them. Callers own the timers; the clock holds weak pointers and detaches the timers still
 * alive when it is destroyed.
 */
#include "platform/fake/FakeClock.h"

#include <cmath>

class FakeClockTimer final : public ClockTimer
{
public:
    explicit FakeClockTimer(FakeClock *clock) : m_clock(clock) {}

    void start(qint64 msec) override
    {
        m_interval = std::max<qint64>(0, msec);
        m_once = false;
        m_deadline = m_clock->m_uptime + double(m_interval) / 1000.0;
        // Breaks ties: of two timers with equal deadlines, the one started earlier fires first.
        m_sequence = ++s_sequence;
    }
    void startAt(const QDateTime &at) override
    {
        // The wall-clock time becomes a delay here, once; a time already past gives 0.
        start(std::max<qint64>(0, m_clock->m_now.msecsTo(at)));
        // Must follow start(), which clears it.
        m_once = true;
    }
    void stop() override { m_deadline = -1; }
    bool isActive() const override { return m_deadline >= 0; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }
    bool isSingleShot() const override { return m_singleShot; }
    qint64 remainingTime() const override
    {
        if (m_deadline < 0)
            return -1;
        return std::max<qint64>(0, qint64(std::llround((m_deadline - m_clock->m_uptime) * 1000.0)));
    }

    void detach() { m_clock = nullptr; m_deadline = -1; }

    // Uptime in seconds; negative while stopped.
    double m_deadline = -1;
    quint64 m_sequence = 0;
    qint64 m_interval = 0;
    bool m_singleShot = true;
    bool m_once = false;
    FakeClock *m_clock;
    static inline quint64 s_sequence = 0;

    void fire()
    {
        // The deadline changes before timeout() is emitted, so a slot that stops or restarts the
        // timer has the last word. A repeating timer moves on by at least 1 ms, or an interval of
        // 0 would keep advance() looping.
        if (m_singleShot || m_once)
            m_deadline = -1;
        else
            m_deadline += std::max(double(m_interval) / 1000.0, 0.001);
        emit timeout();
    }
};

FakeClock::FakeClock(const QDateTime &start) : m_now(start) {}

FakeClock::~FakeClock()
{
    for (const auto &t : std::as_const(m_timers))
        if (t)
            t->detach();
}

std::unique_ptr<ClockTimer> FakeClock::createTimer()
{
    auto timer = std::make_unique<FakeClockTimer>(this);
    m_timers.append(timer.get());
    return timer;
}

void FakeClock::advance(double seconds)
{
    const double target = m_uptime + std::max(0.0, seconds);
    // Searches afresh after each firing, because a slot may start, stop or delete timers.
    // Advancing 10 s with a repeating 4 s timer fires it at 4 and 8, then moves the remaining 2 s.
    for (;;) {
        FakeClockTimer *next = nullptr;
        for (const auto &t : std::as_const(m_timers)) {
            if (t && t->m_deadline >= 0 && t->m_deadline <= target
                && (!next || t->m_deadline < next->m_deadline
                    || (t->m_deadline == next->m_deadline && t->m_sequence < next->m_sequence)))
                next = t;
        }
        if (!next)
            break;
        const double step = std::max(0.0, next->m_deadline - m_uptime);
        m_uptime += step;
        m_bootTime += step;
        m_now = m_now.addMSecs(qint64(std::llround(step * 1000.0)));
        ++m_fired;
        next->fire();
    }
    const double rest = target - m_uptime;
    m_uptime = target;
    m_bootTime += rest;
    m_now = m_now.addMSecs(qint64(std::llround(rest * 1000.0)));
    m_timers.removeAll(nullptr);
}

void FakeClock::sleep(double seconds)
{
    // Uptime stays, so a timer with 60 s left still has 60 s left after a sleep of 100 s.
    m_bootTime += seconds;
    m_now = m_now.addMSecs(qint64(std::llround(seconds * 1000.0)));
    fireDue();
}

void FakeClock::fireDue() { advance(0); }

int FakeClock::activeTimerCount() const
{
    int n = 0;
    for (const auto &t : m_timers)
        if (t && t->isActive())
            ++n;
    return n;
}

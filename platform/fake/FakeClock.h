#pragma once

#include "platform/Clock.h"

#include <QList>
#include <QPointer>

class FakeClockTimer;

// A clock that moves only when told. advance() fires the due timers in
// deadline order, each seeing `now()` at its own deadline.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(const QDateTime &start = QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    double uptime() const override { return m_uptime; }
    double bootTime() const override { return m_bootTime; }
    QString bootId() const override { return m_bootId; }
    std::unique_ptr<ClockTimer> createTimer() override;

    // Moves all clocks forward, firing timers on the way.
    void advance(double seconds);
    // Moves only the wall clock (a clock change); fires nothing.
    void setWallClock(const QDateTime &now) { m_now = now; }
    // A sleep: wall clock and boot time move, uptime does not; timers fire
    // afterwards as overdue monotonic timers would.
    void sleep(double seconds);
    void setBootId(const QString &id) { m_bootId = id; }

    int activeTimerCount() const;
    // Timer firings so far: the wake-ups a real clock would have caused.
    int firedCount() const { return m_fired; }

private:
    friend class FakeClockTimer;
    void fireDue();

    QDateTime m_now;
    double m_uptime = 1000.0;
    double m_bootTime = 1000.0;
    QString m_bootId = QStringLiteral("00000000-0000-4000-8000-000000000001");
    QList<QPointer<FakeClockTimer>> m_timers;
    int m_fired = 0;
};

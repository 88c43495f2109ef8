/*
 * Counts down to a scheduled action and reports its end. The constructor takes the starting length
 * from the clock and starts a repeating one-second timer; each tick measures the time left afresh,
 * signals a changed value and, at zero, stops the timer and calls onExpire. ringTone() reads the
 * same two counts that ticks and constructor set.
 */
#include "main/notices/AdvanceNoticeViewModel.h"

#include "platform/Clock.h"

#include <cmath>

AdvanceNoticeViewModel::AdvanceNoticeViewModel(NimboSystemAction action, double scheduledDate, Clock &clock,
                                               std::function<void(int)> onSnooze, std::function<void()> onSkip,
                                               std::function<void()> onExpire, std::function<void()> onClose,
                                               QObject *parent)
    : QObject(parent)
    , onSnooze(std::move(onSnooze))
    , onSkip(std::move(onSkip))
    , onExpire(std::move(onExpire))
    , onClose(std::move(onClose))
    , m_action(action)
    , m_date(scheduledDate)
    , m_clock(clock)
{
    // At least 1, so ringTone() can divide by it. A date already past starts at 1 and expires on
    // the first tick.
    m_totalSeconds = std::max(1, secondsLeft());
    m_remainingSeconds = m_totalSeconds;
    m_timer = clock.createTimer();
    m_timer->setSingleShot(false);
    connect(m_timer.get(), &ClockTimer::timeout, this, &AdvanceNoticeViewModel::tick);
    m_timer->start(1000);
}

// Defined here because the header only declares ClockTimer, and the unique_ptr needs the whole
// type to delete it.
AdvanceNoticeViewModel::~AdvanceNoticeViewModel() = default;

int AdvanceNoticeViewModel::secondsLeft() const
{
    // Rounded up: 4.2 seconds left shows as 5, and 0 appears only once the date is reached.
    return int(std::ceil(m_date - Clock::referenceSeconds(m_clock.now())));
}

bool AdvanceNoticeViewModel::isTicking() const { return m_timer && m_timer->isActive(); }

// The display follows the clock, so late ticks never let it drift.
void AdvanceNoticeViewModel::tick()
{
    const int left = std::max(0, secondsLeft());
    if (left != m_remainingSeconds) {
        m_remainingSeconds = left;
        emit remainingSecondsChanged(left);
    }
    if (left == 0) {
        // Stopped before the callback, which then finds isTicking() false and is not called again
        // by a later tick.
        m_timer->stop();
        if (onExpire)
            onExpire();
    }
}

AdvanceNoticeViewModel::RingTone AdvanceNoticeViewModel::ringTone() const
{
    // Of 60 seconds, 31 left is accent, 30 is orange, and 12, exactly a fifth, is already red.
    const double ratio = m_totalSeconds > 0 ? double(m_remainingSeconds) / double(m_totalSeconds) : 0.0;
    if (m_totalSeconds > 0 && ratio > 0.5)
        return RingTone::accent;
    if (ratio > 0.2)
        return RingTone::orange;
    return RingTone::red;
}

#pragma once

#include "main/notices/NimboSystemAction.h"

#include <QObject>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;

// One shown advance notice of a system action: its countdown, ticking once a
// second from creation to the occurrence, and the person's choices. Shared
// by the presenter and the card that draws it, so a notice kept across
// updates keeps counting undisturbed.
class AdvanceNoticeViewModel : public QObject
{
    Q_OBJECT
public:
    enum class RingTone { accent, orange, red };

    AdvanceNoticeViewModel(NimboSystemAction action, double scheduledDate, Clock &clock, std::function<void(int)> onSnooze,
                           std::function<void()> onSkip, std::function<void()> onExpire, std::function<void()> onClose,
                           QObject *parent = nullptr);
    ~AdvanceNoticeViewModel() override;

    NimboSystemAction action() const { return m_action; }
    int totalSeconds() const { return m_totalSeconds; }
    int remainingSeconds() const { return m_remainingSeconds; }
    RingTone ringTone() const;
    bool isTicking() const;

    std::function<void(int)> onSnooze;
    std::function<void()> onSkip;
    std::function<void()> onExpire;
    std::function<void()> onClose;

signals:
    void remainingSecondsChanged(int seconds);

private:
    void tick();
    int secondsLeft() const;

    NimboSystemAction m_action;
    double m_date;
    Clock &m_clock;
    int m_totalSeconds = 1;
    int m_remainingSeconds = 1;
    std::unique_ptr<ClockTimer> m_timer;
};

#pragma once

#include "main/covers/RestoreButtonStyle.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class CoverWindow;

// The one cover animation: moves the reveal progress of a list of covers to
// a target over the duration of the first cover's transition, smoothstep
// eased, at 60 updates per second. A new animation replaces the running one,
// whose completion then never runs.
class NimboCoverMotion : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMilliseconds = 17; // 1/60 s

    explicit NimboCoverMotion(Clock &clock, QObject *parent = nullptr);
    ~NimboCoverMotion() override;

    static double duration(std::optional<RestoreButtonStyle> style);
    static double eased(double t) { return t * t * (3 - 2 * t); }

    void animate(const QList<CoverWindow *> &covers, double target, std::function<void()> completion);
    // Drops the running animation without its completion.
    void stop();
    bool isRunning() const;

private:
    void tick();

    struct Entry
    {
        QPointer<CoverWindow> cover;
        double start = 0;
    };
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_timer;
    QList<Entry> m_entries;
    double m_startTime = 0;
    double m_duration = 0.42;
    double m_target = 0;
    std::function<void()> m_completion;
};

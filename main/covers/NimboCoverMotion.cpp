/*
 * Drives one reveal animation at a time from a repeating timer. A new run first stops the old one,
 * then records each cover's current progress, so a reversed animation carries on from where the
 * covers stand. Each tick works out progress from the clock, not from a tick count, so late ticks
 * don't lengthen the run.
 */
#include "main/covers/NimboCoverMotion.h"

#include "main/covers/CoverWindow.h"
#include "platform/Clock.h"

#include <algorithm>

NimboCoverMotion::NimboCoverMotion(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

NimboCoverMotion::~NimboCoverMotion() = default;

double NimboCoverMotion::duration(std::optional<RestoreButtonStyle> style)
{
    if (!style)
        return 0.42;
    switch (*style) {
    case RestoreButtonStyle::text: return 0.42;
    case RestoreButtonStyle::eye: return 0.62;
    case RestoreButtonStyle::raise: return 0.56;
    }
    return 0.42;
}

void NimboCoverMotion::animate(const QList<CoverWindow *> &covers, double target, std::function<void()> completion)
{
    // 1.
    stop();
    // 2.
    for (CoverWindow *cover : covers)
        m_entries.append({cover, cover->revealProgress});
    // 3.
    m_startTime = m_clock.uptime();
    // With no covers the run still lasts 0.42 s and then calls its completion.
    m_duration = duration(covers.isEmpty() ? std::nullopt : covers.first()->transitionStyle);
    m_target = target;
    m_completion = std::move(completion);
    // 4.
    m_timer = m_clock.createTimer();
    m_timer->setSingleShot(false);
    connect(m_timer.get(), &ClockTimer::timeout, this, &NimboCoverMotion::tick);
    m_timer->start(kTickMilliseconds);
}

void NimboCoverMotion::stop()
{
    if (m_timer) {
        m_timer->stop();
        // A timer may be stopped from inside its own timeout.
        m_timer.release()->deleteLater();
    }
    m_entries.clear();
    m_completion = nullptr;
}

bool NimboCoverMotion::isRunning() const { return m_timer && m_timer->isActive(); }

void NimboCoverMotion::tick()
{
    // 5.2
    const double t = std::min((m_clock.uptime() - m_startTime) / m_duration, 1.0);
    const double e = eased(t);
    // 5.3
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!entry.cover)
            continue;
        // From 0.2 to 1 at half time, eased gives 0.5 and the cover gets 0.6.
        entry.cover->setRevealProgress(entry.start + (m_target - entry.start) * e);
    }
    // 5.4
    if (t >= 1) {
        // Taken out before stop(), which clears m_completion; called last, so it can start another
        // animation without stop() then wiping it.
        auto completion = std::move(m_completion);
        stop();
        if (completion)
            completion();
    }
}

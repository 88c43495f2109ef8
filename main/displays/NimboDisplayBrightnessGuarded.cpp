// The guarded monitor model's stepwise, read-back-verified writes.
#include "main/displays/NimboDisplayBrightness.h"

#include "main/displays/NimboBrightnessQueue.h"
#include "platform/Clock.h"

// Takes a display out of guarded writing after a step that could not be confirmed. The suspended
// set is saved while the history lock is still held, so what is persisted matches the set in
// memory. From then on stepPermit refuses this identifier.
void NimboDisplayBrightness::suspendGuarded(const QString &identifier)
{
    {
        QMutexLocker lock(&m_historyLock);
        m_ddcHistory.writes.remove(identifier);
        m_ddcHistory.suspended.insert(identifier);
        persist(kSoftwareOnlyKey, m_ddcHistory.suspended);
    }
    record(NimboDiagnostics::Event::guardedBrightnessReadbackFailed, std::nullopt);
}

// Last gate before a guarded step, handed to NimboDisplayDDC::write as its check. It runs after
// the fresh reading there and just before the Set request. The uptime is stored on granting the
// permit, so a transaction that then fails still leaves a write time behind.
bool NimboDisplayBrightness::stepPermit(const Target &target, const Check &shouldWrite)
{
    if (shouldWrite && !shouldWrite())
        return false;
    if (!isConnected(target))
        return false;
    QMutexLocker lock(&m_historyLock);
    if (m_ddcHistory.suspended.contains(target.identifier))
        return false;
    m_ddcHistory.writes.insert(target.identifier, m_hardware.clock.uptime());
    return true;
}

std::optional<NimboDisplayBrightness::Level> NimboDisplayBrightness::writeGuardedBrightness(int percent, PercentRange range,
                                                                                         const Target &target, bool singleStep,
                                                                                         const Check &shouldWrite)
{
    auto allowed = [&] { return !shouldWrite || shouldWrite(); };
    auto levelAt = [&](int p) { return Level{p, true, 100, ControlMethod::hardware, Feature::brightness, range}; };
    // 1.
    if (isSoftwareOnly(target.identifier))
        return std::nullopt;
    // 2.
    const std::optional<NimboDisplayDDC::Reading> first = readDDC(target, Feature::brightness);
    // A scale of exactly 100 lets raw values and percentages be used interchangeably below.
    if (!first || first->maximum != 100)
        return std::nullopt;
    int current = first->current;
    // 3.
    for (;;) {
        if (current == percent)
            return levelAt(percent);
        if (!allowed() || !isConnected(target))
            return std::nullopt;
        const int next = std::clamp(current + std::clamp(percent - current, -kGuardedStep, kGuardedStep), range.lower, range.upper);
        // The clamp to the range can stretch a step when the monitor starts outside it. With a
        // lower bound of 30 and a current value of 5, next becomes 30; if that jump exceeds
        // kGuardedStep, nothing is written and nothing is suspended.
        if (std::abs(next - current) > kGuardedStep)
            return std::nullopt;
        const auto display = connectedDisplay(target);
        const bool written = display && NimboDisplayDDC::write(m_hardware.i2c, *display, next, 100, Feature::brightness,
                                                               [&] { return stepPermit(target, shouldWrite); });
        if (!written) {
            // A withdrawn permission explains the failed write, so the monitor is not blamed.
            // Otherwise the failure suspends the display.
            if (!allowed())
                return std::nullopt;
            suspendGuarded(target.identifier);
            return std::nullopt;
        }
        m_queue->pause(kGuardedPauseMs);
        if (!allowed())
            return std::nullopt;
        if (!isConnected(target)) {
            suspendGuarded(target.identifier);
            return std::nullopt;
        }
        const std::optional<NimboDisplayDDC::Reading> back = readDDC(target, Feature::brightness);
        // The next step builds on this value, so the read-back has to match exactly; a missing
        // reply counts as a mismatch.
        if (!back || back->maximum != 100 || back->current != next) {
            suspendGuarded(target.identifier);
            return std::nullopt;
        }
        // The level returned here is the one reached, which may still be short of percent.
        if (singleStep)
            return levelAt(next);
        current = next;
    }
}

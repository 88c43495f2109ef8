/*
 * Makes follower displays track the brightness of a source display. On each timer tick the driver
 * reads the source, then the followers, and hands the percentages to the model. The model smooths
 * the source, waits for it to settle and answers with the levels to set, which the driver then
 * writes. Replies arrive through callbacks, so a generation number discards those of an earlier
 * configuration, and a permit per display lets a pending write be withdrawn. A manual adjustment
 * reaches both halves: the driver withdraws the permit and the model pauses that display.
 */
#include "main/displays/NimboAutomaticBrightness.h"

#include "platform/Clock.h"

#include <cmath>

// ---- Model -----------------------------------------------------------------------

QList<NimboAutomaticBrightness::Adjustment> NimboAutomaticBrightness::evaluate(bool isEnabled, bool isActive,
                                                                               std::optional<double> sourcePercent,
                                                                               const QList<Target> &targets, double now)
{
    // 1.
    if (!std::isfinite(now) || now < 0 || (m_lastEvaluation && !(now > *m_lastEvaluation)))
        return {};
    // 2.
    m_lastEvaluation = now;
    // Done before the early returns below, so pauses also run out while the feature is off or
    // inactive.
    m_manualAdjustments.removeIf([now](const auto &e) { return now - e.value() >= kManualPause; });
    m_automaticAttempts.removeIf([now](const auto &e) { return now - e.value() >= kAttemptPause; });
    // 3.
    if (!isEnabled || !isActive || !sourcePercent || *sourcePercent < 0 || *sourcePercent > 100) {
        // The next valid sample starts over with a new settling time; the pauses per display stay.
        m_source.reset();
        return {};
    }
    const double percent = *sourcePercent;
    // 4.
    if (!m_source || now - m_source->lastSampleAt > kSourceGap) {
        // A first sample, or one after too long a gap, is just a starting point: no display
        // changes on it.
        m_source = Source{now, now, percent, percent};
        return {};
    }
    // 5. Exponential smoothing with a time constant of 2 s.
    const double dt = now - m_source->lastSampleAt;
    // The share depends on the time passed, so uneven ticks smooth alike: 2 s after 40, a reading
    // of 60 moves the value by 1 − 1/e ≈ 0.63 of the way, to about 52.6.
    m_source->smoothedPercent += (percent - m_source->smoothedPercent) * (1 - std::exp(-0.5 * dt));
    // The reference stays put while readings remain within the band, so a slow drift adds up until
    // it leaves the band and restarts the settling time.
    if (std::fabs(m_source->referencePercent - percent) > kBand) {
        m_source->referencePercent = percent;
        m_source->stableSince = now;
    }
    m_source->lastSampleAt = now;
    // 6.
    if (now - m_source->stableSince < kSettle)
        return {};
    // 7.-8.
    QList<Adjustment> adjustments;
    for (const Target &t : targets) {
        if (m_manualAdjustments.contains(t.identifier) || m_automaticAttempts.contains(t.identifier))
            continue;
        if (!t.currentPercent || *t.currentPercent < 0 || *t.currentPercent > 100)
            continue;
        const Profile &p = t.profile;
        // std::clamp needs a minimum no greater than the maximum. A profile out of range drops its
        // own display, not the whole pass.
        if (p.minimum <= 0 || p.minimum > 100 || p.maximum < p.minimum || p.maximum > 100)
            continue;
        // For example, 52.6 smoothed with an offset of 10 is 62.6, which a range of 20 to 60 holds
        // at 60.
        const double wanted = std::clamp(m_source->smoothedPercent + p.offset, double(p.minimum), double(p.maximum));
        const int level = int(std::round(wanted));
        if (std::abs(level - *t.currentPercent) < kMinimumStep)
            continue;
        // Noted before the write is even tried, so a failed attempt also waits out the pause.
        m_automaticAttempts.insert(t.identifier, now);
        adjustments.append({t.identifier, level});
    }
    return adjustments;
}

void NimboAutomaticBrightness::recordManualAdjustment(const QString &identifier, double at)
{
    if (!std::isfinite(at))
        return;
    const auto it = m_manualAdjustments.constFind(identifier);
    // A first entry needs a time of at least 0; a later one may not be older than the entry kept,
    // so a late report cannot shorten a pause.
    if (it == m_manualAdjustments.constEnd() ? at >= 0 : at >= *it)
        m_manualAdjustments.insert(identifier, at);
}

// ---- Driver ----------------------------------------------------------------------

NimboAutomaticBrightnessDriver::NimboAutomaticBrightnessDriver(NimboDisplayBrightness &brightness)
    : m_brightness(brightness)
{
}

NimboAutomaticBrightnessDriver::~NimboAutomaticBrightnessDriver()
{
    *m_alive = false;
    // Pending writes share ownership of their permits and can outlive the driver; invalidating
    // makes their check refuse.
    for (const auto &permit : std::as_const(m_permits))
        permit->invalidate();
}

void NimboAutomaticBrightnessDriver::update(std::optional<BrightnessTarget> source, const QList<Follower> &followers,
                                            bool shouldRun, bool topologyChanged)
{
    // 1.
    const bool runs = shouldRun && !followers.isEmpty() && source;
    // Switched off, no source and no followers all become the same empty configuration, so
    // repeated calls in that state compare equal and end below.
    const std::optional<BrightnessTarget> effectiveSource = runs ? source : std::nullopt;
    const QList<Follower> effectiveFollowers = runs ? followers : QList<Follower>{};
    // 2.
    const bool sameSource = effectiveSource.has_value() == m_source.has_value()
                            && (!effectiveSource
                                || (effectiveSource->id == m_source->id && effectiveSource->identifier == m_source->identifier));
    // The restart below drops the settling progress and the back-offs, so an unchanged
    // configuration must not reach it unless the topology changed.
    if (!topologyChanged && sameSource && effectiveFollowers == m_followers)
        return;
    // 3.
    ++m_generation;
    m_timer.reset();
    for (const auto &permit : std::as_const(m_permits))
        permit->invalidate();
    m_permits.clear();
    m_unavailableUntil.clear();
    // Callbacks of the old generation return before clearing this flag; left set, it would block
    // sampling for good.
    m_sampling = false;
    m_hasReadableSource = false;
    m_policy.resetSource();
    m_source = effectiveSource;
    m_followers = effectiveFollowers;
    // 4.
    if (!m_source)
        return;
    m_timer = m_brightness.hardware().clock.createTimer();
    m_timer->setSingleShot(false);
    QObject::connect(m_timer.get(), &ClockTimer::timeout, [this] { sample(); });
    m_timer->start(qint64(kInterval * 1000));
    // The timer first fires after a full interval, so one sample is taken right away.
    sample();
}

void NimboAutomaticBrightnessDriver::manualAdjustment(const QString &identifier)
{
    // Withdrawn so that an automatic write still waiting does not replace the level just set by
    // hand. Its completion no longer finds the permit and is ignored.
    if (const auto permit = m_permits.take(identifier))
        permit->invalidate();
    m_policy.recordManualAdjustment(identifier, m_brightness.hardware().clock.uptime());
}

bool NimboAutomaticBrightnessDriver::mayFollow(const BrightnessTarget &display) const
{
    const std::optional<DisplayInfo> d = m_brightness.connectedDisplay(display);
    // A display that vanished is left to the read, which then backs off.
    if (d && (d->builtIn || NimboDisplayBrightness::isGuardedModel(*d)))
        return false;
    return !m_brightness.isSoftwareOnly(display.identifier);
}

void NimboAutomaticBrightnessDriver::sample()
{
    // One pass at a time: ticks that come while reads are outstanding are skipped, so slow
    // displays do not pile up requests.
    if (!m_source || m_sampling)
        return;
    m_sampling = true;
    const int generation = m_generation;
    std::weak_ptr<bool> alive = m_alive;
    m_brightness.read(*m_source, NimboDisplayBrightness::Feature::brightness,
                      [this, alive, generation](std::optional<NimboDisplayBrightness::Level> level) {
                          // The lifetime is tested first, because m_generation belongs to the
                          // driver and may be gone with it.
                          if (alive.expired() || generation != m_generation)
                              return;
                          // Ends the pass without reading followers; the next tick tries the
                          // source again.
                          if (!level) {
                              m_sampling = false;
                              m_hasReadableSource = false;
                              m_policy.resetSource();
                              return;
                          }
                          m_hasReadableSource = true;
                          sampleFollowers(level->percent, generation);
                      });
}

void NimboAutomaticBrightnessDriver::sampleFollowers(int sourcePercent, int generation)
{
    Clock &clock = m_brightness.hardware().clock;
    // 1.
    QList<Follower> kept;
    for (const Follower &f : std::as_const(m_followers))
        if (mayFollow(f.display) && m_unavailableUntil.value(f.display.identifier, 0) <= clock.uptime())
            kept.append(f);
    // 2. One read per follower, all queued at once, joined when the last one returns.
    struct Pass
    {
        QHash<QString, NimboDisplayBrightness::Level> levels;
        qsizetype remaining = 0;
    };
    auto pass = std::make_shared<Pass>();
    // Set in full before the first read starts, so that an early answer cannot bring the count to
    // zero too soon.
    pass->remaining = kept.size();
    std::weak_ptr<bool> alive = m_alive;
    auto joined = [this, alive, generation, pass, kept, sourcePercent, &clock] {
        if (alive.expired() || generation != m_generation)
            return;
        // 3.
        m_sampling = false;
        QList<NimboAutomaticBrightness::Target> targets;
        for (const Follower &f : kept) {
            const auto it = pass->levels.constFind(f.display.identifier);
            // A follower without a usable reading goes in with no percentage, and evaluate()
            // passes over it.
            targets.append({f.display.identifier, it != pass->levels.constEnd() ? std::optional<int>(it->percent) : std::nullopt,
                            f.profile});
        }
        const QList<NimboAutomaticBrightness::Adjustment> adjustments =
            m_policy.evaluate(true, true, double(sourcePercent), targets, clock.uptime());
        // 4.
        for (const NimboAutomaticBrightness::Adjustment &a : adjustments) {
            // A permit still listed means that an earlier write to this display has not reported
            // back.
            if (m_permits.contains(a.identifier) || !pass->levels.contains(a.identifier))
                continue;
            const auto follower = std::find_if(kept.cbegin(), kept.cend(),
                                               [&](const Follower &f) { return f.display.identifier == a.identifier; });
            if (follower == kept.cend())
                continue;
            auto permit = std::make_shared<NimboWritePermit>(follower->display.id);
            m_permits.insert(a.identifier, permit);
            const BrightnessTarget display = follower->display;
            NimboDisplayBrightness *brightness = &m_brightness;
            // The check captures the permit, the brightness object and the display but not the
            // driver, and it tests the display anew, as things may change while the write waits.
            // Unlike mayFollow(), it refuses a display that is no longer connected.
            m_brightness.write(
                a.percent, pass->levels.value(a.identifier), display, true, false,
                [permit, brightness, display] {
                    if (!permit->isValid())
                        return false;
                    const std::optional<DisplayInfo> d = brightness->connectedDisplay(display);
                    return d && !d->builtIn && !NimboDisplayBrightness::isGuardedModel(*d)
                           && !brightness->isSoftwareOnly(display.identifier);
                },
                [this, alive, permit, display, &clock](std::optional<NimboDisplayBrightness::Level> level, bool ok) {
                    // If the permit was withdrawn or replaced, this result belongs to an abandoned
                    // write and must neither remove the newer permit nor start a back-off.
                    if (alive.expired() || m_permits.value(display.identifier) != permit)
                        return;
                    m_permits.remove(display.identifier);
                    if (!ok || !level)
                        m_unavailableUntil.insert(display.identifier, clock.uptime() + kBackOff);
                });
        }
    };
    // With all followers backing off, the source sample still reaches the model, which keeps its
    // smoothing going, and the pass is closed.
    if (kept.isEmpty())
        return joined();
    for (const Follower &f : kept) {
        const QString identifier = f.display.identifier;
        m_brightness.read(f.display, NimboDisplayBrightness::Feature::brightness,
                          [this, alive, generation, pass, identifier, joined, &clock](std::optional<NimboDisplayBrightness::Level> level) {
                              if (alive.expired() || generation != m_generation)
                                  return;
                              // A display that answers but cannot be adjusted through hardware
                              // backs off just like one that fails to answer.
                              if (level && level->canAdjust && level->controlMethod == NimboDisplayBrightness::ControlMethod::hardware)
                                  pass->levels.insert(identifier, *level);
                              else
                                  m_unavailableUntil.insert(identifier, clock.uptime() + kBackOff);
                              // Failed reads count down as well; otherwise one silent display
                              // would keep the pass from ever joining.
                              if (--pass->remaining == 0)
                                  joined();
                          });
    }
}

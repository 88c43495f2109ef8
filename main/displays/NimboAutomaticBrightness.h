#pragma once

#include "main/displays/NimboDisplayBrightness.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class ClockTimer;

// External monitors follow the built-in panel: the model smooths the panel's
// percent, waits for it to settle and decides which follower gets which
// level. No input or output; times are seconds of uptime.
class NimboAutomaticBrightness
{
public:
    struct Profile
    {
        int minimum = 10;
        int maximum = 70;
        int offset = 0;
        bool isValid() const
        {
            return minimum >= 1 && minimum <= 100 && maximum >= minimum && maximum <= 100 && offset >= -100 && offset <= 100;
        }
        bool operator==(const Profile &) const = default;
    };
    struct Target
    {
        QString identifier;
        std::optional<int> currentPercent;
        Profile profile;
    };
    struct Adjustment
    {
        QString identifier;
        int percent = 0;
        bool operator==(const Adjustment &) const = default;
    };

    static constexpr double kManualPause = 900;
    static constexpr double kAttemptPause = 8;
    static constexpr double kSourceGap = 15;
    static constexpr double kSettle = 3;
    static constexpr double kBand = 2;
    static constexpr int kMinimumStep = 3;

    QList<Adjustment> evaluate(bool isEnabled, bool isActive, std::optional<double> sourcePercent,
                               const QList<Target> &targets, double now);
    void recordManualAdjustment(const QString &identifier, double at);
    // A restart forgets the source; manual pauses survive it.
    void resetSource() { m_source.reset(); }
    bool hasSource() const { return m_source.has_value(); }

private:
    struct Source
    {
        double lastSampleAt = 0, stableSince = 0, referencePercent = 0, smoothedPercent = 0;
    };
    std::optional<Source> m_source;
    std::optional<double> m_lastEvaluation;
    QHash<QString, double> m_manualAdjustments;
    QHash<QString, double> m_automaticAttempts;
};

// Samples the panel and the followers every 4 s and writes what the model
// decides, each write under a permit a manual change voids. Main thread.
class NimboAutomaticBrightnessDriver
{
public:
    using BrightnessTarget = NimboDisplayBrightness::Target;
    struct Follower
    {
        BrightnessTarget display;
        NimboAutomaticBrightness::Profile profile;
        bool operator==(const Follower &o) const
        {
            return display.id == o.display.id && display.identifier == o.display.identifier && profile == o.profile;
        }
    };

    static constexpr double kInterval = 4.0;
    static constexpr double kBackOff = 60;

    explicit NimboAutomaticBrightnessDriver(NimboDisplayBrightness &brightness);
    ~NimboAutomaticBrightnessDriver();

    void update(std::optional<BrightnessTarget> source, const QList<Follower> &followers, bool shouldRun, bool topologyChanged);
    void manualAdjustment(const QString &identifier);
    bool hasReadableSource() const { return m_hasReadableSource; }
    bool isRunning() const { return m_source.has_value(); }
    int generation() const { return m_generation; }
    // One sampling pass now (the timer's tick).
    void sample();

private:
    void sampleFollowers(int sourcePercent, int generation);
    bool mayFollow(const BrightnessTarget &display) const;

    NimboDisplayBrightness &m_brightness;
    NimboAutomaticBrightness m_policy;
    std::optional<BrightnessTarget> m_source;
    QList<Follower> m_followers;
    std::unique_ptr<ClockTimer> m_timer;
    int m_generation = 0;
    bool m_sampling = false;
    QHash<QString, std::shared_ptr<NimboWritePermit>> m_permits;
    QHash<QString, double> m_unavailableUntil;
    bool m_hasReadableSource = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cmath>
#include <memory>

// Seconds from 1970-01-01 to 2001-01-01 UTC: Unix time minus this is the
// reference time that stored dates count from.
inline constexpr qint64 kUnixOffset = 978307200;

// A one-shot or repeating timer whose time source is a Clock, so that tests
// can fire it by moving a fake clock instead of sleeping.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockTimer() override = default;

    virtual void start(qint64 msec) = 0;
    // Fires once when the wall clock reaches `at` (at once when it has).
    // Timers started for the same instant fire one after another from one
    // wake-up, so what they change is painted together.
    virtual void startAt(const QDateTime &at) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual bool isSingleShot() const = 0;
    // Milliseconds until it fires, -1 when inactive.
    virtual qint64 remainingTime() const = 0;

signals:
    void timeout();
};

// Every "now" and every timer of the program comes from here.
class Clock
{
public:
    virtual ~Clock() = default;

    // Wall-clock time (follows changes of the system clock).
    virtual QDateTime now() const = 0;
    // Seconds since boot, not counting sleep.
    virtual double uptime() const = 0;
    // Seconds since boot, counting sleep.
    virtual double bootTime() const = 0;
    // Changes at every boot.
    virtual QString bootId() const = 0;

    // The caller owns the timer alone: it has no Qt parent.
    virtual std::unique_ptr<ClockTimer> createTimer() = 0;

    // Seconds since 2001-01-01T00:00:00Z, the reference date of stored dates.
    static double referenceSeconds(const QDateTime &t)
    {
        return double(t.toMSecsSinceEpoch()) / 1000.0 - double(kUnixOffset);
    }
    static QDateTime fromReferenceSeconds(double seconds)
    {
        if (!std::isfinite(seconds))
            return {};
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + double(kUnixOffset)) * 1000.0)), Qt::UTC);
    }
};

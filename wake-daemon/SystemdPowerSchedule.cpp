/*
 * Stores each wake event as a transient systemd timer unit and keeps no list of its own, so
 * systemd's loaded units are the only record. The unit name carries the tag and the time:
 * scheduling and cancelling build it from an event, and listing parses it back. All three calls go
 * over one system bus connection, opened on first use and reopened when found closed.
 */
#include "shared/NimboWakeServiceProtocol.h"
#include "wake-daemon/SystemdPowerSchedule.h"

#include "wake-daemon/WakeListener.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <systemd/sd-bus.h>

namespace {

const char *const kDestination = "org.freedesktop.systemd1";
const char *const kPath = "/org/freedesktop/systemd1";
const char *const kManager = "org.freedesktop.systemd1.Manager";

// Tags are our own ("local.prototype.nimbrella.Wakemond.<uid>"); anything else
// is refused rather than escaped.
const QRegularExpression &tagPattern()
{
    // Anchored at both ends and free of hyphens, so a tag can be joined to a time with "-" and
    // split off again without doubt.
    static const QRegularExpression pattern(QStringLiteral("^local\\.prototype\\.nimbrella\\.Wakemond\\.[0-9]+$"));
    return pattern;
}

} // namespace

SystemdPowerSchedule::SystemdPowerSchedule() = default;

SystemdPowerSchedule::~SystemdPowerSchedule()
{
    if (m_bus)
        sd_bus_flush_close_unref(m_bus);
}

sd_bus *SystemdPowerSchedule::bus()
{
    if (m_bus && sd_bus_is_open(m_bus) > 0)
        return m_bus;
    // A connection that has closed is released before a new one is opened; the call returns null,
    // so a failed reopening leaves no stale pointer behind.
    if (m_bus)
        m_bus = sd_bus_flush_close_unref(m_bus);
    if (sd_bus_open_system(&m_bus) < 0)
        m_bus = nullptr;
    return m_bus;
}

std::optional<QString> SystemdPowerSchedule::unitName(double time, const QString &scheduledBy)
{
    // NaN and infinity are refused here because the rounding below has no defined result for them.
    if (!tagPattern().match(scheduledBy).hasMatch() || !std::isfinite(time))
        return std::nullopt;
    // The name holds Unix time in milliseconds: 0.25 s after the start of 2001 becomes
    // 978307200250. Scheduling and cancelling must get the same name for the same event, or the
    // cancel would miss its unit.
    return QStringLiteral("%1-%2.timer").arg(scheduledBy).arg(qint64(std::llround((time + NimboWakeServiceProtocol::kUnixToReference) * 1000.0)));
}

std::optional<PowerSchedule::Event> SystemdPowerSchedule::event(const QString &unitName)
{
    // Fifteen digits at most fit both a 64-bit integer and the exact range of a double, so the
    // number is read without overflow or loss.
    static const QRegularExpression pattern(QStringLiteral("^(.+)-([0-9]{1,15})\\.timer$"));
    const auto match = pattern.match(unitName);
    if (!match.hasMatch() || !tagPattern().match(match.captured(1)).hasMatch())
        return std::nullopt;
    // A time finer than a millisecond comes back rounded, so it may not equal the one that was
    // scheduled.
    return Event{match.captured(1), WakeListener::kEventType, double(match.captured(2).toLongLong()) / 1000.0 - NimboWakeServiceProtocol::kUnixToReference};
}

std::optional<QList<PowerSchedule::Event>> SystemdPowerSchedule::scheduledEvents()
{
    sd_bus *b = bus();
    if (!b)
        return std::nullopt;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = nullptr;
    int r = sd_bus_call_method(b, kDestination, kPath, kManager, "ListUnitsByPatterns", &error, &reply, "asas", 0, 1,
                               "local.prototype.nimbrella.Wakemond.*.timer");
    sd_bus_error_free(&error);
    if (r < 0)
        return std::nullopt;
    QList<Event> events;
    r = sd_bus_message_enter_container(reply, 'a', "(ssssssouso)");
    // Reading gives 1 for each unit, 0 at the end of the array and a negative value on error. An
    // error midway discards the whole list, so a partial one is never taken for complete.
    while (r > 0) {
        const char *name = nullptr;
        r = sd_bus_message_read(reply, "(ssssssouso)", &name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
        if (r > 0)
            if (const auto e = event(QString::fromUtf8(name)))
                events.append(*e);
    }
    // The name read above points into the reply, which is why it is copied to a QString before
    // this release.
    sd_bus_message_unref(reply);
    if (r < 0)
        return std::nullopt;
    return events;
}

bool SystemdPowerSchedule::schedule(double time, const QString &scheduledBy, const QString &eventType)
{
    const auto name = unitName(time, scheduledBy);
    sd_bus *b = bus();
    // The unit name has no place for the type and listing reports this one for every unit, so
    // another type could not be read back.
    if (!name || eventType != WakeListener::kEventType || !b)
        return false;
    const QByteArray timer = name->toUtf8();
    // A timer starts the service that shares its name unless told otherwise, so only the suffix
    // changes.
    const QByteArray service = timer.chopped(int(qstrlen(".timer"))) + ".service";
    const QByteArray description = scheduledBy.toUtf8();
    // Rounded down to the whole second, so a time of 10.9 fires at 10 rather than late; the unit
    // name keeps the milliseconds.
    const QByteArray calendar = QDateTime::fromSecsSinceEpoch(qint64(std::floor(time + NimboWakeServiceProtocol::kUnixToReference)), Qt::UTC)
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
                                    .toUtf8();
    sd_bus_message *m = nullptr;
    // The result is carried through each step: after the first failure the rest are skipped and
    // control falls through to the shared cleanup.
    int r = sd_bus_message_new_method_call(b, &m, kDestination, kPath, kManager, "StartTransientUnit");
    if (r >= 0)
        r = sd_bus_message_append(m, "ss", timer.constData(), "fail");
    // One million microseconds keeps the wake-up within a second of its time. Without
    // RemainAfterElapse an elapsed timer is unloaded, so past events drop out of the listing by
    // themselves.
    if (r >= 0)
        // A unit being created takes its calendar as (base, spec): the third
        // field of what systemd reports back (next elapse) is its own.
        r = sd_bus_message_append(m, "a(sv)", 5, "Description", "s", description.constData(), //
                                  "TimersCalendar", "a(ss)", 1, "OnCalendar", calendar.constData(),
                                  "WakeSystem", "b", 1, //
                                  "RemainAfterElapse", "b", 0, //
                                  "AccuracyUSec", "t", uint64_t(1000000));
    // The service the timer starts does nothing: the wake-up is the point.
    if (r >= 0)
        r = sd_bus_message_append(m, "a(sa(sv))", 1, service.constData(), 2, "Description", "s", description.constData(),
                                  "ExecStart", "a(sasb)", 1, "/bin/true", 1, "/bin/true", 0);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (r >= 0)
        r = sd_bus_call(b, m, 0, &error, nullptr);
    sd_bus_error_free(&error);
    sd_bus_message_unref(m);
    return r >= 0;
}

bool SystemdPowerSchedule::cancel(double time, const QString &scheduledBy, const QString &eventType)
{
    const auto name = unitName(time, scheduledBy);
    sd_bus *b = bus();
    if (!name || eventType != WakeListener::kEventType || !b)
        return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(b, kDestination, kPath, kManager, "StopUnit", &error, nullptr, "ss",
                                     name->toUtf8().constData(), "replace");
    sd_bus_error_free(&error);
    // Success means that systemd accepted the stop job, not that the job has finished.
    return r >= 0;
}

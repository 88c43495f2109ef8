/*
 * Multiplexes many events onto one alarm slot: each change edits the list in memory first, then
 * rewrites the slot from the whole list.
 */
#include "shared/NimboWakeServiceProtocol.h"
#include "wake-daemon/RtcPowerSchedule.h"

#include <QFile>

#include <cmath>
#include <optional>

namespace {

bool writeAlarm(const QString &path, const QByteArray &value)
{
    QFile file(path);
    // Unbuffered, so a refusal by the kernel shows in the result of the write itself.
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(value) == value.size();
}

} // namespace

RtcPowerSchedule::RtcPowerSchedule(QString wakealarm, std::function<double()> now)
    : m_wakealarm(std::move(wakealarm))
    , m_now(std::move(now))
{
}

std::optional<QList<PowerSchedule::Event>> RtcPowerSchedule::scheduledEvents() { return m_events; }

bool RtcPowerSchedule::schedule(double time, const QString &scheduledBy, const QString &eventType)
{
    const Event event{scheduledBy, eventType, time};
    if (m_events.contains(event))
        return true;
    m_events.append(event);
    if (program())
        return true;
    // Taken out again, or a repeated call would find it listed and report success without
    // programming anything.
    m_events.removeOne(event);
    return false;
}

bool RtcPowerSchedule::cancel(double time, const QString &scheduledBy, const QString &eventType)
{
    if (!m_events.removeOne(Event{scheduledBy, eventType, time}))
        return false;
    return program();
}

// The alarm must be cleared before a new time is accepted.
bool RtcPowerSchedule::program()
{
    const double now = m_now();
    std::optional<double> earliest;
    // With now at 100 and events at 90, 160 and 130, the pick is 130; past ones stay listed but
    // are skipped.
    for (const Event &event : std::as_const(m_events))
        if (event.time > now && (!earliest || event.time < *earliest))
            earliest = event.time;
    if (!writeAlarm(m_wakealarm, "0"))
        return false;
    if (!earliest)
        return true;
    return writeAlarm(m_wakealarm, QByteArray::number(qint64(std::floor(*earliest + NimboWakeServiceProtocol::kUnixToReference))));
}

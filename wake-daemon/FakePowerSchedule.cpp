/*
 * Keeps the events in a plain list and records each attempted change in a log, refusing the times
 * a test has marked. Accepted changes are mirrored to a file when one is named.
 */
#include "wake-daemon/FakePowerSchedule.h"

#include <QSaveFile>

std::optional<QList<PowerSchedule::Event>> FakePowerSchedule::scheduledEvents()
{
    if (unreadable)
        return std::nullopt;
    return events;
}

bool FakePowerSchedule::schedule(double time, const QString &scheduledBy, const QString &eventType)
{
    // Logged before the refusal check, so failed attempts show too.
    log.append(QStringLiteral("schedule %1").arg(time, 0, 'g', 17));
    if (failSchedule.contains(time))
        return false;
    events.append({scheduledBy, eventType, time});
    writeList();
    return true;
}

bool FakePowerSchedule::cancel(double time, const QString &scheduledBy, const QString &eventType)
{
    log.append(QStringLiteral("cancel %1").arg(time, 0, 'g', 17));
    if (failCancel.contains(time))
        return false;
    const bool removed = events.removeOne(Event{scheduledBy, eventType, time});
    writeList();
    return removed;
}

void FakePowerSchedule::writeList() const
{
    if (listFile.isEmpty())
        return;
    // The commit replaces the old file in one step, so a polling reader never meets a half-written
    // list.
    QSaveFile file(listFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const Event &event : events)
        file.write(QStringLiteral("%1 %2 %3\n").arg(event.scheduledBy, event.eventType).arg(event.time, 0, 'g', 17).toUtf8());
    file.commit();
}

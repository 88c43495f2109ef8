// What reading a calendar file costs in memory against the file's size:
// the peak resident memory added while its events for two days are read,
// one process per size so that each peak is its own.
// bench_calendar_memory [megabytes…] (default 1 4 14 32)
#include "platform/Clock.h"
#include "platform/linux/ICalendarAgendaSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include <cstdio>

namespace {

// Kilobytes of a field of /proc/self/status ("VmHWM", "VmRSS").
qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A calendar of about `megabytes`: years of single events with notes and
// alarms, as an exported calendar has, and a few rules reaching today.
QByteArray calendar(int megabytes)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n"
                      "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                      "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                      "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                      "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    for (int i = 0; i < 20; ++i)
        text += "BEGIN:VEVENT\r\nUID:rule-" + QByteArray::number(i) + "\r\nDTSTART;TZID=Europe/Berlin:20200106T0" + QByteArray::number(i % 10)
            + "0000\r\nDTEND;TZID=Europe/Berlin:20200106T0" + QByteArray::number(i % 10)
            + "3000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n";
    const QByteArray note(160, 'n');
    for (int i = 0; text.size() < qsizetype(megabytes) * 1024 * 1024; ++i) {
        const QByteArray day = QByteArray::number(2000 + (i / 300) % 25) + "0" + QByteArray::number(1 + i % 9) + "1"
            + QByteArray::number(i % 10);
        text += "BEGIN:VEVENT\r\nUID:event-" + QByteArray::number(i) + "@bench\r\nDTSTAMP:20250101T000000Z\r\nDTSTART;TZID=Europe/Berlin:"
            + day + "T100000\r\nDTEND;TZID=Europe/Berlin:" + day + "T110000\r\nSUMMARY:Meeting " + QByteArray::number(i)
            + "\r\nLOCATION:Room 4\r\nDESCRIPTION:" + note
            + "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

int measure(int megabytes)
{
    const QTimeZone berlin("Europe/Berlin");
    const QByteArray text = calendar(megabytes);
    ICalendarAgendaSource source({}, berlin);
    const double from = Clock::referenceSeconds(QDateTime::currentDateTimeUtc());
    // The peak from here on: the file's text itself is held already.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = statusKilobytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const auto events = source.eventsIn(text, {"/bench", "Bench", ""}, from, from + 2 * 86400);
    const qint64 ms = timer.elapsed();
    const double added = double(statusKilobytes("VmHWM:") - before) / 1024.0;
    const double size = double(text.size()) / (1024.0 * 1024.0);
    std::printf("%6.1f MB calendar: peak +%6.1f MB (%4.1f times its size), %lld ms, %lld events\n", size, added, added / size,
                qint64(ms), qint64(events.size()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments.first() == QLatin1String("--one"))
        return measure(arguments.at(1).toInt());
    if (arguments.isEmpty())
        arguments = {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("14"), QStringLiteral("32")};
    for (const QString &megabytes : arguments) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(app.applicationFilePath(), {QStringLiteral("--one"), megabytes});
        if (!one.waitForFinished(600000) || one.exitCode() != 0)
            return 1;
    }
    return 0;
}

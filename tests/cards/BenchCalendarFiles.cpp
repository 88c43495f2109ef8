// What a large calendar file costs: a 30 MB iCalendar file (under the
// reader's 32 MB cap) in a calendar folder. First the reader alone (listing
// the calendars, as the listing's worker does, and reading a week's events, as
// the agenda's worker does); then the whole program on the fake platform
// with the agenda shown on the covers: its start until automation answers,
// the longest wait of automation calls while a rest starts, and its memory.
// The program's figures are also taken without any calendar, for scale, and
// with a calendar of 100,000 events today, where memory is also read after
// the rest has ended.
//
//   bench_calendar_files [path of a nimbrella executable]
//   (BENCH_CALENDAR_ONLY=none|large|busy runs one of the program's cases)

#include "main/automation/NimboAutomationCLI.h"
#include "main/cards/NimboAgendaPreferences.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/linux/ICalendarAgendaSource.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Steady = std::chrono::steady_clock;

double millisecondsSince(Steady::time_point start)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Timed events around today, one after the other, with enough text to look
// like a synchroniser's export: about 30 MB in all.
void writeLargeCalendar(const QString &folder)
{
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/large.ics"));
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//calendar//EN\r\nX-WR-CALNAME:Large\r\n");
    const QDateTime first(QDate::currentDate().addDays(-2490), QTime(8, 0), QTimeZone::utc());
    const QByteArray description = "DESCRIPTION:" + QByteArray(60, 'd') + "\r\n";
    for (int i = 0; file.size() < 30 * 1024 * 1024 - 1024; ++i) {
        const QDateTime start = first.addSecs(qint64(i) * 1800);
        file.write("BEGIN:VEVENT\r\nUID:event-" + QByteArray::number(i) + "@bench\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:"
                   + start.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1() + "\r\nDTEND:"
                   + start.addSecs(1500).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1() + "\r\nSUMMARY:Event "
                   + QByteArray::number(i) + "\r\n" + description + "END:VEVENT\r\n");
    }
    file.write("END:VCALENDAR\r\n");
}

// A day no one keeps, and a synchroniser's mistake makes: 100,000 events
// today, 2,000 of them repeating every minute.
void writeBusyDay(const QString &folder)
{
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/busy.ics"));
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//calendar//EN\r\nX-WR-CALNAME:Busy\r\n");
    const QDateTime first(QDate::currentDate(), QTime(0, 0), QTimeZone::systemTimeZone());
    for (int i = 0; i < 100000; ++i) {
        const QDateTime start = first.addSecs(qint64(i % 1440) * 60).toUTC();
        file.write("BEGIN:VEVENT\r\nUID:busy-" + QByteArray::number(i) + "@bench\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:"
                   + start.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1() + "\r\nDTEND:"
                   + start.addSecs(600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1() + "\r\nSUMMARY:Busy "
                   + QByteArray::number(i) + "\r\n" + (i % 50 == 0 ? QByteArray("RRULE:FREQ=MINUTELY\r\n") : QByteArray())
                   + "END:VEVENT\r\n");
    }
    file.write("END:VCALENDAR\r\n");
}

void benchReader(const QString &root)
{
    // Files changed a moment ago are read at every listing; this one has settled.
    QThread::msleep(2500);
    const auto constructed = Steady::now();
    ICalendarAgendaSource source({root}, QTimeZone::utc());
    std::printf("reader: construction (watches the files) %.1f ms\n", millisecondsSince(constructed));
    for (const char *pass : {"first, reading the file", "again"}) {
        const auto listed = Steady::now();
        source.waitForListing();
        const auto calendars = source.calendars(AgendaSource::Kind::events);
        source.calendars(AgendaSource::Kind::todos);
        std::printf("reader: listing calendars and lists (%s) %.1f ms, %lld calendar(s)\n", pass, millisecondsSince(listed),
                    static_cast<long long>(calendars.size()));
    }
    QSet<QString> ids;
    for (const auto &c : source.calendars(AgendaSource::Kind::events))
        ids.insert(c.id);
    const double now = Clock::referenceSeconds(QDateTime::currentDateTimeUtc());
    const auto read = Steady::now();
    const auto events = source.events(ids, now, now + 7 * 86400);
    std::printf("reader: a week's events (agenda worker) %.1f ms, %lld events\n", millisecondsSince(read),
                static_cast<long long>(events.size()));
}

// "VmRSS" or "VmHWM" of a process, in MB.
double memoryOf(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

bool succeeded(const QJsonObject &reply) { return reply.value(QStringLiteral("ok")) == QJsonValue(true); }

void benchProgram(const QString &executable, const QString &calendars, const char *label)
{
    QTemporaryDir home(QStringLiteral("/tmp/nimbo-bench-XXXXXX"));
    const QString preferences = home.path() + QStringLiteral("/config/local.prototype.nimbrella");
    QDir().mkpath(preferences);
    QDir().mkpath(home.path() + QStringLiteral("/data"));
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        UserDefaults settings(QStringLiteral("local.prototype.nimbrella"), preferences);
        settings.setValue(QStringLiteral("nimboLocalAutomationEnabled"), true);
        NimboAgendaPreferences agenda;
        agenda.enabled = true;
        agenda.calendarIDs = std::nullopt; // every calendar
        agenda.save(settings);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("fake"));
    if (!calendars.isEmpty())
        environment.insert(QStringLiteral("NIMBRELLA_FAKE_CALENDARS"), calendars);
    NimboAutomationCLI::CallOptions options;
    options.temporaryDirectory = home.path() + QStringLiteral("/run");
    const auto call = [&](const char *tool) {
        return NimboAutomationCLI::call(QJsonObject{{QStringLiteral("tool"), QLatin1String(tool)}}, options);
    };

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto launched = Steady::now();
    app.start(executable, {});
    if (!app.waitForStarted(10000))
        std::abort();
    while (!succeeded(call("list_rest_displays")) && millisecondsSince(launched) < 60000)
        QThread::msleep(5);
    const double startup = millisecondsSince(launched);
    QThread::msleep(1000); // the first agenda reads settle
    const double settledMemory = memoryOf(app.processId(), "VmRSS:");

    // A rest starts; calls keep coming for three seconds, as a script's would.
    const auto rest = Steady::now();
    const bool started = succeeded(call("start_short_rest"));
    const double restCall = millisecondsSince(rest);
    double longest = restCall;
    int failures = started ? 0 : 1;
    while (millisecondsSince(rest) < 3000) {
        const auto asked = Steady::now();
        failures += succeeded(call("list_rest_displays")) ? 0 : 1;
        longest = std::max(longest, millisecondsSince(asked));
        QThread::msleep(20);
    }
    const double restMemory = memoryOf(app.processId(), "VmRSS:");
    // The rest ends; what it showed is no longer needed.
    const bool ended = succeeded(NimboAutomationCLI::call(
        QJsonObject{{QStringLiteral("tool"), QStringLiteral("set_rest_mode")},
                    {QStringLiteral("arguments"), QJsonObject{{QStringLiteral("enabled"), false}}}},
        options));
    QThread::msleep(3000);
    std::printf("program %s: start until automation answers %.0f ms; starting a rest %.0f ms, longest call "
                "during it %.0f ms, failed calls %d; memory after start %.0f MB, during the rest %.0f MB, peak %.0f MB, "
                "3 s after the rest %s %.0f MB\n",
                label, startup, restCall, longest, failures, settledMemory, restMemory, memoryOf(app.processId(), "VmHWM:"),
                ended ? "ended" : "(not ended)", memoryOf(app.processId(), "VmRSS:"));
    app.terminate();
    if (!app.waitForFinished(20000))
        app.kill();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir root(QStringLiteral("/tmp/nimbo-calendars-XXXXXX"));
    writeLargeCalendar(root.path() + QStringLiteral("/large"));
    std::printf("calendar file: %.1f MB\n", double(QFileInfo(root.path() + QStringLiteral("/large/large.ics")).size()) / 1048576.0);
    benchReader(root.path());

    QString executable = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
#ifdef NIMBRELLA_EXECUTABLE
    if (executable.isEmpty())
        executable = QStringLiteral(NIMBRELLA_EXECUTABLE);
#endif
    if (!QFileInfo(executable).isExecutable())
        return 0;
    QTemporaryDir busy(QStringLiteral("/tmp/nimbo-calendars-XXXXXX"));
    writeBusyDay(busy.path() + QStringLiteral("/busy"));
    QThread::msleep(2500); // settled, so the listing reads it once
    const QString only = qEnvironmentVariable("BENCH_CALENDAR_ONLY");
    if (only.isEmpty() || only == QLatin1String("none"))
        benchProgram(executable, QString(), "without calendars");
    if (only.isEmpty() || only == QLatin1String("large"))
        benchProgram(executable, root.path(), "with the 30 MB calendar");
    if (only.isEmpty() || only == QLatin1String("busy"))
        benchProgram(executable, busy.path(), "with 100,000 events today");
    return 0;
}

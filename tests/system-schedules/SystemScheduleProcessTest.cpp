// The real program on the fake platform: a rule runs once at its minute,
// also while another process works on the same schedule folder; a copy
// stopped across the due time records it as missed; the three tools answer.
#include "support/AutomationProcess.h"

#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QUuid>

#include <csignal>

namespace {

// The next whole minute at least `lead` seconds away.
QDateTime nextMinute(int lead)
{
    // Adds the lead first, cuts the seconds off, then goes one minute on, so the result is more
    // than `lead` and at most `lead` + 60 seconds away. With a lead of 8, 12:00:30 gives 12:00:38,
    // then 12:00:00, then 12:01:00; 12:00:55 gives 12:01:03 and so 12:02:00.
    QDateTime at = QDateTime::currentDateTime().addSecs(lead);
    at.setTime(QTime(at.time().hour(), at.time().minute()));
    return at.addSecs(60);
}

// A running schedule with one daily display-sleep rule at `at`, saved a
// minute before now.
void writeSchedule(const QString &folder, const QDateTime &at)
{
    NimboSystemScheduleStore store(folder, std::nullopt,
                                   [] { return Clock::referenceSeconds(QDateTime::currentDateTime().addSecs(-60)); });
    // A paused schedule lists no next run, as the first test shows further down, so the rule would
    // have no due time to wait for.
    store.setPaused(false);
    NimboSystemRule rule;
    rule.id = QUuid::createUuid();
    rule.action = NimboSystemAction::displaySleep;
    // The rule keeps only the local hour and minute. Nothing is lost, because `at` comes from
    // nextMinute() and has no seconds.
    rule.hour = at.time().hour();
    rule.minute = at.time().minute();
    // With all seven weekdays the rule is due on whatever day the test runs, also when the next
    // minute falls past midnight.
    rule.weekdays = {1, 2, 3, 4, 5, 6, 7};
    rule.enabled = true;
    store.save(rule, false);
}

// One entry for each action carried out, in the order of the log. A log that cannot be opened
// counts as no action, since it need not exist before the first one; the empty piece after a final
// newline is dropped.
QStringList performed(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The test writes its schedules here and hands the same path to the worker, so it must stay the
// folder in which the program looks.
QString folderOf(const AutomationProcess &process)
{
    return process.home + QStringLiteral("/data/local.prototype.nimbrella/SystemActions");
}

// Asks `done` about every 100 ms until it is true or `ms` have passed. The thread sleeps in
// between and handles no Qt events, so `done` must look at something that changes by itself, such
// as a file, the clock or another process.
bool waitFor(const std::function<bool()> &done, qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The time is checked after `done`, so the condition is tried at least once, and one that
        // already holds returns without a sleep.
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// Starts the program on a schedule with one rule at `at`; the file that lists the actions it carries out.
QString startWithRuleAt(AutomationProcess &process, const QDateTime &at)
{
    const QString log = TestSupport::scratchDirectory() + QStringLiteral("/actions.log");
    // Set before start(), so that the rule is on disk when the program first reads its schedule.
    // The lambda refers to the caller's `process` and `at`, which must outlive its call.
    process.prepareSettings = [&](UserDefaults &) { writeSchedule(folderOf(process), at); };
    process.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_system_action_schedules"), {},
                  {{QStringLiteral("NIMBRELLA_FAKE_SYSTEM_ACTIONS"), log}});
    return log;
}

} // namespace

TEST(SystemScheduleProcess, ARuleRunsOnceBesideAnotherProcessOnTheFolder)
{
    // The lead leaves time to start the program and list the rule before it is due. Once the
    // minute has passed, the next run is a day later and the check of `next_at` below fails.
    const QDateTime at = nextMinute(8);
    AutomationProcess process;
    const QString log = startWithRuleAt(process, at);
    const QJsonArray rows = process.result(QStringLiteral("list_system_action_schedules")).value(QStringLiteral("schedules")).toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("next_at")), at.toUTC().toString(Qt::ISODate));

    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Keeps the worker busy on the folder until about three seconds after the due minute, so that
    // the run happens beside it. With 20 seconds to go it gets 23, and the wait for its end is (23
    // + 30) * 1000 = 53000 ms.
    const double seconds = double(QDateTime::currentDateTime().secsTo(at)) + 3;
    worker.start(QStringLiteral(SCHEDULE_STORE_WORKER), {folderOf(process), QString::number(seconds)});
    ASSERT_TRUE(worker.waitForStarted());
    ASSERT_TRUE(worker.waitForFinished(int(seconds + 30) * 1000));
    // Waits for the first action only. The comparison with the whole list below is what fails if
    // the rule ran twice.
    EXPECT_TRUE(waitFor([&] { return !performed(log).isEmpty(); }, 10000));
    EXPECT_EQ(worker.exitCode(), 0);
    // The worker has to print a number above ten. Empty or unreadable output becomes 0 here and
    // fails as well.
    EXPECT_GT(worker.readAllStandardOutput().trimmed().toInt(), 10);
    EXPECT_EQ(performed(log), QStringList{QStringLiteral("displaySleep")});

    const QJsonArray history = process.result(QStringLiteral("list_system_action_history")).value(QStringLiteral("history")).toArray();
    ASSERT_EQ(history.size(), 1);
    const QJsonObject record = history[0].toObject();
    EXPECT_EQ(record.value(QStringLiteral("outcome")), QStringLiteral("success"));
    EXPECT_EQ(record.value(QStringLiteral("action")), QStringLiteral("displaySleep"));
    // The record carries the minute the rule was due, not the moment it was carried out.
    EXPECT_EQ(record.value(QStringLiteral("scheduled_at")), at.toUTC().toString(Qt::ISODate));
    EXPECT_EQ(record.value(QStringLiteral("rule_id")), rows[0].toObject().value(QStringLiteral("id")));

    EXPECT_EQ(process.result(QStringLiteral("pause_system_action_schedules")), (QJsonObject{{QStringLiteral("paused"), true}}));
    const QJsonObject paused = process.result(QStringLiteral("list_system_action_schedules"));
    EXPECT_EQ(paused.value(QStringLiteral("paused")), true);
    const QJsonObject row = paused.value(QStringLiteral("schedules")).toArray().first().toObject();
    // Pausing takes away the effective next run but not the planned one: `next_at` becomes null
    // while `scheduled_next_at` goes on to tomorrow, today's occurrence being done.
    EXPECT_EQ(row.value(QStringLiteral("blocking_reason")), QStringLiteral("master_paused"));
    EXPECT_TRUE(row.value(QStringLiteral("next_at")).isNull());
    // The day is added in local time and converted afterwards, so the expected value also holds
    // across a clock change: 07:00 at UTC+1 followed by 07:00 at UTC+2 is 05:00 UTC, not 06:00.
    EXPECT_EQ(row.value(QStringLiteral("scheduled_next_at")), at.addDays(1).toUTC().toString(Qt::ISODate));
}

TEST(SystemScheduleStoppedCopy, RecordsTheOccurrenceAsMissed)
{
    const QDateTime at = nextMinute(8);
    AutomationProcess process;
    const QString log = startWithRuleAt(process, at);
    // Lets the program run normally until less than five seconds remain. nextMinute(8) is at most
    // 68 seconds away, so 90 seconds are enough.
    ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTime().secsTo(at) < 5; }, 90000));
    ::kill(pid_t(process.app.processId()), SIGSTOP);
    // SIGSTOP cannot be caught, so the program does nothing at the due time and first sees the
    // clock again more than eight seconds later.
    ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTime() > at.addSecs(8); }, 30000));
    ::kill(pid_t(process.app.processId()), SIGCONT);
    QJsonArray history;
    ASSERT_TRUE(waitFor([&] {
        // While a reply has no result the missing values turn into an empty array, and the next
        // round asks again.
        history = process.call(QStringLiteral("list_system_action_history")).value(QStringLiteral("result")).toObject()
                      .value(QStringLiteral("history")).toArray();
        return !history.isEmpty();
    }, 20000));
    EXPECT_EQ(history[0].toObject().value(QStringLiteral("outcome")), QStringLiteral("missed"));
    // A missed occurrence must not be made up for after the program continues.
    EXPECT_TRUE(performed(log).isEmpty());
}

// Installed the README's per-user way (a folder of its own, outside any
// program folder), the program counts as installed: at start it removes the
// per-rule units an earlier version left, as it does from /usr/bin.
TEST(SystemScheduleInstalledPerUser, RemovesTheUnitsAnEarlierVersionLeft)
{
    // Declared before the processes, so it is destroyed after them and the installed files stay in
    // place while the program runs from them.
    QTemporaryDir where;
    ASSERT_TRUE(where.isValid());
    const QString prefix = where.path() + QStringLiteral("/.local/opt/Nimbrella");
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Only the list of installed files is discarded; errors of the installation still appear in
    // the test's output.
    install.setStandardOutputFile(QProcess::nullDevice());
    install.start(QStringLiteral(CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(NIMBRELLA_BUILD_FOLDER), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(300000));
    ASSERT_EQ(install.exitCode(), 0);
    // A release archive carries the marker of a whole installation.
    QFile marker(prefix + QStringLiteral("/nimbrella-installation"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("1.0\n");
    marker.close();
    const QString launcher = prefix + QStringLiteral("/bin/nimbrella");

    AutomationProcess process;
    // Filled in by the hook below, because the path depends on the process's home folder, and read
    // again after the start.
    QString unit;
    process.prepareSettings = [&](UserDefaults &) {
        const QString units = process.home + QStringLiteral("/config/systemd/user");
        // An ASSERT in a lambda leaves only the lambda: the test is marked as failed but goes on
        // to start the program.
        ASSERT_TRUE(QDir().mkpath(units));
        unit = units + QStringLiteral("/local.prototype.nimbrella.system-actions.%1.service")
                           .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        QFile file(unit);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Unit]\nDescription=Nimbrella system action\n\n[Service]\nType=oneshot\nExecStart=%1 "
                                  "--system-schedule-tick\n")
                       .arg(launcher)
                       .toUtf8());
    };
    process.start(launcher, QStringLiteral("list_system_action_schedules"));
    ASSERT_TRUE(process.call(QStringLiteral("list_system_action_schedules")).value(QStringLiteral("ok")).toBool());
    // The removal is waited for separately, as the program may answer its first call before it has
    // cleaned up.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(unit); }, 20000)) << "the earlier version's unit is still there";
}

// A schedule file holding a rule whose time cannot be one is refused with
// the program's words for a file it cannot read, naming what is wrong, never
// listed as it is or run: no history fills with occurrences of it.
TEST(SystemScheduleImpossibleTimes, AreRefusedNamingTheValue)
{
    // The program starts without a schedule file and keeps running while the file is replaced for
    // each case, so every reply has to come from the file as it stands at that moment.
    AutomationProcess process;
    process.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"));
    const QString folder = folderOf(process);
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case
    {
        // `fields` is a piece of JSON put into the rule as it is, without braces; `named` is text
        // the error message must contain.
        const char *fields;
        const char *named;
    };
    // Notices of 4 and 61 lie just outside the range of 5 to 60. The value 1e15 must appear
    // written out in digits, while for -1e300 only the end of the message is compared.
    const Case cases[] = {
        {R"("hour":99,"minute":0,"weekdays":[2])", R"("hour" 99 is not an hour)"},
        {R"("hour":-1,"minute":0,"weekdays":[2])", R"("hour" -1 is not an hour)"},
        {R"("hour":7,"minute":60,"weekdays":[2])", R"("minute" 60 is not a minute)"},
        {R"("hour":7,"minute":0,"weekdays":[9,0,-3])", R"(which is not a weekday)"},
        {R"("hour":7,"minute":0,"weekdays":[],"oneTimeDate":-1e15)", R"("oneTimeDate" -1000000000000000 is not a day of the years 1 to 9999)"},
        {R"("hour":7,"minute":0,"weekdays":[],"oneTimeDate":-1e300)", R"(is not a day of the years 1 to 9999)"},
        {R"("hour":7,"minute":0,"weekdays":[],"oneTimeDate":1e15)", R"("oneTimeDate" 1000000000000000 is not a day)"},
        {R"("hour":7,"minute":0,"weekdays":[2],"advanceNoticeMinutes":-5)", R"("advanceNoticeMinutes" -5 is not an advance notice (5 to 60 minutes))"},
        {R"("hour":7,"minute":0,"weekdays":[2],"advanceNoticeMinutes":1e9)", R"("advanceNoticeMinutes" 1000000000 is not an advance notice)"},
        {R"("hour":7,"minute":0,"weekdays":[2],"advanceNoticeMinutes":4)", R"("advanceNoticeMinutes" 4 is not)"},
        {R"("hour":7,"minute":0,"weekdays":[2],"advanceNoticeMinutes":61)", R"("advanceNoticeMinutes" 61 is not)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        QFile file(folder + QStringLiteral("/schedule.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(R"({"ruleStore":{"rules":[{"id":"6f1c2a52-7d8e-4a40-9e3b-1f9a3c2d4e5f",)") + c.fields
                   + R"(,"type":"displaySleep","isEnabled":true}]},"executionLog":{"records":[]},"paused":false,)"
                     R"("notifiesResults":false,"eligibleAfter":[],"processedThrough":[],"delayed":[],)"
                     R"("claims":[],"importedMorvitRuleIDs":[]})");
        // Closing writes out what is buffered; the program could otherwise read a partial file.
        file.close();
        // The history must be refused too, although its own list of records in the file is valid
        // and empty.
        for (const char *tool : {"list_system_action_schedules", "list_system_action_history"}) {
            const QJsonObject reply = process.call(QLatin1String(tool));
            const QString message = reply.value("error").toObject().value("message").toString();
            EXPECT_FALSE(reply.value("ok").toBool()) << tool << ": " << QJsonDocument(reply).toJson().toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(c.named))) << tool << ": " << message.toStdString();
        }
    }
}

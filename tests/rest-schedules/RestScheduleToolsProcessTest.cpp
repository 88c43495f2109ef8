// A rest schedule through the real executable: created and switched on
// through "nimbrella --automation", it starts a rest at its second and the
// run shows in the schedule history.
#include "support/AutomationProcess.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>

namespace {

class RestScheduleToolsProcessTest : public ::testing::Test, public AutomationProcess
{
protected:
    void SetUp() override { start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_schedules")); }
};

TEST_F(RestScheduleToolsProcessTest, ADueScheduleStartsARestAndIsRecorded)
{
    const QDateTime due = QDateTime::currentDateTimeUtc().addSecs(3);
    const QString at = due.toString(Qt::ISODate);
    const QJsonObject created = result("create_rest_schedule", {{"at", at}, {"scope", "all"}, {"name", "Soon"}});
    EXPECT_EQ(created.value("schedule").toObject().value("at"), at);
    EXPECT_EQ(result("set_rest_schedules_enabled", {{"enabled", true}}).value("enabled"), true);
    EXPECT_EQ(result("list_rest_schedules").value("next_start"), at);

    QJsonArray records;
    QElapsedTimer waited;
    waited.start();
    while (records.isEmpty() && waited.elapsed() < 15000) {
        QThread::msleep(200);
        records = result("list_rest_schedule_history").value("records").toArray();
    }
    ASSERT_EQ(records.size(), 1);
    const QJsonObject record = records[0].toObject();
    EXPECT_EQ(record.value("outcome"), "started");
    EXPECT_EQ(record.value("scheduled_at"), at);
    EXPECT_EQ(record.value("rule_names").toArray(), QJsonArray{"Soon"});
    // A rest is up now: a short rest cannot start over it.
    EXPECT_EQ(refusal("start_short_rest"), "rest_unavailable");
}

} // namespace

// What automation can create, it can list: creation stops, with a clear
// refusal, before list_rest_schedules would exceed the message limit.
TEST_F(RestScheduleToolsProcessTest, CreationStopsWhereTheListWouldNoLongerFit)
{
    const QString text(512, QLatin1Char('t'));
    const auto [created, code] = createUntilRefused(
        "create_rest_schedule",
        [&](int i) {
            return QJsonObject{{"name", QStringLiteral("Schedule %1").arg(i)}, {"time", "09:00"}, {"text_mode", "custom"}, {"text", text}};
        },
        1000);
    EXPECT_EQ(code, "limit_reached");
    EXPECT_GT(created, 50);
    EXPECT_EQ(result("list_rest_schedules").value("schedules").toArray().size(), created);
}

// A stored rule that cannot be read costs that rule alone: the others are
// listed, the stored document is kept aside at start and the log names each
// rule it left out. A value the program never stores (a minute past the day,
// weekdays outside 1 to 7) is damage too, not a time to show clamped.
TEST(RestScheduleUnreadableRules, CostOnlyThemselvesAndAreNamedInTheLog)
{
    const auto rule = [](int i, const QString &name, const QString &minute, const QString &days) {
        return QStringLiteral(R"({"id":"00000000-0000-4000-8000-%1","name":%2,"isEnabled":true,"frequency":"weekly",)"
                              R"("scope":"all","date":800000000,"minuteOfDay":%3,"days":%4})")
            .arg(i, 12, 10, QLatin1Char('0'))
            .arg(name, minute, days);
    };
    struct Bad
    {
        int index;
        const char *name, *minute, *days, *named;
    };
    const Bad bad[] = {
        {5, R"("Five")", "1e999", "[2]", R"("minuteOfDay")"},
        {12, "5", "600", "[2]", R"("name" expected a string)"},
        {20, R"("Twenty")", "5000", "[9,-3,0]", R"("minuteOfDay" not a minute of the day)"},
        {24, R"("Twenty-four")", "600", "[9,-3,0]", R"("days" not a weekday)"},
    };
    QStringList rules;
    QStringList kept;
    for (int i = 1; i <= 30; ++i) {
        const auto it = std::find_if(std::begin(bad), std::end(bad), [i](const Bad &b) { return b.index == i; });
        if (it != std::end(bad)) {
            rules.append(rule(i, QLatin1String(it->name), QLatin1String(it->minute), QLatin1String(it->days)));
        } else {
            rules.append(rule(i, QStringLiteral("\"Rule %1\"").arg(i), QString::number(480 + i), QStringLiteral("[2,3]")));
            kept.append(QStringLiteral("Rule %1").arg(i));
        }
    }
    const QByteArray stored = QStringLiteral(R"({"isEnabled":true,"rules":[%1],"lastOccurrences":[]})").arg(rules.join(u',')).toUtf8();

    AutomationProcess process;
    QTemporaryDir logs;
    process.errorFile = logs.filePath(QStringLiteral("stderr.txt"));
    process.prepareSettings = [&](UserDefaults &settings) { settings.setValue(QStringLiteral("nimboRestSchedules"), stored); };
    process.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_schedules"));
    const QJsonObject listed = process.result("list_rest_schedules");
    EXPECT_TRUE(listed.value("enabled").toBool());
    QStringList names;
    for (const QJsonValue &schedule : listed.value("schedules").toArray()) {
        names.append(schedule.toObject().value("name").toString());
        EXPECT_TRUE(schedule.toObject().value("enabled").toBool()) << names.last().toStdString();
    }
    EXPECT_EQ(names, kept);

    process.app.terminate();
    ASSERT_TRUE(process.app.waitForFinished(20000));
    QFile errors(process.errorFile);
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(errors.readAll());
    for (const Bad &b : bad) {
        const QString line = QStringLiteral("Rest schedule rule %1 of 30 (00000000-0000-4000-8000-%2): ")
                                 .arg(b.index)
                                 .arg(b.index, 12, 10, QLatin1Char('0'));
        const qsizetype at = log.indexOf(line);
        ASSERT_GE(at, 0) << "no log line for rule " << b.index << " in:\n" << log.toStdString();
        EXPECT_TRUE(log.mid(at + line.size()).startsWith(QLatin1String(b.named))) << log.mid(at, 200).toStdString();
    }
    // The stored document, kept aside whole in the settings file.
    QFile file(process.home + QStringLiteral("/config/local.prototype.nimbrella/local.prototype.nimbrella.plist"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray plist = file.readAll();
    const qsizetype key = plist.indexOf("<key>nimboRestSchedules.unreadable</key>");
    ASSERT_GE(key, 0) << plist.toStdString();
    const qsizetype from = plist.indexOf("<data>", key) + 6;
    const QByteArray aside = QByteArray::fromBase64(plist.mid(from, plist.indexOf("</data>", from) - from));
    EXPECT_EQ(aside, stored);
}

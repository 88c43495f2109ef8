// A rest schedule through the real executable: created and switched on
// through "nimbrella --automation", it starts a rest at its second and the
// run shows in the schedule history.
#include "support/AutomationProcess.h"

#include <QJsonArray>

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

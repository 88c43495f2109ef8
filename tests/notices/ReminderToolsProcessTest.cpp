// The reminder tools through the real executable: the application runs on
// the fake platform in a home of its own, and every call goes through
// "nimbrella --automation".
#include "support/AutomationProcess.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The created reminder's id is compared with this text character for character, so the upper case
// and the missing braces matter. A fresh key also serves as an id that no reminder has.
QString key() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// A time relative to now; negative seconds give the past. The quotes in the format keep T and Z as
// literal letters, and Z is true only because the clock is read in UTC. Fractions of a second are
// cut off.
QString inUtc(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

class ReminderToolsProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    // GoogleTest makes a new fixture for each test, so start() runs once per test.
    void SetUp() override { start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_reminders")); }

    // The first listed reminder of a kind.
    QString idOfKind(const QString &kind)
    {
        // toArray() returns a value that the loop keeps alive, so it does not matter that the
        // reply it came from is a temporary. Without a match the result is an empty string, which
        // callers have to check before using it as an id.
        for (const QJsonValue &r : result(QStringLiteral("list_reminders")).value(QStringLiteral("reminders")).toArray())
            if (r.toObject().value(QStringLiteral("kind")).toString() == kind)
                return r.toObject().value(QStringLiteral("id")).toString();
        return {};
    }
};

} // namespace

TEST_F(ReminderToolsProcess, CreatedRemindersAreListedAndEditable)
{
    const QString id = key();
    // The blanks around the title are there to be trimmed: it comes back as "Stretch". Delivery,
    // icon, window and weekdays are left out, so the values checked below are the defaults.
    const QJsonObject create{{"idempotency_key", id}, {"title", " Stretch "}, {"interval_minutes", 45}};
    const QJsonObject created = result("create_reminder", create);
    EXPECT_TRUE(created.value("created").toBool());
    const QJsonObject reminder = created.value("reminder").toObject();
    EXPECT_EQ(reminder.value("id").toString(), id);
    EXPECT_EQ(reminder.value("title").toString(), "Stretch");
    EXPECT_EQ(reminder.value("delivery").toString(), "floatingWindow");
    EXPECT_EQ(reminder.value("icon").toString(), "bell");
    EXPECT_EQ(reminder.value("window_start").toString(), "09:00");
    EXPECT_EQ(reminder.value("weekdays").toArray().size(), 7);
    // The same request again creates nothing; the key with other fields conflicts.
    EXPECT_FALSE(result("create_reminder", create).value("created").toBool());
    EXPECT_EQ(refusal("create_reminder", {{"idempotency_key", id}, {"title", "Other"}, {"interval_minutes", 45}}),
              "idempotency_conflict");
    // A blank title does not pass the catalogue's own check.
    EXPECT_EQ(refusal("create_reminder", {{"title", "   "}, {"interval_minutes", 45}}), "invalid_arguments");
    // No idempotency key is given in these refusals, so each stands on its own arguments.
    EXPECT_EQ(refusal("create_reminder", {{"title", "Past"}, {"at", "2020-01-01T00:00:00Z"}}), "date_in_past");
    // A window that starts and ends at 10:00 counts as invalid, not as a whole day.
    EXPECT_EQ(refusal("create_reminder", {{"title", "Window"}, {"interval_minutes", 30}, {"window_start", "10:00"},
                                          {"window_end", "10:00"}}),
              "invalid_window");

    const QJsonObject list = result("list_reminders");
    EXPECT_TRUE(list.value("reminders_enabled").toBool());
    EXPECT_EQ(list.value("backdrop_effect").toString(), "dimOnly");
    EXPECT_EQ(list.value("deliveries").toObject().value("custom").toString(), "floatingWindow");
    // Counting by id, rather than looking for one match, also catches a second copy left by the
    // repeated request.
    int found = 0;
    for (const QJsonValue &r : list.value("reminders").toArray())
        found += r.toObject().value("id").toString() == id;
    EXPECT_EQ(found, 1);

    // A reminder that exists but is not custom. It separates "no such id" from "wrong kind of
    // reminder" in the refusals that follow.
    const QString builtIn = idOfKind("standing");
    ASSERT_FALSE(builtIn.isEmpty());
    // Moves the reminder from an interval to a fixed time; "07:30" is read back through its hour,
    // 7.
    EXPECT_EQ(result("update_reminder", {{"reminder_id", id}, {"title", "Stretch well"}, {"time", "07:30"},
                                         {"weekdays", QJsonArray{2, 3, 4, 5, 6}}})
                  .value("hour")
                  .toInt(),
              7);
    EXPECT_EQ(refusal("update_reminder", {{"reminder_id", key()}, {"title", "x"}}), "reminder_not_found");
    EXPECT_EQ(refusal("update_reminder", {{"reminder_id", builtIn}, {"title", "x"}}), "not_custom_reminder");
    EXPECT_EQ(refusal("update_reminder", {{"reminder_id", id}, {"at", "2020-01-01T00:00:00Z"}}), "date_in_past");

    // The two text tools divide the reminders between them: each accepts one kind and answers the
    // other kind's id with its own not-found code.
    EXPECT_EQ(result("set_custom_reminder_body", {{"reminder_id", id}, {"body", "Roll the shoulders"}}).value("body").toString(),
              "Roll the shoulders");
    EXPECT_EQ(refusal("set_custom_reminder_body", {{"reminder_id", builtIn}, {"body", "x"}}), "custom_reminder_not_found");
    EXPECT_EQ(result("set_health_reminder_text", {{"reminder_id", builtIn}, {"title", "Stand"}}).value("title").toString(),
              "Stand");
    EXPECT_EQ(refusal("set_health_reminder_text", {{"reminder_id", id}, {"title", "x"}}), "health_reminder_not_found");
}

TEST_F(ReminderToolsProcess, StateToolsAnswerAndRefuse)
{
    const QString id = key();
    result("create_reminder", {{"idempotency_key", id}, {"title", "Drink"}, {"interval_minutes", 60}});

    EXPECT_FALSE(result("set_reminder_enabled", {{"reminder_id", id}, {"enabled", false}}).value("enabled").toBool());
    EXPECT_EQ(refusal("set_reminder_enabled", {{"reminder_id", key()}, {"enabled", true}}), "reminder_not_found");
    // Enabled again before the steps below, which postpone and snooze this same reminder.
    EXPECT_TRUE(result("set_reminder_enabled", {{"reminder_id", id}, {"enabled", true}}).value("enabled").toBool());

    // Two hours ahead. The next request, at two and a half hours, is valid in itself and is
    // refused only because this one is pending.
    const QJsonObject postponed = result("postpone_reminder", {{"reminder_id", id}, {"at", inUtc(7200)}});
    EXPECT_FALSE(postponed.value("postponed_to").toString().isEmpty());
    EXPECT_EQ(refusal("postpone_reminder", {{"reminder_id", id}, {"at", inUtc(9000)}}), "postpone_pending");
    // A postponement is still pending here, yet the answer names the date: a time in the past is
    // reported first.
    EXPECT_EQ(refusal("postpone_reminder", {{"reminder_id", id}, {"at", inUtc(-60)}}), "date_in_past");

    // With an id, a snooze is accepted although this reminder is not on screen; without one, it
    // needs an active reminder.
    EXPECT_EQ(result("snooze_reminder", {{"reminder_id", id}, {"minutes", 5}}).value("minutes").toInt(), 5);
    EXPECT_EQ(refusal("snooze_reminder"), "no_active_reminder");
    // Uses call() to get the whole reply, since the message is checked here and not the code.
    const QJsonObject notShown = call("skip_reminder_today", {{"reminder_id", id}});
    EXPECT_EQ(notShown.value("error").toObject().value("message").toString(),
              "Only a currently presented reminder can be skipped for today.");

    // A one-time reminder falls due in a moment and shows on the desktop:
    // then it can be skipped.
    const QString soon = key();
    // The time must still lie ahead when the application handles the request, yet be near enough
    // to wait for. As inUtc() cuts fractions, between three and four seconds remain.
    result("create_reminder", {{"idempotency_key", soon}, {"title", "Soon"}, {"at", inUtc(4)}});
    QElapsedTimer waited;
    waited.start();
    QJsonObject skipped;
    // Skipping is refused until the reminder is on screen, so the request itself serves as the
    // probe, repeated every 200 ms for up to about 20 seconds.
    do {
        QThread::msleep(200);
        skipped = call("skip_reminder_today", {{"reminder_id", soon}});
    } while (!skipped.value("ok").toBool() && waited.elapsed() < 20000);
    // After a timeout `skipped` holds the last refusal, which has no such result, so the missing
    // value reads as false and the test fails here.
    EXPECT_TRUE(skipped.value("result").toObject().value("skipped_today").toBool());

    EXPECT_FALSE(result("mute_reminders_today").value("muted_until").toString().isEmpty());
    EXPECT_FALSE(result("resume_reminders").value("muted_today").toBool());
    // False is the success answer: the tool reports the new state. The call after it leaves out
    // the argument and is refused.
    EXPECT_FALSE(result("set_reminders_enabled", {{"enabled", false}}).value("enabled").toBool());
    EXPECT_EQ(refusal("set_reminders_enabled"), "invalid_arguments");
    // The same tool accepted this id earlier, before reminders were switched off as a whole.
    EXPECT_EQ(refusal("snooze_reminder", {{"reminder_id", id}}), "no_active_reminder");
}

// What automation can create, it can list: creation stops, with a clear
// refusal, before list_reminders would exceed the message limit.
TEST_F(ReminderToolsProcess, CreationStopsWhereTheListWouldNoLongerFit)
{
    // Long bodies make the list reach its size limit after fewer creations, and mark these
    // reminders for the count below.
    const QString body(500, QLatin1Char('b'));
    // Creation should be refused well before 1000 attempts; the code tells whether it stopped for
    // the limit or for another reason.
    const auto [created, code] = createUntilRefused(
        "create_reminder", [&](int i) { return QJsonObject{{"title", QStringLiteral("Reminder %1").arg(i)}, {"body", body}, {"interval_minutes", 60}}; },
        1000);
    EXPECT_EQ(code, "limit_reached");
    // Guards against a limit that stops far too early.
    EXPECT_GT(created, 50);
    // Everything created is listed, through the bridge, and the refused one was not stored.
    const QJsonArray listed = result("list_reminders").value("reminders").toArray();
    // Matching on the body leaves out reminders the application brings itself. Equality works both
    // ways: a lost reminder makes the count too low, a stored refused one too high.
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const QJsonValue &r) { return r.toObject().value("body") == QString(500, QLatin1Char('b')); }),
              created);
    // A reminder without a body still fits where a long one did not.
    EXPECT_TRUE(callOverSocket("create_reminder", {{"title", "Short"}, {"interval_minutes", 60}}).value("ok").toBool());
}

// The reminder delivery, card position and rest-card tools through the real
// executable on the fake platform, each with an answer and its refusals.
#include "support/AutomationProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A well-formed identifier that belongs to no reminder, so a refusal is about the missing reminder
// and not about the form of the text.
QString anyID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

// The whole table runs against one process, in order, so a step sees what the earlier ones stored.
TEST(CardToolsProcess, EachToolAnswersAndRefuses)
{
    AutomationProcess app;
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"));
    const QJsonArray displays = app.result(QStringLiteral("list_rest_displays")).value(QStringLiteral("displays")).toArray();
    ASSERT_FALSE(displays.isEmpty());
    // The specificDisplay step needs an identifier the program itself reports, since an unknown
    // one is refused with unknown_display.
    const QString display = displays.first().toObject().value(QStringLiteral("id")).toString();
    ASSERT_FALSE(display.isEmpty());

    struct Step
    {
        const char *tool;
        QJsonObject arguments;
        // Empty: the call succeeds and answers `answer`.
        const char *refusal;
        QJsonObject answer;
    };
    // Accepted and refused calls to a tool stand side by side. In the first step only health is
    // named, so custom keeps floatingWindow. The custom backdrop gives a dim of 40 and no blur, so
    // the blur is answered as the 0 already in force. A display_id is refused with restScope, and
    // x without y is refused with custom.
    const Step steps[] = {
        {"set_reminder_delivery", {{"delivery", "screenOverlay"}, {"category", "health"}}, "",
         {{"delivery", "screenOverlay"}, {"deliveries", QJsonObject{{"health", "screenOverlay"}, {"custom", "floatingWindow"}}}}},
        {"set_reminder_delivery", {{"delivery", "screenOverlay"}, {"reminder_id", anyID()}}, "custom_reminder_not_found", {}},
        {"set_reminder_delivery", {{"delivery", "screenOverlay"}, {"category", "custom"}, {"reminder_id", anyID()}},
         "invalid_arguments", {}},
        {"set_reminder_backdrop", {{"effect", "custom"}, {"dim_percent", 40}}, "",
         {{"effect", "custom"}, {"effective_effect", "custom"}, {"dim_percent", 40}, {"blur_percent", 0},
          {"custom_dim_percent", 40}, {"custom_blur_percent", 0}}},
        {"set_reminder_backdrop", {{"effect", "softBlur"}, {"dim_percent", 40}}, "invalid_arguments", {}},
        {"set_rest_reminder_position", {{"position", "bottomLeft"}}, "", {{"position", "bottomLeft"}}},
        {"set_rest_reminder_position", {{"position", "bottomCenter"}}, "invalid_arguments", {}},
        {"set_rest_reminder_displays", {{"mode", "specificDisplay"}, {"display_id", display}}, "",
         {{"mode", "specificDisplay"}, {"display_id", display}}},
        {"set_rest_reminder_displays", {{"mode", "specificDisplay"}, {"display_id", "gone"}}, "unknown_display", {}},
        {"set_rest_reminder_displays", {{"mode", "restScope"}, {"display_id", display}}, "invalid_arguments", {}},
        {"set_rest_reminder_displays", {{"mode", "automatic"}}, "", {{"mode", "automatic"}, {"display_id", QJsonValue()}}},
        {"set_overlay_card_position", {{"card", "agenda"}, {"position", "custom"}, {"x", 0}, {"y", 1}}, "",
         {{"card", "agenda"}, {"position", "custom"}}},
        {"set_overlay_card_position", {{"card", "agenda"}, {"position", "topLeft"}, {"x", 0.5}, {"y", 0.5}}, "invalid_arguments", {}},
        {"set_overlay_card_position", {{"card", "agenda"}, {"position", "custom"}, {"x", 0.5}}, "invalid_arguments", {}},
        {"list_pending_rest_reminders", {}, "", {{"reminders", QJsonArray()}}},
        {"dismiss_rest_reminder", {}, "no_active_reminder", {}},
        {"dismiss_rest_reminder", {{"reminder_id", anyID()}}, "no_active_reminder", {}},
    };
    for (const Step &step : steps) {
        const QJsonObject reply = app.call(QString::fromLatin1(step.tool), step.arguments);
        // Several steps call the same tool, so the arguments go into the message to tell which one
        // failed.
        const std::string label = std::string(step.tool) + " " + QJsonDocument(step.arguments).toJson(QJsonDocument::Compact).toStdString();
        // Looks at the first character, so refusal must point to a string and may not be null.
        if (*step.refusal) {
            EXPECT_EQ(reply.value("error").toObject().value("code").toString(), QString::fromLatin1(step.refusal)) << label;
        } else {
            EXPECT_TRUE(reply.value("ok").toBool()) << label << ": " << QJsonDocument(reply).toJson().toStdString();
            // The whole answer is compared, so an additional field fails the step as much as a
            // missing one.
            EXPECT_EQ(reply.value("result").toObject(), step.answer) << label;
        }
    }

    // What was stored is what the reminder list reports afterwards.
    const QJsonObject list = app.result(QStringLiteral("list_reminders"));
    EXPECT_EQ(list.value("deliveries").toObject().value("health"), "screenOverlay");
    // The softBlur step was refused after custom had been stored, so this also shows that the
    // refusal left the effect alone.
    EXPECT_EQ(list.value("backdrop_effect"), "custom");
    EXPECT_EQ(list.value("custom_backdrop_dim_percent"), 40);
}

// A reminder on a rest card is presented as much as a desktop notice: two
// one-time reminders fall due during a short rest and become cards; without
// an id snooze_reminder takes the front card, skip_reminder_today takes the
// other by its id, and each takes its card off the covers.
TEST(CardToolsProcess, RemindersOnRestCardsCanBeSnoozedAndSkipped)
{
    AutomationProcess app;
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_pending_rest_reminders"));
    // A first launch hides reminder cards during rests (they come after it).
    app.result(QStringLiteral("set_overlay"), {{"overlay", "app_reminders"}, {"enabled", true}});
    // Five minutes outlast the wait of up to 20 seconds below, so the rest does not end while the
    // cards are awaited.
    app.result(QStringLiteral("start_short_rest"), {{"minutes", 5}, {"sound", "mute"}});
    // The text has whole seconds, so the fraction is cut and the real delay can be up to a second
    // shorter: 2 seconds asked at 10:00:00.900 gives 10:00:02, which is 1.1 seconds away.
    const auto soon = [](int seconds) {
        return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    };
    // Holds the identifiers in order of creation; the index arithmetic below relies on exactly two
    // entries.
    QStringList created;
    for (const auto &[title, seconds] : {std::pair{"Water", 2}, std::pair{"Stretch", 3}})
        created << app.result(QStringLiteral("create_reminder"), {{"title", title}, {"at", soon(seconds)}})
                       .value("reminder")
                       .toObject()
                       .value("id")
                       .toString();
    // Asks the program anew on each call, so it can serve both for polling and for checking after
    // a change.
    const auto pending = [&] {
        QStringList ids;
        for (const QJsonValue &card : app.result(QStringLiteral("list_pending_rest_reminders")).value("reminders").toArray())
            ids << card.toObject().value("id").toString();
        return ids;
    };
    QElapsedTimer waited;
    waited.start();
    // Running out of time ends the loop quietly; the comparison after it then reports which cards
    // are missing.
    while (pending().size() < 2 && waited.elapsed() < 20000)
        QThread::msleep(200);
    const QStringList shown = pending();
    // Compared as sets, because the order in which the cards queue up is not what this test is
    // about.
    ASSERT_EQ(QSet<QString>(created.begin(), created.end()), QSet<QString>(shown.begin(), shown.end()));

    const QString front = app.result(QStringLiteral("snooze_reminder")).value("id").toString();
    ASSERT_TRUE(created.contains(front));
    // With two entries, 1 minus the index gives the other one: 0 becomes 1 and 1 becomes 0. The
    // check above is needed first, as an unknown identifier has index -1 and would lead to entry
    // 2.
    const QString other = created.at(1 - created.indexOf(front));
    EXPECT_EQ(pending(), QStringList{other});

    EXPECT_EQ(app.result(QStringLiteral("skip_reminder_today"), {{"reminder_id", other}}),
              (QJsonObject{{"id", other}, {"skipped_today", true}}));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(app.refusal(QStringLiteral("snooze_reminder")), "no_active_reminder");
}

// A first launch hides reminder cards during rests: a one-time reminder due
// during one is not lost but waits, and is presented once the rest is over.
TEST(CardToolsProcess, WithCardsHiddenADueReminderWaitsForTheRestToEnd)
{
    AutomationProcess app;
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_pending_rest_reminders"));
    // Unlike the test above, the cards are not switched on first, so the rest starts with the
    // first-launch setting.
    app.result(QStringLiteral("start_short_rest"), {{"minutes", 5}, {"sound", "mute"}});
    const QString due = QDateTime::currentDateTimeUtc().addSecs(2).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    const QString id =
        app.result(QStringLiteral("create_reminder"), {{"title", "Water"}, {"at", due}}).value("reminder").toObject().value("id").toString();
    // The list is empty before the due time in either case, so the check below means something
    // only after it.
    QThread::msleep(4000); // past its due time
    // A missing field would not equal an empty array, so this also shows that the tool answered.
    EXPECT_EQ(app.result(QStringLiteral("list_pending_rest_reminders")).value("reminders"), QJsonArray());
    // Skipping by identifier needs a reminder that is being presented; one that exists but waits
    // is refused.
    EXPECT_EQ(app.refusal(QStringLiteral("skip_reminder_today"), {{"reminder_id", id}}), "no_active_reminder");

    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
    QElapsedTimer waited;
    waited.start();
    // The skip doubles as the probe: it is refused until the reminder is presented. The first
    // success uses the reminder up, so its reply is kept for the check instead of asking again.
    QJsonObject skipped = app.call(QStringLiteral("skip_reminder_today"), {{"reminder_id", id}});
    while (!skipped.value("ok").toBool() && waited.elapsed() < 20000) {
        QThread::msleep(200);
        skipped = app.call(QStringLiteral("skip_reminder_today"), {{"reminder_id", id}});
    }
    // After a timeout the last reply is a refusal without a result, which reads as an empty object
    // and fails here.
    EXPECT_EQ(skipped.value("result").toObject(), (QJsonObject{{"id", id}, {"skipped_today", true}}));
}

// Calendar files that are links to a device or a pipe neither hang the start
// nor keep a processor busy: the program answers, and the calendar beside
// them is read.
TEST(CardToolsProcess, CalendarLinksToADeviceOrAPipeDoNotStopTheProgram)
{
    const QString calendars = TestSupport::scratchDirectory() + QStringLiteral("/calendars");
    ASSERT_TRUE(QDir().mkpath(calendars + QStringLiteral("/work")));
    {
        // The inner block closes the file, so its content is written out before the program
        // starts.
        QFile good(calendars + QStringLiteral("/work/good.ics"));
        ASSERT_TRUE(good.open(QIODevice::WriteOnly));
        good.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Work\r\nBEGIN:VEVENT\r\nUID:a\r\n"
                   "DTSTART:20260105T090000Z\r\nSUMMARY:A\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }
    // Opening a pipe for reading waits until something opens it for writing, which nothing here
    // does, and /dev/zero has no end. A reader that treated either link as an ordinary file would
    // hang or read on forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(calendars + QStringLiteral("/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), calendars + QStringLiteral("/work/zero.ics")));
    ASSERT_TRUE(QFile::link(calendars + QStringLiteral("/pipe"), calendars + QStringLiteral("/work/pipe.ics")));

    AutomationProcess app;
    QElapsedTimer started;
    // Started before the launch, so the limit of 20 seconds covers the start as well as the first
    // answer.
    started.start();
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("NIMBRELLA_FAKE_CALENDARS"), calendars}});
    EXPECT_EQ(app.result(QStringLiteral("get_status")).value(QStringLiteral("agenda")), QJsonValue(true));
    EXPECT_LT(started.elapsed(), 20000);
    // Idle, the program uses next to no processor time.
    const auto cpuTicks = [&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(app.app.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return qint64(-1);
        // The program name stands in parentheses and may contain spaces, so the line is cut after
        // it. The rest begins with a space, which makes item 0 empty and item 1 the third field of
        // the line. Items 12 and 13 are therefore fields 14 and 15, the processor time in user and
        // in system mode.
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).split(' ');
        return fields.value(12).toLongLong() + fields.value(13).toLongLong();
    };
    const qint64 before = cpuTicks();
    QThread::msleep(1000);
    // At the usual 100 ticks a second, 50 ticks are half of one processor; a loop that spins would
    // come close to 100.
    EXPECT_LT(cpuTicks() - before, 50) << "processor ticks in one idle second";
}

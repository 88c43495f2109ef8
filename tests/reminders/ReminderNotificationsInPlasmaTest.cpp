// A reminder delivered as a notification inside a whole Plasma session
// (tests/support/run-on-wayland.sh --plasma-session): Plasma's notification
// server shows it with the reminder card's answers, and the answer chosen
// there reaches the program; skipped elsewhere.
#include "support/AutomationProcess.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// The manager interface is served by the same service and path as the standard notification
// interface, so callManager() varies only the interface.
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationManager = QStringLiteral("org.kde.NotificationManager");

// Plasma's server tells a registered watcher of every notification it
// shows, with the id its own buttons answer under.
class NotificationWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.NotificationWatcher")
public:
    // Keeps just what the test needs of a notification: the id to answer under, the summary to
    // recognise it by, and the actions as a flat list in which each key is followed by its label.
    struct Shown
    {
        uint id = 0;
        QString summary;
        QStringList actions;
    };
    QList<Shown> shown;

public slots:
    // The server reaches this slot by name and argument types, so the unused parameters have to
    // stay. Q_SCRIPTABLE is needed too, because the object is registered with scriptable slots
    // only.
    Q_SCRIPTABLE void Notify(uint id, const QString &, uint, const QString &, const QString &summary, const QString &,
                             const QStringList &actions, const QVariantMap &, int)
    {
        shown.append({id, summary, actions});
    }
};

// Blocks for up to ten seconds. A failure comes back as an error message and not as an exception,
// so a caller that cares checks the type of the reply.
QDBusMessage callManager(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kNotifications, kNotificationsPath, kNotificationManager, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

// Asks the program afresh on each call, which makes it fit for polling. Without a match it returns
// an empty object, whose "enabled" reads as false.
QJsonObject reminderTitled(AutomationProcess &app, const QString &title)
{
    for (const QJsonValue &r : app.result(QStringLiteral("list_reminders")).value(QStringLiteral("reminders")).toArray())
        if (r.toObject().value(QStringLiteral("title")).toString() == title)
            return r.toObject();
    return {};
}

} // namespace

TEST(ReminderNotificationsInPlasma, TheNotificationOffersTheCardsAnswersAndItsSnoozeSnoozes)
{
    if (WaylandTest::compositor() != QLatin1String("plasma-session"))
        GTEST_SKIP() << "needs a Plasma session";
    NotificationWatcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the watcher is registered, so it is already reachable when the
    // server makes its first call.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/NotificationWatcher"), &watcher, QDBusConnection::ExportScriptableSlots));
    ASSERT_EQ(callManager(QStringLiteral("RegisterWatcher")).type(), QDBusMessage::ReplyMessage)
        << "Plasma's notification server takes no watcher";

    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
               {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
    const QString title = QStringLiteral("Water the plants");
    // Four seconds leave time for the create call to arrive before the reminder is due. The moment
    // is sent with its UTC offset, because Qt writes none into the ISO text of a local time.
    const QDateTime due = QDateTime::currentDateTime().addSecs(4);
    app.result(QStringLiteral("create_reminder"),
               {{QStringLiteral("title"), title},
                {QStringLiteral("delivery"), QStringLiteral("systemNotification")},
                {QStringLiteral("at"), due.toOffsetFromUtc(due.offsetFromUtc()).toString(Qt::ISODate)}});

    // The session may show other notifications as well, so the reminder's own is picked out by its
    // summary.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(watcher.shown.cbegin(), watcher.shown.cend(), [&](const auto &s) { return s.summary == title; });
    }, 30000)) << "Plasma showed no notification of the reminder";
    // A copy, because the list can grow and move its elements while the later waits run events.
    const NotificationWatcher::Shown shown =
        *std::find_if(watcher.shown.cbegin(), watcher.shown.cend(), [&](const auto &s) { return s.summary == title; });
    // Two actions as key and label pairs make four entries. The labels depend on the interface
    // language, so the snooze label is only checked for its number and the other for not being
    // empty.
    ASSERT_EQ(shown.actions.size(), 4) << shown.actions.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown.actions.value(0), QStringLiteral("snooze-9"));
    EXPECT_TRUE(shown.actions.value(1).contains(QLatin1Char('9'))) << shown.actions.value(1).toStdString();
    EXPECT_EQ(shown.actions.value(2), QStringLiteral("done"));
    EXPECT_FALSE(shown.actions.value(3).isEmpty());
    // Past its moment, the one-time reminder is done with.
    ASSERT_TRUE(waitUntil([&] { return !reminderTitled(app, title).value(QStringLiteral("enabled")).toBool(); }, 10000));

    // The snooze button, as Plasma's popup presses it.
    const QDateTime asked = QDateTime::currentDateTimeUtc();
    // The key goes back exactly as the program sent it, together with the id the server gave the
    // notification.
    ASSERT_EQ(callManager(QStringLiteral("InvokeAction"), {shown.id, shown.actions.value(0)}).type(), QDBusMessage::ReplyMessage);
    // Declared outside the lambda so that the object seen by the last poll is still there for the
    // checks on its next due time.
    QJsonObject reminder;
    ASSERT_TRUE(waitUntil([&] {
        reminder = reminderTitled(app, title);
        return reminder.value(QStringLiteral("enabled")).toBool();
    }, 10000)) << "the snooze chosen on the notification did not bring the reminder back";
    const QDateTime next = QDateTime::fromString(reminder.value(QStringLiteral("next_due")).toString(), Qt::ISODate);
    ASSERT_TRUE(next.isValid()) << QJsonDocument(reminder).toJson().toStdString();
    // Nine minutes are 540 seconds; the margin of 30 accepts 510 to 570, which covers the delay
    // between the press and the answer.
    EXPECT_NEAR(double(asked.secsTo(next)), 9 * 60, 30);
    // The watcher lives on the stack, so the server is told to forget it before it goes.
    callManager(QStringLiteral("UnRegisterWatcher"));
}

#include "ReminderNotificationsInPlasmaTest.moc"

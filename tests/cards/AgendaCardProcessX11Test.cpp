// The agenda card as an assistive technology sees it: the real program on an
// X server of its own reads a folder of iCalendar files, covers its display,
// and the test reads the cover's widgets over the accessibility bus.
// Run by tests/support/run-on-xvfb.sh; skipped without X11 or the bus.
#include "support/AutomationProcess.h"

#include "main/cards/NimboAgendaPreferences.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDate>
#include <QFile>
#include <QGuiApplication>

#include <functional>

#include <gtest/gtest.h>

namespace {

struct SpiReference
{
    QString service;
    QDBusObjectPath path;
};

} // namespace

Q_DECLARE_METATYPE(SpiReference)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const SpiReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SpiReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// One accessible object as a screen reader reads it.
struct SpiNode
{
    QString role, name;
    bool showing = false;
};

class AccessibilityBus
{
public:
    // Starts the session's accessibility bus and says a screen reader is on,
    // as an assistive technology does before programs start.
    bool open()
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return false;
        QDBusMessage address = session.call(
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), QDBus::Block, 10000);
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
            return false;
        for (const char *property : {"IsEnabled", "ScreenReaderEnabled"})
            session.call(QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set")
                         << QStringLiteral("org.a11y.Status") << QString::fromLatin1(property)
                         << QVariant::fromValue(QDBusVariant(true)));
        m_bus = QDBusConnection::connectToBus(address.arguments().first().toString(), QStringLiteral("a11y"));
        qDBusRegisterMetaType<SpiReference>();
        qDBusRegisterMetaType<QList<SpiReference>>();
        return m_bus.isConnected();
    }
    ~AccessibilityBus() { QDBusConnection::disconnectFromBus(QStringLiteral("a11y")); }

    // The bus name under which the process `pid` offers its accessible objects.
    QString serviceOf(qint64 pid)
    {
        const QStringList names = m_bus.interface()->registeredServiceNames().value();
        for (const QString &name : names)
            if (name.startsWith(QLatin1Char(':')) && m_bus.interface()->servicePid(name).value() == uint(pid))
                return name;
        return {};
    }

    // Every object under the application root, depth first.
    QList<SpiNode> tree(const QString &service)
    {
        QList<SpiNode> nodes;
        walk({service, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))}, nodes, 0);
        return nodes;
    }

private:
    void walk(const SpiReference &at, QList<SpiNode> &nodes, int depth)
    {
        if (depth > 40)
            return;
        SpiNode node;
        node.role = call(at, kAccessible, "GetRoleName").value(0).toString();
        const QDBusMessage name = m_bus.call(QDBusMessage::createMethodCall(at.service, at.path.path(),
                                                                            "org.freedesktop.DBus.Properties", "Get")
                                             << kAccessible << QStringLiteral("Name"));
        node.name = name.arguments().value(0).value<QDBusVariant>().variant().toString();
        // The state set is two 32-bit words; "showing" is state 25.
        const QVariantList state = call(at, kAccessible, "GetState");
        QList<uint> words;
        if (!state.isEmpty())
            state.first().value<QDBusArgument>() >> words;
        node.showing = words.size() == 2 && (words.at(0) & (1u << 25));
        nodes.append(node);
        const QVariantList children = call(at, kAccessible, "GetChildren");
        if (children.isEmpty())
            return;
        QList<SpiReference> references;
        children.first().value<QDBusArgument>() >> references;
        for (const SpiReference &child : std::as_const(references))
            walk(child, nodes, depth + 1);
    }
    QVariantList call(const SpiReference &at, const QString &interface, const char *method)
    {
        const QDBusMessage reply =
            m_bus.call(QDBusMessage::createMethodCall(at.service, at.path.path(), interface, QString::fromLatin1(method)));
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QVariantList();
    }

    QDBusConnection m_bus{QString()};
};

// Eight events of today, each from a minute after midnight until the evening,
// so they are all under way whenever the test runs.
void writeCalendar(const QString &folder)
{
    QDir().mkpath(folder);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//agenda//EN\r\n";
    for (int i = 1; i <= 8; ++i) {
        const QString n = QString::number(i), minute = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        text += (QStringLiteral("BEGIN:VEVENT\r\nUID:event-") + n + QStringLiteral("@test\r\nDTSTAMP:") + day
                 + QStringLiteral("T000000Z\r\nDTSTART:") + day + QStringLiteral("T00") + minute + QStringLiteral("00\r\nDTEND:")
                 + day + QStringLiteral("T235900\r\nSUMMARY:Fixture event ") + n + QStringLiteral("\r\nEND:VEVENT\r\n"))
                    .toUtf8();
    }
    text += "END:VCALENDAR\r\n";
    QFile file(folder + QStringLiteral("/today.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        if (condition())
            return true;
        QThread::msleep(200);
    }
    return false;
}

} // namespace

TEST(AgendaCardOnX11, ACoveredDisplayShowsSixEventsAndCountsTheRest)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    AccessibilityBus accessibility;
    if (!accessibility.open())
        GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";

    AutomationProcess app;
    const QString calendars = TestSupport::scratchDirectory();
    writeCalendar(calendars + QStringLiteral("/work"));
    app.prepareSettings = [](UserDefaults &settings) {
        settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
        NimboAgendaPreferences agenda;
        agenda.enabled = true;
        agenda.showReminders = false;
        agenda.calendarIDs = std::nullopt; // every calendar
        agenda.save(settings);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
               {QStringLiteral("NIMBRELLA_FAKE_CALENDARS"), calendars}});
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("covered_displays").toInt(), 1);

    const QString service = accessibility.serviceOf(app.app.processId());
    ASSERT_FALSE(service.isEmpty()) << "the program offers its widgets on the accessibility bus";
    QStringList events, buttons;
    const bool shown = waitFor([&] {
        events.clear();
        buttons.clear();
        for (const SpiNode &node : accessibility.tree(service)) {
            if (!node.showing)
                continue;
            if (node.name.startsWith(QLatin1String("Fixture event")))
                events << node.name;
            if (node.role == QLatin1String("push button"))
                buttons << node.name;
        }
        return !events.isEmpty() && buttons.contains(QStringLiteral("还有 2 项"));
    });
    EXPECT_TRUE(shown) << "buttons: " << buttons.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(events, (QStringList{"Fixture event 1", "Fixture event 2", "Fixture event 3", "Fixture event 4",
                                   "Fixture event 5", "Fixture event 6"}));
}

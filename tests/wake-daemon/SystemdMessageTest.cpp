// What the daemon asks of the system manager, held against what systemd's own
// tools send for the same request. systemd-run and systemctl talk to any bus
// once they believe systemd runs: inside a mount namespace with an empty
// /run/systemd/system they send their messages to a private bus, where a
// stand-in of org.freedesktop.systemd1 records them with their exact types.
#include "support/TestSupport.h"
#include "support/WaitUntil.h"
#include "wake-daemon/SystemdPowerSchedule.h"
#include "wake-daemon/WakeListener.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <unistd.h>

// A unit as ListUnitsByPatterns lists it; only its name matters here.
struct UnitRow
{
    QString name;
};

QDBusArgument &operator<<(QDBusArgument &a, const UnitRow &row)
{
    a.beginStructure();
    a << row.name << QStringLiteral("Nimbrella wake-up") << QStringLiteral("loaded") << QStringLiteral("active")
      << QStringLiteral("waiting") << QString() << QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/unit/x"))
      << uint(0) << QString() << QDBusObjectPath(QStringLiteral("/"));
    a.endStructure();
    return a;
}

const QDBusArgument &operator>>(const QDBusArgument &a, UnitRow &)
{
    return a;
}

Q_DECLARE_METATYPE(UnitRow)

namespace {

const QString kSystemd = QStringLiteral("org.freedesktop.systemd1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");

// A property as it travelled: its variant's signature and its value written out.
struct Property
{
    std::string signature;
    std::string value;
};
using Properties = std::map<QString, Property>;

QString render(const QVariant &value);

QString render(const QDBusArgument &a)
{
    QStringList parts;
    switch (a.currentType()) {
    case QDBusArgument::ArrayType:
        a.beginArray();
        while (!a.atEnd())
            parts << render(a.asVariant());
        a.endArray();
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    case QDBusArgument::StructureType:
        a.beginStructure();
        while (!a.atEnd())
            parts << render(a.asVariant());
        a.endStructure();
        return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    default:
        return render(a.asVariant());
    }
}

QString render(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>() && value.metaType() == QMetaType::fromType<QDBusArgument>())
        return render(value.value<QDBusArgument>());
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return QStringLiteral("as:[%1]").arg(value.toStringList().join(QLatin1Char(',')));
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return QStringLiteral("<%1>").arg(render(value.value<QDBusVariant>().variant()));
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType())), value.toString());
}

QString signatureOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    return QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
}

Properties readProperties(const QDBusArgument &a)
{
    Properties properties;
    a.beginArray();
    while (!a.atEnd()) {
        a.beginStructure();
        QString name;
        QDBusVariant variant;
        a >> name >> variant;
        a.endStructure();
        const QVariant inner = variant.variant();
        properties[name] = Property{signatureOf(inner).toStdString(), render(inner).toStdString()};
    }
    a.endArray();
    return properties;
}

// One StartTransientUnit as received.
struct TransientUnit
{
    QString signature;
    QString name;
    QString mode;
    Properties properties;
    QString auxiliaryName;
    Properties auxiliaryProperties;
};

// One call of another method: its signature and arguments written out.
struct Call
{
    QString member;
    QString signature;
    QString arguments;
};

// The system manager's stand-in: records every call, creates and removes the
// units it is asked to and answers like systemd (a job, then its removal).
class SystemdStandIn final : public QDBusVirtualObject
{
public:
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != kManager) {
            connection.send(message.createErrorReply(QDBusError::UnknownInterface, message.interface()));
            return true;
        }
        const QDBusObjectPath job(QStringLiteral("/org/freedesktop/systemd1/job/%1").arg(++m_jobs));
        QMutexLocker lock(&m_mutex);
        if (message.member() == QLatin1String("StartTransientUnit") && message.arguments().size() == 4) {
            TransientUnit unit;
            unit.signature = message.signature();
            unit.name = message.arguments().at(0).toString();
            unit.mode = message.arguments().at(1).toString();
            unit.properties = readProperties(message.arguments().at(2).value<QDBusArgument>());
            const QDBusArgument aux = message.arguments().at(3).value<QDBusArgument>();
            aux.beginArray();
            while (!aux.atEnd()) {
                aux.beginStructure();
                aux >> unit.auxiliaryName;
                unit.auxiliaryProperties = readProperties(aux);
                aux.endStructure();
            }
            aux.endArray();
            m_units.append(unit.name);
            transient.push_back(unit);
            connection.send(message.createReply(QVariant::fromValue(job)));
            QDBusMessage removed = QDBusMessage::createSignal(kManagerPath, kManager, QStringLiteral("JobRemoved"));
            removed << uint(m_jobs) << QVariant::fromValue(job) << unit.name << QStringLiteral("done");
            connection.send(removed);
            return true;
        }
        QStringList arguments;
        for (const QVariant &argument : message.arguments())
            arguments << render(argument);
        calls.push_back(Call{message.member(), message.signature(), arguments.join(QLatin1Char(' '))});
        if (message.member() == QLatin1String("ListUnitsByPatterns")) {
            QList<UnitRow> rows;
            for (const QString &name : std::as_const(m_units))
                rows.append(UnitRow{name});
            connection.send(message.createReply(QVariant::fromValue(rows)));
        } else if (message.member() == QLatin1String("StopUnit") && !message.arguments().isEmpty()) {
            m_units.removeAll(message.arguments().at(0).toString());
            connection.send(message.createReply(QVariant::fromValue(job)));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }

    QString introspect(const QString &) const override { return {}; }

    template<typename F>
    auto locked(F f)
    {
        QMutexLocker lock(&m_mutex);
        return f();
    }

    std::vector<TransientUnit> transient;
    std::vector<Call> calls;

private:
    QMutex m_mutex;
    QStringList m_units;
    std::atomic<uint> m_jobs{0};
};

// Runs a tool of systemd as if systemd were the system's manager, on the
// private bus. The exit code, or -1 when it did not end in time.
int runAsUnderSystemd(const QString &address, const QStringList &command, QString *output = nullptr)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("SYSTEMD_PAGER"), QString());
    environment.insert(QStringLiteral("SYSTEMD_COLORS"), QStringLiteral("0"));
    tool.setProcessEnvironment(environment);
    // A tmpfs on /run/systemd hides a real manager's private socket; the empty
    // system folder is how systemd's tools tell that systemd runs.
    const QString script = QStringLiteral("{ [ -d /run/systemd ] && mount -t tmpfs tmpfs /run/systemd; } 2>/dev/null || "
                                          "mount -t tmpfs tmpfs /run || exit 90; "
                                          "mkdir -p /run/systemd/system || exit 91; exec \"$@\"");
    tool.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                                      QStringLiteral("sh")} + command);
    if (!waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 20000)) {
        tool.kill();
        tool.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(tool.readAllStandardOutput());
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

class SystemdMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "systemd's tools send their messages only for root in a mount namespace of its own; not root here";
        for (const char *tool : {"unshare", "systemd-run", "systemctl", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:dir=") + qEnvironmentVariable("XDG_RUNTIME_DIR")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        const QDeadlineTimer deadline(10000);
        while (!m_daemon.canReadLine() && !deadline.hasExpired())
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
        if (const int code = runAsUnderSystemd(m_address, {QStringLiteral("true")}); code != 0)
            GTEST_SKIP() << "cannot make a mount namespace with a tmpfs on /run/systemd here (exit " << code
                         << "): systemd's tools would not send their messages";

        qDBusRegisterMetaType<UnitRow>();
        qDBusRegisterMetaType<QList<UnitRow>>();
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("systemd-stand-in"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerVirtualObject(kManagerPath, &m_standIn));
        ASSERT_TRUE(bus.registerService(kSystemd));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    }

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("systemd-stand-in"));
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // The daemon's calls block until the stand-in, on this thread's event
    // loop, answers.
    template<typename F>
    auto onOwnThread(F f)
    {
        std::atomic<bool> done = false;
        decltype(f()) result{};
        std::thread worker([&] {
            result = f();
            done = true;
        });
        const bool finished = waitUntil([&] { return done.load(); }, 30000);
        worker.join();
        EXPECT_TRUE(finished);
        return result;
    }

    QProcess m_daemon;
    QString m_address;
    SystemdStandIn m_standIn;
};

void expectSameShape(const Properties &ours, const Properties &reference, const char *unit)
{
    for (const auto &[name, property] : ours) {
        const auto it = reference.find(name);
        ASSERT_NE(it, reference.end()) << unit << " property " << name.toStdString() << " is one systemd's client never sends";
        EXPECT_EQ(property.signature, it->second.signature) << unit << " property " << name.toStdString();
        EXPECT_EQ(property.value, it->second.value) << unit << " property " << name.toStdString();
    }
}

} // namespace

TEST_F(SystemdMessages, AWakeUpIsTheTimerAndServiceSystemdRunAsksFor)
{
    SystemdPowerSchedule schedule;
    const QString tag = WakeListener::userTag(1000);
    const double time = 819936000.0; // 2026-12-26 00:00:00 UTC
    ASSERT_TRUE(onOwnThread([&] { return schedule.schedule(time, tag, QStringLiteral("wake")); }));
    const TransientUnit ours = m_standIn.locked([&] { return m_standIn.transient.at(0); });
    ASSERT_TRUE(ours.properties.count(QStringLiteral("TimersCalendar")));
    EXPECT_EQ(ours.properties.at(QStringLiteral("TimersCalendar")).value, "[(s:OnCalendar,s:2026-12-26 00:00:00 UTC)]");

    // systemd's own client, asked for the same timer.
    const QString calendar = QStringLiteral("2026-12-26 00:00:00 UTC");
    ASSERT_EQ(runAsUnderSystemd(m_address, {QStringLiteral("systemd-run"), QStringLiteral("--on-calendar=") + calendar,
                                            QStringLiteral("--timer-property=WakeSystem=yes"),
                                            QStringLiteral("--timer-property=AccuracySec=1s"),
                                            QStringLiteral("--timer-property=RemainAfterElapse=no"),
                                            QStringLiteral("--description=") + tag, QStringLiteral("/bin/true")}),
              0);
    const TransientUnit reference = m_standIn.locked([&] { return m_standIn.transient.at(1); });

    EXPECT_EQ(ours.signature.toStdString(), reference.signature.toStdString());
    EXPECT_EQ(ours.mode.toStdString(), reference.mode.toStdString());
    EXPECT_TRUE(ours.name.endsWith(QLatin1String(".timer")) && reference.name.endsWith(QLatin1String(".timer")));
    EXPECT_EQ(ours.auxiliaryName, ours.name.chopped(6) + QStringLiteral(".service"));
    EXPECT_EQ(reference.auxiliaryName, reference.name.chopped(6) + QStringLiteral(".service"));
    expectSameShape(ours.properties, reference.properties, "timer");
    expectSameShape(ours.auxiliaryProperties, reference.auxiliaryProperties, "service");
    for (const QString &name : {QStringLiteral("WakeSystem"), QStringLiteral("TimersCalendar"), QStringLiteral("RemainAfterElapse")})
        EXPECT_TRUE(ours.properties.count(name)) << name.toStdString();
    EXPECT_TRUE(ours.auxiliaryProperties.count(QStringLiteral("ExecStart")));
}

TEST_F(SystemdMessages, ListingAndCancellingAskWhatSystemctlAsks)
{
    SystemdPowerSchedule schedule;
    const QString tag = WakeListener::userTag(1000);
    const double time = 819936000.0;
    ASSERT_TRUE(onOwnThread([&] { return schedule.schedule(time, tag, QStringLiteral("wake")); }));
    const auto listed = onOwnThread([&] { return schedule.scheduledEvents(); });
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, (QList<PowerSchedule::Event>{{tag, QStringLiteral("wake"), time}}));
    const QString unit = *SystemdPowerSchedule::unitName(time, tag);

    // systemctl reads the same reply the daemon read.
    QString output;
    ASSERT_EQ(runAsUnderSystemd(m_address, {QStringLiteral("systemctl"), QStringLiteral("list-units"), QStringLiteral("--all"),
                                            QStringLiteral("--plain"), QStringLiteral("--no-legend"),
                                            QStringLiteral("local.prototype.nimbrella.Wakemond.*.timer")},
                                &output),
              0);
    EXPECT_TRUE(output.contains(unit)) << output.toStdString();

    EXPECT_TRUE(onOwnThread([&] { return schedule.cancel(time, tag, QStringLiteral("wake")); }));
    runAsUnderSystemd(m_address, {QStringLiteral("systemctl"), QStringLiteral("stop"), QStringLiteral("--no-block"), unit});

    const std::vector<Call> calls = m_standIn.locked([&] { return m_standIn.calls; });
    const auto find = [&](const QString &member, int nth) -> std::optional<Call> {
        for (const Call &call : calls)
            if (call.member == member && nth-- == 0)
                return call;
        return std::nullopt;
    };
    for (const QString &member : {QStringLiteral("ListUnitsByPatterns"), QStringLiteral("StopUnit")}) {
        const auto ourCall = find(member, 0);
        const auto reference = find(member, 1);
        ASSERT_TRUE(ourCall && reference) << member.toStdString();
        EXPECT_EQ(ourCall->signature.toStdString(), reference->signature.toStdString()) << member.toStdString();
        EXPECT_EQ(ourCall->arguments.toStdString(), reference->arguments.toStdString()) << member.toStdString();
    }
    const auto afterCancel = onOwnThread([&] { return schedule.scheduledEvents(); });
    ASSERT_TRUE(afterCancel.has_value());
    EXPECT_TRUE(afterCancel->isEmpty());
}

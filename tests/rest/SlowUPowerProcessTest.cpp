// The real executable reading power through UPower on a system bus of its
// own, where UPower is a stand-in that answers only when the test lets it:
// the program keeps answering automation calls while UPower holds its
// questions, and takes the answer in when it comes, however late.
#include "support/AutomationProcess.h"
#include "support/WaitUntil.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// UPower's daemon and display device (on mains power, battery charging at
// 80%). Every GetAll is held and announced ("held N"); "release N" on
// standard input answers the N oldest.
const char *const kSlowUPower = R"(
import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
held = []
class Properties(dbus.service.Object):
    def __init__(self, path, values):
        dbus.service.Object.__init__(self, bus, path)
        self.values = values
    @dbus.service.method('org.freedesktop.DBus.Properties', in_signature='s', out_signature='a{sv}',
                         async_callbacks=('reply', 'error'))
    def GetAll(self, interface, reply, error):
        held.append((reply, self.values))
        print('held', len(held), flush=True)
Properties('/org/freedesktop/UPower', {'OnBattery': dbus.Boolean(False)})
Properties('/org/freedesktop/UPower/devices/DisplayDevice',
           {'Type': dbus.UInt32(2), 'IsPresent': dbus.Boolean(True), 'State': dbus.UInt32(1),
            'Energy': dbus.Double(40.0), 'EnergyFull': dbus.Double(50.0), 'Percentage': dbus.Double(80.0)})
name = dbus.service.BusName('org.freedesktop.UPower', bus)
def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if words[:1] == ['release']:
        for _ in range(int(words[1])):
            if held:
                reply, values = held.pop(0)
                reply(dbus.Dictionary(values, signature='sv'))
    return True
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
print('ready', flush=True)
loop = GLib.MainLoop()
loop.run()
)";

class SlowUPowerProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "needs dbus-daemon";
        ASSERT_TRUE(busFolder.isValid());
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:dir=") + busFolder.path()});
        ASSERT_TRUE(bus.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return bus.canReadLine() || bus.waitForReadyRead(100); }, 20000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());

        upower.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        upower.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kSlowUPower), address});
        ASSERT_TRUE(upower.waitForStarted(10000));
        if (!waitUntil([&] { return upowerSaid(QStringLiteral("ready")); }, 20000))
            GTEST_SKIP() << "the UPower stand-in needs python3 with dbus and gi";
    }
    void TearDown() override
    {
        for (QProcess *process : {&upower, &bus}) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // Whether the stand-in has printed `line` (collecting what it printed).
    bool upowerSaid(const QString &line)
    {
        upower.waitForReadyRead(50);
        while (upower.canReadLine())
            said << QString::fromUtf8(upower.readLine()).trimmed();
        return said.contains(line);
    }

    QTemporaryDir busFolder;
    QProcess bus;
    QProcess upower;
    QString address;
    QStringList said;
};

} // namespace

TEST_F(SlowUPowerProcess, AutomationIsAnsweredWhileUPowerHoldsItsAnswer)
{
    start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_reminders"), {},
          {{QStringLiteral("NIMBRELLA_FAKE_POWER"), QStringLiteral("upower:") + busFolder.path() + QStringLiteral("/no-supplies")},
           {QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address}});
    const auto keepAwake = [&] {
        return result(QStringLiteral("set_keep_awake_mode"), {{"mode", "keepMacAwake"}}).value("effective_mode").toString();
    };
    // Nothing known of the power yet: nothing held.
    EXPECT_EQ(keepAwake(), QStringLiteral("system"));
    ASSERT_TRUE(waitUntil([&] { return upowerSaid(QStringLiteral("held 2")); }, 20000)) << said.join(' ').toStdString();

    // UPower holds the program's first questions: the program answers meanwhile.
    EXPECT_TRUE(call(QStringLiteral("get_status")).value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(keepAwake(), QStringLiteral("system"));

    // Those first questions answered now, after the calls above: the program
    // still waits for them, and holds the computer awake on mains power.
    upower.write("release 2\n");
    QString effective;
    EXPECT_TRUE(waitUntil([&] { return (effective = keepAwake()) == QLatin1String("keepMacAwake"); }, 20000))
        << "still " << effective.toStdString();
}

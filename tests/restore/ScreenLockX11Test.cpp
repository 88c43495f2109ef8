// The real program under a window manager on a real X server, keyboard
// protection on, with a real screen locker (xscreensaver from Debian, which
// needs the keyboard grab to itself) and python3-dbusmock's logind on a
// system bus of the test's own: every way of locking the screen during a
// protected rest locks it, and once it is unlocked the keyboard is held again.
// Run by tests/support/run-on-xvfb.sh --window-manager; skipped without
// xscreensaver, xdotool or dbusmock, and unless run as root (the locker runs
// as a user of its own with a known password, and refuses to lock for root).
#include "support/AutomationProcess.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "X11KeyLog.h"

namespace {

const QString kLockerUser = QStringLiteral("nimbrella-lock");
const QString kLockerPassword = QStringLiteral("lockhorse7");
const QString kSession = QStringLiteral("c1");

QString missingTool()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("X11 (tests/support/run-on-xvfb.sh)");
    if (::geteuid() != 0)
        return QStringLiteral("root, to run the locker as a user of its own");
    for (const char *tool : {"xscreensaver", "xscreensaver-command", "xdotool", "dbus-daemon", "dbus-run-session", "runuser",
                             "useradd", "chpasswd"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()
            && QStandardPaths::findExecutable(QLatin1String(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
            return QLatin1String(tool);
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0)
        return QStringLiteral("python3-dbusmock");
    return {};
}

void xdotool(const QStringList &arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

// Ends a process and everything it started (the locker's daemon starts
// helpers of its own under a session bus of its own).
void endProcessTree(qint64 root)
{
    QList<qint64> tree{root};
    for (qsizetype at = 0; at < tree.size(); ++at)
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == tree[at] && !tree.contains(entry.toLongLong()))
                tree.append(entry.toLongLong());
        }
    for (const qint64 pid : tree)
        ::kill(pid_t(pid), SIGTERM);
    QTest::qWaitFor([&] { return std::none_of(tree.cbegin(), tree.cend(), [](qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }); }, 5000);
    for (const qint64 pid : tree)
        ::kill(pid_t(pid), SIGKILL);
}

// A system bus of the test's own that the locker's user may use too, with
// logind's session "c1" of that user on it. The Lock signal is sent as
// logind sends it: to a session named by id (loginctl lock-session), or to
// the caller's own ("auto", which the program uses).
class SystemBus
{
public:
    QString start(uid_t user)
    {
        QFile::setPermissions(m_folder.path(), QFile::permissions(m_folder.path()) | QFile::ReadOther | QFile::ExeOther);
        QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("no bus configuration");
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>system</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                                    "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                    "<allow own=\"*\"/></policy></busconfig>\n")
                         .arg(m_folder.path())
                         .toUtf8());
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000) || !QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, 10000))
            return QStringLiteral("dbus-daemon did not start");
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        m_logind.setProcessEnvironment(environment);
        m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_logind.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                                                            QStringLiteral("--template"), QStringLiteral("logind")});
        const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/") + kSession;
        const QString setUp = QStringLiteral(
            "import dbus, time\n"
            "bus = dbus.SystemBus()\n"
            "for _ in range(150):\n"
            "    if bus.name_has_owner('org.freedesktop.login1'): break\n"
            "    time.sleep(0.1)\n"
            "logind = bus.get_object('org.freedesktop.login1', '/org/freedesktop/login1')\n"
            "mock = dbus.Interface(logind, 'org.freedesktop.DBus.Mock')\n"
            "mock.AddSession('%1', 'seat0', dbus.UInt32(%2), '%3', True)\n"
            "lock = 'objects[\"%4\"].EmitSignal(\"org.freedesktop.login1.Session\", \"Lock\", \"\", [])'\n"
            "mock.AddMethod('org.freedesktop.login1.Manager', 'LockSession', 's', '', "
            "'objects[\"/org/freedesktop/login1/session/\" + args[0]].EmitSignal(\"org.freedesktop.login1.Session\", \"Lock\", \"\", [])')\n"
            "mock.AddObject('/org/freedesktop/login1/session/auto', 'org.freedesktop.login1.Session', {}, [('Lock', '', '', lock)])\n")
                                  .arg(kSession)
                                  .arg(user)
                                  .arg(kLockerUser, sessionPath);
        QProcess python;
        python.setProcessEnvironment(environment);
        python.setProcessChannelMode(QProcess::ForwardedChannels);
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), setUp});
        if (!python.waitForFinished(30000) || python.exitCode() != 0)
            return QStringLiteral("the logind mock was not set up");
        return {};
    }
    ~SystemBus()
    {
        for (QProcess *process : {&m_logind, &m_daemon}) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    // What loginctl lock-session sends.
    void lockSession()
    {
        QProcess call;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        call.setProcessEnvironment(environment);
        call.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QStringLiteral("import dbus; dbus.Interface(dbus.SystemBus().get_object('org.freedesktop.login1', "
                                                         "'/org/freedesktop/login1'), 'org.freedesktop.login1.Manager').LockSession('%1')")
                                              .arg(kSession)});
        call.waitForFinished(15000);
    }
    QString address;

private:
    QTemporaryDir m_folder{QStringLiteral("/tmp/nimbrella-system-bus-XXXXXX")};
    QProcess m_daemon;
    QProcess m_logind;
};

// xscreensaver as the locker's user, locking at once when it blanks.
class ScreenLocker
{
public:
    ~ScreenLocker() { stop(); }
    QString start(const QString &busAddress, const QString &idleTimeout)
    {
        stop();
        const passwd *user = ::getpwnam(qPrintable(kLockerUser));
        QFile settings(m_home.filePath(QStringLiteral(".xscreensaver")));
        if (!user || !settings.open(QIODevice::WriteOnly))
            return QStringLiteral("no locker user");
        settings.write(QStringLiteral("timeout:\t%1\nlock:\tTrue\nlockTimeout:\t0:00:00\nmode:\tblank\nsplash:\tFalse\n"
                                      "fade:\tFalse\nunfade:\tFalse\ndpmsEnabled:\tFalse\n")
                           .arg(idleTimeout)
                           .toUtf8());
        settings.close();
        for (const QString &path : {m_home.path(), settings.fileName()})
            if (::chown(qPrintable(path), user->pw_uid, user->pw_gid) != 0)
                return QStringLiteral("cannot hand the locker its home");
        m_log = m_home.filePath(QStringLiteral("locker.log"));
        QFile::remove(m_log);
        m_process.setStandardOutputFile(m_log);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("runuser"),
                        {QStringLiteral("-u"), kLockerUser, QStringLiteral("--"), QStringLiteral("env"), QStringLiteral("HOME=") + m_home.path(),
                         QStringLiteral("DISPLAY=") + qEnvironmentVariable("DISPLAY"),
                         QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=") + busAddress, QStringLiteral("XDG_SESSION_ID=") + kSession,
                         QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("xscreensaver"),
                         QStringLiteral("-no-splash"), QStringLiteral("-verbose")});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("xscreensaver did not start");
        // It follows logind once its helper has taken its names.
        if (!QTest::qWaitFor([&] { return log().contains("registered as \"org.freedesktop.ScreenSaver\""); }, 20000))
            return QStringLiteral("xscreensaver did not come up: ") + QString::fromUtf8(log());
        return {};
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        endProcessTree(m_process.processId());
        m_process.waitForFinished(5000);
    }
    QByteArray log() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The locker's log without its lines on each input event, for a failure.
    std::string story() const
    {
        QByteArrayList kept;
        for (const QByteArray &line : log().split('\n'))
            if (!line.contains("XKB event") && !line.contains("kbd layout") && !line.contains(": XI ") && !line.contains(": X11 "))
                kept.append(line);
        return kept.mid(std::max<qsizetype>(0, kept.size() - 60)).join('\n').toStdString();
    }
    // The state the locker publishes on the root window: LOCK, BLANK or none.
    QByteArray state() const
    {
        Display *display = XOpenDisplay(nullptr);
        const Atom status = XInternAtom(display, "_SCREENSAVER_STATUS", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        QByteArray name;
        if (XGetWindowProperty(display, DefaultRootWindow(display), status, 0, 1, False, XA_INTEGER, &type, &format, &items,
                               &after, &data)
                == Success
            && items == 1) {
            const auto atom = Atom(reinterpret_cast<long *>(data)[0]);
            if (atom != None) {
                char *text = XGetAtomName(display, atom);
                name = text;
                XFree(text);
            }
        }
        if (data)
            XFree(data);
        XCloseDisplay(display);
        return name;
    }
    bool locks() { return QTest::qWaitFor([&] { return state() == "LOCK"; }, 40000); }
    // As the user does: a click brings the password prompt up (unless it is
    // up already, brought by some earlier input), the password goes in;
    // tried again while the screen stays locked (on a loaded machine the
    // prompt may not take the first keys). Done once the locker has let the
    // keyboard go as well, so that a later check of who holds it cannot meet
    // the locker's grab.
    bool unlock()
    {
        const qsizetype released = log().count("ungrabbing keyboard");
        const auto prompts = [&] {
            const QByteArray text = log();
            return text.lastIndexOf("pam_conversation (ECHO_OFF") > text.lastIndexOf("xscreensaver-auth exited");
        };
        const bool unlocked = QTest::qWaitFor([&] {
            const qsizetype answered = log().count("xscreensaver-auth exited");
            // It takes no notice of input for a moment after it has locked.
            const bool asks = QTest::qWaitFor([&] {
                if (prompts())
                    return true;
                xdotool({QStringLiteral("click"), QStringLiteral("1")});
                return QTest::qWaitFor(prompts, 1000);
            }, 20000);
            if (!asks)
                return false;
            QTest::qWait(500);
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), kLockerPassword});
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            return QTest::qWaitFor([&] { return state().isEmpty() || log().count("xscreensaver-auth exited") > answered; }, 20000)
                && QTest::qWaitFor([&] { return state().isEmpty(); }, 2000);
        }, 60000);
        return unlocked && QTest::qWaitFor([&] { return log().count("ungrabbing keyboard") > released; }, 10000);
    }

private:
    QTemporaryDir m_home{QStringLiteral("/tmp/nimbrella-locker-XXXXXX")};
    QString m_log;
    QProcess m_process;
};

// A program behind the covers that asks for the keyboard, as the locker does.
bool anotherProgramGetsTheKeyboard()
{
    Display *display = XOpenDisplay(nullptr);
    bool got = false;
    for (int i = 0; i < 10 && !got; ++i) {
        got = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        XSync(display, False);
        QTest::qWait(200);
    }
    XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return got;
}

bool makeLockerUser()
{
    if (!::getpwnam(qPrintable(kLockerUser))
        && QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                                                         QStringLiteral("/bin/sh"), kLockerUser})
            != 0)
        return false;
    QProcess chpasswd;
    chpasswd.start(QStringLiteral("chpasswd"), {});
    chpasswd.write((kLockerUser + QLatin1Char(':') + kLockerPassword + QLatin1Char('\n')).toUtf8());
    chpasswd.closeWriteChannel();
    return chpasswd.waitForFinished(15000) && chpasswd.exitCode() == 0;
}

} // namespace

TEST(ScreenLockUnderWindowManager, EveryWayOfLockingLocksAProtectedRestAndTheKeyboardIsHeldAgainAfter)
{
    if (const QString missing = missingTool(); !missing.isEmpty())
        GTEST_SKIP() << "needs " << missing.toStdString();
    ASSERT_TRUE(makeLockerUser());
    SystemBus bus;
    ASSERT_EQ(bus.start(::getpwnam(qPrintable(kLockerUser))->pw_uid).toStdString(), "");
    ScreenLocker locker;
    ASSERT_EQ(locker.start(bus.address, QStringLiteral("1:00:00")).toStdString(), "");

    KeyLog log;
    log.focus();
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) {
        settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
               {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")},
               {QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address},
               {QStringLiteral("XDG_SESSION_ID"), kSession}});
    const auto resting = [&] {
        return app.result(QStringLiteral("get_status")).value(QStringLiteral("resting")).toBool();
    };
    // The program refuses this while it counts the screen as locked.
    const auto takesUnlockedCalls = [&] {
        return QTest::qWaitFor([&] {
            return app.call(QStringLiteral("set_operation_mode"), {{QStringLiteral("mode"), QStringLiteral("daily")}})
                .value(QStringLiteral("ok"))
                .toBool();
        }, 10000);
    };
    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+shift+z")});
    ASSERT_TRUE(QTest::qWaitFor(resting, 15000));
    ASSERT_TRUE(log.keysAreHeld());
    // Protection is whole: another program asking for the keyboard gets none.
    EXPECT_FALSE(anotherProgramGetsTheKeyboard());
    EXPECT_TRUE(log.keysAreHeld());

    struct Way
    {
        const char *name;
        std::function<void()> lock;
    };
    const Way ways[] = {
        {"Super+L", [] { xdotool({QStringLiteral("key"), QStringLiteral("super+l")}); }},
        {"Ctrl+Alt+L", [] { xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+l")}); }},
        {"logind's Lock of the session", [&] { bus.lockSession(); }},
        {"the locker's own command", [] {
             QProcess::execute(QStringLiteral("runuser"), {QStringLiteral("-u"), kLockerUser, QStringLiteral("--"),
                                                           QStringLiteral("xscreensaver-command"), QStringLiteral("-lock")});
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        way.lock();
        ASSERT_TRUE(locker.locks()) << locker.story() << "\nreached the window beneath: "
                                    << log.typed().toUtf8().toPercentEncoding().toStdString();
        log.expectGrabEnds();
        ASSERT_TRUE(locker.unlock()) << locker.story();
        EXPECT_TRUE(resting());
        EXPECT_TRUE(takesUnlockedCalls()) << "the program knows the screen is unlocked";
        EXPECT_TRUE(log.keysAreHeld()) << "the keyboard is held again after the unlock";
    }

    // Idle: the locker's own timer, with nobody typing during the rest.
    ASSERT_EQ(locker.start(bus.address, QStringLiteral("0:00:10")).toStdString(), "");
    ASSERT_TRUE(locker.locks()) << locker.story();
    log.expectGrabEnds();
    ASSERT_TRUE(locker.unlock()) << locker.story();
    locker.stop();
    EXPECT_TRUE(resting());
    EXPECT_TRUE(log.keysAreHeld()) << "the keyboard is held again after the idle lock";
    EXPECT_FALSE(locker.log().contains("locking aborted"));
}

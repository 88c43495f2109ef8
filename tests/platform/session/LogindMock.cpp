/*
 * Runs a private dbus-daemon with python3-dbusmock processes on it, and steers those mocks over
 * D-Bus. Starting reads the daemon's address from its output, and every later process and
 * connection depends on that address, so nothing else works before it. Methods, signals and
 * properties are set up through blocking calls to the mock interface, and recorded calls are read
 * back the same way. Waiting for a condition runs the test's event loop, so that replies and
 * signals reach the code under test meanwhile.
 */
#include "LogindMock.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

namespace {

// The bus and its services end with the test, also when it is killed or
// gives up on a stuck main thread without unwinding.
void endsWithTest(QProcess &process)
{
    // The modifier runs in the child before it executes the program, so it has to be set before
    // start(). The kernel ties the signal to the thread that started the child, not to the whole
    // process.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// Finds a Python that can import dbusmock, or gives an empty string. The static runs the probes
// once per test program and keeps a failure as well. The system's Python is tried first, since
// another python3 earlier in PATH may lack the module.
QString pythonWithDbusmock()
{
    static const QString found = [] {
        for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess probe;
            probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
            // The exit code means something only after a normal exit, so a timeout, a failed start
            // and a crash are ruled out first.
            if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

QVariantList variants(const QVariantList &values)
{
    QVariantList wrapped;
    for (const QVariant &value : values)
        wrapped << QVariant::fromValue(QDBusVariant(value));
    return wrapped;
}

} // namespace

// The condition is checked before the deadline, so one that already holds returns true without
// processing events, even with a timeout of 0. After the last round of events it is checked once
// more before giving up.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // This returns as soon as no events are pending; 20 ms is only its upper limit. The sleep
        // below keeps the loop from using a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void spin(int ms)
{
    // The condition never holds, so the full time passes and the false result is expected.
    waitUntil([] { return false; }, ms);
}

LogindMock::LogindMock()
{
    // Qt keeps connections by name for the whole process, so a random part keeps two mocks in one
    // program from getting each other's connection.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    m_busName = QStringLiteral("logind-mock-") + id;
    m_otherName = QStringLiteral("logind-other-") + id;
}

LogindMock::~LogindMock()
{
    // The connections close while the daemon still runs, and it is killed last, after all its
    // clients.
    QDBusConnection::disconnectFromBus(m_otherName);
    QDBusConnection::disconnectFromBus(m_busName);
    for (auto &[name, process] : m_services) {
        process->kill();
        process->waitForFinished(5000);
    }
    for (QProcess *process : {&m_logind, &m_daemon}) {
        // start() may have returned early, so either process may never have run.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QString LogindMock::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return QStringLiteral("dbus-daemon is not installed");
    const QString python = pythonWithDbusmock();
    if (python.isEmpty())
        return QStringLiteral("python3-dbusmock is not installed");

    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    endsWithTest(m_daemon);
    // Without forking, the daemon stays the child that QProcess knows, so kill() and the death
    // signal reach it. Given only a directory, it picks a socket name of its own, and prints the
    // resulting address on standard output.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--print-address=1"),
                            QStringLiteral("--address=unix:dir=") + (runtime.isEmpty() ? QStringLiteral("/tmp") : runtime)});
    if (!m_daemon.waitForStarted(5000))
        return QStringLiteral("dbus-daemon did not start");
    const QDeadlineTimer deadline(10000);
    // Being started does not mean the address is printed yet, so this waits up to 10 s for a
    // complete line.
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        return QStringLiteral("dbus-daemon gave no address");
    if (!bus().isConnected())
        return QStringLiteral("cannot connect to the private bus");

    return startLogind();
}

QString LogindMock::startService(const QString &name, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables name the private bus, so a mock cannot land on a real one whichever it opens.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endsWithTest(*process);
    process->start(pythonWithDbusmock(), QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                                     QStringLiteral("--session")} + arguments);
    if (!process->waitForStarted(5000))
        return QStringLiteral("the %1 mock did not start").arg(name);
    // Stored before the name is awaited, so that a process which never takes its name is still
    // ended by stopService() or the destructor.
    m_services[name] = std::move(process);
    QDBusConnection connection = bus();
    // Python needs time to load after the process starts; calls made before the name is taken
    // would find no service.
    if (!waitUntil([&] { return connection.interface()->isServiceRegistered(name).value(); }, 15000))
        return QStringLiteral("the %1 mock did not take its name").arg(name);
    return {};
}

// Ends one mock and returns once its name is free; an unknown name is ignored.
void LogindMock::stopService(const QString &name)
{
    const auto it = m_services.find(name);
    if (it == m_services.end())
        return;
    it->second->kill();
    it->second->waitForFinished(5000);
    m_services.erase(it);
    QDBusConnection connection = bus();
    // The daemon gives up the name when it notices the closed connection, which can be later than
    // the end of the process.
    waitUntil([&] { return !connection.interface()->isServiceRegistered(name).value(); });
}

QString LogindMock::startLogind()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    m_logind.setProcessEnvironment(environment);
    m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endsWithTest(m_logind);
    m_logind.start(pythonWithDbusmock(), {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                                          QStringLiteral("--template"), QStringLiteral("logind")});
    if (!m_logind.waitForStarted(5000))
        return QStringLiteral("the logind mock did not start");
    QDBusConnection connection = bus();
    if (!waitUntil([&] { return connection.interface()->isServiceRegistered(kLogind).value(); }, 15000))
        return QStringLiteral("the logind mock did not take its name");
    return {};
}

QString LogindMock::restartLogind()
{
    // The old name must be gone first, or the wait in startLogind() could be satisfied by the
    // previous owner.
    if (!stopLogind())
        return QStringLiteral("the logind mock did not stop");
    return startLogind();
}

// Opens the connection on first use and returns the same one by name afterwards; needs the address
// from start().
QDBusConnection LogindMock::bus() const
{
    QDBusConnection connection(m_busName);
    if (connection.isConnected())
        return connection;
    return QDBusConnection::connectToBus(m_address, m_busName);
}

QDBusConnection LogindMock::otherClient()
{
    // A second connection name gives a second client with its own unique bus name, so its messages
    // come from another sender.
    return QDBusConnection::connectToBus(m_address, m_otherName);
}

bool LogindMock::mockCall(const QString &path, const QString &method, const QVariantList &arguments)
{
    return mockCall(kLogind, path, method, arguments);
}

bool LogindMock::mockCall(const QString &service, const QString &path, const QString &method,
                          const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, kMockInterface, method);
    message.setArguments(arguments);
    // Blocks without running the event loop; a timeout also comes back as an error message.
    const QDBusMessage reply = bus().call(message, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        fprintf(stderr, "%s mock %s: %s\n", qPrintable(service), qPrintable(method), qPrintable(reply.errorMessage()));
        return false;
    }
    return true;
}

QList<std::pair<QString, QVariantList>> LogindMock::calls(const QString &service, const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, kMockInterface, QStringLiteral("GetCalls"));
    const QDBusMessage reply = bus().call(call, QDBus::Block, 5000);
    QList<std::pair<QString, QVariantList>> made;
    if (reply.arguments().isEmpty())
        return made;
    // The argument must be const: the const overloads of beginArray() and beginStructure() read,
    // the others write.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QString name;
        QVariantList args;
        list.beginStructure();
        // Each entry is a timestamp, the method's name and its arguments; the timestamp has to be
        // read to reach the rest, and is then dropped.
        list >> time >> name >> args;
        list.endStructure();
        made.append({name, args});
    }
    list.endArray();
    return made;
}

bool LogindMock::addSession(bool active)
{
    // The id "c1" has to match the end of kSessionPath, which updateSessionProperties() addresses,
    // so the session must be added before its properties change.
    return mockCall(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("AddSession"),
                    {QStringLiteral("c1"), QStringLiteral("seat0"), QVariant::fromValue(quint32(::getuid())),
                     QStringLiteral("tester"), active});
}

// The code is Python that the mock runs on each call; what it assigns to ret is the reply.
bool LogindMock::addMethod(const QString &path, const QString &interface, const QString &name,
                           const QString &inSignature, const QString &outSignature, const QString &code)
{
    return mockCall(path, QStringLiteral("AddMethod"), {interface, name, inSignature, outSignature, code});
}

bool LogindMock::emitSignal(const QString &path, const QString &interface, const QString &name,
                            const QString &signature, const QVariantList &arguments)
{
    return mockCall(path, QStringLiteral("EmitSignal"), {interface, name, signature, variants(arguments)});
}

bool LogindMock::updateSessionProperties(const QVariantMap &properties)
{
    return mockCall(QLatin1String(kSessionPath), QStringLiteral("UpdateProperties"),
                    {QStringLiteral("org.freedesktop.login1.Session"), properties});
}

QStringList LogindMock::inhibitors()
{
    // Asks logind's own manager interface, not the mock one, so it does not go through mockCall().
    QDBusMessage message = QDBusMessage::createMethodCall(kLogind, QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.login1.Manager"),
                                                          QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = bus().call(message, QDBus::Block, 10000);
    QStringList result;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        quint32 uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        // For example, "sleep", "block" and "Tool" become "sleep/block/Tool"; reason, uid and pid
        // are left out.
        result << what + QLatin1Char('/') + mode + QLatin1Char('/') + who;
    }
    list.endArray();
    return result;
}

// Also true when logind was not running, as its name is then already free.
bool LogindMock::stopLogind()
{
    m_logind.kill();
    m_logind.waitForFinished(5000);
    QDBusConnection connection = bus();
    return waitUntil([&] { return !connection.interface()->isServiceRegistered(kLogind).value(); });
}

// wakemond: keeps each user's wake events in the power schedule equal to
// the dates that user's Nimbrella last asked for. Runs as root, started by
// its socket unit on the first connection.
#include "shared/NimboWakeServiceProtocol.h"
#include "wake-daemon/RtcPowerSchedule.h"
#include "wake-daemon/SystemdPowerSchedule.h"
#include "wake-daemon/WakeListener.h"
#include "wake-daemon/WakeSocketServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#ifdef WAKEMOND_TEST_BUILD
#include "wake-daemon/FakePowerSchedule.h"
#endif

namespace Protocol = NimboWakeServiceProtocol;

namespace {

// Started by its socket, the daemon leaves after this long without a
// connection or a process to watch; the socket starts it again.
constexpr int kQuietPeriodMs = 120000;

struct Configuration
{
    int listenFd = -1;
    bool socketActivated = false;
    WakeSocketServer::Admission admission;
    std::unique_ptr<PowerSchedule> schedule;
    WakeListener::Environment environment = WakeListener::systemEnvironment();
};

// The shared socket; a start that cannot listen says why before it ends.
int listenLogged(const QString &path)
{
    QString problem;
    const int fd = WakeSocketServer::listenAt(path, 0666, std::nullopt, &problem);
    if (fd < 0) {
        std::fprintf(stderr, "wakemond: cannot listen at %s: %s\n", qPrintable(path), qPrintable(problem));
        std::fflush(stderr);
    }
    return fd;
}

#ifdef WAKEMOND_TEST_BUILD
// Only in the test build, which is never installed: a socket of the test's
// choosing, a power schedule in memory (listed in a file the test names),
// and the console user, launcher and first user id that the test names. The
// launcher may also belong to the user the test runs as.
bool configure(Configuration &c)
{
    c.listenFd = listenLogged(qEnvironmentVariable("WAKEMOND_TEST_SOCKET"));
    auto schedule = std::make_unique<FakePowerSchedule>();
    schedule->listFile = qEnvironmentVariable("WAKEMOND_TEST_SCHEDULE_LIST");
    c.schedule = std::move(schedule);
    c.admission.launcherPath = qEnvironmentVariable("WAKEMOND_TEST_LAUNCHER");
    c.admission.launcherOwners.insert(uint(::geteuid()));
    bool ok = false;
    const uint first = qEnvironmentVariable("WAKEMOND_TEST_FIRST_UID").toUInt(&ok);
    c.admission.firstUserID = ok ? first : Protocol::kFirstUserID;
    c.admission.consoleSocketFolder = QFileInfo(qEnvironmentVariable("WAKEMOND_TEST_SOCKET")).path();
    const uint console = qEnvironmentVariable("WAKEMOND_TEST_CONSOLE_UID").toUInt(&ok);
    c.environment.consoleUser = [ok, console]() -> std::optional<uint> {
        return ok ? std::optional(console) : std::nullopt;
    };
    return c.listenFd >= 0;
}
#else
bool configure(Configuration &c)
{
    if (sd_listen_fds(1) == 1) {
        c.listenFd = SD_LISTEN_FDS_START;
        c.socketActivated = true;
    } else {
        const QString path = Protocol::socketPath();
        QDir().mkpath(QFileInfo(path).path());
        ::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0755);
        c.listenFd = listenLogged(path);
    }
    c.admission.firstUserID = Protocol::kFirstUserID;
    c.admission.launcherPath = Protocol::launcherPath();
    c.admission.consoleSocketFolder = QFileInfo(Protocol::socketPath()).path();
    if (sd_booted() > 0)
        c.schedule = std::make_unique<SystemdPowerSchedule>();
    else
        c.schedule = std::make_unique<RtcPowerSchedule>(RtcPowerSchedule::standardAlarm(), c.environment.now);
    return c.listenFd >= 0;
}
#endif

} // namespace

int main(int argc, char *argv[])
{
#ifndef WAKEMOND_TEST_BUILD
    if (::geteuid() != 0 || !Protocol::supported())
        return 1;
#endif
    QCoreApplication app(argc, argv);
    Configuration configuration;
    if (!configure(configuration))
        return 1;
    WakeListener listener(*configuration.schedule, configuration.environment);
    WakeSocketServer server(listener, configuration.listenFd, configuration.admission);

    QTimer quiet;
    if (configuration.socketActivated) {
        quiet.setSingleShot(true);
        quiet.setInterval(kQuietPeriodMs);
        const auto restart = [&quiet] { quiet.start(); };
        QObject::connect(&server, &WakeSocketServer::activity, &quiet, restart);
        QObject::connect(&listener, &WakeListener::processExited, &quiet, restart);
        QObject::connect(&quiet, &QTimer::timeout, &app, [&] {
            if (server.openConnections() == 0 && !listener.watchesAnyProcess())
                QCoreApplication::quit();
            else
                quiet.start();
        });
        quiet.start();
    }
    return app.exec();
}

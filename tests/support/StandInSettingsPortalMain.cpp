// The settings portal as a program of its own, for the real program to read
// beside a test or by hand: stand-in-settings-portal [--contrast-high].
// It prints "ready" once it holds the portal's name; each line on its input,
// "contrast 0" or "contrast 1", changes the desktop's contrast; it ends when
// its input closes or its parent goes.
#include "support/StandInSettingsPortal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <string>

#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

int main(int argc, char **argv)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    const QString appearance = QStringLiteral("org.freedesktop.appearance"), contrast = QStringLiteral("contrast");
    StandInSettingsPortal portal;
    portal.set(appearance, contrast, app.arguments().contains(QStringLiteral("--contrast-high")) ? 1u : 0u);
    if (!portal.start()) {
        std::fprintf(stderr, "no session bus, or the portal's name is taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const QString line = QString::fromStdString(pending.substr(0, end)).trimmed();
            if (line == QLatin1String("contrast 0") || line == QLatin1String("contrast 1"))
                portal.change(appearance, contrast, line.endsWith(QLatin1Char('1')) ? 1u : 0u);
        }
    });
    return app.exec();
}

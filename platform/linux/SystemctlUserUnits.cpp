/*
 * Manages the user's systemd units by running systemctl once per request and judging the finished
 * run. Those runs share one helper, which adds --user and the time limit; success takes both a run
 * without failure and exit status 0.
 */
#include "platform/linux/SystemctlUserUnits.h"

#include "platform/CommandRunner.h"

#include <QStandardPaths>

namespace {

CommandRunner::Run systemctl(const QStringList &arguments)
{
    return CommandRunner::run(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments,
                              SystemctlUserUnits::kTimeout);
}

} // namespace

QString SystemctlUserUnits::unitFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
}

UserUnits::State SystemctlUserUnits::state(const QString &unit)
{
    // The -- ends the options, so a unit name that starts with a dash is not taken for one.
    const CommandRunner::Run run = systemctl({QStringLiteral("show"), QStringLiteral("--property=ActiveState,FragmentPath"),
                                              QStringLiteral("--"), unit});
    State state;
    if (run.failure != CommandRunner::Run::Failure::none || run.status != 0) {
        // systemctl gave no usable answer, which is kept apart from a unit that is not loaded.
        state.reachable = false;
        return state;
    }
    for (const QString &line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The offsets are the prefix lengths: ActiveState= has 12 characters, so
        // ActiveState=active leaves active, and FragmentPath= has 13.
        if (line.startsWith(QLatin1String("ActiveState=")))
            state.loaded = QStringList{QStringLiteral("active"), QStringLiteral("activating"), QStringLiteral("reloading")}
                               .contains(line.mid(12).trimmed());
        else if (line.startsWith(QLatin1String("FragmentPath=")))
            state.fragmentPath = line.mid(13).trimmed();
    }
    return state;
}

bool SystemctlUserUnits::stop(const QString &unit)
{
    const CommandRunner::Run run = systemctl({QStringLiteral("stop"), QStringLiteral("--"), unit});
    return run.failure == CommandRunner::Run::Failure::none && run.status == 0;
}

bool SystemctlUserUnits::start(const QString &unit)
{
    const CommandRunner::Run run = systemctl({QStringLiteral("start"), QStringLiteral("--"), unit});
    return run.failure == CommandRunner::Run::Failure::none && run.status == 0;
}

void SystemctlUserUnits::reload() { systemctl({QStringLiteral("daemon-reload")}); }

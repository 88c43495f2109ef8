/*
 * Runs scripts as child processes, each in its own process group, and makes and removes their
 * working folders. spawn() returns the pid, which is also the group's id; poll() looks at the
 * child without collecting it, and reap() or stopAndReap() collects it, after which the number may
 * be reused. The caller holds the pid and keeps that order, as no state is stored here.
 */
#include "platform/linux/PosixScriptProcesses.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

extern char **environ;

QString PosixScriptProcesses::makeWorkingFolder()
{
    // The runtime folder of every other runtime file, with its fallback.
    const QString runtime = AppPaths::runtime();
    if (runtime.isEmpty())
        return {};
    // mkdtemp overwrites the X's in this buffer, which then holds the folder's real path.
    std::string pattern = QFile::encodeName(runtime).toStdString() + "/Nimbrella-mode-XXXXXX";
    // mkdtemp makes the folder 0700.
    if (!mkdtemp(pattern.data()))
        return {};
    return QString::fromStdString(pattern);
}

void PosixScriptProcesses::removeWorkingFolder(const QString &path)
{
    // An empty path, which makeWorkingFolder() returns on failure, would make QDir mean the
    // current directory.
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

std::optional<qint64> PosixScriptProcesses::spawn(const QString &program, const QStringList &arguments)
{
    std::vector<std::string> strings;
    strings.push_back(program.toStdString());
    for (const QString &argument : arguments)
        strings.push_back(argument.toStdString());
    // Pointers are taken once all strings are in place: a growing vector moves them, and short
    // strings may keep their characters inside themselves.
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attributes) != 0)
        return std::nullopt;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return std::nullopt;
    }
    // Group 0 makes a new group numbered like the child's pid, so killGroup() also reaches what
    // the script starts within it. After one failed step the rest are skipped and nothing is
    // spawned.
    bool ready = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK
                                                            | POSIX_SPAWN_SETSIGDEF) == 0
        && posix_spawnattr_setpgroup(&attributes, 0) == 0;
    // Blocked and ignored signals would otherwise be inherited by the script.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    ready = ready && posix_spawnattr_setsigmask(&attributes, &none) == 0
        && posix_spawnattr_setsigdefault(&attributes, &defaults) == 0;
    ready = ready && posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0
        && posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0
        && posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
    // Nothing of the program (its sockets, settings files, the automation
    // server) reaches the script.
    ready = ready && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    const std::string home = QDir::homePath().toStdString();
    ready = ready && posix_spawn_file_actions_addchdir_np(&actions, home.c_str()) == 0;

    pid_t pid = 0;
    const bool started = ready && posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (!started)
        return std::nullopt;
    return qint64(pid);
}

ScriptProcesses::State PosixScriptProcesses::poll(qint64 pid)
{
    for (;;) {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        // WNOWAIT leaves an exited child for reap(). The call returns 0 for a running child too;
        // the zeroed si_pid tells them apart.
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == 0 ? State::running : State::exited;
        if (errno == EINTR)
            continue;
        return errno == ECHILD ? State::noSuchChild : State::failed;
    }
}

void PosixScriptProcesses::killGroup(qint64 group)
{
    // kill() with 0 would signal the program's own group, and a negative group would turn into a
    // single pid.
    if (group > 0)
        ::kill(-pid_t(group), SIGKILL);
}

std::optional<int> PosixScriptProcesses::reap(qint64 pid)
{
    int status = 0;
    for (;;) {
        if (waitpid(pid_t(pid), &status, 0) == pid_t(pid))
            break;
        if (errno != EINTR)
            return std::nullopt;
    }
    // Exit code 3 gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

void PosixScriptProcesses::stopAndReap(qint64 pid)
{
    killGroup(pid);
    // The wait blocks, so a thread does it; it copies the pid and uses nothing of this object.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid_t(pid), &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
}

void PosixScriptProcesses::pause(int milliseconds) { QThread::msleep(milliseconds); }

bool PosixScriptProcesses::canRun(const QString &program) const
{
    return ::access(QFile::encodeName(program).constData(), X_OK) == 0;
}

#include "main/shell/UnixSignalWatcher.h"

#include <QMetaMethod>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {
int g_fds[2] = {-1, -1};

// A signal must be taken by the event loop within kTakeSeconds (the main
// thread may be busy reading a large file for much longer) and the quit
// must end within kQuitSeconds; past either the program ends at once. Its
// files are written atomically, so ending mid-write loses no earlier state.
constexpr unsigned kTakeSeconds = 2;
constexpr unsigned kQuitSeconds = 20;
enum Stage { Waiting, Signalled, Quitting };
std::atomic<int> g_stage{Waiting};
std::atomic<int> g_signal{SIGTERM};
static_assert(std::atomic<int>::is_always_lock_free, "used in signal handlers");

void endNow(int)
{
    static const char message[] = "nimbrella: the termination signal was not handled in time; ending now\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
    const int number = g_signal.load();
    ::signal(number, SIG_DFL);
    ::raise(number);
    ::_exit(128 + number);
}

void onSignal(int number)
{
    // The interrupted code may be about to read errno.
    const int saved = errno;
    int expected = Waiting;
    if (g_stage.compare_exchange_strong(expected, Signalled)) {
        g_signal = number;
        ::alarm(kTakeSeconds);
    }
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &byte, 1);
    errno = saved;
}
} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject *parent) : QObject(parent)
{
    if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(g_fds[1], &byte, 1) == 1) {
            int expected = Signalled;
            if (g_stage.compare_exchange_strong(expected, Quitting))
                ::alarm(kQuitSeconds);
            // Taken by an event loop that runs before anyone listens: kept
            // for the first listener.
            if (isSignalConnected(QMetaMethod::fromSignal(&UnixSignalWatcher::terminationRequested)))
                emit terminationRequested(byte);
            else
                m_pending = byte;
        }
    });
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = endNow;
    ::sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void UnixSignalWatcher::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&UnixSignalWatcher::terminationRequested) || m_pending == 0)
        return;
    QMetaObject::invokeMethod(this, [this, number = std::exchange(m_pending, 0)] { emit terminationRequested(number); },
                              Qt::QueuedConnection);
}

int UnixSignalWatcher::received() { return g_stage.load() == Waiting ? 0 : g_signal.load(); }

UnixSignalWatcher::~UnixSignalWatcher()
{
    // The quit's deadline stays armed through the rest of the teardown.
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

/*
 * Runs a step on the calling thread while a second thread waits on its deadline. Arming and
 * disarming change the shared field name and deadline under one mutex, then wake that thread. A
 * step that throws is reported and yields false; one that overruns ends the whole process with
 * status 1.
 */
#include "main/self-check/NimboPreviewWatchdog.h"

#include "main/system-schedules/NimboSystemScheduleError.h"

#include <cstdio>

#include <unistd.h>

NimboPreviewWatchdog::NimboPreviewWatchdog()
    : m_thread([this] { watch(); })
{
}

NimboPreviewWatchdog &NimboPreviewWatchdog::shared()
{
    static NimboPreviewWatchdog instance;
    return instance;
}

// There is one deadline for all callers, so a bound call nested in a step would replace the outer
// limit and then clear it. Since guarded catches what the step throws, disarm is reached after a
// failure too.
bool NimboPreviewWatchdog::bound(const QByteArray &field, const std::function<void()> &step, std::chrono::milliseconds limit)
{
    arm(field, limit);
    const bool finished = guarded(field, step);
    disarm();
    return finished;
}

bool NimboPreviewWatchdog::guarded(const QByteArray &field, const std::function<void()> &step)
{
    QByteArray failure;
    try {
        step();
        return true;
    } catch (const NimboSystemFailure &e) {
        failure = e.description().toUtf8();
    } catch (const std::exception &e) {
        failure = e.what();
    } catch (...) {
        failure = "an unknown error";
    }
    std::fprintf(stderr, "nimbrella: self-check step %s failed: %s\n", field.constData(), failure.constData());
    std::fflush(stderr);
    return false;
}

NimboPreviewWatchdog::~NimboPreviewWatchdog()
{
    {
        // Set under the mutex, so the change cannot fall between the loop's test and its wait,
        // which would leave join waiting forever.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void NimboPreviewWatchdog::arm(const QByteArray &field, std::chrono::milliseconds limit)
{
    {
        std::lock_guard lock(m_mutex);
        m_field = field;
        m_deadline = std::chrono::steady_clock::now() + limit;
    }
    m_changed.notify_all();
}

void NimboPreviewWatchdog::disarm()
{
    {
        std::lock_guard lock(m_mutex);
        m_deadline.reset();
    }
    m_changed.notify_all();
}

void NimboPreviewWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_deadline) {
            m_changed.wait(lock);
            continue;
        }
        if (m_changed.wait_until(lock, *m_deadline) != std::cv_status::timeout)
            continue;
        // The step may have ended, or a later one begun, while the timed-out wait was taking the
        // mutex back, so the current deadline is tested again.
        if (!m_deadline || std::chrono::steady_clock::now() < *m_deadline)
            continue;
        // The main thread is stuck inside the step (report lines are flushed
        // as they are printed): end without running its clean-up.
        const QByteArray line = m_field + "=false\n";
        const QByteArray note = "nimbrella: self-check step " + m_field + " did not finish in time\n";
        (void)!::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
        (void)!::write(STDERR_FILENO, note.constData(), size_t(note.size()));
        ::_exit(1);
    }
}

#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Bounds the time of each self-check step. The checks run synchronously on
// the main thread, so only another thread can end a step that hangs: it
// prints the step's report field as false and ends the process with status 1.
class NimboPreviewWatchdog
{
public:
    NimboPreviewWatchdog();
    // The one bound of a self-check run.
    static NimboPreviewWatchdog &shared();
    // Every step runs in well under a second; the bound only ends a hang.
    static constexpr std::chrono::seconds kStepLimit{30};
    // Runs `step` under the bound, as the report field `field`. A step that
    // throws is noted on standard error and false is returned: its field
    // stays false and the run goes on.
    bool bound(const QByteArray &field, const std::function<void()> &step, std::chrono::milliseconds limit = kStepLimit);
    // The same without the bound: runs `step`, notes what it throws, and
    // says whether it finished.
    static bool guarded(const QByteArray &field, const std::function<void()> &step);
    ~NimboPreviewWatchdog();
    NimboPreviewWatchdog(const NimboPreviewWatchdog &) = delete;
    NimboPreviewWatchdog &operator=(const NimboPreviewWatchdog &) = delete;

    // Starts the bound of one step; `field` is its report field name (for
    // example "meetingMode"). A step armed again replaces the earlier one.
    void arm(const QByteArray &field, std::chrono::milliseconds limit);
    void disarm();

private:
    void watch();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_field;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_stopping = false;
    std::thread m_thread;
};

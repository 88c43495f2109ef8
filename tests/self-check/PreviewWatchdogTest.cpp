/*
 * Checks the time bound put on self-check steps, first through arm() and disarm() and then through
 * bound(), which runs a step and returns whether it succeeded. A bound that runs out ends the
 * whole process, so the hanging step runs in a death test's child process.
 */
#include "main/self-check/NimboPreviewWatchdog.h"
#include "main/system-schedules/NimboSystemScheduleError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

TEST(PreviewWatchdog, AStepThatHangsEndsTheRunWithItsFieldFalse)
{
    // The step sleeps 5 s against a bound of 50 ms, so only the watchdog can end the child with
    // code 1. The message is matched against the child's stderr.
    EXPECT_EXIT(
        {
            NimboPreviewWatchdog watchdog;
            watchdog.arm("meetingMode", 50ms);
            std::this_thread::sleep_for(5s);
        },
        ::testing::ExitedWithCode(1), "meetingMode did not finish in time");
}

TEST(PreviewWatchdog, StepsThatFinishInTimeLeaveTheRunAlone)
{
    NimboPreviewWatchdog watchdog;
    watchdog.arm("black", 20ms);
    watchdog.disarm();
    watchdog.arm("clock", 20ms);
    watchdog.arm("clock", 10s); // armed again: the later bound holds
    // Outlasts both 20 ms bounds: one still pending from "black" or from the first "clock" would
    // end the test program here.
    std::this_thread::sleep_for(60ms);
    watchdog.disarm();
    SUCCEED();
}

TEST(PreviewWatchdog, AStepThatThrowsIsFalseAndTheRunGoesOn)
{
    NimboPreviewWatchdog watchdog;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(watchdog.bound("scheduledRest", [] {
        throw NimboSystemScheduleError(NimboSystemScheduleError::Kind::file, QStringLiteral("open: File name too long"));
    }, 200ms));
    EXPECT_FALSE(watchdog.bound("randomRest", [] { throw std::runtime_error("no style"); }, 200ms));
    // Captured output is hidden until this call, so it comes before the checks that print it.
    const std::string noted = testing::internal::GetCapturedStderr();
    EXPECT_NE(noted.find("scheduledRest failed"), std::string::npos) << noted;
    EXPECT_NE(noted.find("randomRest failed: no style"), std::string::npos) << noted;
    // Disarmed on the way out: the bound does not end the process later.
    std::this_thread::sleep_for(400ms);
    bool ran = false;
    EXPECT_TRUE(watchdog.bound("shortRest", [&ran] { ran = true; }));
    EXPECT_TRUE(ran);
}

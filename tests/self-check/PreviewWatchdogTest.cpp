#include "main/self-check/NimboPreviewWatchdog.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(PreviewWatchdog, AStepThatHangsEndsTheRunWithItsFieldFalse)
{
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
    std::this_thread::sleep_for(60ms);
    watchdog.disarm();
    SUCCEED();
}

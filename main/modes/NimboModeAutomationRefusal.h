#pragma once

#include "main/automation/NimboAutomationResult.h"

// Argument refusals of the workplace, mode rule and idle mode tools: the
// general text their callers already know, then what is wrong, so that an
// assistant can correct itself ("Check the workplace or mode rule
// arguments. Argument "target" must be ...").
struct NimboModeAutomationRefusal
{
    // `detail`: an "invalid_arguments" result naming the argument.
    static NimboAutomationResult invalid(const NimboAutomationResult &detail)
    {
        return NimboAutomationResult::failure(detail.code(),
                                              QStringLiteral("Check the workplace or mode rule arguments. ") + detail.message());
    }
};

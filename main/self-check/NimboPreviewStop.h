#pragma once

#include "main/Nimbrella.h"
#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/shell/UnixSignalWatcher.h"

// A self-check's points to stop at. The checks hold the event loop, which
// takes a waiting termination signal only after they stop: a step gives up
// at such a point once a signal has come, taken or still waiting, or the
// program is ending.
namespace NimboPreviewStop {

inline bool requested(const Nimbrella &controller)
{
    return controller.hasTerminated() || controller.isTerminationPending() || UnixSignalWatcher::received() != 0;
}

// A tool call of the checks: refused at once past such a point, so that the
// check it serves gives up there.
inline NimboAutomationResult tool(Nimbrella &controller, const QString &name, const QJsonObject &arguments)
{
    if (requested(controller))
        return NimboAutomationResult::failure(QStringLiteral("unavailable"), QStringLiteral("The self-check is ending."));
    return controller.automationFrontEnd().performAutomation(name, arguments);
}

} // namespace NimboPreviewStop
